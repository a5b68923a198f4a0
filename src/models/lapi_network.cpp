#include "models/lapi_network.h"

#include "models/commons.h"
#include "models/lapi_json.h"

using Json = nlohmann::json;

namespace {

// "IPGetType" 2 is DHCP, 0 a fixed address.
constexpr qint64 dhcpType = 2;
constexpr qint64 fixedType = 0;

bool dhcpIn(const Json& settings) {
  const Json* type = lapi::member(settings, "IPGetType");
  return type && type->is_number_integer() && type->get<qint64>() == dhcpType;
}

// "Address", "Netmask" and "Gateway" of `object`, read all before any is used.
Ipv4Settings addressesOf(const Json& object, bool dhcp) {
  Ipv4Settings settings{dhcp, lapi::textOf(object, "Address"), lapi::textOf(object, "Netmask"),
                        lapi::textOf(object, "Gateway")};
  return settings;
}

void writeSettings(Json& typeHolder, Json& addressHolder, const Ipv4Settings& settings) {
  typeHolder["IPGetType"] = settings.dhcp ? dhcpType : fixedType;
  addressHolder["Address"] = settings.address.toStdString();
  addressHolder["Netmask"] = settings.netmask.toStdString();
  addressHolder["Gateway"] = settings.gateway.toStdString();
}

// The first entry of "AddressList" in `v4`.
const Json& firstAddress(const Json& v4) {
  const Json* list = lapi::member(v4, "AddressList");
  if (!list || !list->is_array() || list->empty() || !(*list)[0].is_object()) {
    throw FormatException(QStringLiteral("The camera's answer has no AddressList."));
  }
  return (*list)[0];
}

Json& firstAddress(Json& v4) {
  return const_cast<Json&>(firstAddress(std::as_const(v4)));
}

std::optional<qint64> optionalInteger(const Json& object, const char* name) {
  const Json* value = lapi::member(object, name);
  return value && value->is_number_integer() ? std::optional(value->get<qint64>()) : std::nullopt;
}

}  // namespace

namespace lapi_network {

Ipv4Settings wiredSettings(const Json& interfaceAnswer) {
  const Json& v4 = lapi::objectOf(lapi::dataOf(interfaceAnswer), "IPv4");
  return addressesOf(firstAddress(v4), dhcpIn(v4));
}

Json wiredChange(const Json& interfaceAnswer, const Ipv4Settings& settings) {
  Json data = lapi::dataOf(interfaceAnswer);
  Json& v4 = lapi::objectToChange(data, "IPv4");
  writeSettings(v4, firstAddress(v4), settings);
  return data;
}

Ipv4Settings wifiIpv4Settings(const Json& ipv4Answer) {
  const Json& data = lapi::dataOf(ipv4Answer);
  return addressesOf(data, dhcpIn(data));
}

Json wifiIpv4Change(const Json& ipv4Answer, const Ipv4Settings& settings) {
  Json data = lapi::dataOf(ipv4Answer);
  writeSettings(data, data, settings);
  return data;
}

WifiConnection wifiConnection(const Json& configurationAnswer) {
  const Json& normal = lapi::objectOf(lapi::dataOf(configurationAnswer), "NormalCfg");
  WifiConnection connection{lapi::textOf(normal, "SSID"), lapi::integerOf(normal, "EncryptType"),
                            lapi::integerOf(normal, "AuthMode")};
  return connection;
}

Json scanningOn(const Json& configurationAnswer) {
  Json data = lapi::dataOf(configurationAnswer);
  data["Enabled"] = 1;
  data["Mode"] = 0;
  return data;
}

WifiLink wifiLink(const Json& linkStatusData) {
  const Json* connected = lapi::member(linkStatusData, "Connected");
  WifiLink link;
  link.connected = !(connected && connected->is_number() && connected->get<double>() == 0);
  link.ssid = lapi::textOf(linkStatusData, "SSID");
  link.address = lapi::textOf(linkStatusData, "Address");
  link.netmask = lapi::textOf(linkStatusData, "Netmask");
  link.gateway = lapi::textOf(linkStatusData, "Gateway");
  link.signalPercent = lapi::integerOf(linkStatusData, "SignalOnPCT");
  return link;
}

Json scanInfosOf(const Json& scanAnswer) {
  const Json* infos = lapi::member(lapi::dataOf(scanAnswer), "ScanInfos");
  return infos ? *infos : Json();
}

std::optional<QList<ScanEntry>> scanList(const Json& scanInfos) {
  if (scanInfos.is_null()) {
    return std::nullopt;
  }
  if (!scanInfos.is_array()) {
    lapi::wrongType(scanInfos, "List<dynamic>", "ScanInfos");
  }
  QList<ScanEntry> entries;
  for (const Json& entry : scanInfos) {
    ScanEntry read;
    if (entry.is_object()) {
      const Json* ssid = lapi::member(entry, "SSID");
      read.ssid =
          ssid && ssid->is_string() ? QString::fromStdString(ssid->get<std::string>()) : QString();
      read.encryptionType = optionalInteger(entry, "EncryptType");
      read.authenticationMode = optionalInteger(entry, "AuthMode");
    }
    entries.append(read);
  }
  return entries;
}

}  // namespace lapi_network
