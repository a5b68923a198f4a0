#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <variant>

// A run of IPv4 addresses (host byte order, both ends included) that discovery probes one by one:
// cameras behind a router never hear a broadcast.
struct AddressRange {
  quint32 first = 0;
  quint32 last = 0;

  qint64 size() const { return qint64(last) - qint64(first) + 1; }
  bool contains(quint32 address) const { return address >= first && address <= last; }
  // The address `index` places after `first` (0 <= index < size()).
  quint32 at(qint64 index) const { return quint32(qint64(first) + index); }

  // Walks the addresses in order; a range ending at 255.255.255.255 ends without wrapping.
  class Iterator {
   public:
    Iterator(qint64 position) : position_(position) {}
    quint32 operator*() const { return quint32(position_); }
    Iterator& operator++() {
      ++position_;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    qint64 position_;
  };
  Iterator begin() const { return Iterator(first); }
  Iterator end() const { return Iterator(qint64(last) + 1); }

  bool operator==(const AddressRange& other) const = default;
};

// Why a text is no range. A range holds the addresses of single hosts: a probe sent to any other
// reaches a whole group or subnet, or nobody.
enum class AddressRangeError {
  notIPv4,      // not "a.b.c.d", "a.b.c.d/prefix" nor "a.b.c.d-e.f.g.h"
  reversed,     // the first address comes after the last
  tooLarge,     // more than maxAddressesPerRange addresses
  unspecified,  // holds an address of 0.0.0.0/8 ("this network"), which names no host
  multicast,    // holds an address of 224.0.0.0/4, which names a group
  broadcast,    // holds 255.255.255.255, or the broadcast address of one of the subnets given
};

// The largest range one entry may name: a /20 (4,094 hosts) fits, a /19 does not.
constexpr qint64 maxAddressesPerRange = 4096;

// Reads "10.0.1.0/24" (a prefix up to /30 leaves out the network and broadcast addresses; /31 and
// /32 are taken whole; host bits after the prefix are ignored), "10.0.1.10-10.0.1.200" (both ends
// included, blanks around the dash allowed) or one address "10.0.1.5". Addresses are four decimal
// numbers 0..255 without leading zeros; blanks around the whole text are ignored. `subnets` are
// whole subnets (network to broadcast address, as localSubnets() gives them) whose broadcast
// address a range may not hold.
std::variant<AddressRange, AddressRangeError> parseAddressRange(
    const QString& text, const QList<AddressRange>& subnets = {});

// The IPv4 subnets of the computer's interfaces, loopback left out.
QList<AddressRange> localSubnets();

// The address of one camera as the user types it: "a.b.c.d" as above and nothing else, a host's
// address (not in 0.0.0.0/8, not multicast, reserved or broadcast, which would ask many hosts at
// once). Nothing for any other text.
std::optional<quint32> parseCameraAddress(const QString& text);

// The ranges of those texts that read as one, in their order (for the discoverer).
QList<AddressRange> toAddressRanges(const QStringList& texts);

// "a.b.c.d" of an address in host byte order.
QString addressText(quint32 address);

// The ranges the user keeps for discovery, as typed, in the program's settings
// ("discovery/unicastRanges"). Loading leaves out entries that no longer read as a range.
QStringList loadAddressRanges();
void saveAddressRanges(const QStringList& ranges);
