/*
 * Encrypts and decrypts messages with AES-256-GCM under named keys read from a JSON file. A
 * message is the base64 text of a zlib stream, which holds four base64 parts joined by commas:
 * cipher text, key name, initialization vector and tag. Encryption builds these layers from the
 * inside out; decryption removes them in the opposite order and stops at the first that does not
 * fit. Both find the key by name in the same table, so it must be loaded first.
 */
#include "agent_cipher.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>

namespace {
Q_LOGGING_CATEGORY(lc, "agent_cipher")

constexpr int kIvLength = 16;
constexpr int kTagLength = 16;
constexpr int kKeyLength = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Two digits make one byte, so "0f" gives 15 and a key takes exactly 64 characters. The length
// check matters later: OpenSSL is handed a bare pointer to the key and reads 32 bytes from it.
std::optional<QByteArray> fromHex(const QString& text) {
  if (text.size() != 2 * kKeyLength) {
    return std::nullopt;
  }
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size(); i += 2) {
    bool ok = false;
    const int value = text.mid(i, 2).toInt(&ok, 16);
    if (!ok) {
      return std::nullopt;
    }
    bytes.append(static_cast<char>(value));
  }
  return bytes;
}

// Without the abort option Qt skips characters outside the alphabet and decodes the rest. Empty
// text counts as valid and gives empty bytes.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
  auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) {
    return std::nullopt;
  }
  return *result;
}

QByteArray deflateStream(const QByteArray& data) {
  // The worst-case size, so the output always fits. compress2 replaces it with the length really
  // written, to which the buffer is cut afterwards.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  // compress2 writes a zlib stream with window bits 15 and memory level 8.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                6) != Z_OK) {
    return {};
  }
  out.resize(static_cast<qsizetype>(size));
  return out;
}

// Unpacks in pieces of 16,384 bytes because the unpacked size is not known beforehand: 40,000
// bytes arrive as 16,384, 16,384 and 7,232.
std::optional<QByteArray> inflateStream(const QByteArray& data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  QByteArray out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      break;  // truncated stream
    }
  }
  // The stream must reach its end marker, where zlib has also verified the checksum, and nothing
  // may follow it.
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) {
    return std::nullopt;
  }
  return out;
}

bool isUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it,
  // waiting for more bytes.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);  // decoding happens on conversion
  Q_UNUSED(text);
  return !decoder.hasError();
}
}  // namespace

// Returns the error text, so an empty result means success. Keys enter the table as they are read:
// when a later one is refused, the earlier ones stay.
std::optional<QString> AgentCipher::loadKeyFile(const QString& path, KeyTable& keys) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString());
  }
  const auto document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("keys") ||
      !document["keys"].is_object()) {
    return QStringLiteral("the key file %1 is not of the form {\"keys\": {...}}").arg(path);
  }
  for (const auto& [name, value] : document["keys"].items()) {
    // A null key is a name without a value; it adds nothing to the table.
    if (value.is_null()) {
      continue;
    }
    const auto key = value.is_string() ? fromHex(QString::fromStdString(value.get<std::string>()))
                                       : std::nullopt;
    if (!key) {
      return QStringLiteral("key %1 of %2 is not 64 hexadecimal digits")
          .arg(QString::fromStdString(name), path);
    }
    keys[QString::fromStdString(name)] = *key;
  }
  return std::nullopt;
}

std::optional<QByteArray> AgentCipher::encrypt(const QByteArray& plain,
                                               const QString& keyName) const {
  QString name = keyName;
  // With no name given, one of the loaded keys "1" to "4" is drawn at random. A key under another
  // name is used only when asked for.
  if (name.isEmpty()) {
    QStringList usable;
    for (const char* candidate : {"1", "2", "3", "4"}) {
      if (keys_.count(QString::fromLatin1(candidate))) {
        usable << QString::fromLatin1(candidate);
      }
    }
    if (usable.isEmpty()) {
      return std::nullopt;
    }
    name = usable.at(QRandomGenerator::system()->bounded(static_cast<int>(usable.size())));
  }
  const auto key = keys_.find(name);
  if (key == keys_.end()) {
    return std::nullopt;
  }
  // GCM must not see the same vector twice under one key, so each message draws a new one: four
  // 32-bit words for 16 bytes.
  QByteArray iv(kIvLength, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(iv.data()), kIvLength / 4);

  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray cipherText(plain.size(), Qt::Uninitialized);
  QByteArray tag(kTagLength, Qt::Uninitialized);
  unsigned char finalBlock[32];
  int length = 0;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->second.constData());
  const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
  // The order counts: the cipher is chosen first, then the vector length, as GCM assumes 12 bytes,
  // and only then are key and vector set. The tag exists only after the final step. Empty text
  // skips the update but still gets a tag.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLength, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, keyBytes, ivBytes) != 1 ||
      (!plain.isEmpty() &&
       EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipherText.data()),
                         &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                         static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(context.get(), finalBlock, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag.data()) != 1) {
    return std::nullopt;
  }
  // Base64 has no comma, so the parts split cleanly. Five bytes under key "1" give 8, 4, 24 and 24
  // characters, 63 with the commas.
  const QByteArray joined = cipherText.toBase64() + ',' + name.toUtf8().toBase64() + ',' +
                            iv.toBase64() + ',' + tag.toBase64();
  return deflateStream(joined).toBase64();
}

std::optional<AgentCipher::Decrypted> AgentCipher::decrypt(const QByteArray& encrypted,
                                                           QString* error) const {
  // Lets each check below leave in one statement, with the reason logged and handed to a caller
  // that passed a pointer for it.
  const auto fail = [&](const QString& why) -> std::optional<Decrypted> {
    if (error) {
      *error = why;
    }
    qCDebug(lc).noquote() << "decryption failed:" << why;
    return std::nullopt;
  };
  const auto compressed = strictBase64(encrypted);
  if (!compressed || compressed->isEmpty()) {
    return fail(QStringLiteral("not base64"));
  }
  const auto joined = inflateStream(*compressed);
  if (!joined) {
    return fail(QStringLiteral("not a zlib stream"));
  }
  if (!isUtf8(*joined)) {
    return fail(QStringLiteral("not UTF-8"));
  }
  const QList<QByteArray> parts = joined->split(',');
  // Parts after the fourth are ignored.
  if (parts.size() < 4) {
    return fail(QStringLiteral("fewer than four parts"));
  }
  const auto cipherText = strictBase64(parts[0]);
  const auto keyName = strictBase64(parts[1]);
  const auto iv = strictBase64(parts[2]);
  const auto tag = strictBase64(parts[3]);
  if (!cipherText || !keyName || !iv || !tag) {
    return fail(QStringLiteral("a part is not base64"));
  }
  // Checked before conversion, which would otherwise put replacement characters in the name.
  if (!isUtf8(*keyName)) {
    return fail(QStringLiteral("key name not UTF-8"));
  }
  const QString name = QString::fromUtf8(*keyName);
  const auto key = keys_.find(name);
  if (key == keys_.end()) {
    return fail(QStringLiteral("unknown key name %1").arg(name));
  }
  // The vector may have any length but zero, as its size is passed on below. The tag must be
  // exactly 16 bytes, because that many are read from it.
  if (iv->isEmpty() || tag->size() != kTagLength) {
    return fail(QStringLiteral("bad vector or tag length"));
  }
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray plain(cipherText->size(), Qt::Uninitialized);
  unsigned char finalBlock[32];
  int length = 0;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->second.constData());
  const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv->constData());
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv->size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, keyBytes, ivBytes) != 1 ||
      (!cipherText->isEmpty() &&
       EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                         reinterpret_cast<const unsigned char*>(cipherText->constData()),
                         static_cast<int>(cipherText->size())) != 1) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength,
                          const_cast<char*>(tag->constData())) != 1) {
    return fail(QStringLiteral("cipher set-up failed"));
  }
  // Compares the tag. The update has already filled the plain text by now, but it is returned only
  // when this succeeds.
  if (EVP_DecryptFinal_ex(context.get(), finalBlock, &length) != 1) {
    return fail(QStringLiteral("authentication tag mismatch"));
  }
  return Decrypted{plain, name};
}
