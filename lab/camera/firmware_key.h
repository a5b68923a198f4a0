#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QString>
#include <future>
#include <memory>
#include <optional>

// The RSA key pair whose public half the firmware hands out, so that clients can send passwords
// encrypted with RSA PKCS#1 v1.5. One 2048-bit key serves every camera of the process. Making one
// takes a part of a second, and on a loaded machine now and then over two: it is made on a thread
// of its own from the start, so that the first request that needs it seldom waits, and never for
// the whole of it.
class FirmwareKey {
 public:
  FirmwareKey();
  ~FirmwareKey();
  FirmwareKey(const FirmwareKey&) = delete;
  FirmwareKey& operator=(const FirmwareKey&) = delete;

  // Upper-case hexadecimal without prefix, as cameras write them ("010001" for 65537).
  QString modulusHex();
  QString exponentHex();
  // The plain bytes of one cipher block as base64 text; nothing when it does not decrypt.
  std::optional<QByteArray> decrypt(const QByteArray& base64);

 private:
  EVP_PKEY* key();

  std::future<EVP_PKEY*> made_;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
  QString modulusHex_;
  QString exponentHex_;
};
