// A site of 100 cameras registered in one batch, inside a namespace site (lab/site/site), against
// the simulated cloud on the program's LAN address, which every camera tells about the
// connection information it gets. Each agent answers at a camera's pace (its replies trickle in
// over some 100 ms). Prints the wall time from the agents' reading to the last confirmation, the
// requests the service received (registrations, readings of the project's cameras), and the
// process's peak memory; the per-camera route for comparison takes 2 s of fixed pauses a camera.
//   bench_batch_registration               runs it (needs root for the site)
//   bench_batch_registration --inside N    one run inside a site of N cameras (started by the
//   above)
#include <qcoro/qcorotimer.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "models/aes_encryption.h"
#include "models/batch_registration.h"
#include "models/delays.h"
#include "models/detached.h"
#include "support/lab_cloud.h"
#include "support/lab_site.h"

namespace {

constexpr int defaultCameras = 100;
const QString appAddress = QStringLiteral("10.0.255.254");

QString address(int index) {
  const int host = index + 1;
  return QStringLiteral("10.0.%1.%2").arg(host / 250).arg(host % 250 + 1);
}
QString serial(int index) {
  return QStringLiteral("BATCH%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}

// The cameras of the site: each agent's replies trickle in, 16 bytes every 12 ms (a ServerInfo
// answer in about 100 ms), as a camera's busy processor answers.
bool writeCameraFile(const QString& path, int cameras) {
  QJsonArray list;
  for (int index = 0; index < cameras; ++index) {
    list.append(QJsonObject{{"address", address(index)},
                            {"serial", serial(index)},
                            {"name", QStringLiteral("Bench camera %1").arg(index + 1)},
                            {"model", "IPC-BENCH"},
                            {"fault", "trickle"},
                            {"trickleBytes", 16},
                            {"trickleIntervalMs", 12}});
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(QJsonDocument(QJsonObject{{"cameras", list}}).toJson()) > 0;
}

// The requests the service received of `method` on `path` (with `firstPagesOnly`, those of the
// first page only); -1 when the service did not list them.
int countRequests(LabCloud& cloud, const QString& path, const QString& method,
                  bool firstPagesOnly) {
  const LabCloud::Json requests = cloud.requests();
  if (!requests.is_array()) {
    return -1;
  }
  int count = 0;
  for (const LabCloud::Json& request : requests) {
    count += request.value("path", std::string()) == path.toStdString() &&
             request.value("method", std::string()) == method.toStdString() &&
             (!firstPagesOnly || request.value("query", std::string()).starts_with("page=1&"));
  }
  return count;
}

QCoro::Task<int> measure(int cameras) {
  const auto cloud = bench::startCloud(0, appAddress);
  if (!cloud) {
    co_return 1;
  }
  if (!lab_site::reportRegistrationsTo(cloud->controlUrl())) {
    std::fprintf(stderr, "the cameras cannot be pointed at the cloud\n");
    co_return 1;
  }
  const auto client = co_await cloud->loggedInClient();
  if (!client) {
    co_return 1;
  }
  co_await AesEncryption::init();
  cloud->control("DELETE", QStringLiteral("/lab/requests"));

  QList<BatchCamera> rows;
  for (int index = 0; index < cameras; ++index) {
    const Device device(address(index),
                        QStringLiteral("Bench%20camera%20") + QString::number(index + 1),
                        QStringLiteral("IPC-BENCH"), serial(index));
    rows.append(BatchCamera(device, batch_plan::defaultName(device), bench::kCameraGroup));
  }
  const qint64 baseline = bench::resetPeakResident();
  BatchRegistration batch(*client, bench::kProject, rows);
  QElapsedTimer clock;
  clock.start();
  bool read = false;
  bool finished = false;
  QObject::connect(&batch, &BatchRegistration::agentsRead, [&] { read = true; });
  QObject::connect(&batch, &BatchRegistration::finished, [&] { finished = true; });
  batch.readAgents();
  while (!read && clock.elapsed() < 120000) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  }
  const double readMs = clock.nsecsElapsed() / 1e6;
  batch.start(QStringLiteral("lab-admin"));
  while (!finished && clock.elapsed() < 240000) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  }
  const double wallMs = clock.nsecsElapsed() / 1e6;
  const qint64 peak = bench::peakResident();

  const QString base = QStringLiteral("/api/v1/projects/") + bench::kProject;
  const int registrations =
      countRequests(*cloud, base + QStringLiteral("/cameraregistrationrequests_v2/"),
                    QStringLiteral("POST"), false);
  const int readings =
      countRequests(*cloud, base + QStringLiteral("/cameras/"), QStringLiteral("GET"), true);
  const int pages =
      countRequests(*cloud, base + QStringLiteral("/cameras/"), QStringLiteral("GET"), false);
  std::printf("cameras: %d, registered: %d, failed: %d, set aside: %d%s\n", cameras,
              batch.count(BatchCamera::State::registered), batch.count(BatchCamera::State::failed),
              batch.count(BatchCamera::State::setAside), finished ? "" : " (did not finish)");
  std::printf(
      "wall time: %.1f s (agents read in %.1f s); the per-camera route's fixed pauses "
      "alone: %d s\n",
      wallMs / 1000, readMs / 1000, 2 * cameras);
  std::printf(
      "cloud requests: %d registrations, %d readings of the project's cameras (%d pages), "
      "%.2f readings per 2 s\n",
      registrations, readings, pages, readings / (wallMs / 2000));
  std::printf("most cameras sending at once: %d\n", batch.peakSending());
  std::printf("peak memory: %.1f MiB (%.1f MiB above the start)\n", peak / 1048576.0,
              (peak - baseline) / 1048576.0);
  co_return finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // A log line for each request is not the figure.
  QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const QStringList arguments = app.arguments();
  delays::setScale(1);
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--inside")) {
    if (!lab_site::inside()) {
      std::printf("--inside runs only inside the namespace site\n");
      return 1;
    }
    const int cameras = arguments[2].toInt();
    return bench::runMeasurement([cameras] { return measure(cameras); });
  }
  if (geteuid() != 0) {
    std::printf("skipped: the namespace site needs root\n");
    return 0;
  }
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("cameras.json"));
  if (!folder.isValid() || !writeCameraFile(file, defaultCameras)) {
    std::fprintf(stderr, "cannot write the camera file\n");
    return 1;
  }
  QProcess site;
  site.setProcessChannelMode(QProcess::ForwardedChannels);
  site.start(QStringLiteral(ELVARO_SOURCE_DIR "/lab/site/site"),
             {QStringLiteral("run"), QStringLiteral("--camera-file"), file,
              QStringLiteral("--subnets"), QStringLiteral("1"), QStringLiteral("--camera-program"),
              LabProcess::programPath(QStringLiteral("elvaro-lab-camera")), QStringLiteral("--"),
              QCoreApplication::applicationFilePath(), QStringLiteral("--inside"),
              QString::number(defaultCameras)});
  if (!site.waitForFinished(280000)) {
    std::fprintf(stderr, "the site run did not end\n");
    site.kill();
    return 1;
  }
  return site.exitCode();
}
