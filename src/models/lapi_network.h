#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The network settings of a camera as its LAPI answers carry them, read into what the network
// setting wizard shows and written back into the answer it was read from: every write is a
// read-change-write, so what the program does not touch goes back as it came. A member the
// reading needs that is missing or of the wrong kind throws FormatException.

// The IPv4 settings of one interface. The address texts are written as they stand, also while
// DHCP is on.
struct Ipv4Settings {
  bool dhcp = false;
  QString address;
  QString netmask;
  QString gateway;

  bool operator==(const Ipv4Settings&) const = default;
};

// The network the camera's Wi-Fi joins, with the camera's codes of its security.
struct WifiConnection {
  QString ssid;
  qint64 encryptionType = 0;
  qint64 authenticationMode = 0;

  bool operator==(const WifiConnection&) const = default;
};

// The Wi-Fi link as the camera reports it.
struct WifiLink {
  bool connected = true;
  QString ssid;
  QString address;
  QString netmask;
  QString gateway;
  qint64 signalPercent = 0;

  bool operator==(const WifiLink&) const = default;
};

// One network the camera found. Each member is there only when the camera sent it in the kind it
// should; an entry that is not an object has none, one without a text "SSID" an empty SSID.
struct ScanEntry {
  std::optional<QString> ssid;
  std::optional<qint64> encryptionType;
  std::optional<qint64> authenticationMode;

  bool operator==(const ScanEntry&) const = default;
};

namespace lapi_network {

// From a getNetworkInterface answer: "Data" → "IPv4", with the first entry of its "AddressList".
Ipv4Settings wiredSettings(const nlohmann::json& interfaceAnswer);
// The answer's "Data" with those settings in place of the read ones, for setNetworkInterface.
nlohmann::json wiredChange(const nlohmann::json& interfaceAnswer, const Ipv4Settings& settings);

// From a getWiFiIPV4 answer: its "Data".
Ipv4Settings wifiIpv4Settings(const nlohmann::json& ipv4Answer);
// The answer's "Data" with those settings in place of the read ones, for putWiFiIPV4.
nlohmann::json wifiIpv4Change(const nlohmann::json& ipv4Answer, const Ipv4Settings& settings);

// From a getWiFiConfiguration answer: "Data" → "NormalCfg".
WifiConnection wifiConnection(const nlohmann::json& configurationAnswer);
// The answer's "Data" with the Wi-Fi on as a client: a camera scans only then.
nlohmann::json scanningOn(const nlohmann::json& configurationAnswer);

// From the "Data" of a getWiFiLinkStatus answer (its codes are not looked at). Only a "Connected"
// of 0 means disconnected.
WifiLink wifiLink(const nlohmann::json& linkStatusData);

// The "ScanInfos" of a getWiFiScanInfo answer; null when it has none.
nlohmann::json scanInfosOf(const nlohmann::json& scanAnswer);
// The networks of "ScanInfos", in the camera's order; nothing for null (the camera has not
// scanned).
std::optional<QList<ScanEntry>> scanList(const nlohmann::json& scanInfos);

}  // namespace lapi_network
