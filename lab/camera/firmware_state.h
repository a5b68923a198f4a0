#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// How the firmware's HTTP server of a camera misbehaves, for the failure paths of its clients.
enum class FirmwareFault {
  none,
  refuse,             // nothing listens on the firmware port: connections are refused
  silent,             // reads the request, never answers, never closes
  close,              // the status line, headers and half of the body, then a close
  reset,              // the status line, headers and half of the body, then a reset (RST)
  status500Json,      // the usual JSON answer with status 500
  html,               // 200 with an HTML page instead of JSON
  wrongTypes,         // the usual answer, every member of "Data" of another JSON type
  lapiFailure,        // 200 with a failing LAPI envelope; the request is not carried out
  noChallengeHeader,  // 401 without WWW-Authenticate
  lowercaseDigest,    // the challenge's scheme written "digest"
  noQop,              // a challenge without qop: answers in the RFC 2069 form
  deepJson,           // the usual answer with "Data" nested 35,000 lists deep (70 KB)
  manyValues,         // the usual answer with "Data" holding 250,000 numbers
  invalidUtf8,        // the usual answer with bytes that are not UTF-8 in it (charset UTF-8)
  gzip,               // the usual answer gzip-coded, with "Content-Encoding: gzip"
  drip,               // the usual answer, one byte every dripIntervalMs
  dripBody,           // the status line and headers at once, then the body a byte at a time
  processing,         // "102 Processing" every dripIntervalMs, never the answer
};

QString firmwareFaultName(FirmwareFault fault);

// One account of the firmware. The admin user's password is the camera's own password.
struct FirmwareUser {
  int id = 0;
  QString name;
  int level = 0;  // 0 administrator, 1 operator, 2 user
  QString password;
  int basePermission = 0;
};

// What the firmware of a camera holds and answers; part of the camera's settings, so that the
// control interface reads and sets it like every other member.
struct FirmwareSettings {
  QString realm = QStringLiteral("IPC");
  std::vector<FirmwareUser> users{{1, QStringLiteral("admin"), 0, QString(), 4095}};
  bool acceptCutNonce = true;

  bool sdCardPresent = true;
  bool sdCardLostOnFormat = false;  // a format succeeds, and then the card is gone
  qint64 sdCardCapacityMB = 30436;
  qint64 recordQuotaMB = 30436;
  qint64 pictureQuotaMB = 0;
  qint64 aiPictureQuotaMB = 0;
  double formatSeconds = 3;
  double logsPackSeconds = 2;
  qsizetype logsSize = 65536;

  // The objects the read-change-write paths serve, kept exactly as last written.
  Json networkInterface;  // null until the camera's address gives the default
  Json wifiConfiguration;
  Json wifiIpv4;
  Json wifiScan = Json::array();
  Json wifiLinkStatus;
  QString wifiKey;  // the decrypted Wi-Fi password

  FirmwareFault fault = FirmwareFault::none;
  QStringList faultPaths;     // empty: the fault applies to every path
  int dripIntervalMs = 5000;  // the pace of the drip, dripBody and processing faults

  FirmwareSettings();

  // Whether `key` is a member this struct reads from a camera file or a control request.
  static bool knows(const std::string& key);
  // Applies one member. The admin user's password goes to `adminPassword`. Returns why a value
  // is bad (the caller adds the member's name) and then changes nothing of the member.
  std::optional<QString> apply(const std::string& key, const Json& value, QString& adminPassword);
  // Fills what depends on the camera's address (the wired interface) when it is not set yet.
  void completeDefaults(const QHostAddress& address);
  // Puts the quotas back to their state after a format: the whole card for recordings.
  void resetQuotas();

  // The members in the control interface's form (passwords are never shown).
  void addTo(Json& state) const;

  const FirmwareUser* user(const QString& name) const;
  FirmwareUser* user(const QString& name);
};
