#include "models/logging.h"

#include <QLoggingCategory>
#include <cstdio>
#include <ctime>

namespace logging {
namespace {

QString localTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  const auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
  const auto micros = duration_cast<microseconds>(sinceEpoch - wholeSeconds).count();
  const std::time_t seconds = wholeSeconds.count();
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(micros));
  return QString::fromLatin1(text);
}

void printRecord(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg) {
    return;
  }
  const QByteArray line =
      formatLine(type, message, std::chrono::system_clock::now()).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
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
