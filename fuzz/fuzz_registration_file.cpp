// A registration file the user opens. The first byte chooses the form: even, the encrypted form
// (the decoder: base64, zlib, the four parts, the cipher, then the check and the credentials);
// odd, the decrypted form (the JSON check), which when accepted is encrypted, loaded back and
// updated. Nothing may crash or hang, an accepted text must come back unchanged, and an update
// must write JSON.
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "models/aes_encryption.h"
#include "models/configuration.h"
#include "support/sync_wait.h"

namespace {

// The key table, loaded once; loading waits for a turn of an event loop.
void loadKeyTable() {
  static int argc = 1;
  static char name[] = "fuzz_registration_file";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  sync_wait::run(AesEncryption::init());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool keyTableLoaded = (loadKeyTable(), true);
  (void)keyTableLoaded;
  if (size == 0) {
    return 0;
  }
  const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  Configuration configuration;
  if (data[0] % 2 == 0) {
    sync_wait::run(configuration.loadEncrypted(file));
    if (!configuration.decrypted().isEmpty() &&
        !nlohmann::json::accept(configuration.decrypted().toStdString())) {
      std::abort();
    }
    return 0;
  }
  sync_wait::run(configuration.loadDecrypted(file));
  if (configuration.encrypted().isEmpty()) {
    return 0;
  }
  Configuration loaded;
  sync_wait::run(loaded.loadEncrypted(configuration.encrypted().toUtf8()));
  if (loaded.decrypted() != configuration.decrypted()) {
    std::abort();
  }
  loaded.adminPassword = QStringLiteral("fuzz");
  sync_wait::run(loaded.update());
  if (!nlohmann::json::accept(loaded.decrypted().toStdString())) {
    std::abort();
  }
  return 0;
}
