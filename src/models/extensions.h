#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

class QNetworkReply;

// Strict UTF-8: any byte sequence that is not valid UTF-8 throws FormatException; nothing is
// replaced and a leading byte order mark is kept as a character.
QString decodeUtf8Strictly(const QByteArray& bytes);

// Throws the same FormatException as decodeUtf8Strictly when the bytes are not valid UTF-8; for
// a text that is read as bytes (JSON), which need not be decoded whole.
void checkUtf8Strictly(const QByteArray& bytes);

// The whole body of a finished reply, decoded as strict UTF-8.
QString decodedBody(QNetworkReply& reply);

// Reads JSON from a peer or a file: linear in its size (members keep no order; write with
// ordered_json where order matters). A text that is not JSON throws FormatException naming the
// place of the fault only, never an excerpt of the input: it may hold a token or a password.
// A text of more than kMaxJsonValues values (objects, arrays, strings, numbers, ...) throws
// FormatException too, so that a reply of some megabytes cannot grow a document of gigabytes, and
// so does one nested deeper than kMaxJsonDepth arrays and objects: the library writes (dump),
// copies and compares a document by recursion, one stack frame a level, and 35,000 levels of a
// 70 KB answer overflow the stack. No answer of our peers nests more than a handful of levels.
constexpr qsizetype kMaxJsonValues = 200000;
constexpr int kMaxJsonDepth = 512;
nlohmann::json parseJson(const QString& text);
nlohmann::json parseJson(const QByteArray& utf8);

// A body as a log line shows it: whole up to 4 KiB, else its first 4 KiB and its full length in
// bytes. A log line never repeats a large reply.
QString forLog(const QString& body);
QString forLog(const QByteArray& utf8);
