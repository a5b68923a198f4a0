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

const QString kUser = QStringLiteral("bench@elvaro.test");

bool writeSeed(const QString& path, int cameras) {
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

QCoro::Task<std::unique_ptr<CloudCamApiCaller>> loggedInClient(const LabCloud& cloud) {
  auto opened = std::make_shared<QUrl>();
  auto client = std::make_unique<CloudCamApiCaller>(cloud.settings(), [opened](const QUrl& url) {
    *opened = url;
    return true;
  });
  bool received = false;
  co_await client->authorize(
      [](const Exception& e) { std::fprintf(stderr, "%s\n", qPrintable(e.toString())); },
      [&] { received = true; });
  if (!opened->isEmpty()) {
    LabCloud::playBrowser(*opened, cloud.caFile());
  }
  for (int i = 0; i < 300 && !received; ++i) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
  }
  bool ready = false;
  if (received) {
    ready = co_await client->prepareBearerToken();
  }
  if (!ready) {
    std::fprintf(stderr, "the login did not complete\n");
    co_return std::unique_ptr<CloudCamApiCaller>();
  }
  co_return client;
}

}  // namespace bench
