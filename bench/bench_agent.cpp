// The agent client against a simulated agent on loopback: the round trip of getServerInfo (one
// connection, request, reply, close), and receiving a large logs archive, which the client
// collects whole in memory: its time against socat reading the same reply in the same run, and
// the peak resident memory over the archive size.
//   bench_agent [round trips] [archive MiB]
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "support/lab_camera.h"
#include "support/loopback.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The benchmark's own host on loopback.
const QString kAddress = loopback::address(loopback::benchAgent, 0, 1);

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// The same request and reply through a plain socket tool, the reply thrown away: what the
// loopback and the simulated agent allow, without the client.
std::optional<double> readWithSocat() {
  static QTemporaryFile request;
  if (!request.isOpen() && (!request.open() ||
                            request.write("GET /Logs HTTP/1.1\r\nConnection: "
                                          "close\r\nContent-Length: 0\r\n\r\n") < 0 ||
                            !request.flush())) {
    std::fprintf(stderr, "cannot write the request file\n");
    return std::nullopt;
  }
  QProcess socat;
  socat.setStandardInputFile(request.fileName());
  socat.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  socat.start(QStringLiteral("socat"),
              {QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("STDIO"),
               QStringLiteral("TCP:%1:%2").arg(kAddress).arg(TesmoApiCaller::port)});
  const bool finished = socat.waitForFinished(600000);
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!finished || socat.exitStatus() != QProcess::NormalExit || socat.exitCode() != 0) {
    std::fprintf(stderr, "socat failed: %s\n", qPrintable(socat.errorString()));
    return std::nullopt;
  }
  return seconds;
}

QCoro::Task<int> measure(int roundTrips, int archiveMiB) {
  TesmoApiCaller caller(kAddress);
  QElapsedTimer clock;

  for (int i = 0; i < 20; ++i) {  // warm-up: first connections, allocator, lab caches
    co_await caller.getServerInfo();
  }
  std::vector<double> trips;
  for (int i = 0; i < roundTrips; ++i) {
    clock.start();
    const ServerInfo info = co_await caller.getServerInfo();
    trips.push_back(clock.nsecsElapsed() / 1e6);
    if (info.apiVersion != 3) {
      std::fprintf(stderr, "unexpected server info\n");
      co_return 1;
    }
  }
  std::printf("getServerInfo round trip (%d runs): median %.3f ms, p90 %.3f ms, min %.3f ms\n",
              roundTrips, bench::median(trips), percentile(trips, 0.9),
              *std::min_element(trips.begin(), trips.end()));

  const qint64 expected = qint64(archiveMiB) * 1024 * 1024;
  co_await caller.getLogs();  // the simulated agent builds its archive on the first request
  std::vector<double> clientSeconds;
  std::vector<double> plainSeconds;
  double peakRatio = 0;
  double growthRatio = 0;
  for (int i = 0; i < 3; ++i) {
    const double baseline = static_cast<double>(bench::resetPeakResident());
    clock.start();
    const QByteArray archive = co_await caller.getLogs();
    clientSeconds.push_back(clock.nsecsElapsed() / 1e9);
    const double peak = static_cast<double>(bench::peakResident());
    if (archive.size() != expected) {
      std::fprintf(stderr, "archive of %lld bytes, expected %lld\n",
                   static_cast<long long>(archive.size()), static_cast<long long>(expected));
      co_return 1;
    }
    peakRatio = std::max(peakRatio, peak / expected);
    growthRatio = std::max(growthRatio, (peak - baseline) / expected);

    const std::optional<double> plain = readWithSocat();
    if (!plain) {
      co_return 1;
    }
    plainSeconds.push_back(*plain);
  }
  const double client = bench::median(clientSeconds);
  const double plain = bench::median(plainSeconds);
  std::printf(
      "getLogs of %d MiB (3 runs, medians): client %.0f ms (%.0f MiB/s), socat %.0f ms "
      "(%.0f MiB/s); client time / socat time = %.2f (goal <= 1.3)\n",
      archiveMiB, client * 1000, expected / kMiB / client, plain * 1000, expected / kMiB / plain,
      client / plain);
  std::printf(
      "getLogs peak resident memory / archive size: %.2f (whole process), %.2f (growth "
      "over the process before the call)\n",
      peakRatio, growthRatio);
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  // The client logs every server info at INFO; the figures are what this program prints.
  QLoggingCategory::setFilterRules(QStringLiteral("tesmo_api_caller.info=false"));
  const int roundTrips = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
  const int archiveMiB = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 512) : 512;

  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const auto lab = LabCamera::start(QJsonArray{QJsonObject{
      {"address", kAddress},
      {"logsSize", qint64(archiveMiB) * 1024 * 1024},
  }});
  if (!lab) {
    return 1;
  }
  return bench::runMeasurement([&] { return measure(roundTrips, archiveMiB); });
}
