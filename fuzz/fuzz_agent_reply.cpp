// What an agent sends back: the reply reader (header, announced length, body) and the
// /ServerInfo reader. Every failure must be one of the program's exceptions.
#include <cstdint>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const TesmoApiCaller::Reply reply = TesmoApiCaller::readReply(bytes);
    TesmoApiCaller::serverInfo(reply.body);
  } catch (const Exception&) {
    // A refused reply is the expected outcome for most inputs.
  }
  try {
    TesmoApiCaller::serverInfo(bytes);
  } catch (const Exception&) {
  }
  return 0;
}
