// A datagram on the discovery port, read as the discoverer reads it (UTF-8, or one character per
// byte when it is not UTF-8). Nothing may crash or hang, and an answer that is not refused must
// carry only values a camera list can show: at most 256 characters each, no control characters,
// and no white space but the blanks that a name or model name decoded from "%20".
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "models/device_discoverer.h"

namespace {

bool showable(const QString& value, bool blanks) {
  if (value.size() > DeviceDiscoverer::maxValueLength) {
    return false;
  }
  for (const QChar c : value) {
    if (c.category() == QChar::Other_Control || (c == u' ' && !blanks) || c == u'\t' ||
        c == u'\n' || c == u'\r') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = DeviceDiscoverer::answerText(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
  const DeviceDiscoverer::Answer answer = DeviceDiscoverer::parseAnswer(text);
  if (answer.refusal.isEmpty() &&
      (!showable(answer.serialNumber, false) || !showable(answer.name, true) ||
       !showable(answer.modelName, true))) {
    std::abort();
  }
  return 0;
}
