#include "models/aes_encryption.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <coroutine>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/extensions.h"

namespace {
Q_LOGGING_CATEGORY(lc, "aes_encryption")

constexpr qsizetype kIvLength = 16;
constexpr qsizetype kTagLength = 16;
constexpr qsizetype kKeyLength = 32;
// Bounds the memory that a short but highly compressible stream can claim; inflateZlib() enforces
// it while it inflates.
constexpr qsizetype kMaxInflatedLength = AesEncryption::maxEncipheredLength;
// The longest base64 text whose zlib stream can inflate to kMaxInflatedLength: stored blocks add
// 5 bytes to every 65,535, the stream 6 bytes; base64 writes 4 characters for every 3 bytes.
constexpr qsizetype kMaxEncryptedLength =
    (kMaxInflatedLength + 5 * (kMaxInflatedLength / 65535 + 1) + 6 + 2) / 3 * 4;
// OpenSSL and zlib count in int / uInt: large inputs go through in slices of this size.
constexpr qsizetype kSliceLength = 1 << 30;

// Key name -> key value as 64 hexadecimal digits. Filled once by init(), read-only afterwards.
QHash<QString, QString>& keyTable() {
  // An empty table stands for "not loaded": init() then reads the file, and keyNamed() refuses to
  // look anything up.
  static QHash<QString, QString> table;
  return table;
}

// Resumes the awaiting coroutine on a later turn of the event loop.
struct NextTurnOfTheEventLoop {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    // Even a delay of 0 goes through the event loop, so the coroutine stays suspended until the
    // loop runs.
    QTimer::singleShot(0, [waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}
};

// Base64 with the RFC 4648 alphabet and "=" padding, nothing else: a line break, a space or a
// character of the URL-safe alphabet is an error, and so is a length that is not a multiple of 4.
QByteArray decodeBase64Strictly(QStringView text, const char* what) {
  const auto invalid = [&](const QString& why) {
    return FormatException(QStringLiteral("%1 is not base64: %2").arg(QLatin1String(what), why));
  };
  // An empty text passes this test and the loop below, and decodes to an empty array.
  if (text.size() % 4 != 0) {
    throw invalid(QStringLiteral("its length %1 is not a multiple of 4").arg(text.size()));
  }
  qsizetype padding = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool inAlphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                            (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
    // "=" counts as padding only in the last two places, and nothing but "=" may follow it. "QQ=="
    // passes; "QQ=A" fails at offset 3, because padding has begun; "Q===" fails at offset 1, which
    // is too early for padding.
    if (c == u'=' && i >= text.size() - 2) {
      ++padding;
    } else if (!inAlphabet || padding > 0) {
      throw invalid(QStringLiteral("unexpected character U+%1 at offset %2")
                        .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
                        .arg(i));
    }
  }
  auto result =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!result) {
    throw invalid(QStringLiteral("malformed padding"));
  }
  return std::move(result.decoded);
}

QString toBase64(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64());
}

// A zlib stream (RFC 1950) with compression level 6, window bits 15, memory level 8.
QByteArray deflateZlib(const QByteArray& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw FormatException(QStringLiteral("zlib could not start compressing"));
  }
  // Created only once the stream is initialised, so that deflateEnd() runs on every way out from
  // here, the exceptions included.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, deflateEnd);
  // zlib takes the input length as uInt; a larger size would be cut silently by the cast below and
  // only part of the text compressed.
  if (data.size() > std::numeric_limits<uInt>::max()) {
    throw RangeException(QStringLiteral("The text is too long to compress: %1").arg(data.size()));
  }
  // deflateBound() is an upper limit for compressing the whole input in one call. That is why a
  // single deflate() with Z_FINISH is enough and any result but Z_STREAM_END is an error. The
  // unused end is cut off afterwards.
  QByteArray compressed(static_cast<qsizetype>(deflateBound(&stream, uLong(data.size()))),
                        Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = uInt(compressed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    throw FormatException(QStringLiteral("zlib could not compress the text"));
  }
  compressed.truncate(static_cast<qsizetype>(stream.total_out));
  return compressed;
}

// Inflates one whole zlib stream; a truncated stream, bytes after its end or a result larger
// than kMaxInflatedLength are errors.
QByteArray inflateZlib(const QByteArray& data) {
  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) {
    throw FormatException(QStringLiteral("zlib could not start inflating"));
  }
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
  QByteArray inflated;
  char chunk[64 * 1024];
  qsizetype consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // The next slice is handed over only when zlib has used up the previous one; `consumed` counts
    // bytes handed over, not bytes inflated.
    if (stream.avail_in == 0 && consumed < data.size()) {
      const qsizetype slice = std::min(kSliceLength, data.size() - consumed);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + consumed));
      stream.avail_in = uInt(slice);
      consumed += slice;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    // The stream is cut short when zlib can make no progress, or when all input is used up and the
    // chunk still has room. A full chunk proves nothing, since zlib may hold more output, so the
    // loop goes round again. Empty input ends here too, with Z_BUF_ERROR.
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 &&
                                  consumed == data.size() && stream.avail_out != 0)) {
      throw FormatException(QStringLiteral("The zlib stream ends early"));
    }
    // Z_NEED_DICT lands here as well: a stream that asks for a preset dictionary is refused.
    if (status != Z_OK && status != Z_STREAM_END) {
      throw FormatException(QStringLiteral("Not a zlib stream: %1")
                                .arg(QLatin1String(stream.msg ? stream.msg : "inflate failed")));
    }
    inflated.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    // Checked after each chunk, so the result exceeds the limit by at most 64 KiB before the
    // stream is given up.
    if (inflated.size() > kMaxInflatedLength) {
      throw RangeException(
          QStringLiteral("The zlib stream inflates to more than %1 bytes").arg(kMaxInflatedLength));
    }
  }
  // Both tests are needed: bytes may be left in the current slice, or whole slices may never have
  // been handed over.
  if (stream.avail_in != 0 || consumed != data.size()) {
    throw FormatException(QStringLiteral("Data follows the end of the zlib stream"));
  }
  return inflated;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A context ready for gcmUpdate(). The order of the calls matters: the cipher is chosen first,
// then the length of the vector is set, since GCM otherwise expects 12 bytes, and only then are
// key and vector given. OpenSSL takes the key as a bare pointer and reads 32 bytes from it, so its
// size is checked before it is passed on.
CipherContext gcmContext(bool encrypting, const QByteArray& key, const QByteArray& iv) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const auto init = encrypting ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (!context || key.size() != kKeyLength ||
      init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
      init(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
           reinterpret_cast<const unsigned char*>(iv.constData())) != 1) {
    throw CipherException(
        QStringLiteral("AES-256-GCM could not start (initialisation vector of %1 bytes)")
            .arg(iv.size()));
  }
  return context;
}

// Runs the whole input through EVP_EncryptUpdate / EVP_DecryptUpdate.
QByteArray gcmUpdate(EVP_CIPHER_CTX* context, bool encrypting, const QByteArray& input) {
  // GCM works as a stream cipher: the output is exactly as long as the input and needs no room for
  // padding. Each call must therefore write as many bytes as it was given. Empty input skips the
  // loop and gives an empty result.
  QByteArray output(input.size(), Qt::Uninitialized);
  const auto update = encrypting ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  for (qsizetype done = 0; done < input.size();) {
    const int slice = int(std::min(kSliceLength, input.size() - done));
    int written = 0;
    if (update(context, reinterpret_cast<unsigned char*>(output.data() + done), &written,
               reinterpret_cast<const unsigned char*>(input.constData() + done), slice) != 1 ||
        written != slice) {
      throw CipherException(QStringLiteral("AES-256-GCM failed"));
    }
    done += slice;
  }
  return output;
}

struct Sealed {
  QByteArray ciphertext;
  QByteArray tag;
};

Sealed gcmEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plaintext) {
  const CipherContext context = gcmContext(true, key, iv);
  Sealed sealed{gcmUpdate(context.get(), true, plaintext), QByteArray(kTagLength, '\0')};
  unsigned char rest[16];
  int written = 0;
  // The tag exists only after the final step, so it is fetched last. In GCM that step adds no
  // ciphertext, hence the check that `written` stays 0.
  if (EVP_EncryptFinal_ex(context.get(), rest, &written) != 1 || written != 0 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagLength),
                          sealed.tag.data()) != 1) {
    throw CipherException(QStringLiteral("AES-256-GCM could not finish encrypting"));
  }
  return sealed;
}

// The plaintext, released only when the tag matches.
QByteArray gcmDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& ciphertext,
                      QByteArray tag) {
  // OpenSSL is told below to read 16 bytes from the tag, so a shorter one would be read past its
  // end.
  if (tag.size() != kTagLength) {
    throw CipherException(
        QStringLiteral("The authentication tag is %1 bytes long, not 16").arg(tag.size()));
  }
  const CipherContext context = gcmContext(false, key, iv);
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagLength), tag.data()) != 1) {
    throw CipherException(QStringLiteral("AES-256-GCM could not take the tag"));
  }
  // These bytes are not yet authenticated. They must not leave this function before the final step
  // below has compared the tag; when it fails, the exception discards them.
  QByteArray plaintext = gcmUpdate(context.get(), false, ciphertext);
  unsigned char rest[16];
  int written = 0;
  if (EVP_DecryptFinal_ex(context.get(), rest, &written) != 1) {
    throw CipherException(QStringLiteral("The authentication tag does not match"));
  }
  return plaintext;
}

// The 32 bytes of the named key.
QByteArray keyNamed(const QString& name) {
  const QHash<QString, QString>& table = keyTable();
  if (table.isEmpty()) {
    throw CipherException(QStringLiteral("The key table is not loaded"));
  }
  const auto found = table.constFind(name);
  if (found == table.constEnd()) {
    throw CipherException(QStringLiteral("The key table holds no key named \"%1\"").arg(name));
  }
  QByteArray key = AesEncryption::valuesFromHexString(*found);
  // valuesFromHexString() skips pairs that are not hexadecimal, so a damaged value shows up here
  // as a short key: 64 characters with one bad pair give 31 bytes.
  if (key.size() != kKeyLength) {
    throw CipherException(
        QStringLiteral("The key named \"%1\" is %2 bytes long, not 32").arg(name).arg(key.size()));
  }
  return key;
}

// UTF-8 with malformed sequences replaced, and a leading byte order mark kept as a character
// (QString::fromUtf8 drops it, which would change the text).
QString decodeUtf8KeepingBom(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as malformed at once, instead of being
  // held back for a next call.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

// The four parts C, K, N, T of an enciphered text, each still in base64. Parts after the fourth
// are ignored and never split off: a few commas or millions cost the same.
QStringList splitEnciphered(const QString& text, bool logParts) {
  // Tested before any decoding, so an oversized text is refused without the cost of base64 and
  // inflating.
  if (text.size() > kMaxEncryptedLength) {
    throw RangeException(
        QStringLiteral("The text is %1 characters long; an enciphered text is at most %2")
            .arg(text.size())
            .arg(kMaxEncryptedLength));
  }
  const QByteArray binarized = decodeBase64Strictly(text, "The text");
  qCDebug(lc).noquote() << QStringLiteral("binarized: ") + QString::fromLatin1(binarized.toHex());
  const QString joined = decodeUtf8Strictly(inflateZlib(binarized));
  QStringList parts;
  qsizetype start = 0;  // of the next part; past the end when there is none
  // `start` passes the end only after the last part has been taken, so a trailing comma still
  // yields an empty part: "a,b,c," gives four parts, the last one empty, while "a,b" stops at two
  // and is refused below.
  while (parts.size() < 4 && start <= joined.size()) {
    qsizetype comma = joined.indexOf(QLatin1Char(','), start);
    if (comma < 0) {
      comma = joined.size();
    }
    parts.append(joined.sliced(start, comma - start));
    start = comma + 1;
  }
  if (logParts) {
    // For "a,b,c,d,e" `start` is 8 after four parts; "e" holds no comma, so one more part is
    // reported.
    const qsizetype more = start > joined.size() ? 0 : 1 + joined.sliced(start).count(u',');
    qCDebug(lc).noquote() << QStringLiteral("split: ") + parts.join(QStringLiteral(", ")) +
                                 (more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString());
  }
  if (parts.size() < 4) {
    throw FormatException(
        QStringLiteral("The text holds %1 parts separated by \",\", not 4").arg(parts.size()));
  }
  return parts;
}

QHash<QString, QString> readKeyTable(const QByteArray& keyTableText) {
  // Trimming matters because a line break at the end of the file would fail the strict base64
  // check. Latin-1 maps every byte to one character, so a stray byte reaches that check and is
  // reported with its offset.
  const QStringList parts = splitEnciphered(QString::fromLatin1(keyTableText).trimmed(), false);
  const QByteArray encrypted = decodeBase64Strictly(parts[0], "The key table's ciphertext");
  // Wrapped twice: base64 of a text that is itself hexadecimal. It must come to 32 bytes, which
  // gcmContext() checks.
  const QByteArray key = AesEncryption::valuesFromHexString(
      decodeUtf8Strictly(decodeBase64Strictly(parts[1], "The key table's key")));
  const QByteArray iv = decodeBase64Strictly(parts[2], "The key table's initialisation vector");
  const QByteArray tag = decodeBase64Strictly(parts[3], "The key table's tag");
  qCDebug(lc).noquote() << QStringLiteral("encrypted.length: %1").arg(encrypted.size());
  qCDebug(lc).noquote() << QStringLiteral("key.length: %1").arg(key.size());
  qCDebug(lc).noquote() << QStringLiteral("iv.length: %1").arg(iv.size());
  qCDebug(lc).noquote() << QStringLiteral("tag.length: %1").arg(tag.size());
  const QByteArray plaintext = gcmDecrypt(key, iv, encrypted, tag);

  nlohmann::json document;
  try {
    document = nlohmann::json::parse(decodeUtf8Strictly(plaintext).toStdString());
  } catch (const nlohmann::json::exception&) {
    // The parser's message quotes the text around the error: keep the keys out of it.
    throw FormatException(QStringLiteral("The key table is not JSON"));
  }
  QHash<QString, QString> table;
  // A document without "keys" is no error here: the table stays empty, and keyNamed() later
  // reports it as not loaded.
  if (!document.is_object() || !document.contains("keys")) {
    return table;
  }
  const nlohmann::json& keys = document["keys"];
  if (!keys.is_object()) {
    throw FormatException(QStringLiteral("The key table's \"keys\" is not an object"));
  }
  for (const auto& [name, value] : keys.items()) {
    // A null entry is passed over, whereas any other value that is not a string fails the whole
    // table. The length of a key is not checked until keyNamed() uses it.
    if (value.is_null()) {
      continue;
    }
    if (!value.is_string()) {
      throw FormatException(QStringLiteral("The key table's key \"%1\" is not a text")
                                .arg(QString::fromStdString(name)));
    }
    table.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    qCDebug(lc).noquote() << QStringLiteral("key added. name: ") + QString::fromStdString(name);
  }
  return table;
}

}  // namespace

QString AesEncryption::defaultKeyTablePath() {
  // A path starting with ":/" names a Qt resource built into the program, not a file on disk.
  return QStringLiteral(":/keys/agent.keytable");
}

// The path is taken by value because the coroutine suspends before using it; a reference could
// outlive the caller's string.
QCoro::Task<void> AesEncryption::init(QString keyTablePath) {
  co_await NextTurnOfTheEventLoop{};
  // Tested after the wait, not before. From here to the assignment nothing suspends, so of several
  // calls waiting on one event loop the first to succeed fills the table and the others return
  // here.
  if (!keyTable().isEmpty()) {
    co_return;
  }
  try {
    QFile file(keyTablePath);
    if (!file.open(QIODevice::ReadOnly)) {
      throw FormatException(QStringLiteral("The key table %1 cannot be read: %2")
                                .arg(keyTablePath, file.errorString()));
    }
    // Assigned only when the whole file has been read and checked: a failure leaves the table
    // empty, and a later init() can try again.
    keyTable() = readKeyTable(file.readAll());
  } catch (const Exception& exception) {
    qCCritical(lc).noquote() << QStringLiteral("The key table could not be loaded: ") +
                                    exception.toString();
    throw;
  }
}

// Never suspends: the work is done in one go on the calling thread, and a failure reaches the
// caller through the task. The UTF-8 bytes are sealed, the four parts joined, and the result
// deflated and put in base64.
QCoro::Task<QString> AesEncryption::encryptCloudRecIni(QString text) {
  const QByteArray plaintext = text.toUtf8();
  if (plaintext.size() > maxPlaintextLength) {
    // Its enciphered text would inflate beyond what decryption accepts.
    throw RangeException(
        QStringLiteral("The text is %1 bytes long; at most %2 can be encrypted and read back")
            .arg(plaintext.size())
            .arg(maxPlaintextLength));
  }
  QRandomGenerator* random = QRandomGenerator::system();
  // bounded(4) gives 0 to 3, so the name is one of "1" to "4". The table has to hold all four, or
  // encryption fails whenever a missing one is drawn.
  const QString name = QString::number(random->bounded(4) + 1);
  // Drawn anew for every text: GCM loses its protection when the same key and vector are used for
  // two texts.
  QByteArray iv(kIvLength, Qt::Uninitialized);
  for (char& byte : iv) {
    byte = static_cast<char>(random->bounded(256));
  }
  const Sealed sealed = gcmEncrypt(keyNamed(name), iv, plaintext);
  qCInfo(lc).noquote()
      << QStringLiteral("secretBox.cipherText.length: %1").arg(sealed.ciphertext.size());
  // The order is the one decryptCloudRecIni() reads by index. Base64 contains no comma, so the
  // separator cannot occur inside a part.
  const QString joined = QStringList{toBase64(sealed.ciphertext), toBase64(name.toUtf8()),
                                     toBase64(iv), toBase64(sealed.tag)}
                             .join(QLatin1Char(','));
  // Encrypted texts may be logged; a long one only in part, so that a line stays readable.
  constexpr qsizetype kLoggedLength = 4096;
  qCInfo(lc).noquote() << QStringLiteral("joined: ") +
                              (joined.size() <= kLoggedLength
                                   ? joined
                                   : joined.left(kLoggedLength) +
                                         QStringLiteral("… (%1 bytes in all)").arg(joined.size()));
  co_return toBase64(deflateZlib(joined.toUtf8()));
}

// Undoes encryptCloudRecIni(). Every Exception or std::exception is logged and turned into an
// empty string, so a caller cannot tell a failure from an enciphered empty text.
QCoro::Task<QString> AesEncryption::decryptCloudRecIni(QString text) {
  try {
    const QStringList parts = splitEnciphered(text, true);
    const QByteArray encrypted = decodeBase64Strictly(parts[0], "The ciphertext");
    qCDebug(lc).noquote() << QStringLiteral("encrypted.length: %1").arg(encrypted.size());
    const QString name = decodeUtf8Strictly(decodeBase64Strictly(parts[1], "The key name"));
    const QByteArray iv = decodeBase64Strictly(parts[2], "The initialisation vector");
    const QByteArray tag = decodeBase64Strictly(parts[3], "The tag");
    // This is the length of the key's name, not of the key: 1 for the name "2".
    qCInfo(lc).noquote() << QStringLiteral("key.length: %1").arg(name.size());
    qCInfo(lc).noquote() << QStringLiteral("iv.length: %1").arg(iv.size());
    qCInfo(lc).noquote() << QStringLiteral("tag.length: %1").arg(tag.size());
    // The name is looked up first, so an unknown key ends in the handler below before any
    // deciphering. Malformed UTF-8 in the plaintext is replaced rather than refused, unlike in the
    // key name above.
    co_return decodeUtf8KeepingBom(gcmDecrypt(keyNamed(name), iv, encrypted, tag));
  } catch (const Exception& exception) {
    qCInfo(lc).noquote() << exception.toString();
  } catch (const std::exception& exception) {
    qCInfo(lc).noquote() << QString::fromLocal8Bit(exception.what());
  }
  co_return QString();
}

// Two characters make one byte, in either case of letters: "a7" gives 10 * 16 + 7 = 167. A pair
// with any other character is skipped without an error, so "0g1f" gives the single byte 0x1f.
// Callers that need a certain length must check the result.
QByteArray AesEncryption::valuesFromHexString(const QString& text) {
  const auto digit = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
      return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
      return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
      return u - u'A' + 10;
    }
    return -1;
  };
  QByteArray values;
  values.reserve(text.size() / 2);
  QStringView rest(text);
  // The test comes after the body, so an empty text throws as well. With an odd length the last
  // character is left alone: "abc" reads "ab" and then throws with 1 left.
  do {
    if (rest.size() < 2) {
      throw RangeException(
          QStringLiteral("Two hexadecimal characters needed, %1 left").arg(rest.size()));
    }
    const int high = digit(rest[0]);
    const int low = digit(rest[1]);
    if (high >= 0 && low >= 0) {
      values.append(static_cast<char>(high * 16 + low));
    }
    rest = rest.sliced(2);
  } while (!rest.isEmpty());
  return values;
}
