#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// The RSA key pair whose public half the firmware hands out, so that clients can send passwords
// encrypted with RSA PKCS#1 v1.5. One 2048-bit key serves every camera of the process: making one
// takes a noticeable part of a second, and it is made on first use only.
class FirmwareKey {
 public:
  // Upper-case hexadecimal without prefix, as cameras write them ("010001" for 65537).
  QString modulusHex();
  QString exponentHex();
  // The plain bytes of one cipher block as base64 text; nothing when it does not decrypt.
  std::optional<QByteArray> decrypt(const QByteArray& base64);

 private:
  EVP_PKEY* key();

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
  QString modulusHex_;
  QString exponentHex_;
};
