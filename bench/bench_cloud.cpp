// The cloud client reading a project of 10,000 cameras (100 pages of 100, then the empty page that
// ends the loop) from the simulated service over HTTPS on loopback: the time of getCameras against
// curl fetching the same 101 pages in the same run, and the client's peak resident memory.
//   bench_cloud [cameras]
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "support/lab_process.h"

namespace {

// curl fetching the same pages: one process per page, as a shell loop would, and one process
// for all of them, which keeps its connection.
std::optional<double> curlPages(const LabCloud& lab, const QString& token, int pages,
                                bool oneProcess) {
  QStringList common{QStringLiteral("--silent"), QStringLiteral("--fail"),
                     QStringLiteral("--cacert"), lab.caFile(),
                     QStringLiteral("--header"), QStringLiteral("authorization: Bearer ") + token,
                     QStringLiteral("--header"), QStringLiteral("accept: application/json")};
  QList<QStringList> runs;
  QStringList all = common;
  for (int page = 1; page <= pages; ++page) {
    const QStringList target{QStringLiteral("https://%1/api/v1/projects/%2/cameras/?page=%3"
                                            "&page_size=100")
                                 .arg(lab.settings().host, bench::kProject)
                                 .arg(page),
                             QStringLiteral("--output"), QStringLiteral("/dev/null")};
    all += target;
    runs.append(common + target);
  }
  if (oneProcess) {
    runs = {all};
  }
  QElapsedTimer clock;
  clock.start();
  for (const QStringList& arguments : runs) {
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(120000) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0) {
      std::fprintf(stderr, "curl failed (exit code %d)\n", curl.exitCode());
      return std::nullopt;
    }
  }
  return clock.nsecsElapsed() / 1e9;
}

QCoro::Task<int> measure(const LabCloud& lab, int cameras) {
  const auto client = co_await lab.loggedInClient();
  if (!client) {
    co_return 1;
  }

  const int pages = cameras / 100 + 1;  // the loop reads until the first empty page
  std::vector<double> clientSeconds;
  std::vector<double> loopSeconds;
  std::vector<double> oneProcessSeconds;
  double peakGrowth = 0;
  for (int round = 0; round < 3; ++round) {
    const double baseline = static_cast<double>(bench::resetPeakResident());
    QElapsedTimer clock;
    clock.start();
    const QList<Camera> read = co_await client->getCameras(bench::kProject);
    clientSeconds.push_back(clock.nsecsElapsed() / 1e9);
    peakGrowth = std::max(peakGrowth, bench::peakResident() - baseline);
    if (read.size() != cameras) {
      std::fprintf(stderr, "read %lld cameras, expected %d\n", static_cast<long long>(read.size()),
                   cameras);
      co_return 1;
    }
    const auto loop = curlPages(lab, client->accessToken(), pages, false);
    const auto oneProcess = curlPages(lab, client->accessToken(), pages, true);
    if (!loop || !oneProcess) {
      co_return 1;
    }
    loopSeconds.push_back(*loop);
    oneProcessSeconds.push_back(*oneProcess);
  }
  const double typical = bench::median(clientSeconds);
  std::printf("getCameras of %d cameras (%d pages, 3 runs, medians): %.0f ms\n", cameras, pages,
              typical * 1000);
  std::printf(
      "  curl loop, one process per page: %.0f ms; client / curl loop = %.2f (goal <= 1.3)\n",
      bench::median(loopSeconds) * 1000, typical / bench::median(loopSeconds));
  std::printf("  curl, one process keeping its connection: %.0f ms; client / that = %.2f\n",
              bench::median(oneProcessSeconds) * 1000, typical / bench::median(oneProcessSeconds));
  std::printf("  peak resident memory: %.1f MiB in all, %.1f MiB more than before the call\n",
              bench::peakResident() / 1048576.0, peakGrowth / 1048576.0);
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  // The client logs each request; the figures are what this program prints.
  QLoggingCategory::setFilterRules(QStringLiteral("cloud_cam_api_caller.info=false"));
  const int cameras = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;

  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const auto lab = bench::startCloud(cameras);
  if (!lab) {
    return 1;
  }
  return bench::runMeasurement([&] { return measure(*lab, cameras); });
}
