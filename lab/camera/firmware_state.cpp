/*
 * Keeps the settings of a camera's firmware and moves them between JSON and typed members. apply
 * takes one member at a time and checks it before storing, so a refused value leaves the old one
 * in place; its error texts are written to follow the member's name. addTo writes the settings
 * back under the same names, without the secrets. What was not given comes from built-in defaults,
 * and completeDefaults derives the network interface from the camera's address.
 */
#include "firmware_state.h"

#include <QCryptographicHash>
#include <array>
#include <set>
#include <utility>

#include "diagnosis_archive.h"

namespace {
// Read in both directions, by apply from name to mode and by firmwareFaultName from mode to name.
// A new mode needs an entry here and a larger count: a count above the number of entries would
// leave pairs with a null name.
constexpr std::array<std::pair<FirmwareFault, const char*>, 19> kFaults{{
    {FirmwareFault::none, "none"},
    {FirmwareFault::refuse, "refuse"},
    {FirmwareFault::silent, "silent"},
    {FirmwareFault::close, "close"},
    {FirmwareFault::reset, "reset"},
    {FirmwareFault::status500Json, "status500Json"},
    {FirmwareFault::html, "html"},
    {FirmwareFault::wrongTypes, "wrongTypes"},
    {FirmwareFault::lapiFailure, "lapiFailure"},
    {FirmwareFault::noChallengeHeader, "noChallengeHeader"},
    {FirmwareFault::lowercaseDigest, "lowercaseDigest"},
    {FirmwareFault::noQop, "noQop"},
    {FirmwareFault::deepJson, "deepJson"},
    {FirmwareFault::manyValues, "manyValues"},
    {FirmwareFault::invalidUtf8, "invalidUtf8"},
    {FirmwareFault::gzip, "gzip"},
    {FirmwareFault::drip, "drip"},
    {FirmwareFault::dripBody, "dripBody"},
    {FirmwareFault::processing, "processing"},
}};

// These names must match the branches of apply. A name missing here is not known although apply
// could store it; one without a branch ends in the error at the end of apply.
const std::set<std::string> kMembers{
    "firmwareRealm",    "firmwareUsers",      "firmwareAcceptCutNonce",
    "sdCardPresent",    "sdCardLostOnFormat", "sdCardCapacityMB",
    "recordQuotaMB",    "pictureQuotaMB",     "aiPictureQuotaMB",
    "formatSeconds",    "logsPackSeconds",    "firmwareLogsSize",
    "networkInterface", "wifiConfiguration",  "wifiIpv4",
    "wifiScan",         "wifiLinkStatus",     "wifiKey",
    "firmwareFault",    "firmwareFaultPaths", "firmwareDripIntervalMs",
};

// The value must already be known to be a string, since get throws on another type; the callers
// test first.
QString text(const Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Builds a new list and leaves `before` alone. On a fault it sets `why` and returns nothing, so
// the caller can keep its old users.
std::optional<std::vector<FirmwareUser>> users(const Json& list,
                                               const std::vector<FirmwareUser>& before,
                                               QString& adminPassword, QString& why) {
  if (!list.is_array()) {
    why = QStringLiteral("must be a list of users");
    return std::nullopt;
  }
  std::vector<FirmwareUser> result;
  std::set<int> ids;
  std::set<QString> names;
  // Held back until the whole list has passed, so that an error in a later user does not leave the
  // admin password changed.
  std::optional<QString> newAdminPassword;
  for (const Json& entry : list) {
    if (!entry.is_object()) {
      why = QStringLiteral("must be a list of objects");
      return std::nullopt;
    }
    FirmwareUser user;
    bool hasPassword = false;
    for (const auto& [key, value] : entry.items()) {
      // The three numbers share one check, and the conditional below picks the member to write. A
      // further number needs its own branch there, or it would land in basePermission.
      if (key == "id" || key == "level" || key == "basePermission") {
        if (!value.is_number_integer()) {
          why = QStringLiteral("has a %1 that is not an integer").arg(QString::fromStdString(key));
          return std::nullopt;
        }
        (key == "id"      ? user.id
         : key == "level" ? user.level
                          : user.basePermission) = value.get<int>();
      } else if (key == "name" || key == "password") {
        if (!value.is_string()) {
          why = QStringLiteral("has a %1 that is not a text").arg(QString::fromStdString(key));
          return std::nullopt;
        }
        (key == "name" ? user.name : user.password) = text(value);
        // Tells a missing password from an empty one: a missing one keeps the old password, an
        // empty text replaces it.
        hasPassword = hasPassword || key == "password";
      } else {
        why = QStringLiteral("has a user with the unknown member %1")
                  .arg(QString::fromStdString(key));
        return std::nullopt;
      }
    }
    // The id is looked for in the entry because its number alone would not show whether it was
    // given. For the name an empty text counts as missing.
    if (!entry.contains("id") || user.name.isEmpty()) {
      why = QStringLiteral("needs an id and a name for every user");
      return std::nullopt;
    }
    // insert reports false for a value already in the set, which finds repeats in one pass.
    if (!ids.insert(user.id).second || !names.insert(user.name).second) {
      why = QStringLiteral("has two users with the same id or name");
      return std::nullopt;
    }
    // A user given again without a password keeps the one it had.
    if (!hasPassword) {
      // Matched by name and not by id, so a user renamed without a new password does not inherit
      // the old one.
      for (const FirmwareUser& old : before) {
        if (old.name == user.name) {
          user.password = old.password;
        }
      }
    }
    // The admin's password goes out through adminPassword and is not kept in the list, so there is
    // no second copy to fall out of step.
    if (user.name == QLatin1String("admin")) {
      if (hasPassword) {
        newAdminPassword = user.password;
      }
      user.password.clear();  // the camera's password is the admin's
    }
    result.push_back(user);
  }
  if (!names.count(QStringLiteral("admin"))) {
    why = QStringLiteral("must hold the user admin");
    return std::nullopt;
  }
  if (newAdminPassword) {
    adminPassword = *newAdminPassword;
  }
  return result;
}

// Starting value for wifiConfiguration. apply replaces the object as a whole, so these members do
// not fill gaps in one that is given later.
Json defaultWifiConfiguration() {
  return Json{{"Enabled", 1},
              {"Mode", 0},
              {"NormalCfg",
               {{"SSID", ""}, {"EncryptType", 0}, {"AuthMode", 0}, {"Key", ""}, {"KeyIndex", 1}}},
              {"APCfg", {{"SSID", "IPC-AP"}, {"Channel", 6}, {"EncryptType", 2}, {"Key", ""}}},
              {"WPSEnabled", 0},
              {"Band", 0}};
}

Json defaultWifiIpv4() {
  return Json{{"IPGetType", 2},       {"Address", "0.0.0.0"}, {"Netmask", "0.0.0.0"},
              {"Gateway", "0.0.0.0"}, {"MTU", 1500},          {"DNSServer", "0.0.0.0"}};
}

Json defaultWifiScan() {
  return Json::array({
      {{"SSID", "Office-5F"},
       {"BSSID", "48:EA:63:10:20:31"},
       {"SignalOnPCT", 82},
       {"EncryptType", 2},
       {"AuthMode", 2},
       {"Channel", 6}},
      {{"SSID", "倉庫-AP"},
       {"BSSID", "48:EA:63:10:20:32"},
       {"SignalOnPCT", 47},
       {"EncryptType", 4},
       {"AuthMode", 2},
       {"Channel", 11}},
      {{"SSID", "Guest"},
       {"BSSID", "48:EA:63:10:20:33"},
       {"SignalOnPCT", 18},
       {"EncryptType", 0},
       {"AuthMode", 0},
       {"Channel", 1}},
  });
}

Json defaultLinkStatus() {
  return Json{{"Connected", 0},       {"SSID", ""},           {"BSSID", ""},
              {"Address", "0.0.0.0"}, {"Netmask", "0.0.0.0"}, {"Gateway", "0.0.0.0"},
              {"SignalOnPCT", 0},     {"Channel", 0},         {"Speed", 0}};
}
}  // namespace

// A mode without an entry in the table gives an empty text.
QString firmwareFaultName(FirmwareFault fault) {
  for (const auto& [value, name] : kFaults) {
    if (value == fault) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

// networkInterface is left out here because its default depends on the address; completeDefaults
// fills it in while it is null.
FirmwareSettings::FirmwareSettings()
    : wifiConfiguration(defaultWifiConfiguration()),
      wifiIpv4(defaultWifiIpv4()),
      wifiScan(defaultWifiScan()),
      wifiLinkStatus(defaultLinkStatus()) {}

bool FirmwareSettings::knows(const std::string& key) {
  return kMembers.count(key) > 0;
}

// Returns nothing on success and an error text otherwise. adminPassword is touched by
// firmwareUsers alone.
std::optional<QString> FirmwareSettings::apply(const std::string& key, const Json& value,
                                               QString& adminPassword) {
  if (key == "firmwareRealm" || key == "wifiKey") {
    if (!value.is_string()) {
      return QStringLiteral("must be a text");
    }
    (key == "firmwareRealm" ? realm : wifiKey) = text(value);
  } else if (key == "firmwareUsers") {
    QString why;
    // The leading :: is needed because the member `users` hides the function of the same name. The
    // old list is passed in for its passwords and replaced after success.
    auto list = ::users(value, users, adminPassword, why);
    if (!list) {
      return why;
    }
    users = std::move(*list);
  } else if (key == "firmwareAcceptCutNonce" || key == "sdCardPresent" ||
             key == "sdCardLostOnFormat") {
    if (!value.is_boolean()) {
      return QStringLiteral("must be true or false");
    }
    (key == "sdCardPresent"        ? sdCardPresent
     : key == "sdCardLostOnFormat" ? sdCardLostOnFormat
                                   : acceptCutNonce) = value.get<bool>();
  } else if (key == "sdCardCapacityMB" || key == "recordQuotaMB" || key == "pictureQuotaMB" ||
             key == "aiPictureQuotaMB") {
    // The type is tested first, as get would throw on a text. The largest value allowed is
    // 2,147,483,647.
    if (!value.is_number_integer() || value.get<qint64>() < 0 ||
        value.get<qint64>() > (qint64(1) << 31) - 1) {
      return QStringLiteral("must be an integer from 0 to 2^31 - 1");
    }
    // The last key of the condition above is the one without a test of its own here, so a key
    // added to the condition needs a line here too.
    qint64& target = key == "sdCardCapacityMB" ? sdCardCapacityMB
                     : key == "recordQuotaMB"  ? recordQuotaMB
                     : key == "pictureQuotaMB" ? pictureQuotaMB
                                               : aiPictureQuotaMB;
    target = value.get<qint64>();
  } else if (key == "formatSeconds" || key == "logsPackSeconds") {
    // Whole numbers and fractions both pass; the upper end is one day.
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 86400) {
      return QStringLiteral("must be a number of seconds from 0 to 86400");
    }
    (key == "formatSeconds" ? formatSeconds : logsPackSeconds) = value.get<double>();
  } else if (key == "firmwareLogsSize") {
    // 0 is let through although it may lie outside the range of the archive sizes.
    if (!value.is_number_integer() ||
        (value.get<qint64>() != 0 && (value.get<qint64>() < diagnosis_archive::kMinimum ||
                                      value.get<qint64>() > diagnosis_archive::kMaximum))) {
      return QStringLiteral("must be 0 or from %1 to %2")
          .arg(diagnosis_archive::kMinimum)
          .arg(diagnosis_archive::kMaximum);
    }
    logsSize = value.get<qsizetype>();
  } else if (key == "networkInterface" || key == "wifiConfiguration" || key == "wifiIpv4" ||
             key == "wifiLinkStatus") {
    // Just the outer type is checked; readers must cope with missing or odd members inside. The
    // value replaces the old one without merging.
    if (!value.is_object()) {
      return QStringLiteral("must be a JSON object");
    }
    Json& target = key == "networkInterface"    ? networkInterface
                   : key == "wifiConfiguration" ? wifiConfiguration
                   : key == "wifiIpv4"          ? wifiIpv4
                                                : wifiLinkStatus;
    target = value;
  } else if (key == "wifiScan") {
    if (!value.is_array()) {
      return QStringLiteral("must be a list of access points");
    }
    // All entries are checked before the list is stored, so one bad entry leaves the former scan
    // in place.
    for (const Json& entry : value) {
      if (!entry.is_object()) {
        return QStringLiteral("must be a list of objects");
      }
    }
    wifiScan = value;
  } else if (key == "firmwareFault") {
    // A value that is not a text matches no entry and ends in the same error as an unknown name.
    for (const auto& [mode, name] : kFaults) {
      if (value.is_string() && value.get<std::string>() == name) {
        fault = mode;
        return std::nullopt;
      }
    }
    return QStringLiteral("is not a known fault mode");
  } else if (key == "firmwareDripIntervalMs") {
    // The lower limit keeps the drip timer from firing without a pause; the upper one, an hour,
    // fits an int.
    if (!value.is_number_integer() || value.get<qint64>() < 1 || value.get<qint64>() > 3600000) {
      return QStringLiteral("must be an integer from 1 to 3600000");
    }
    dripIntervalMs = value.get<int>();
  } else if (key == "firmwareFaultPaths") {
    if (!value.is_array()) {
      return QStringLiteral("must be a list of texts");
    }
    // Gathered apart from faultPaths, so a bad item in the middle does not leave half a list. An
    // empty list is accepted.
    QStringList list;
    for (const auto& item : value) {
      if (!item.is_string()) {
        return QStringLiteral("must be a list of texts");
      }
      list << text(item);
    }
    faultPaths = list;
  } else {
    return QStringLiteral("is not a firmware member");
  }
  return std::nullopt;
}

void FirmwareSettings::completeDefaults(const QHostAddress& address) {
  // An interface that was given is kept, so this belongs after the members have been applied.
  // Without an address nothing is filled in, and a later call can still do it.
  if (!networkInterface.is_null() || address.isNull()) {
    return;
  }
  const quint32 ip = address.toIPv4Address();
  const QString gateway = QHostAddress((ip & 0xffffff00) | 1).toString();
  const QString mac = QStringLiteral("48:EA:63:%1:%2:%3")
                          .arg((ip >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                          .arg((ip >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                          .arg(ip & 0xff, 2, 16, QLatin1Char('0'))
                          .toUpper();
  // The netmask fits the gateway, which was taken from the same 24-bit network. The address lists
  // are spelled as arrays, because a braced list of name and value pairs alone would become an
  // object.
  networkInterface = Json{
      {"ID", 1},
      {"Name", "eth0"},
      {"Type", 0},
      {"MACAddress", mac.toStdString()},
      {"MTU", 1500},
      {"Speed", 100},
      {"DuplexMode", 1},
      {"IPVersion", 0},
      {"IPv4",
       {{"IPGetType", 0},
        {"AddressList", Json::array({{{"Address", address.toString().toStdString()},
                                      {"Netmask", "255.255.255.0"},
                                      {"Gateway", gateway.toStdString()}}})},
        {"DNSServerList", Json::array({{{"Address", gateway.toStdString()}}})}}},
      {"IPv6",
       {{"Enabled", 0},
        {"IPGetType", 0},
        {"AddressList", Json::array({{{"Address", ""}, {"PrefixLength", 64}, {"Gateway", ""}}})}}},
  };
}

// Gives the whole card to recordings, so the three quotas add up to the capacity again.
void FirmwareSettings::resetQuotas() {
  recordQuotaMB = sdCardCapacityMB;
  pictureQuotaMB = 0;
  aiPictureQuotaMB = 0;
}

void FirmwareSettings::addTo(Json& state) const {
  // Starts as an explicit array so that no users gives an empty list and not null. Passwords are
  // left out; a list handed back to apply in this form keeps them, since users without a password
  // retain theirs.
  Json list = Json::array();
  for (const FirmwareUser& user : users) {
    list.push_back(Json{{"id", user.id},
                        {"name", user.name.toStdString()},
                        {"level", user.level},
                        {"basePermission", user.basePermission}});
  }
  Json paths = Json::array();
  for (const QString& path : faultPaths) {
    paths.push_back(path.toStdString());
  }
  // The names are those that apply takes, so a change to one belongs in both. wifiKey is the
  // exception and appears as a digest.
  state["firmwareRealm"] = realm.toStdString();
  state["firmwareUsers"] = list;
  state["firmwareAcceptCutNonce"] = acceptCutNonce;
  state["sdCardPresent"] = sdCardPresent;
  state["sdCardLostOnFormat"] = sdCardLostOnFormat;
  state["sdCardCapacityMB"] = sdCardCapacityMB;
  state["recordQuotaMB"] = recordQuotaMB;
  state["pictureQuotaMB"] = pictureQuotaMB;
  state["aiPictureQuotaMB"] = aiPictureQuotaMB;
  state["formatSeconds"] = formatSeconds;
  state["logsPackSeconds"] = logsPackSeconds;
  state["firmwareLogsSize"] = logsSize;
  state["networkInterface"] = networkInterface;
  state["wifiConfiguration"] = wifiConfiguration;
  state["wifiIpv4"] = wifiIpv4;
  state["wifiScan"] = wifiScan;
  state["wifiLinkStatus"] = wifiLinkStatus;
  // The Wi-Fi password itself is never shown; its digest lets a test check what arrived.
  state["wifiKeySha256"] =
      wifiKey.isEmpty() ? std::string()
                        : QCryptographicHash::hash(wifiKey.toUtf8(), QCryptographicHash::Sha256)
                              .toHex()
                              .toStdString();
  state["firmwareFault"] = firmwareFaultName(fault).toStdString();
  state["firmwareFaultPaths"] = paths;
  state["firmwareDripIntervalMs"] = dripIntervalMs;
}

// The comparison is exact, including case, and null means no such user. The pointer leads into
// `users` and is invalid once apply replaces that list.
const FirmwareUser* FirmwareSettings::user(const QString& name) const {
  for (const FirmwareUser& candidate : users) {
    if (candidate.name == name) {
      return &candidate;
    }
  }
  return nullptr;
}

// Lets the caller change the stored user in place. The checks for unique ids and names run in
// apply alone, so changes made this way must keep to them.
FirmwareUser* FirmwareSettings::user(const QString& name) {
  for (FirmwareUser& candidate : users) {
    if (candidate.name == name) {
      return &candidate;
    }
  }
  return nullptr;
}
