/*
 * Simulates the LAPI firmware interface of one camera: each request is matched by exact path and
 * method, checked, carried out on the state behind camera_.firmware() and answered with a JSON
 * envelope or, for the log archive, raw bytes. answer() is the entry point and hands the larger
 * routes to private handlers. The handlers validate the whole request before they write, so a
 * refused request leaves the camera as it was. Passwords and Wi-Fi keys arrive encrypted and pass
 * through decryptPassword(), which relies on the RSA key handed out by the RSA route. Fetching
 * logs takes three requests in order: FileURL, PackStatus, FileStream.
 */
#include "firmware_api.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimeZone>

namespace {
Q_LOGGING_CATEGORY(lc, "firmware_api")

const char* codeText(LapiCode code) {
  // There is no default case, so the compiler can warn when an enumerator is added without a text.
  // The return after the switch serves values outside the enumeration.
  switch (code) {
    case LapiCode::succeed:
      return "Succeed";
    case LapiCode::failed:
      return "Failed";
    case LapiCode::notSupported:
      return "Not Supported";
    case LapiCode::notExist:
      return "Not Exist";
    case LapiCode::invalidParameter:
      return "Invalid Parameter";
    case LapiCode::noPermission:
      return "No Permission";
    case LapiCode::alreadyExist:
      return "Already Exist";
  }
  return "Failed";
}

// `status` is the HTTP status and independent of `code`: a refusal normally travels with 200 and
// shows only in the envelope. Callers that want 404 or 405 pass it explicitly.
FirmwareAnswer lapi(const QString& path, LapiCode code, const Json& data = nullptr,
                    int status = 200) {
  FirmwareAnswer answer;
  answer.status = status;
  answer.json = FirmwareApi::envelope(path, code, data);
  return answer;
}

FirmwareAnswer ok(const QString& path, const Json& data = nullptr) {
  return lapi(path, LapiCode::succeed, data);
}

// `why` goes to the log only. The client sees the general text of the code, with HTTP status 200.
FirmwareAnswer refused(const QString& path, LapiCode code, const QString& why) {
  qCInfo(lc).noquote() << path << "refused:" << why;
  return lapi(path, code);
}

// The third argument of parse() turns exceptions off, so malformed text comes back as a discarded
// value. Arrays, numbers and a plain null are valid JSON but rejected too, because the handlers
// look up members by name.
std::optional<Json> jsonBody(const QByteArray& body) {
  auto value = Json::parse(body.toStdString(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return std::nullopt;
  }
  return value;
}

// Both bounds are inclusive. A float such as 1.0 or a truth value does not count as an integer.
// contains() has to come first: operator[] on a const object must not be used with a missing name.
bool isInteger(const Json& object, const char* name, qint64 low, qint64 high) {
  return object.contains(name) && object[name].is_number_integer() &&
         object[name].get<qint64>() >= low && object[name].get<qint64>() <= high;
}

bool isText(const Json& object, const char* name) {
  return object.contains(name) && object[name].is_string();
}

// setAddress() accepts IPv6 texts as well, so the protocol decides.
bool isIpv4(const Json& object, const char* name) {
  QHostAddress address;
  return isText(object, name) &&
         address.setAddress(QString::fromStdString(object[name].get<std::string>())) &&
         address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isNetmask(const Json& object, const char* name) {
  if (!isIpv4(object, name)) {
    return false;
  }
  const quint32 mask =
      QHostAddress(QString::fromStdString(object[name].get<std::string>())).toIPv4Address();
  return (~mask & (~mask + 1)) == 0;  // ones, then only zeros
}

// Why the IPv4 members of `v4` ("IPGetType" and, for a fixed address, a valid address, mask and
// gateway) are refused; nothing when they are good.
std::optional<QString> ipv4Problem(const Json& v4) {
  if (!isInteger(v4, "IPGetType", 0, 2)) {
    return QStringLiteral("IPGetType must be 0, 1 or 2");
  }
  // The three members must be present as texts whatever the type is. Their content matters only
  // for type 0, so type 1 with three empty texts passes.
  if (!isText(v4, "Address") || !isText(v4, "Netmask") || !isText(v4, "Gateway")) {
    return QStringLiteral("Address, Netmask and Gateway must be texts");
  }
  if (v4["IPGetType"] == 0 &&
      (!isIpv4(v4, "Address") || !isNetmask(v4, "Netmask") || !isIpv4(v4, "Gateway"))) {
    return QStringLiteral("a fixed address needs a valid address, netmask and gateway");
  }
  return std::nullopt;
}

// Every leaf of another JSON type: numbers and truth values become texts, texts become lists.
void spoil(Json& value) {
  // Containers keep their type and only their children change; null and empty containers stay as
  // they are. A leaf 5 becomes "5", true becomes "true", and "a" becomes ["a"]. The new list is
  // not visited again, so a text is wrapped just once.
  if (value.is_object() || value.is_array()) {
    for (Json& child : value) {
      spoil(child);
    }
  } else if (value.is_number() || value.is_boolean()) {
    value = value.dump();
  } else if (value.is_string()) {
    value = Json::array({value});
  }
}
}  // namespace

// The numeric code and its text each appear twice, under the Response and the Status names, and
// must agree. Without `data` the member "Data" is still there, as null; `createdId` stays -1
// unless a user was added.
Json FirmwareApi::envelope(const QString& path, LapiCode code, const Json& data, int createdId) {
  const int number = static_cast<int>(code);
  return Json{{"Response",
               {{"ResponseURL", path.toStdString()},
                {"CreatedID", createdId},
                {"ResponseCode", number},
                {"SubResponseCode", 0},
                {"ResponseString", codeText(code)},
                {"StatusCode", number},
                {"StatusString", codeText(code)},
                {"Data", data}}}};
}

// Works on its own copy, so the caller's envelope keeps its types. Only "Data" is spoiled; the
// result codes around it stay readable. An envelope without "Response" or "Data" comes back
// unchanged.
Json FirmwareApi::withWrongTypes(Json envelope) {
  if (envelope.contains("Response") && envelope["Response"].contains("Data")) {
    spoil(envelope["Response"]["Data"]);
  }
  return envelope;
}

// Tries the routes one after the other; the first whose path and method both fit answers. A path
// that fits with another method falls through to the list at the end. A new route therefore needs
// an entry in two places, its own branch and that list, or a wrong method on it gives 404 instead
// of 405.
FirmwareAnswer FirmwareApi::answer(const FirmwareRequest& request) {
  FirmwareSettings& firmware = camera_.firmware();
  const QString& path = request.path;
  const bool get = request.method == "GET";
  const bool put = request.method == "PUT";
  const bool post = request.method == "POST";
  // Compares the whole path and minds the case: "Network" and "NetWork", "Channel" and "Channels"
  // are different routes here.
  const auto route = [&](const char* route) {
    return path == QLatin1String(route);
  };

  // Neither the body nor the user is looked at; reaching this point is enough for success.
  if (route("/LAPI/V1.0/System/Security/Login") && put) {
    return ok(path);
  }
  if (route("/LAPI/V1.0/System/Time") && get) {
    // One reading of the clock feeds all the time members, so they cannot disagree across a
    // second's change.
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // The sign is written separately and the digits come from the absolute offset. -12600 seconds
    // gives 12600 / 3600 = 3 hours and 12600 / 60 % 60 = 30 minutes, so "GMT-03:30". Without the
    // separate sign an offset of minus half an hour would lose its minus, as its hour part is 0.
    const QString zone = QStringLiteral("GMT%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    return ok(path,
              Json{{"TimeZone", zone.toStdString()},
                   {"DeviceTime", now.toSecsSinceEpoch()},
                   {"LocalTime", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                   {"DateFormat", "YYYY-MM-DD"},
                   {"HourFormat", 1},
                   {"SyncNTPFlag", 0}});
  }
  if (route("/LAPI/V1.1/System/Security/User") && (get || post)) {
    return users(request);
  }
  if (route("/LAPI/V1.0/System/Security/User/BasePermission") && put) {
    return basePermission(request);
  }
  if (route("/LAPI/V1.1/System/Security/RSA") && get) {
    return ok(path, Json{{"RSAPublicKeyN", key_.modulusHex().toStdString()},
                         {"RSAPublicKeyE", key_.exponentHex().toStdString()}});
  }
  if (route("/LAPI/V1.0/Channel/0/Media/SDFormat") && put) {
    return formatSdCard(request);
  }
  if (route("/LAPI/V1.0/Channels/0/Storage/Quota") && (get || put)) {
    return quota(request);
  }
  if ((route("/LAPI/V1.0/System/Diagnosis/FileURL") ||
       route("/LAPI/V1.0/System/Diagnosis/PackStatus") ||
       route("/LAPI/V1.0/System/FileDownload/FileStream")) &&
      get) {
    return logs(request);
  }
  if (route("/LAPI/V1.0/Network/Interfaces/1") && (get || put)) {
    // putObject() recognises what it has to check by the address of its second argument, so the
    // member itself must be passed here, not a copy. The same holds for the two Wi-Fi routes
    // below.
    return get ? ok(path, firmware.networkInterface)
               : putObject(request, firmware.networkInterface);
  }
  if (route("/LAPI/V1.0/NetWork/WiFi/Configuration") && (get || put)) {
    return get ? ok(path, firmware.wifiConfiguration)
               : putObject(request, firmware.wifiConfiguration);
  }
  if (route("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4") && (get || put)) {
    return get ? ok(path, firmware.wifiIpv4) : putObject(request, firmware.wifiIpv4);
  }
  if (route("/LAPI/V1.0/NetWork/WiFi/ScanInfo") && get) {
    const Json& wifi = firmware.wifiConfiguration;
    // is_object() guards the lookups, since value() throws on anything but an object. A missing
    // member yields null, which equals neither 1 nor 0, so an incomplete configuration counts as
    // Wi-Fi off.
    if (!wifi.is_object() || wifi.value("Enabled", Json()) != 1 ||
        wifi.value("Mode", Json()) != 0) {
      // A camera scans only while its Wi-Fi is on as a client.
      return refused(path, LapiCode::failed, QStringLiteral("Wi-Fi is off or not in mode 0"));
    }
    return ok(path, Json{{"Num", firmware.wifiScan.size()}, {"ScanInfos", firmware.wifiScan}});
  }
  if (route("/LAPI/V1.0/NetWork/WiFi/LinkStatus") && get) {
    return ok(path, firmware.wifiLinkStatus);
  }
  // Reached when no branch above took the request. A path from this list was asked with the wrong
  // method and gets 405, any other path 404; the envelope says "Not Supported" in both cases.
  for (const char* known :
       {"/LAPI/V1.0/System/Security/Login", "/LAPI/V1.0/System/Time",
        "/LAPI/V1.1/System/Security/User", "/LAPI/V1.0/System/Security/User/BasePermission",
        "/LAPI/V1.1/System/Security/RSA", "/LAPI/V1.0/Channel/0/Media/SDFormat",
        "/LAPI/V1.0/Channels/0/Storage/Quota", "/LAPI/V1.0/System/Diagnosis/FileURL",
        "/LAPI/V1.0/System/Diagnosis/PackStatus", "/LAPI/V1.0/System/FileDownload/FileStream",
        "/LAPI/V1.0/Network/Interfaces/1", "/LAPI/V1.0/NetWork/WiFi/Configuration",
        "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4", "/LAPI/V1.0/NetWork/WiFi/ScanInfo",
        "/LAPI/V1.0/NetWork/WiFi/LinkStatus"}) {
    if (route(known)) {
      return lapi(path, LapiCode::notSupported, nullptr, 405);
    }
  }
  return lapi(path, LapiCode::notSupported, nullptr, 404);
}

// GET lists the users for whoever asks, without their passwords. POST needs a caller of level 0
// and goes on to changeUser(), which does not check the caller again. The body is parsed before
// the caller is checked, so a malformed one is reported as an invalid parameter even to a user
// without permission.
FirmwareAnswer FirmwareApi::users(const FirmwareRequest& request) {
  const FirmwareSettings& firmware = camera_.firmware();
  if (request.method == "GET") {
    // Starting from an explicit array makes an empty user list come out as [] and not as null.
    Json list = Json::array();
    for (const FirmwareUser& user : firmware.users) {
      list.push_back(
          Json{{"UerID", user.id}, {"UserName", user.name.toStdString()}, {"Level", user.level}});
    }
    return ok(request.path, Json{{"Num", list.size()}, {"UserDetailInfoList", list}});
  }
  const auto body = jsonBody(request.body);
  if (!body) {
    return refused(request.path, LapiCode::invalidParameter, QStringLiteral("not a JSON object"));
  }
  const FirmwareUser* caller = firmware.user(request.user);
  // A null caller means that the name of the request is not among the camera's users; it is
  // refused like one with too high a level.
  if (!caller || caller->level != 0) {
    return refused(request.path, LapiCode::noPermission,
                   QStringLiteral("%1 may not manage users").arg(request.user));
  }
  return changeUser(request, *body);
}

// Compares the client's copy of the key first, so that a password encrypted for another key is
// refused with that reason and not as a failed decryption. `plain` may already be overwritten when
// the decoded text is refused, so callers must use it only after an empty result.
std::optional<QString> FirmwareApi::decryptPassword(const Json& holder, const Json& cipherText,
                                                    QString& plain) {
  if (!holder.contains("RSAPublicKey") || !holder["RSAPublicKey"].is_object() ||
      !isText(holder["RSAPublicKey"], "RSAPublicKeyE") ||
      !isText(holder["RSAPublicKey"], "RSAPublicKeyN")) {
    return QStringLiteral("RSAPublicKey with RSAPublicKeyE and RSAPublicKeyN missing");
  }
  const Json& given = holder["RSAPublicKey"];
  // The client may send the digits in lower case; the camera's own are upper case. Leading zeros
  // are not evened out and must match.
  if (QString::fromStdString(given["RSAPublicKeyE"].get<std::string>()).toUpper() !=
          key_.exponentHex() ||
      QString::fromStdString(given["RSAPublicKeyN"].get<std::string>()).toUpper() !=
          key_.modulusHex()) {
    return QStringLiteral("RSAPublicKey is not this camera's key");
  }
  if (!cipherText.is_string()) {
    return QStringLiteral("the encrypted password is not a text");
  }
  const auto bytes = key_.decrypt(QByteArray::fromStdString(cipherText.get<std::string>()));
  if (!bytes) {
    return QStringLiteral("the encrypted password does not decrypt");
  }
  // Stateless makes a character cut off at the end an error at once instead of keeping it for a
  // next call. The assignment to `plain` carries out the decoding, so hasError() has to be asked
  // after it.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  plain = utf8.decode(*bytes);
  if (utf8.hasError() || plain.isEmpty()) {
    return QStringLiteral("the password is empty or not UTF-8");
  }
  return std::nullopt;
}

// Serves two requests told apart by "ID": the number -1 adds a user, an id as text changes the
// password and, if given, the level of an existing one. Both need "UserName" and an encrypted
// "PIN". The password is decrypted before the user is looked up, so a bad key is reported even
// when the user does not exist.
FirmwareAnswer FirmwareApi::changeUser(const FirmwareRequest& request, const Json& body) {
  FirmwareSettings& firmware = camera_.firmware();
  const QString& path = request.path;
  if (!body.contains("ID") || !isText(body, "UserName") || !body.contains("PIN")) {
    return refused(path, LapiCode::invalidParameter, QStringLiteral("ID, UserName or PIN missing"));
  }
  const QString name = QString::fromStdString(body["UserName"].get<std::string>());
  QString password;
  if (auto why = decryptPassword(body, body["PIN"], password)) {
    return refused(path, LapiCode::invalidParameter, *why);
  }
  // Levels come as numbers from a new user and as decimal texts from a password change.
  std::optional<int> level;
  // Both 1 and "1" give level 1; "1.5" and "x" fail in toInt(), which clears `valid`. A missing
  // level stays unset: adding a user then fails, while a password change keeps the old level.
  if (body.contains("Level")) {
    const Json& value = body["Level"];
    bool valid = value.is_number_integer();
    int number = valid ? value.get<int>() : 0;
    if (value.is_string()) {
      number = QString::fromStdString(value.get<std::string>()).toInt(&valid);
    }
    if (!valid || number < 0 || number > 2) {
      return refused(path, LapiCode::invalidParameter, QStringLiteral("Level must be 0 to 2"));
    }
    level = number;
  }

  const Json& id = body["ID"];
  if (id.is_number_integer() && id.get<int>() == -1) {
    if (name.isEmpty() || name.size() > 32 || name.contains(QLatin1Char(':'))) {
      return refused(path, LapiCode::invalidParameter,
                     QStringLiteral("user names are 1 to 32 characters without ':'"));
    }
    if (firmware.user(name)) {
      return refused(path, LapiCode::alreadyExist, QStringLiteral("%1 exists").arg(name));
    }
    if (!level) {
      return refused(path, LapiCode::invalidParameter, QStringLiteral("Level missing"));
    }
    if (firmware.users.size() >= 32) {
      return refused(path, LapiCode::failed, QStringLiteral("32 users at most"));
    }
    // One more than the highest id in use, so gaps are not filled: ids 1, 2 and 5 give 6. An empty
    // list gives 1.
    int next = 1;
    for (const FirmwareUser& user : firmware.users) {
      next = std::max(next, user.id + 1);
    }
    firmware.users.push_back(FirmwareUser{next, name, *level, password, 0});
    qCInfo(lc).noquote() << camera_.settings().address.toString() << "user added:" << name;
    FirmwareAnswer answer = ok(path);
    // ok() leaves CreatedID at -1, so the envelope is built again with the new id for the client
    // to read.
    answer.json = envelope(path, LapiCode::succeed, nullptr, next);
    return answer;
  }
  // A number other than -1 is refused here even if a user has that id; "3" is accepted, 3 is not.
  // toInt() clears `valid` for a text that is no number.
  bool valid = id.is_string();
  const int number = valid ? QString::fromStdString(id.get<std::string>()).toInt(&valid) : 0;
  if (!valid) {
    return refused(path, LapiCode::invalidParameter,
                   QStringLiteral("ID must be -1 or a user's id as a text"));
  }
  FirmwareUser* user = nullptr;
  for (FirmwareUser& candidate : firmware.users) {
    if (candidate.id == number) {
      user = &candidate;
    }
  }
  if (!user) {
    return refused(path, LapiCode::notExist, QStringLiteral("no user %1").arg(number));
  }
  // The name only confirms the id. A mismatch is an error, never a rename.
  if (user->name != name) {
    return refused(path, LapiCode::invalidParameter,
                   QStringLiteral("user %1 is not %2").arg(number).arg(name));
  }
  if (level) {
    user->level = *level;
  }
  // The password of "admin" is the camera's own and is set through the camera; other users keep
  // theirs in their entry. A changed level is written to the entry in both cases.
  if (user->name == QLatin1String("admin")) {
    camera_.setPassword(password);
  } else {
    user->password = password;
  }
  qCInfo(lc).noquote() << camera_.settings().address.toString() << "password changed:" << name;
  return ok(path);
}

FirmwareAnswer FirmwareApi::basePermission(const FirmwareRequest& request) {
  FirmwareSettings& firmware = camera_.firmware();
  const auto body = jsonBody(request.body);
  if (!body || !isText(*body, "UserName") ||
      !isInteger(*body, "BasePermission", 0, std::numeric_limits<int>::max())) {
    return refused(request.path, LapiCode::invalidParameter,
                   QStringLiteral("expected UserName and BasePermission"));
  }
  // The caller is checked before the target is looked up, so a user without level 0 gets the same
  // refusal whether or not the named user exists.
  const FirmwareUser* caller = firmware.user(request.user);
  if (!caller || caller->level != 0) {
    return refused(request.path, LapiCode::noPermission,
                   QStringLiteral("%1 may not manage users").arg(request.user));
  }
  FirmwareUser* user = firmware.user(QString::fromStdString((*body)["UserName"]));
  if (!user) {
    return refused(request.path, LapiCode::notExist, QStringLiteral("no such user"));
  }
  user->basePermission = (*body)["BasePermission"].get<int>();
  return ok(request.path);
}

// The success answer is decided before the card may be lost: with sdCardLostOnFormat the client
// reads "Succeed", and the next quota read shows zeros while a further format gives "Not Exist".
// sdCardFormatted is how the server learns, from the answer alone, that a format took place.
FirmwareAnswer FirmwareApi::formatSdCard(const FirmwareRequest& request) {
  FirmwareSettings& firmware = camera_.firmware();
  if (!firmware.sdCardPresent) {
    return refused(request.path, LapiCode::notExist, QStringLiteral("no SD card"));
  }
  firmware.resetQuotas();
  ++camera_.sdCardFormats;
  if (firmware.sdCardLostOnFormat) {
    // A card that fails while it is formatted: the answer is out already, the card is not.
    firmware.sdCardPresent = false;
  }
  qCInfo(lc).noquote() << camera_.settings().address.toString() << "SD card formatted";
  FirmwareAnswer answer = ok(request.path);
  answer.sdCardFormatted = true;
  return answer;
}

FirmwareAnswer FirmwareApi::quota(const FirmwareRequest& request) {
  FirmwareSettings& firmware = camera_.firmware();
  const bool present = firmware.sdCardPresent;
  if (request.method == "GET") {
    // Without a card the capacity and quotas are reported as 0, but the stored values are not
    // touched. Writing quotas without a card is refused further down.
    const auto megabytes = [&](qint64 value) {
      return present ? value : 0;
    };
    return ok(request.path, Json{{"StoreCapacityUnit", 1},
                                 {"RecordUsedCapability", 0},
                                 {"PictureUsedCapability", 0},
                                 {"AIPictureUsedCapacity", 0},
                                 {"UsedCapacity", 0},
                                 {"TotalCapability", megabytes(firmware.sdCardCapacityMB)},
                                 {"RecordQuota", megabytes(firmware.recordQuotaMB)},
                                 {"PictureQuota", megabytes(firmware.pictureQuotaMB)},
                                 {"AIPictureQuota", megabytes(firmware.aiPictureQuotaMB)}});
  }
  if (!present) {
    return refused(request.path, LapiCode::notExist, QStringLiteral("no SD card"));
  }
  const auto body = jsonBody(request.body);
  const qint64 most = firmware.sdCardCapacityMB;
  // TotalCapability must be present and within range but is not stored; the capacity stays the
  // camera's own. The test of `body` comes first because the others dereference it.
  if (!body || !isInteger(*body, "TotalCapability", 0, most) ||
      !isInteger(*body, "RecordQuota", 0, most) || !isInteger(*body, "PictureQuota", 0, most) ||
      !isInteger(*body, "AIPictureQuota", 0, most)) {
    return refused(request.path, LapiCode::invalidParameter,
                   QStringLiteral("TotalCapability and the three quotas must be integers from 0 "
                                  "to the capacity"));
  }
  const qint64 record = (*body)["RecordQuota"].get<qint64>();
  const qint64 picture = (*body)["PictureQuota"].get<qint64>();
  const qint64 ai = (*body)["AIPictureQuota"].get<qint64>();
  // Each quota fits by itself, but together they may not. With a capacity of 30000, 20000 + 8000 +
  // 2000 is accepted because it is exactly full, and one more is refused. The three are stored
  // only after this, so they change together or not at all.
  if (record + picture + ai > most) {
    return refused(request.path, LapiCode::invalidParameter,
                   QStringLiteral("the quotas add up to more than the capacity"));
  }
  firmware.recordQuotaMB = record;
  firmware.pictureQuotaMB = picture;
  firmware.aiPictureQuotaMB = ai;
  return ok(request.path);
}

// The pointer leads into packings_ and ends with its entry, so it must not be kept across a later
// FileURL request, which may drop the oldest ones.
const FirmwareApi::Packing* FirmwareApi::packing(const QString& path) const {
  for (const Packing& candidate : packings_) {
    if (candidate.path == path) {
      return &candidate;
    }
  }
  return nullptr;
}

FirmwareAnswer FirmwareApi::logs(const FirmwareRequest& request) {
  const QString& path = request.path;
  if (path.endsWith(QLatin1String("/FileURL"))) {
    // Every request packs a new archive. The URL carries its path after "FilePath=", where
    // clients take it from.
    Packing next;
    // The counter only goes up, so a path that was dropped from the list does not come back for a
    // later archive. The first one is diag_1.tgz.
    next.path = QStringLiteral("/mnt/log/diag_%1.tgz").arg(++archives_);
    next.since.start();
    // The duration is copied into the entry; changing the setting later does not affect archives
    // already being packed.
    next.seconds = camera_.firmware().logsPackSeconds;
    packings_.push_back(next);
    // With 16 kept, the 17th request drops diag_1.tgz, even if it was never downloaded.
    while (packings_.size() > kArchivePaths) {
      packings_.pop_front();
    }
    const QString url =
        QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream?FilePath=") + next.path;
    return ok(path, Json{{"URL", url.toStdString()}});
  }
  // Full decoding turns %2F back into '/', so an escaped path matches the stored one. Without the
  // parameter the text is empty and matches no archive.
  const QString file = request.query.queryItemValue(QStringLiteral("FilePath"), QUrl::FullyDecoded);
  const Packing* known = packing(file);
  // Nothing runs in the background: an archive counts as packed once its time has passed. 1.5
  // seconds means 1500 ms on the clock, and 0 is ready at once.
  const bool packed = known && known->since.elapsed() >= qint64(known->seconds * 1000);
  if (path.endsWith(QLatin1String("/PackStatus"))) {
    if (!known) {
      return lapi(path, LapiCode::notExist, nullptr, 404);
    }
    return ok(path, Json{{"Status", packed ? 2 : 1}});
  }
  // Asking too early looks the same as asking for an unknown path, both 404; PackStatus tells them
  // apart with status 1 for an archive still being packed.
  if (!packed) {
    return lapi(path, LapiCode::notExist, nullptr, 404);
  }
  FirmwareAnswer answer;
  answer.contentType = "application/octet-stream";
  answer.bytes = camera_.firmwareLogsArchive();  // shared, not copied
  return answer;
}

// Checks the body by the rules of `target` and then replaces it. The target is recognised by its
// address, and whatever is neither networkInterface nor wifiIpv4 is checked as the Wi-Fi
// configuration, so a further kind of object needs its own branch.
FirmwareAnswer FirmwareApi::putObject(const FirmwareRequest& request, Json& target) {
  FirmwareSettings& firmware = camera_.firmware();
  const QString& path = request.path;
  const auto body = jsonBody(request.body);
  if (!body) {
    return refused(path, LapiCode::invalidParameter, QStringLiteral("not a JSON object"));
  }
  std::optional<QString> problem;
  // Starts as the present key, so a request that brings no new one writes the old one back at the
  // end.
  QString wifiKey = firmware.wifiKey;
  if (&target == &firmware.networkInterface) {
    const Json& v4 = body->value("IPv4", Json());
    if (!v4.is_object() || !v4.contains("AddressList") || !v4["AddressList"].is_array() ||
        v4["AddressList"].empty() || !v4["AddressList"][0].is_object()) {
      problem = QStringLiteral("IPv4 with a non-empty AddressList required");
    } else {
      // IPGetType stands beside the address list, while ipv4Problem() expects it among the address
      // members. It is added to a copy, so the stored object does not gain it. Only the first
      // address of the list is checked.
      Json first = v4["AddressList"][0];
      first["IPGetType"] = v4.value("IPGetType", Json());
      problem = ipv4Problem(first);
    }
    if (!problem && body->contains("MTU") && !isInteger(*body, "MTU", 576, 1500)) {
      problem = QStringLiteral("MTU must be from 576 to 1500");
    }
  } else if (&target == &firmware.wifiIpv4) {
    problem = ipv4Problem(*body);
  } else {
    const Json& normal = body->value("NormalCfg", Json());
    if (!isInteger(*body, "Enabled", 0, 1) || !isInteger(*body, "Mode", 0, 1)) {
      problem = QStringLiteral("Enabled and Mode must be 0 or 1");
    } else if (!normal.is_object() || !isText(normal, "SSID") ||
               !isInteger(normal, "EncryptType", 0, 4) || !isInteger(normal, "AuthMode", 0, 2)) {
      problem = QStringLiteral("NormalCfg needs SSID, EncryptType 0-4 and AuthMode 0-2");
    } else if (normal["SSID"].get<std::string>().size() > 32) {
      problem = QStringLiteral("an SSID has 32 bytes at most");
    } else if (normal.contains("Key") && !normal["Key"].is_string()) {
      problem = QStringLiteral("Key must be a text");
    } else if (normal.contains("Key") && !normal["Key"].get<std::string>().empty() &&
               normal["Key"] !=
                   firmware.wifiConfiguration.value("NormalCfg", Json()).value("Key", Json())) {
      // A new key arrives encrypted with the camera's public key; the one the camera handed
      // out on the last read may come back unchanged.
      problem = decryptPassword(*body, normal["Key"], wifiKey);
    }
  }
  if (problem) {
    return refused(path, LapiCode::invalidParameter, *problem);
  }
  // Replaces the whole object without merging, so members left out of the request are gone
  // afterwards. The object and the plain key are written together, after the last check.
  target = *body;  // members this camera does not know come back on the next read
  firmware.wifiKey = wifiKey;
  return ok(path);
}
