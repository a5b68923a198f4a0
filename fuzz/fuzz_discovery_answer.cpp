// A datagram on the discovery port, read as the discoverer reads it (one character per byte).
// Nothing may crash or hang, and an answer that is not refused must carry only values a camera
// list can show: at most 256 characters each, no control characters, no white space.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "models/device_discoverer.h"

namespace {

bool showable(const QString& value) {
  if (value.size() > DeviceDiscoverer::maxValueLength) {
    return false;
  }
  for (const QChar c : value) {
    if (c.category() == QChar::Other_Control || c == u' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
  const DeviceDiscoverer::Answer answer = DeviceDiscoverer::parseAnswer(text);
  if (answer.refusal.isEmpty() &&
      (!showable(answer.serialNumber) || !showable(answer.name) || !showable(answer.modelName))) {
    std::abort();
  }
  return 0;
}
