#include "models/csv.h"

namespace {

// The characters that start a formula, in their ASCII and their full-width forms (spreadsheets
// read "＝1+1" as "=1+1").
bool startsFormula(QChar c) {
  return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\uff1d' || c == u'\uff0b' ||
         c == u'\uff0d' || c == u'\uff20';
}

// What spreadsheets skip before they look for a formula: white space of any kind (a non-breaking
// space and line breaks among it), quotes and byte order marks.
bool skippedBeforeFormula(QChar c) {
  return c.isSpace() || c == u'"' || c == u'\'' || c == u'\ufeff';
}

// Whether a spreadsheet program could take the value for a formula.
bool readsAsFormula(const QString& value) {
  for (const QChar c : value) {
    if (c == u'\t' || c == u'\r' || startsFormula(c)) {
      return true;
    }
    if (!skippedBeforeFormula(c)) {
      return false;
    }
  }
  return false;
}

}  // namespace

QString csvField(const QString& value) {
  QString field = value;
  if (readsAsFormula(field)) {
    field.prepend(u'\'');
  }
  const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                      field.contains(u'\r') ||
                      (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
  if (!quoted) {
    return field;
  }
  field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + field + u'"';
}

QByteArray csvDocument(const QList<QStringList>& records) {
  QString text;
  for (const QStringList& record : records) {
    for (qsizetype index = 0; index < record.size(); ++index) {
      if (index > 0) {
        text += u',';
      }
      text += csvField(record[index]);
    }
    text += QStringLiteral("\r\n");
  }
  return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
