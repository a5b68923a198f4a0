// A camera's WWW-Authenticate value: parsed, then answered. Nothing may crash or hang, and the
// answer must always be a Digest value.
#include <cstdint>
#include <cstdlib>

#include "models/local_device_connector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString challenge = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const ChallengeParameters parameters = LocalDeviceConnector::authenticationHeaders(challenge);
  static auto connector = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
  const QString value = connector->authorizationString(
      QStringLiteral("GET"), QStringLiteral("/LAPI/V1.0/System/Time"), parameters);
  if (!value.startsWith(QLatin1String("Digest username=\""))) {
    std::abort();
  }
  return 0;
}
