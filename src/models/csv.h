#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A CSV document as spreadsheet programs read it: UTF-8 with a byte order mark (without it
// Excel reads Japanese as mojibake), records ended by CRLF, and a field quoted when it holds a
// comma, a quote, a line break or white space at an end, its quotes doubled.
//
// Texts from cameras are outside input: a field that begins with "=", "+", "-", "@" (or their
// full-width forms), also after blanks, line breaks, quotes or a byte order mark, or with a tab or
// a carriage return, would run as a formula when the file is opened, so it gets a leading "'"
// (shown by spreadsheets as text, kept by a CSV reader as part of the value).
QByteArray csvDocument(const QList<QStringList>& records);
QString csvField(const QString& value);
