/*
 * Tests a device against the registration choice first, then against the search text.
 */
#include "models/local_device_filter.h"

bool LocalDeviceFilter::matches(const Device& device, std::optional<bool> registered) const {
  if (registered && registration != Registration::all &&
      *registered != (registration == Registration::registered)) {
    return false;
  }
  // Trimmed, so that a search of blanks alone counts as no search at all.
  const QString needle = search.trimmed();
  if (needle.isEmpty()) {
    return true;
  }
  for (const QString* field :
       {&device.ipAddress, &device.name, &device.modelName, &device.serialNumber, &device.vendor}) {
    if (field->contains(needle, Qt::CaseInsensitive)) {
      return true;
    }
  }
  return false;
}
