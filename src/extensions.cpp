#include "extensions.h"

#include <QNetworkReply>
#include <QStringDecoder>

#include "models/commons.h"

QString decodeUtf8Strictly(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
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
