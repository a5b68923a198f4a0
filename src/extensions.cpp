/*
 * Turns received bytes into text or JSON, reporting malformed input as FormatException with
 * positions, sizes or error ids rather than the content, and shortens long bodies for the log.
 */
#include "extensions.h"

#include <QNetworkReply>
#include <QStringDecoder>

#include "models/commons.h"

QString decodeUtf8Strictly(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error, instead of a remainder awaiting more
  // bytes.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  // The conversion to QString does the decoding, so hasError() means something only afterwards.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    throw FormatException(
        QStringLiteral("Invalid UTF-8 byte sequence in %1 bytes of data").arg(bytes.size()));
  }
  return text;
}

QString decodedBody(QNetworkReply& reply) {
  return decodeUtf8Strictly(reply.readAll());
}

nlohmann::json parseJson(const QByteArray& utf8) {
  try {
    return nlohmann::json::parse(utf8.constBegin(), utf8.constEnd());
  } catch (const nlohmann::json::parse_error& error) {
    throw FormatException(
        QStringLiteral("Not valid JSON at byte %1 of %2").arg(error.byte).arg(utf8.size()));
  } catch (const nlohmann::json::exception& error) {
    // A number too large for any type, say: the error's id tells which kind.
    throw FormatException(
        QStringLiteral("Not valid JSON (error %1) in %2 bytes").arg(error.id).arg(utf8.size()));
  }
}

nlohmann::json parseJson(const QString& text) {
  return parseJson(text.toUtf8());
}

QString forLog(const QString& body) {
  constexpr qsizetype limit = 4096;
  if (body.size() <= limit) {
    return body;
  }
  // The limit counts UTF-16 units, the reported total UTF-8 bytes.
  return body.left(limit) + QStringLiteral("… (%1 bytes in all)").arg(body.toUtf8().size());
}
