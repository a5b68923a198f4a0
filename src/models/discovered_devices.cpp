#include "models/discovered_devices.h"

#include <QHash>

namespace {

QHash<QString, Device>& bySerial() {
  static QHash<QString, Device> devices;
  return devices;
}

}  // namespace

namespace discovered_devices {

void set(const QList<Device>& devices) {
  QHash<QString, Device>& known = bySerial();
  known.clear();
  for (const Device& device : devices) {
    if (!device.serialNumber.isEmpty()) {
      known.insert(device.serialNumber, device);
    }
  }
}

std::optional<Device> withSerialNumber(const QString& serialNumber) {
  const auto found = bySerial().constFind(serialNumber);
  if (serialNumber.isEmpty() || found == bySerial().constEnd()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace discovered_devices
