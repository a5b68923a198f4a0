/*
 * Turns typed IPv4 texts into ranges of host addresses and keeps the list of such texts in the
 * program's settings. The small readers in the unnamed namespace share one cursor, `position`:
 * they move it past what they accept, and the caller decides whether what follows is legal.
 * parseAddressRange() builds on them in a fixed order: syntax, direction, size, then forbidden
 * addresses. loadAddressRanges() and toAddressRanges() call it without subnets, so they apply the
 * same checks except the one against the broadcast addresses of local subnets.
 */
#include "models/address_ranges.h"

#include <QNetworkInterface>
#include <QSettings>
#include <optional>

namespace {

const QString settingsKey = QStringLiteral("discovery/unicastRanges");

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

// A decimal number of 1..`maxDigits` digits at `position`, without a leading zero unless it is
// "0" (inet_aton would read "010" as octal: better refused than read two ways).
std::optional<quint32> number(QStringView text, qsizetype& position, int maxDigits) {
  const qsizetype start = position;
  quint32 value = 0;
  // Stopping at `maxDigits` also rules out overflow: three digits give at most 999. In "1234" the
  // reading stops after 123 and the 4 stays at `position`, where address() misses its dot or the
  // caller finds text left over.
  while (position < text.size() && position - start < maxDigits && text[position] >= u'0' &&
         text[position] <= u'9') {
    value = value * 10 + quint32(text[position].unicode() - u'0');
    ++position;
  }
  const qsizetype digits = position - start;
  if (digits == 0 || (digits > 1 && text[start] == u'0')) {
    return std::nullopt;
  }
  // More digits than allowed are left for the caller, which finds junk there.
  return value;
}

// Four dotted octets at `position`.
std::optional<quint32> address(QStringView text, qsizetype& position) {
  quint32 result = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (position >= text.size() || text[position] != u'.') {
        return std::nullopt;
      }
      ++position;
    }
    const std::optional<quint32> value = number(text, position, 3);
    if (!value || *value > 255) {
      return std::nullopt;
    }
    result = (result << 8) | *value;
  }
  return result;
}

void skipBlanks(QStringView text, qsizetype& position) {
  while (position < text.size() && isBlank(text[position])) {
    ++position;
  }
}

bool overlaps(const AddressRange& range, quint32 first, quint32 last) {
  return range.first <= last && range.last >= first;
}

// Why `range` holds an address that names no single host, if it does.
std::optional<AddressRangeError> notHosts(const AddressRange& range,
                                          const QList<AddressRange>& subnets) {
  if (overlaps(range, 0x00000000u, 0x00ffffffu)) {
    return AddressRangeError::unspecified;
  }
  if (overlaps(range, 0xe0000000u, 0xefffffffu)) {
    return AddressRangeError::multicast;
  }
  if (range.contains(0xffffffffu)) {
    return AddressRangeError::broadcast;
  }
  for (const AddressRange& subnet : subnets) {
    // A /31 or /32 has no broadcast address: both its addresses are hosts.
    if (subnet.size() >= 4 && range.contains(subnet.last)) {
      return AddressRangeError::broadcast;
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<AddressRange, AddressRangeError> parseAddressRange(
    const QString& input, const QList<AddressRange>& subnets) {
  const QStringView text(input);
  qsizetype position = 0;
  skipBlanks(text, position);
  const std::optional<quint32> first = address(text, position);
  if (!first) {
    return AddressRangeError::notIPv4;
  }
  AddressRange range{*first, *first};
  if (position < text.size() && text[position] == u'/') {
    ++position;
    const std::optional<quint32> prefix = number(text, position, 2);
    if (!prefix || *prefix > 32) {
      return AddressRangeError::notIPv4;
    }
    const quint32 mask = *prefix == 0 ? 0 : ~quint32(0) << (32 - *prefix);
    range.first = *first & mask;
    range.last = range.first | ~mask;
    if (*prefix <= 30) {
      ++range.first;  // the network address
      --range.last;   // the broadcast address
    }
  } else {
    skipBlanks(text, position);
    if (position < text.size() && text[position] == u'-') {
      ++position;
      skipBlanks(text, position);
      const std::optional<quint32> last = address(text, position);
      if (!last) {
        return AddressRangeError::notIPv4;
      }
      range.last = *last;
    }
  }
  skipBlanks(text, position);
  // Also catches a prefix with too many digits: of "/244" number() takes 24 and leaves the last 4
  // here.
  if (position != text.size()) {
    return AddressRangeError::notIPv4;
  }
  // Must come before the size check: a reversed range has a size of zero or less and would pass
  // it.
  if (range.first > range.last) {
    return AddressRangeError::reversed;
  }
  if (range.size() > maxAddressesPerRange) {
    return AddressRangeError::tooLarge;
  }
  if (const std::optional<AddressRangeError> error = notHosts(range, subnets)) {
    return *error;
  }
  return range;
}

std::optional<quint32> parseCameraAddress(const QString& input) {
  const QStringView text(input);
  qsizetype position = 0;
  const std::optional<quint32> parsed = address(text, position);
  if (!parsed || position != text.size() || (*parsed >> 24) == 0 || (*parsed >> 24) >= 224) {
    return std::nullopt;
  }
  return parsed;
}

QList<AddressRange> localSubnets() {
  QList<AddressRange> result;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const int prefix = entry.prefixLength();
      // Qt gives a prefix length of -1 when it is not known. Leaving out 0 as well keeps the shift
      // below under 32 bits.
      if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix <= 0 || prefix > 32) {
        continue;
      }
      const quint32 mask = ~quint32(0) << (32 - prefix);
      const quint32 network = entry.ip().toIPv4Address() & mask;
      result.append(AddressRange{network, network | ~mask});
    }
  }
  return result;
}

QList<AddressRange> toAddressRanges(const QStringList& texts) {
  QList<AddressRange> result;
  for (const QString& text : texts) {
    const auto parsed = parseAddressRange(text);
    if (const AddressRange* range = std::get_if<AddressRange>(&parsed)) {
      result.append(*range);
    }
  }
  return result;
}

QString addressText(quint32 address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(address >> 24)
      .arg((address >> 16) & 0xff)
      .arg((address >> 8) & 0xff)
      .arg(address & 0xff);
}

QStringList loadAddressRanges() {
  const QSettings settings(QStringLiteral("Elvaro"), QStringLiteral("Elvaro Assistant"));
  QStringList result;
  for (const QString& text : settings.value(settingsKey).toStringList()) {
    // An entry written by an older or newer program, or edited by hand, that no longer reads
    // as a range is left out rather than failing the whole list.
    if (std::holds_alternative<AddressRange>(parseAddressRange(text))) {
      result.append(text);
    }
  }
  return result;
}

void saveAddressRanges(const QStringList& ranges) {
  // Must name the same organisation and application as loadAddressRanges(), or the saved list is
  // not found again.
  QSettings settings(QStringLiteral("Elvaro"), QStringLiteral("Elvaro Assistant"));
  settings.setValue(settingsKey, ranges);
}
