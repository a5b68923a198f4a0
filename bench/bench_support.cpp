/*
 * Builds a one-user, one-project seed as JSON in a temporary folder and starts the simulated cloud
 * on it; the folder goes when startCloud returns, on failure too.
 */
#include "bench_support.h"

#include <qcoro/qcorotimer.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>

namespace bench {

namespace {

// Used as the account's email, the project's member and the login to approve, so the three agree.
const QString kUser = QStringLiteral("bench@elvaro.test");

bool writeSeed(const QString& path, int cameras) {
  // The seed gives the cameras only as a count for one group, so its size hardly grows with
  // `cameras`.
  const QJsonObject seed{
      {"users",
       QJsonArray{QJsonObject{
           {"id", "usr-bench"}, {"email", kUser}, {"password", "bench"}, {"name", "Bench"}}}},
      {"projects",
       QJsonArray{QJsonObject{
           {"id", kProject},
           {"name", "Bench"},
           {"members", QJsonArray{kUser}},
           {"camera_groups", QJsonArray{QJsonObject{{"id", kCameraGroup}, {"name", "Bench"}}}},
           {"generate_cameras",
            QJsonObject{{"count", cameras}, {"camera_group", kCameraGroup}}}}}}};
  QFile file(path);
  // Returning destroys `file`, which flushes and closes it, so the seed is written out before the
  // service starts.
  return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(seed).toJson()) > 0;
}

}  // namespace

std::unique_ptr<LabCloud> startCloud(int cameras, const QString& address) {
  // The service reads its seed once, while it starts.
  QTemporaryDir folder;
  const QString seed = folder.filePath(QStringLiteral("seed.json"));
  if (!folder.isValid() || !writeSeed(seed, cameras)) {
    std::fprintf(stderr, "cannot write the seed file\n");
    return nullptr;
  }
  auto cloud = LabCloud::start({QStringLiteral("--address"), address, QStringLiteral("--seed"),
                                seed, QStringLiteral("--control-port"), QStringLiteral("0"),
                                QStringLiteral("--auto-approve"), kUser});
  if (!cloud) {
    std::fprintf(stderr, "the simulated cloud did not start\n");
  }
  return cloud;
}

}  // namespace bench
