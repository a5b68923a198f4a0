// The firmware's answers: the HTTP response reader fed in two pieces, then each answer reader on
// the body. Every failure must be one of the program's exceptions; nothing may crash or hang.
#include <QBuffer>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/http_response_reader.h"
#include "models/local_device_connector.h"

namespace {

template <typename Read>
void tolerant(Read read) {
  try {
    read();
  } catch (const Exception&) {
    // A refused answer is the expected outcome for most inputs.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype split =
      bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  HttpResponseReader reader(64 * 1024);
  for (const QByteArray& piece : {bytes.left(split), bytes.mid(split)}) {
    QBuffer buffer;
    buffer.setData(piece);
    buffer.open(QIODevice::ReadOnly);
    reader.read(buffer);
  }
  reader.finish();
  HttpResponse response;
  if (reader.complete()) {
    response.statusCode = reader.statusCode();
    response.headers = reader.headers();
    response.bytes = reader.takeBody();
  } else {
    // Not an HTTP answer: the body readers get the bytes as a 200 JSON body.
    response.statusCode = 200;
    response.headers.insert(QStringLiteral("content-type"),
                            QStringLiteral("application/json; charset=utf-8"));
    response.bytes = bytes;
  }
  tolerant([&] { lapi::loggedIn(response); });
  tolerant([&] { lapi::users(response); });
  tolerant([&] { lapi::publicKey(response); });
  tolerant([&] { lapi::isJsonObject(response, "fuzz"); });
  tolerant([&] { lapi::succeeded(response); });
  tolerant([&] { lapi::sdCardQuotas(response); });
  tolerant([&] { lapi::logsFileUrl(response); });
  tolerant([&] { lapi::logsFilePacked(response); });
  tolerant([&] { lapi::object(response); });
  return 0;
}
