/*
 * Keeps the state of a simulated camera and the rules for changing it from JSON. New settings are
 * tried on a copy that replaces the current ones only after each key has been accepted, so a
 * refused change leaves nothing half done. Around the settings the camera keeps a clock for the
 * listening countdown, two log archives that are rebuilt when their wanted size changes, and a
 * firmware request log bounded in entries and bytes. The JSON report reads from the same settings,
 * with the counters added.
 */
#include "camera.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <array>
#include <utility>

#include "diagnosis_archive.h"
#include "logs_archive.h"

namespace {
Q_LOGGING_CATEGORY(lc, "camera")

constexpr std::array<std::pair<AgentFault, const char*>, 16> kFaults{{
    {AgentFault::none, "none"},
    {AgentFault::refuse, "refuse"},
    {AgentFault::silent, "silent"},
    {AgentFault::close, "close"},
    {AgentFault::reset, "reset"},
    {AgentFault::noEmptyLine, "noEmptyLine"},
    {AgentFault::invalidUtf8, "invalidUtf8"},
    {AgentFault::invalidUtf8Header, "invalidUtf8Header"},
    {AgentFault::nonJson, "nonJson"},
    {AgentFault::trickle, "trickle"},
    {AgentFault::cutClose, "cutClose"},
    {AgentFault::cutReset, "cutReset"},
    {AgentFault::endlessBody, "endlessBody"},
    {AgentFault::endlessHeader, "endlessHeader"},
    {AgentFault::trickleBody, "trickleBody"},
    {AgentFault::largeHeader, "largeHeader"},
}};

// Needs a JSON string, since get throws for another type. Callers therefore test is_string first,
// often earlier in the same condition.
QString text(const Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Appends the last three octets of the address as six hex digits: octets 1, 2 and 3 give
// 0002D1010203. Addresses that differ only in their first octet get the same result.
QString defaultMac(const QHostAddress& address) {
  const quint32 ip = address.toIPv4Address();
  return QStringLiteral("0002D1%1").arg(ip & 0xffffff, 6, 16, QLatin1Char('0')).toUpper();
}

// Reads an optional text member that may also be null (absent). Bytes are the text's UTF-8.
std::optional<QString> optionalBytes(const Json& value, std::optional<QByteArray>& target) {
  // Null clears the target, which is not the same as an empty text. A value of another type leaves
  // the target alone, and the caller puts the key's name in front of the returned message.
  if (value.is_null()) {
    target.reset();
    return std::nullopt;
  }
  if (!value.is_string()) {
    return QStringLiteral("must be a text or null");
  }
  target = QByteArray::fromStdString(value.get<std::string>());
  return std::nullopt;
}
}  // namespace

QString faultName(AgentFault fault) {
  // Searches the table that apply also uses to read fault names, so a mode missing from it can
  // neither be set by name nor reported; it yields an empty text here.
  for (const auto& [value, name] : kFaults) {
    if (value == fault) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

// Changes only the keys that are present and stops at the first one it refuses, returning a
// message. Success is the empty optional.
std::optional<QString> CameraSettings::apply(const Json& settings) {
  if (!settings.is_object()) {
    return QStringLiteral("camera settings must be a JSON object");
  }
  CameraSettings next = *this;
  for (const auto& [key, value] : settings.items()) {
    // Puts the key in front of the message, as in "mac must be 12 hexadecimal digits".
    const auto bad = [&](const QString& what) {
      return QStringLiteral("%1 %2").arg(QString::fromStdString(key), what);
    };
    if (key == "address") {
      QHostAddress address;
      // setAddress also accepts IPv6 texts, hence the separate protocol check; defaultMac relies
      // on an IPv4 address.
      if (!value.is_string() || !address.setAddress(text(value)) ||
          address.protocol() != QAbstractSocket::IPv4Protocol) {
        return bad(QStringLiteral("must be an IPv4 address"));
      }
      next.address = address;
    } else if (key == "vendor") {
      if (!value.is_string() ||
          (text(value) != QLatin1String("Uniview") && text(value) != QLatin1String("Vivotek"))) {
        return bad(QStringLiteral("must be \"Uniview\" or \"Vivotek\""));
      }
      next.vendor = text(value);
    } else if (key == "name" || key == "model" || key == "serial" || key == "password") {
      if (!value.is_string()) {
        return bad(QStringLiteral("must be a text"));
      }
      QString& target = key == "name"     ? next.name
                        : key == "model"  ? next.model
                        : key == "serial" ? next.serial
                                          : next.password;
      target = text(value);
    } else if (key == "mac") {
      // Static, so the expression is built only once. Separators such as colons are refused, and
      // lower-case digits are accepted but stored in upper case.
      static const QRegularExpression hex12(QStringLiteral("^[0-9A-Fa-f]{12}$"));
      if (!value.is_string() || !hex12.match(text(value)).hasMatch()) {
        return bad(QStringLiteral("must be 12 hexadecimal digits"));
      }
      next.mac = text(value).toUpper();
    } else if (key == "apiVersion" || key == "clientStatus") {
      // A number written with a fraction, such as 3.0, does not count as an integer and is
      // refused.
      if (!value.is_number_integer()) {
        return bad(QStringLiteral("must be an integer"));
      }
      (key == "apiVersion" ? next.apiVersion : next.clientStatus) = value.get<int>();
    } else if (key == "listeningSeconds") {
      if (!value.is_number_integer()) {
        return bad(QStringLiteral("must be an integer"));
      }
      next.listeningSeconds = value.get<qint64>();
    } else if (key == "countdown" || key == "adminRightsHeld" || key == "streamIntegration" ||
               key == "registers" || key == "discovery" || key == "discoverySerial" ||
               key == "discoveryExtraNamespaces") {
      if (!value.is_boolean()) {
        return bad(QStringLiteral("must be true or false"));
      }
      bool& target = key == "countdown"           ? next.countdown
                     : key == "adminRightsHeld"   ? next.adminRightsHeld
                     : key == "streamIntegration" ? next.streamIntegration
                     : key == "registers"         ? next.registers
                     : key == "discovery"         ? next.discovery
                     : key == "discoverySerial"   ? next.discoverySerial
                                                  : next.discoveryExtraNamespaces;
      target = value.get<bool>();
    } else if (key == "discoveryAnswer") {
      // The base64 form exists because a JSON text can only carry Unicode, while an answer may
      // need arbitrary bytes. A plain text is stored as its UTF-8, and null removes the answer.
      if (value.is_object() && value.contains("base64") && value["base64"].is_string()) {
        auto bytes = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(value["base64"].get<std::string>()),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) {
          return bad(QStringLiteral("is not base64"));
        }
        next.discoveryAnswer = *bytes;
      } else if (value.is_string() || value.is_null()) {
        // The result can be ignored, since the condition above has already ruled out the types
        // that would fail.
        optionalBytes(value, next.discoveryAnswer);
      } else {
        return bad(QStringLiteral("must be a text, {\"base64\": ...} or null"));
      }
      // The largest UDP payload over IPv4: 65,535 bytes less 20 for the IP header and 8 for the
      // UDP header.
      if (next.discoveryAnswer && next.discoveryAnswer->size() > 65507) {
        return bad(QStringLiteral("is longer than one UDP datagram (65,507 bytes)"));
      }
    } else if (key == "config" || key == "customConfig") {
      if (auto error = optionalBytes(value, key == "config" ? next.config : next.customConfig)) {
        return bad(*error);
      }
    } else if (key == "logsSize") {
      // 0 is accepted besides the range. The checks compare 64-bit values, so a large number is
      // not cut down before it is tested.
      if (!value.is_number_integer() ||
          (value.get<qint64>() != 0 && (value.get<qint64>() < logs_archive::kOverhead ||
                                        value.get<qint64>() > logs_archive::kMaximum))) {
        return bad(QStringLiteral("must be 0 or from %1 to %2")
                       .arg(logs_archive::kOverhead)
                       .arg(logs_archive::kMaximum));
      }
      next.logsSize = value.get<qsizetype>();
    } else if (key == "fault") {
      // A value that is not a text matches no name, so it ends in the same message as an unknown
      // one.
      bool found = false;
      for (const auto& [fault, name] : kFaults) {
        if (value.is_string() && value.get<std::string>() == name) {
          next.fault = fault;
          found = true;
        }
      }
      if (!found) {
        return bad(QStringLiteral("is not a known fault mode"));
      }
    } else if (key == "faultPaths" || key == "discoveryProbes") {
      if (!value.is_array()) {
        return bad(QStringLiteral("must be a list of texts"));
      }
      // Collected apart and assigned as a whole, so the new list replaces the old one instead of
      // adding to it. An empty list is valid, and for faultPaths it widens the fault to each path.
      QStringList list;
      for (const auto& item : value) {
        if (!item.is_string()) {
          return bad(QStringLiteral("must be a list of texts"));
        }
        list << text(item);
      }
      // Only the probe kinds come from a fixed set; fault paths may be any text.
      if (key == "discoveryProbes") {
        for (const QString& kind : list) {
          if (kind != QLatin1String("Probe") && kind != QLatin1String("UniviewProbe")) {
            return bad(QStringLiteral("may hold only \"Probe\" and \"UniviewProbe\""));
          }
        }
      }
      (key == "faultPaths" ? next.faultPaths : next.discoveryProbes) = list;
    } else if (key == "discoveryFlood") {
      // Compared as 64-bit numbers: 4,294,967,297 would turn into 1 as a 32-bit int and pass the
      // range check.
      if (!value.is_number_integer() || value.get<qint64>() < 1 || value.get<qint64>() > 1000000) {
        return bad(QStringLiteral("must be an integer from 1 to 1000000"));
      }
      next.discoveryFlood = value.get<int>();
    } else if (key == "trickleBytes" || key == "trickleIntervalMs") {
      if (!value.is_number_integer() || value.get<int>() < (key == "trickleBytes" ? 1 : 0)) {
        return bad(QStringLiteral("must be a positive integer"));
      }
      (key == "trickleBytes" ? next.trickleBytes : next.trickleIntervalMs) = value.get<int>();
    } else if (key == "overrides") {
      if (!value.is_object()) {
        return bad(QStringLiteral("must be an object of path -> reply"));
      }
      // Unlike the lists, overrides are merged: paths not named here keep their reply, and null
      // removes one. Removing a path that has none is no error.
      for (const auto& [path, reply] : value.items()) {
        const QString route = QString::fromStdString(path);
        if (reply.is_null()) {
          next.overrides.erase(route);
        } else if (reply.is_string()) {
          next.overrides[route] = QByteArray::fromStdString(reply.get<std::string>());
        } else if (reply.is_object() && reply.contains("base64") && reply["base64"].is_string()) {
          auto bytes = QByteArray::fromBase64Encoding(
              QByteArray::fromStdString(reply["base64"].get<std::string>()),
              QByteArray::AbortOnBase64DecodingErrors);
          if (!bytes) {
            return bad(QStringLiteral("has a reply that is not base64"));
          }
          next.overrides[route] = *bytes;
        } else {
          return bad(QStringLiteral("replies must be texts, {\"base64\": ...} or null"));
        }
      }
    } else if (FirmwareSettings::knows(key)) {
      // The password is passed from the copy, so one set earlier in the same object already
      // counts.
      if (auto error = next.firmware.apply(key, value, next.password)) {
        return bad(*error);
      }
    } else {
      // An unknown key is an error, so a misspelt setting cannot go unnoticed, and the valid keys
      // beside it are not applied either.
      return QStringLiteral("unknown camera setting %1").arg(QString::fromStdString(key));
    }
  }
  // Done after the loop so that the order of the keys plays no part. Only an empty value is filled
  // in, and since the "mac" key demands 12 digits, a MAC once set cannot become empty again
  // through it.
  if (next.mac.isEmpty() && !next.address.isNull()) {
    next.mac = defaultMac(next.address);
  }
  // A new card size without quotas of its own is a freshly formatted card.
  if (settings.contains("sdCardCapacityMB") && !settings.contains("recordQuotaMB") &&
      !settings.contains("pictureQuotaMB") && !settings.contains("aiPictureQuotaMB")) {
    next.firmware.resetQuotas();
  }
  next.firmware.completeDefaults(next.address);
  *this = std::move(next);
  return std::nullopt;
}

// The clock has to run before listeningSecondsNow reads it; the configured seconds count from the
// camera's creation.
Camera::Camera(CameraSettings settings) : settings_(std::move(settings)) {
  listeningSince_.start();
}

std::optional<QString> Camera::apply(const Json& settings) {
  // The same address may be repeated, which lets a caller send it along with other settings. It is
  // parsed before comparing, and tested before anything is applied, so a refusal changes nothing.
  if (settings.is_object() && settings.contains("address")) {
    QHostAddress address;
    if (!settings["address"].is_string() ||
        !address.setAddress(QString::fromStdString(settings["address"].get<std::string>())) ||
        address != settings_.address) {
      return QStringLiteral("the address of a running camera cannot change");
    }
  }
  if (auto error = settings_.apply(settings)) {
    return error;
  }
  // The presence of either key restarts the count, even with an unchanged value. Switching the
  // countdown on after 100 seconds thus starts from the full time instead of taking those 100 off.
  if (settings.contains("listeningSeconds") || settings.contains("countdown")) {
    setListeningSeconds(settings_.listeningSeconds);
  }
  qCInfo(lc).noquote() << settings_.address.toString()
                       << "settings changed:" << QString::fromStdString([&] {
                            // Only the names of the keys are logged, since the values can include
                            // the password.
                            std::string keys;
                            for (const auto& [key, value] : settings.items()) {
                              keys += (keys.empty() ? "" : ", ") + key;
                            }
                            return keys;
                          }());
  return std::nullopt;
}

// Derived from the vendor at each call, so a change of vendor also changes the user name that a
// log-in has to give.
QString Camera::adminUserName() const {
  return settings_.vendor == QLatin1String("Uniview") ? QStringLiteral("admin")
                                                      : QStringLiteral("root");
}

// Derives the remaining time at each call instead of counting down with a timer. With 600 seconds
// set and 45.9 elapsed, the division drops the fraction and 555 remain. A running countdown stops
// at 0, while a stored 0 or negative value is returned as it is.
qint64 Camera::listeningSecondsNow() const {
  if (!settings_.countdown || settings_.listeningSeconds <= 0) {
    return settings_.listeningSeconds;
  }
  return std::max<qint64>(0, settings_.listeningSeconds - listeningSince_.elapsed() / 1000);
}

// Both steps belong together: without the restart, the time since the previous start would be
// taken off the new value.
void Camera::setListeningSeconds(qint64 seconds) {
  settings_.listeningSeconds = seconds;
  listeningSince_.restart();
}

// An empty path list means the fault applies to each path; otherwise the path must be in the list
// exactly as requested.
bool Camera::faultApplies(const QString& path) const {
  return settings_.fault != AgentFault::none &&
         (settings_.faultPaths.isEmpty() || settings_.faultPaths.contains(path));
}

// The archive is built on demand and kept until the wanted size changes. A failed build is stored
// as an empty archive under that size, so it is not tried again on each request. The returned
// reference shows the new content after a rebuild.
const QByteArray& Camera::logsArchive() {
  if (logsArchiveSize_ != settings_.logsSize) {
    logsArchive_ = logs_archive::make(settings_.logsSize).value_or(QByteArray());
    logsArchiveSize_ = settings_.logsSize;
  }
  return logsArchive_;
}

// The user "admin" has the camera's own password, not the one in its user entry, so a change of
// the camera password applies to that user at once. An unknown user gives nothing, which differs
// from an empty password.
std::optional<QString> Camera::firmwarePassword(const QString& user) const {
  const FirmwareUser* found = settings_.firmware.user(user);
  if (!found) {
    return std::nullopt;
  }
  return found->name == QLatin1String("admin") ? settings_.password : found->password;
}

// An entry may name a path alone, for any method, or method and path with one space between, such
// as "GET /x".
bool Camera::firmwareFaultApplies(const QString& method, const QString& path) const {
  const QStringList& paths = settings_.firmware.faultPaths;
  return settings_.firmware.fault != FirmwareFault::none &&
         (paths.isEmpty() || paths.contains(path) ||
          paths.contains(method + QLatin1Char(' ') + path));
}

// Cached by size like the other archive, and a failed build likewise leaves an empty one.
const QByteArray& Camera::firmwareLogsArchive() {
  if (firmwareArchiveSize_ != settings_.firmware.logsSize) {
    firmwareArchive_.clear();  // the old archive goes before the new one is made
    firmwareArchive_ = diagnosis_archive::make(settings_.firmware.logsSize).value_or(QByteArray());
    firmwareArchiveSize_ = settings_.firmware.logsSize;
  }
  return firmwareArchive_;
}

void Camera::recordFirmwareRequest(RecordedRequest request) {
  // Counted before the move below, after which the request's bytes can no longer be relied on.
  firmwareLogBytes_ += request.bytes.size();
  firmwareRequests.append(std::move(request));
  // Drops the oldest entries until both limits hold. The newest stays even if it exceeds the byte
  // limit alone, hence the size test beside that limit, and dropped entries are counted so that a
  // reader can notice the gap.
  while (firmwareRequests.size() > kFirmwareLogEntries ||
         (firmwareLogBytes_ > kFirmwareLogBytes && firmwareRequests.size() > 1)) {
    firmwareLogBytes_ -= firmwareRequests.first().bytes.size();
    firmwareRequests.removeFirst();
    ++firmwareRequestsDropped;
  }
}

void Camera::clearFirmwareRequests() {
  firmwareRequests.clear();
  // Has to be reset with the list, or later requests would be dropped too early. The count of
  // dropped requests is left as it is.
  firmwareLogBytes_ = 0;
}

Json Camera::toJson() const {
  // Absent becomes null and an empty text stays "", the same distinction that apply makes when
  // reading.
  const auto optionalText = [](const std::optional<QByteArray>& bytes) -> Json {
    return bytes ? Json(bytes->toStdString()) : Json(nullptr);
  };
  Json overrides = Json::object();
  for (const auto& [path, reply] : settings_.overrides) {
    // Replies may hold bytes that are not valid UTF-8, which the JSON writer would reject. Base64
    // avoids that, and apply accepts this form.
    overrides[path.toStdString()] = Json{{"base64", reply.toBase64().toStdString()}};
  }
  Json discoveryProbes = Json::array();
  for (const QString& kind : settings_.discoveryProbes) {
    discoveryProbes.push_back(kind.toStdString());
  }
  Json faultPaths = Json::array();
  for (const QString& path : settings_.faultPaths) {
    faultPaths.push_back(path.toStdString());
  }
  // The listening time reported is what remains now, not the value that was set, so two reports in
  // a row can differ while a countdown runs.
  Json state{
      {"address", settings_.address.toString().toStdString()},
      {"vendor", settings_.vendor.toStdString()},
      {"name", settings_.name.toStdString()},
      {"model", settings_.model.toStdString()},
      {"serial", settings_.serial.toStdString()},
      {"mac", settings_.mac.toStdString()},
      {"adminUserName", adminUserName().toStdString()},
      {"apiVersion", settings_.apiVersion},
      {"listeningSeconds", listeningSecondsNow()},
      {"countdown", settings_.countdown},
      {"clientStatus", settings_.clientStatus},
      {"adminRightsHeld", settings_.adminRightsHeld},
      {"streamIntegration", settings_.streamIntegration},
      {"registers", settings_.registers},
      {"config", optionalText(settings_.config)},
      {"customConfig", optionalText(settings_.customConfig)},
      {"logsSize", settings_.logsSize},
      {"fault", faultName(settings_.fault).toStdString()},
      {"faultPaths", faultPaths},
      {"trickleBytes", settings_.trickleBytes},
      {"trickleIntervalMs", settings_.trickleIntervalMs},
      {"overrides", overrides},
      {"discovery", settings_.discovery},
      {"discoverySerial", settings_.discoverySerial},
      {"discoveryExtraNamespaces", settings_.discoveryExtraNamespaces},
      {"discoveryProbes", discoveryProbes},
      {"discoveryFlood", settings_.discoveryFlood},
      {"discoveryAnswer",
       settings_.discoveryAnswer
           ? Json{{"base64", settings_.discoveryAnswer->toBase64().toStdString()}}
           : Json(nullptr)},
      {"connectionInfo", connectionInfo ? Json(connectionInfo->toStdString()) : Json(nullptr)},
      {"lastLogIn", lastLogIn},
      {"videoSettingsRequests", videoSettingsRequests},
      {"registrationFilesReceived", registrationFilesReceived},
      {"cloudNotifications", cloudNotifications},
      {"requestCount", requests.size()},
      {"probeCount", probes.size()},
  };
  settings_.firmware.addTo(state);
  // Written after the firmware settings have added their members, so these values win if a name
  // occurs twice.
  state["firmwareReachable"] = firmwareReachable;
  state["firmwareRequestCount"] = firmwareRequests.size();
  state["firmwareRequestsDropped"] = firmwareRequestsDropped;
  state["sdCardFormats"] = sdCardFormats;
  return state;
}
