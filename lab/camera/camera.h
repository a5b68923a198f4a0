#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "firmware_state.h"

// How the agent of a camera misbehaves, for the failure paths of its clients.
enum class AgentFault {
  none,
  refuse,             // nothing listens: connections are refused
  silent,             // accepts and reads the request, never answers, never closes
  close,              // reads the request and closes without sending anything
  reset,              // reads the request and resets the connection
  noEmptyLine,        // answers with a status line and headers but no empty line
  invalidUtf8,        // answers 200 with a body that is not UTF-8
  invalidUtf8Header,  // answers with a header line that is not UTF-8
  nonJson,            // answers 200 with a body that is not JSON
  trickle,            // answers normally, a few bytes at a time
  cutClose,           // the normal reply's header and half its body, then a close
  cutReset,           // the same, then a reset
  endlessBody,        // a 200 header without a length, then body bytes for as long as it is read
  endlessHeader,      // a status line, then header lines for as long as they are read
  trickleBody,        // the normal reply's header at once, then its body a few bytes at a time
  largeHeader,        // the normal reply with 100 KiB of header lines, all written at once
};

QString faultName(AgentFault fault);

// One request as the agent received it.
struct RecordedRequest {
  QDateTime time;
  QString peer;
  QByteArray bytes;
  bool complete = false;   // false: the peer closed before the request was whole
  bool truncated = false;  // only the first part of a request too large to keep was kept
};

// One datagram that reached the camera's discovery port.
struct RecordedProbe {
  QDateTime time;
  QString peer;
  QByteArray bytes;
  QString kind;  // "Probe", "UniviewProbe" or "" when it was not a probe
  bool answered = false;
  bool broadcast = false;  // sent to 255.255.255.255, not to the camera's address
};

// Everything a test may set on a camera; copied whole so that a rejected change leaves no trace.
struct CameraSettings {
  QHostAddress address;
  QString vendor = QStringLiteral("Uniview");
  QString name = QStringLiteral("Camera");
  QString model = QStringLiteral("IPC-LAB");
  QString serial;
  QString password;
  QString mac;  // 12 hexadecimal digits; derived from the address when not given

  int apiVersion = 3;
  qint64 listeningSeconds = 600;
  bool countdown = true;
  int clientStatus = 0;
  bool adminRightsHeld = false;
  bool streamIntegration = false;
  // false: connection information is kept but the registration never completes (an agent that
  // cannot reach the cloud, or does not try).
  bool registers = true;
  std::optional<QByteArray> config;        // the registration file, encrypted form
  std::optional<QByteArray> customConfig;  // absent: the agent answers 404
  qsizetype logsSize = 4096;

  AgentFault fault = AgentFault::none;
  QStringList faultPaths;  // empty: the fault applies to every path
  int trickleBytes = 7;
  int trickleIntervalMs = 20;
  std::map<QString, QByteArray> overrides;  // path -> whole raw reply

  bool discovery = true;
  bool discoverySerial = true;
  bool discoveryExtraNamespaces = false;
  std::optional<QByteArray> discoveryAnswer;  // sent as it is instead of the ProbeMatch
  int discoveryFlood = 1;  // each answer is sent this many times over, as fast as it goes out
  QStringList discoveryProbes{QStringLiteral("Probe"), QStringLiteral("UniviewProbe")};

  FirmwareSettings firmware;

  // Applies the members of `settings` (the camera file's or the control interface's form).
  // Returns an error text and changes nothing when a member is unknown or has a bad value.
  std::optional<QString> apply(const Json& settings);
};

class Camera {
 public:
  explicit Camera(CameraSettings settings);

  const CameraSettings& settings() const { return settings_; }
  // Replaces the settings; restarts the listening countdown when `listeningSeconds` was set.
  std::optional<QString> apply(const Json& settings);

  QString adminUserName() const;
  // The "Enabled" value: the listening seconds left now.
  qint64 listeningSecondsNow() const;
  void setListeningSeconds(qint64 seconds);
  void setClientStatus(int status) { settings_.clientStatus = status; }
  void setAdminRightsHeld(bool held) { settings_.adminRightsHeld = held; }
  void setStreamIntegration(bool enabled) { settings_.streamIntegration = enabled; }
  void setConfig(const QByteArray& config) { settings_.config = config; }
  void setCustomConfig(const QByteArray& text) { settings_.customConfig = text; }
  void setPassword(const QString& password) { settings_.password = password; }
  bool registered() const { return settings_.clientStatus == 1 || settings_.clientStatus == 3; }
  bool faultApplies(const QString& path) const;
  // The logs archive of the chosen size (made once per size).
  const QByteArray& logsArchive();

  // The firmware's state, which its HTTP server changes as clients write to it.
  FirmwareSettings& firmware() { return settings_.firmware; }
  bool hasFirmware() const { return settings_.vendor == QLatin1String("Uniview"); }
  // A firmware user's password (the camera's own for admin); nothing for an unknown user.
  std::optional<QString> firmwarePassword(const QString& user) const;
  // Whether the firmware fault applies to this request: the fault's paths name the path alone, or
  // the method and the path ("POST /path") for one method only.
  bool firmwareFaultApplies(const QString& method, const QString& path) const;
  // The firmware's diagnostic archive of the chosen size (made once per size).
  const QByteArray& firmwareLogsArchive();
  // Keeps a firmware request in the log, which holds the newest requests only.
  void recordFirmwareRequest(RecordedRequest request);
  void clearFirmwareRequests();
  static constexpr qsizetype kFirmwareLogEntries = 2000;
  static constexpr qsizetype kFirmwareLogBytes = qsizetype(64) * 1024 * 1024;

  // What the camera saw and did, for tests to read.
  QList<RecordedRequest> requests;
  QList<RecordedProbe> probes;
  std::optional<QString> connectionInfo;
  Json lastLogIn;  // null until a /LogIn arrived
  int videoSettingsRequests = 0;
  int registrationFilesReceived = 0;
  Json cloudNotifications = Json::array();
  QList<RecordedRequest> firmwareRequests;
  qint64 firmwareRequestsDropped = 0;  // the oldest, pushed out of the log
  int sdCardFormats = 0;
  bool firmwareReachable = false;  // the firmware listens now

  // The camera's state in the control interface's form (the password is never shown).
  Json toJson() const;

 private:
  CameraSettings settings_;
  QElapsedTimer listeningSince_;
  QByteArray logsArchive_;
  qsizetype logsArchiveSize_ = -1;
  QByteArray firmwareArchive_;
  qsizetype firmwareArchiveSize_ = -1;
  qsizetype firmwareLogBytes_ = 0;
};
