#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Strict UTF-8: any byte sequence that is not valid UTF-8 throws FormatException; nothing is
// replaced and a leading byte order mark is kept as a character.
QString decodeUtf8Strictly(const QByteArray& bytes);

// The whole body of a finished reply, decoded as strict UTF-8.
QString decodedBody(QNetworkReply& reply);
