#pragma once

#include <QString>
#include <optional>

#include "models/commons.h"

// Which cameras the Local list shows: those whose address, name, model name, serial number or
// vendor holds the search text (in any case), and whose registration is the one asked for.
struct LocalDeviceFilter {
  enum class Registration { all, registered, notRegistered };

  QString search;
  Registration registration = Registration::all;

  // `registered` is absent while it cannot be told (logged out): the registration part then
  // lets the device through, since hiding every row would say something untrue.
  bool matches(const Device& device, std::optional<bool> registered) const;
  bool operator==(const LocalDeviceFilter&) const = default;
};
