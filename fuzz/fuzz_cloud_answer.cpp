// What the cloud service sends back: strict UTF-8, the JSON reader and the page records
// (projects, camera groups, cameras), and a Retry-After value, whose wait is never negative or
// above the cap. Every failure must be one of the program's exceptions.
#include <QDateTime>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "models/extensions.h"

namespace {

bool succeeds(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const FormatException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // The token answer is decoded whole, pages are only checked: both must take the same bytes.
  if (succeeds([&] { decodeUtf8Strictly(bytes); }) != succeeds([&] { checkUtf8Strictly(bytes); })) {
    std::abort();
  }
  try {
    checkUtf8Strictly(bytes);
    const nlohmann::json page = parseJson(bytes);
    CloudCamApiCaller::projectsIn(page);
    CloudCamApiCaller::cameraGroupsIn(page);
    CloudCamApiCaller::camerasIn(page);
  } catch (const Exception&) {
    // Not UTF-8, not JSON, or a member of the wrong type.
  }
  CloudCamApiCaller::isJsonString(bytes);
  const auto wait = CloudCamApiCaller::retryAfterOf(bytes, QDateTime::currentDateTimeUtc());
  if (wait && (wait->count() < 0 || *wait > CloudCamApiCaller::maxRetryAfter)) {
    std::abort();
  }
  return 0;
}
