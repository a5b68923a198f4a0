#pragma once

// What the benchmarks share: medians, the resident memory of the process, starting a lab program
// and running the measuring coroutine on the event loop.
#include <malloc.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "models/commons.h"

namespace bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A size from /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 where there is none.
inline qint64 statusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      const QByteArray value = line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed();
      return value.split(' ')[0].toLongLong() * 1024;
    }
  }
  return 0;
}

inline qint64 peakResident() {
  return statusBytes("VmHWM:");
}

// Starts a new peak at the current resident size and returns that size. Memory the process has
// freed goes back to the system first, so that the peak is not what an earlier step left.
inline qint64 resetPeakResident() {
  malloc_trim(0);
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) {
    clear.write("5");
  }
  return statusBytes("VmRSS:");
}

// Starts a lab program and returns the JSON text of its READY line, or nothing when it did not
// get there.
inline std::optional<QByteArray> startLab(QProcess& lab, const QString& program,
                                          const QStringList& arguments) {
  lab.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  lab.start(program, arguments);
  QByteArray line;
  while (!line.startsWith("READY") && lab.waitForReadyRead(30000)) {
    while (lab.canReadLine() && !line.startsWith("READY")) {
      line = lab.readLine();
    }
  }
  if (!line.startsWith("READY")) {
    std::fprintf(stderr, "%s did not start\n", qPrintable(program));
    return std::nullopt;
  }
  return line.mid(6).trimmed();
}

// Runs the measurement on the event loop and returns its exit code; a failure is printed.
inline int runMeasurement(const std::function<QCoro::Task<int>()>& measure) {
  int result = 1;
  auto run = [&]() -> QCoro::Task<> {
    try {
      result = co_await measure();
    } catch (const Exception& failure) {
      std::fprintf(stderr, "%s\n", qPrintable(failure.toString()));
    }
    QCoreApplication::exit();
  };
  auto task = run();
  if (!task.isReady()) {
    QCoreApplication::exec();
  }
  return result;
}

}  // namespace bench
