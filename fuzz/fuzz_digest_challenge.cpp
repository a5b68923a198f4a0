// A camera's WWW-Authenticate value: parsed, then answered. Nothing may crash or hang; the answer
// is a Digest value that stays one header line, or the challenge is refused with our exception.
#include <cstdint>
#include <cstdlib>

#include "models/commons.h"
#include "models/local_device_connector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString challenge = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const ChallengeParameters parameters = LocalDeviceConnector::authenticationHeaders(challenge);
  static auto connector = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
  QString value;
  try {
    value = connector->authorizationString(QStringLiteral("GET"),
                                           QStringLiteral("/LAPI/V1.0/System/Time"), parameters);
  } catch (const AuthenticationException&) {
    return 0;  // a control character in the challenge
  }
  if (!value.startsWith(QLatin1String("Digest username=\"")) || value.contains(QLatin1Char('\r')) ||
      value.contains(QLatin1Char('\n'))) {
    std::abort();
  }
  return 0;
}
