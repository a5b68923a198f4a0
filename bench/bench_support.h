#pragma once

// What the benchmarks share: medians, the resident memory of the process, the simulated cloud
// with a client logged in to it, and running the measuring coroutine on the event loop. The labs
// are started by the test harness's lab starters (tests/support).
#include <malloc.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"

namespace bench {

// What the labs of a benchmark log: warnings only, not a line for each request.
inline const QString kLabLoggingRules = QStringLiteral("*.info=false");

// The project of the simulated cloud's one user, and its one camera group.
inline const QString kProject = QStringLiteral("prj-bench");
inline const QString kCameraGroup = QStringLiteral("grp-bench");

// The simulated cloud on `address`, with `cameras` generated cameras in the project and every
// login approved at once, and its control interface on a port of its own (controlUrl()); nothing
// (the reason printed) when it did not start.
std::unique_ptr<LabCloud> startCloud(int cameras, const QString& address = loopback::kHost);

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
