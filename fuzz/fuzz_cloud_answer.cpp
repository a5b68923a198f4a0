// What the cloud service sends back: strict UTF-8, the JSON reader and the page records
// (projects, camera groups, cameras). Every failure must be one of the program's exceptions.
#include <cstdint>

#include "extensions.h"
#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const nlohmann::json page = parseJson(decodeUtf8Strictly(bytes));
    CloudCamApiCaller::projectsIn(page);
    CloudCamApiCaller::cameraGroupsIn(page);
    CloudCamApiCaller::camerasIn(page);
  } catch (const Exception&) {
    // Not UTF-8, not JSON, or a member of the wrong type.
  }
  CloudCamApiCaller::isJsonString(QString::fromUtf8(bytes));
  return 0;
}
