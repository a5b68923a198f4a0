#include "models/csv.h"

QString csvField(const QString& value) {
  QString field = value;
  if (!field.isEmpty()) {
    const QChar first = field.front();
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
        first == u'\r') {
      field.prepend(u'\'');
    }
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
