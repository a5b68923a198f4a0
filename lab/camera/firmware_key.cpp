/*
 * Makes one RSA key on a background thread, gives out its modulus and exponent as hexadecimal text
 * and decrypts base64 blocks with its private half. The constructor only starts the work; the
 * first call that needs the key collects it through key() and waits if it is not ready. Nothing
 * here locks, so these calls belong on one thread.
 */
#include "firmware_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "firmware_key")

QString hexParameter(const EVP_PKEY* key, const char* name) {
  // Left null so that OpenSSL allocates the number, which must then be freed here.
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
    return {};
  }
  char* hex = BN_bn2hex(number);
  QString text = QString::fromLatin1(hex).toUpper();
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}
}  // namespace

FirmwareKey::FirmwareKey()
    : made_(std::async(std::launch::async, [] { return EVP_RSA_gen(2048); })) {}

FirmwareKey::~FirmwareKey() {
  // The future stays valid only while key() has not taken its result. In that case get() waits for
  // the thread and the key is freed here; otherwise key_ owns it.
  if (made_.valid()) {
    EVP_PKEY_free(made_.get());
  }
}

EVP_PKEY* FirmwareKey::key() {
  if (!key_) {
    key_.reset(made_.get());
    if (!key_) {
      qFatal("cannot make an RSA key");
    }
    modulusHex_ = hexParameter(key_.get(), OSSL_PKEY_PARAM_RSA_N);
    exponentHex_ = hexParameter(key_.get(), OSSL_PKEY_PARAM_RSA_E);
    qCInfo(lc).noquote() << "RSA key made, modulus bits:" << EVP_PKEY_get_bits(key_.get());
  }
  return key_.get();
}

QString FirmwareKey::modulusHex() {
  key();
  return modulusHex_;
}

QString FirmwareKey::exponentHex() {
  key();
  return exponentHex_;
}

std::optional<QByteArray> FirmwareKey::decrypt(const QByteArray& base64) {
  const auto decoded =
      QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray* cipher = &*decoded;
  // The expected size comes from the key: 2048 bits make 256 bytes, so 255 or 257 decoded bytes
  // are refused.
  EVP_PKEY* pkey = key();
  if (!decoded || cipher->size() != EVP_PKEY_get_size(pkey)) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(pkey, nullptr), &EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
  // Newer OpenSSL answers bad padding with random bytes; a camera tells the client it failed.
  unsigned int implicit = 0;
  OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &implicit),
      OSSL_PARAM_construct_end()};
  if (EVP_PKEY_CTX_set_params(context.get(), parameters) != 1) {
    return std::nullopt;
  }
#endif
  const auto* in = reinterpret_cast<const unsigned char*>(cipher->constData());
  size_t length = 0;
  // Without an output buffer this only reports the room needed, an upper bound. The second call
  // sets the true length: for an 8-byte password, 256 becomes 8 and truncate drops the rest.
  if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, static_cast<size_t>(cipher->size())) !=
      1) {
    return std::nullopt;
  }
  QByteArray plain(static_cast<qsizetype>(length), Qt::Uninitialized);
  if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                       static_cast<size_t>(cipher->size())) != 1) {
    return std::nullopt;
  }
  plain.truncate(static_cast<qsizetype>(length));
  return plain;
}
