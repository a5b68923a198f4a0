#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

// One line per record on standard output: "LEVEL: yyyy-MM-dd HH:mm:ss.ffffff: message".
// Every source file logs to a QLoggingCategory named after itself; FINE (qCDebug) is dropped.
namespace logging {

QString levelName(QtMsgType type);
QString formatLine(QtMsgType type, const QString& message,
                   std::chrono::system_clock::time_point time);
void install();

}  // namespace logging
