// The agent client against a simulated agent on loopback: the round trip of getServerInfo (one
// connection, request, reply, close) and the throughput of receiving a large logs archive, which
// the client collects whole in memory.
//   bench_agent [round trips] [archive MiB]
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The benchmark's own host on loopback.
const QString kAddress = QStringLiteral("127.76.0.1");

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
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
              roundTrips, median(trips), percentile(trips, 0.9),
              *std::min_element(trips.begin(), trips.end()));

  const qint64 expected = qint64(archiveMiB) * 1024 * 1024;
  std::vector<double> seconds;
  for (int i = 0; i < 5; ++i) {
    clock.start();
    const QByteArray archive = co_await caller.getLogs();
    seconds.push_back(clock.nsecsElapsed() / 1e9);
    if (archive.size() != expected) {
      std::fprintf(stderr, "archive of %lld bytes, expected %lld\n",
                   static_cast<long long>(archive.size()), static_cast<long long>(expected));
      co_return 1;
    }
  }
  const double typical = median(seconds);
  std::printf("getLogs of %d MiB (5 runs): median %.1f ms, %.0f MiB/s\n", archiveMiB,
              typical * 1000, expected / kMiB / typical);
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  // The client logs every server info at INFO; the figures are what this program prints.
  QLoggingCategory::setFilterRules(QStringLiteral("tesmo_api_caller.info=false"));
  const int roundTrips = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
  const int archiveMiB = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, 512) : 50;

  QTemporaryDir folder;
  QFile cameras(folder.filePath(QStringLiteral("cameras.json")));
  if (!folder.isValid() || !cameras.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "cannot write the camera file\n");
    return 1;
  }
  cameras.write(
      QJsonDocument(QJsonObject{{"cameras", QJsonArray{QJsonObject{
                                                {"address", kAddress},
                                                {"logsSize", qint64(archiveMiB) * 1024 * 1024},
                                            }}}})
          .toJson());
  cameras.close();

  QProcess lab;
  lab.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  lab.start(QStringLiteral(ELVARO_LAB_CAMERA), {QStringLiteral("--cameras"), cameras.fileName()});
  QByteArray line;
  while (!line.startsWith("READY") && lab.waitForReadyRead(10000)) {
    while (lab.canReadLine() && !line.startsWith("READY")) {
      line = lab.readLine();
    }
  }
  if (!line.startsWith("READY")) {
    std::fprintf(stderr, "the simulated camera did not start\n");
    return 1;
  }

  int result = 1;
  auto run = [&]() -> QCoro::Task<> {
    try {
      result = co_await measure(roundTrips, archiveMiB);
    } catch (const Exception& failure) {
      std::fprintf(stderr, "%s\n", qPrintable(failure.toString()));
    }
    QCoreApplication::exit();
  };
  auto task = run();
  application.exec();
  lab.terminate();
  lab.waitForFinished(5000);
  return result;
}
