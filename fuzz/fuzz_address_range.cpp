// A text of the discovery ranges (typed, or read back from a settings file edited by hand), read as
// the discoverer's list reads it. Nothing may crash; a text that reads must name at most 4,096
// addresses in order, of single hosts only (no 0.0.0.0/8, multicast or 255.255.255.255), and the
// address it starts with must read back as that one address.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "models/address_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto parsed = parseAddressRange(text);
  if (const AddressRange* range = std::get_if<AddressRange>(&parsed)) {
    if (range->first > range->last || range->size() > maxAddressesPerRange ||
        range->first <= 0x00ffffffu ||
        (range->first <= 0xefffffffu && range->last >= 0xe0000000u) || range->last == 0xffffffffu) {
      std::abort();
    }
    const auto again = parseAddressRange(addressText(range->first));
    const AddressRange* single = std::get_if<AddressRange>(&again);
    if (!single || single->first != range->first || single->last != range->first) {
      std::abort();
    }
  }
  return 0;
}
