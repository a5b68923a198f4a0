// The camera firmware client downloading a diagnostic log archive from the simulated firmware on
// loopback (Digest challenge, then the file stream): the time of getLogsFileValues against curl
// --digest fetching the same file in the same run, and the client's peak resident memory over the
// archive size.
//   bench_firmware [archive MiB] [runs]
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "models/commons.h"
#include "models/local_device_connector.h"
#include "support/lab_camera.h"
#include "support/loopback.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The benchmark's own host on loopback, and a port that needs no root.
const QString kAddress = loopback::address(loopback::benchPeers, 0, 1);
// The curl URL, the connector and the simulated firmware's --firmware-port all take this one
// value, so they cannot drift apart.
constexpr quint16 kPort = 18080;
const QString kPassword = QStringLiteral("bench-admin");

// Times one curl process from launch to exit, so process start-up and the Digest exchange count as
// well as the transfer. The body goes to the null device, which keeps disk writes out of the
// figure. With --fail an HTTP error status becomes a non-zero exit code, and so an empty result
// instead of a misleadingly short time.
std::optional<double> curlDownload(const QString& path) {
  QProcess curl;
  curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  curl.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--digest"),
              QStringLiteral("--user"), QStringLiteral("admin:") + kPassword,
              QStringLiteral("http://%1:%2/LAPI/V1.0/System/FileDownload/FileStream?FilePath=%3")
                  .arg(kAddress)
                  .arg(kPort)
                  .arg(path)});
  // Blocks this thread for up to ten minutes (600,000 ms); no coroutine of this process advances
  // meanwhile. False also covers a curl that could not be started.
  const bool finished = curl.waitForFinished(600000);
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!finished || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
    std::fprintf(stderr, "curl failed (exit code %d)\n", curl.exitCode());
    return std::nullopt;
  }
  return seconds;
}

// Builds a new connector on every call; measure takes another for each timed download, so no state
// kept in a connector carries over from one run to the next.
std::unique_ptr<LocalDeviceConnector> connector() {
  auto made = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
  made->ipAddress = kAddress;
  made->port = kPort;
  made->password = kPassword;
  return made;
}

QCoro::Task<int> measure(qint64 archiveBytes, int runs) {
  auto camera = connector();
  const QString url = co_await camera->getLogsFileURL();
  // Takes everything after the first '=', later ones included: "...?FilePath=/a=b" gives "/a=b".
  const QString path = url.section(QLatin1Char('='), 1);
  while (!co_await camera->getLogsFilePacked(path)) {
  }
  // The simulated firmware makes the archive on the first download.
  if (!curlDownload(path)) {
    co_return 1;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> memory;
  for (int run = 0; run < runs; ++run) {
    // Curl and the client alternate within each run, so a slow spell of the machine tends to touch
    // both sides of the ratio.
    const std::optional<double> curl = curlDownload(path);
    if (!curl) {
      co_return 1;
    }
    theirs.push_back(*curl);
    auto fresh = connector();
    // Taken after curl has ended and the connector exists, so the difference below covers only the
    // growth during the download.
    const qint64 before = bench::resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    const QByteArray archive = co_await fresh->getLogsFileValues(path);
    ours.push_back(clock.nsecsElapsed() / 1e9);
    // Read while the archive is still in scope; the archive is released at the end of the pass,
    // before the next baseline.
    memory.push_back(double(bench::peakResident() - before));
    // A download of the wrong length ends the benchmark, so it never reaches the medians.
    if (archive.size() != archiveBytes) {
      std::fprintf(stderr, "received %lld bytes of %lld\n", static_cast<long long>(archive.size()),
                   static_cast<long long>(archiveBytes));
      co_return 1;
    }
  }
  const double client = bench::median(ours);
  const double curl = bench::median(theirs);
  const double peak = bench::median(memory);
  std::printf("archive: %.0f MiB, %d runs (medians)\n", archiveBytes / kMiB, runs);
  std::printf("getLogsFileValues: %.3f s (%.0f MiB/s)\n", client, archiveBytes / kMiB / client);
  std::printf("curl --digest:     %.3f s (%.0f MiB/s)\n", curl, archiveBytes / kMiB / curl);
  // Below 1 the client was faster than curl: 0.6 s against 0.8 s prints 0.75.
  std::printf("time ratio (client / curl): %.2f\n", client / curl);
  std::printf("peak resident growth: %.1f MiB = %.2f x the archive\n", peak / kMiB,
              peak / double(archiveBytes));
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
  // The product is 64-bit, so sizes past 2 GiB fit: 4096 MiB gives 4,294,967,296 bytes. The
  // default is 256 MiB.
  const qint64 archiveBytes =
      qint64(argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 256) * 1024 * 1024;
  const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;

  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  // The address, password and port must match what connector() uses, and firmwareLogsSize is the
  // length that measure checks each download against.
  const auto lab = LabCamera::start(
      QJsonArray{QJsonObject{{"address", kAddress},
                             {"password", kPassword},
                             {"firmwareLogsSize", archiveBytes},
                             {"logsPackSeconds", 0}}},
      {QStringLiteral("--firmware-port"), QString::number(kPort), QStringLiteral("--agent-port"),
       QStringLiteral("18081"), QStringLiteral("--discovery-port"), QStringLiteral("18082")});
  if (!lab) {
    return 1;
  }
  // The lambda captures by reference, but measure takes its arguments by value, so its coroutine
  // keeps its own copies. Its result becomes the exit code.
  return bench::runMeasurement([&] { return measure(archiveBytes, runs); });
}
