/*
 * Prints Qt's log messages as text lines on standard output. install() makes printRecord the
 * process-wide handler; a record that passes the category filter then goes through it to
 * formatLine for its text.
 */
#include "models/logging.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <cstdio>

namespace logging {
namespace {

QString localTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  // floor rounds towards the past, so micros stays within 0 to 999999 even before 1970: -0.25 s
  // gives -1 s and 750000.
  const auto wholeSeconds = floor<seconds>(sinceEpoch);
  const auto micros = duration_cast<microseconds>(sinceEpoch - wholeSeconds).count();
  // Qt's own local time: the C library's reentrant calls differ between platforms.
  return QDateTime::fromSecsSinceEpoch(wholeSeconds.count())
             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
         QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

void printRecord(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // The environment can override the category filter, so debug records are dropped here too.
  if (type == QtDebugMsg) {
    return;
  }
  const QByteArray line =
      formatLine(type, message, std::chrono::system_clock::now()).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  // Qt aborts once the handler returns from a fatal message, so the line must leave the buffer
  // now.
  std::fflush(stdout);
}

}  // namespace

QString levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return QStringLiteral("FINE");
    case QtInfoMsg:
      return QStringLiteral("INFO");
    case QtWarningMsg:
      return QStringLiteral("WARNING");
    case QtCriticalMsg:
    case QtFatalMsg:
      return QStringLiteral("SEVERE");
  }
  return QStringLiteral("INFO");
}

QString formatLine(QtMsgType type, const QString& message,
                   std::chrono::system_clock::time_point time) {
  return levelName(type) + QStringLiteral(": ") + localTimeText(time) + QStringLiteral(": ") +
         message;
}

void install() {
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
  qInstallMessageHandler(printRecord);
}

}  // namespace logging
