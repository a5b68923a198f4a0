#include "models/local_device_list.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The number a four-part dotted address stands for, or none for any other text. Parts of more than
// nine digits count as text too: no address has them, and the number must not overflow.
std::optional<qint64> addressNumber(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) {
    return std::nullopt;
  }
  qint64 number = 0;
  for (const QString& part : parts) {
    qsizetype digits = part.size();
    qsizetype first = 0;
    if (digits > 0 && (part[0] == QLatin1Char('+') || part[0] == QLatin1Char('-'))) {
      first = 1;
      --digits;
    }
    if (digits < 1 || digits > 9) {
      return std::nullopt;
    }
    qint64 value = 0;
    for (qsizetype i = first; i < part.size(); ++i) {
      const char16_t c = part[i].unicode();
      if (c < u'0' || c > u'9') {
        return std::nullopt;
      }
      value = value * 10 + (c - u'0');
    }
    number = number * 256 + (part[0] == QLatin1Char('-') ? -value : value);
  }
  return number;
}

int compareKeys(const std::optional<qint64>& numberA, const QString& textA,
                const std::optional<qint64>& numberB, const QString& textB) {
  if (numberA && numberB) {
    return *numberA < *numberB ? -1 : (*numberA > *numberB ? 1 : 0);
  }
  // By UTF-16 code unit; a text that begins the other comes first.
  return QString::compare(textA, textB, Qt::CaseSensitive);
}

}  // namespace

int compareDeviceAddresses(const Device& a, const Device& b) {
  return compareKeys(addressNumber(a.ipAddress), a.ipAddress, addressNumber(b.ipAddress),
                     b.ipAddress);
}

QList<Device> sortedByAddress(const QList<Device>& devices) {
  struct Keyed {
    std::optional<qint64> number;
    const Device* device;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<size_t>(devices.size()));
  for (const Device& device : devices) {
    keyed.push_back({addressNumber(device.ipAddress), &device});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return compareKeys(a.number, a.device->ipAddress, b.number, b.device->ipAddress) < 0;
  });
  QList<Device> sorted;
  sorted.reserve(devices.size());
  for (const Keyed& entry : keyed) {
    sorted.append(*entry.device);
  }
  return sorted;
}

bool LatestAnswers::take(quint64 read) {
  if (read < taken_) {
    return false;
  }
  taken_ = read;
  return true;
}
