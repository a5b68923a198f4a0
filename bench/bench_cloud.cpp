// The cloud client reading a project of 10,000 cameras (100 pages of 100, then the empty page that
// ends the loop) from the simulated service over HTTPS on loopback: the time of getCameras against
// curl fetching the same 101 pages in the same run, and the client's peak resident memory.
//   bench_cloud [cameras]
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"

namespace {

const QString kProject = QStringLiteral("prj-bench");
const QString kUser = QStringLiteral("bench@elvaro.test");
const QString kClientId = QStringLiteral("bench-client");
const QString kClientSecret = QStringLiteral("bench-client-secret");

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
           {"camera_groups", QJsonArray{QJsonObject{{"id", "grp-bench"}, {"name", "Bench"}}}},
           {"generate_cameras", QJsonObject{{"count", cameras}, {"camera_group", "grp-bench"}}}}}}};
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(seed).toJson()) > 0;
}

// Plays the browser: follows the service's redirects up to the program's loopback server.
class Browser : public QObject {
 public:
  explicit Browser(const QString& caFile) {
    tls_.addCaCertificates(QSslCertificate::fromPath(caFile));
  }
  void open(const QUrl& url, int hops = 5) {
    QNetworkRequest request(url);
    request.setSslConfiguration(tls_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, hops] {
      const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      reply->deleteLater();
      if (!next.isEmpty() && hops > 0) {
        open(url.resolved(next), hops - 1);
      }
    });
  }

 private:
  QNetworkAccessManager network_;
  QSslConfiguration tls_ = QSslConfiguration::defaultConfiguration();
};

struct Lab {
  QString host;
  QString caFile;
};

// curl fetching the same pages: one process per page, as a shell loop would, and one process
// for all of them, which keeps its connection.
std::optional<double> curlPages(const Lab& lab, const QString& token, int pages, bool oneProcess) {
  QStringList common{QStringLiteral("--silent"), QStringLiteral("--fail"),
                     QStringLiteral("--cacert"), lab.caFile,
                     QStringLiteral("--header"), QStringLiteral("authorization: Bearer ") + token,
                     QStringLiteral("--header"), QStringLiteral("accept: application/json")};
  QList<QStringList> runs;
  QStringList all = common;
  for (int page = 1; page <= pages; ++page) {
    const QStringList target{QStringLiteral("https://%1/api/v1/projects/%2/cameras/?page=%3"
                                            "&page_size=100")
                                 .arg(lab.host, kProject)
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

QCoro::Task<int> measure(const Lab& lab, int cameras) {
  CloudSettings settings;
  settings.host = lab.host;
  settings.clientId = kClientId;
  settings.clientSecret = kClientSecret;
  settings.extraCaFile = lab.caFile;
  Browser browser(lab.caFile);
  CloudCamApiCaller client(settings, [&](const QUrl& url) {
    browser.open(url);
    return true;
  });
  bool received = false;
  co_await client.authorize(
      [](const Exception& e) { std::fprintf(stderr, "%s\n", qPrintable(e.toString())); },
      [&] { received = true; });
  for (int i = 0; i < 300 && !received; ++i) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
  }
  if (!received || !co_await client.prepareBearerToken()) {
    std::fprintf(stderr, "the login did not complete\n");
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
    const QList<Camera> read = co_await client.getCameras(kProject);
    clientSeconds.push_back(clock.nsecsElapsed() / 1e9);
    peakGrowth = std::max(peakGrowth, bench::peakResident() - baseline);
    if (read.size() != cameras) {
      std::fprintf(stderr, "read %lld cameras, expected %d\n", static_cast<long long>(read.size()),
                   cameras);
      co_return 1;
    }
    const auto loop = curlPages(lab, client.accessToken(), pages, false);
    const auto oneProcess = curlPages(lab, client.accessToken(), pages, true);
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

  QTemporaryDir folder;
  const QString seed = folder.filePath(QStringLiteral("seed.json"));
  if (!folder.isValid() || !writeSeed(seed, cameras)) {
    std::fprintf(stderr, "cannot write the seed file\n");
    return 1;
  }
  QProcess service;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
  service.setProcessEnvironment(environment);  // a log line per request is not the figure
  const auto ready = bench::startLab(
      service, QStringLiteral(ELVARO_LAB_CLOUD),
      {QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
       QStringLiteral("0"), QStringLiteral("--state-dir"), folder.path(), QStringLiteral("--seed"),
       seed, QStringLiteral("--client-id"), kClientId, QStringLiteral("--client-secret"),
       kClientSecret, QStringLiteral("--auto-approve"), kUser});
  if (!ready) {
    return 1;
  }
  const QJsonObject answer = QJsonDocument::fromJson(*ready).object();
  const Lab lab{
      QStringLiteral("%1:%2").arg(answer["address"].toString()).arg(answer["port"].toInt()),
      answer["ca_file"].toString()};
  const int result = bench::runMeasurement([&] { return measure(lab, cameras); });
  service.terminate();
  service.waitForFinished(5000);
  return result;
}
