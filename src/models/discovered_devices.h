#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/commons.h"

// The cameras the Local tab listed at its last discovery tick, for the screens that show where a
// camera of the cloud stands on the LAN. Empty until a discovery has found something.
namespace discovered_devices {

void set(const QList<Device>& devices);
// The discovered camera with this serial number; none for an empty one (a camera that did not
// name its serial number is nobody's).
std::optional<Device> withSerialNumber(const QString& serialNumber);

}  // namespace discovered_devices
