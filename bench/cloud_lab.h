#pragma once

// The simulated cloud for the benchmarks: one user with one project of generated cameras, started
// with automatic approval, and a client logged in to it the way the program does (the browser
// played by following the service's redirects up to the client's loopback server).
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "models/cloud_cam_api_caller.h"
#include "models/cloud_settings.h"

namespace bench {

class CloudLab {
 public:
  inline static const QString project = QStringLiteral("prj-bench");

  // Starts the service with `cameras` cameras in the project, on `address`; false when it did not
  // start.
  bool start(int cameras, const QString& address = QStringLiteral("127.0.0.1")) {
    const QString seed = folder_.filePath(QStringLiteral("seed.json"));
    if (!folder_.isValid() || !writeSeed(seed, cameras)) {
      std::fprintf(stderr, "cannot write the seed file\n");
      return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
    process_.setProcessEnvironment(environment);  // a log line per request is not the figure
    const auto ready =
        startLab(process_, QStringLiteral(ELVARO_LAB_CLOUD),
                 {QStringLiteral("--address"), address, QStringLiteral("--port"),
                  QStringLiteral("0"), QStringLiteral("--control-port"), QStringLiteral("0"),
                  QStringLiteral("--state-dir"), folder_.path(), QStringLiteral("--seed"), seed,
                  QStringLiteral("--client-id"), kClientId, QStringLiteral("--client-secret"),
                  kClientSecret, QStringLiteral("--auto-approve"), kUser});
    if (!ready) {
      return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(*ready).object();
    host_ = QStringLiteral("%1:%2").arg(answer["address"].toString()).arg(answer["port"].toInt());
    caFile_ = answer["ca_file"].toString();
    controlUrl_ = QUrl(answer["control_url"].toString());
    return true;
  }

  ~CloudLab() {
    process_.terminate();
    process_.waitForFinished(5000);
  }

  QString host() const { return host_; }
  QString caFile() const { return caFile_; }
  // The control interface over plain HTTP (for the simulated cameras' --cloud-control).
  QUrl controlUrl() const { return controlUrl_; }

  CloudSettings settings() const {
    CloudSettings settings;
    settings.host = host_;
    settings.clientId = kClientId;
    settings.clientSecret = kClientSecret;
    settings.extraCaFile = caFile_;
    return settings;
  }

  // A client that opens the login page in the played browser.
  std::unique_ptr<CloudCamApiCaller> client() {
    return std::make_unique<CloudCamApiCaller>(settings(), [this](const QUrl& url) {
      browse(url, 5);
      return true;
    });
  }

  // Logs the client in; false (with the reason printed) when that did not complete.
  QCoro::Task<bool> logIn(CloudCamApiCaller& client) {
    bool received = false;
    co_await client.authorize(
        [](const Exception& e) { std::fprintf(stderr, "%s\n", qPrintable(e.toString())); },
        [&] { received = true; });
    for (int i = 0; i < 300 && !received; ++i) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    bool ready = false;
    if (received) {
      ready = co_await client.prepareBearerToken();
    }
    if (!ready) {
      std::fprintf(stderr, "the login did not complete\n");
    }
    co_return ready;
  }

  // A call of the control interface (plain HTTP on loopback), `path` relative to its "/lab/";
  // false unless it succeeded.
  bool control(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    return controlAnswer(method, path, body).has_value();
  }
  // The same, with the answer's JSON; nothing unless it succeeded.
  std::optional<QJsonObject> controlAnswer(const QByteArray& method, const QString& path,
                                           const QJsonObject& body = {}) {
    QNetworkRequest request(controlUrl_.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network_.sendCustomRequest(
        request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    while (!reply->isFinished()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status > 299) {
      std::fprintf(stderr, "control %s %s: status %d\n", method.constData(), qPrintable(path),
                   status);
      return std::nullopt;
    }
    return QJsonDocument::fromJson(answer).object();
  }

 private:
  inline static const QString kUser = QStringLiteral("bench@elvaro.test");
  inline static const QString kClientId = QStringLiteral("bench-client");
  inline static const QString kClientSecret = QStringLiteral("bench-client-secret");

  static bool writeSeed(const QString& path, int cameras) {
    const QJsonObject seed{
        {"users",
         QJsonArray{QJsonObject{
             {"id", "usr-bench"}, {"email", kUser}, {"password", "bench"}, {"name", "Bench"}}}},
        {"projects",
         QJsonArray{QJsonObject{
             {"id", project},
             {"name", "Bench"},
             {"members", QJsonArray{kUser}},
             {"camera_groups", QJsonArray{QJsonObject{{"id", "grp-bench"}, {"name", "Bench"}}}},
             {"generate_cameras",
              QJsonObject{{"count", cameras}, {"camera_group", "grp-bench"}}}}}}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(seed).toJson()) > 0;
  }

  // Follows the service's redirects up to the client's loopback server.
  void browse(const QUrl& url, int hops) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(caFile_));
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, hops] {
      const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      reply->deleteLater();
      if (!next.isEmpty() && hops > 0) {
        browse(url.resolved(next), hops - 1);
      }
    });
  }

  QTemporaryDir folder_;
  QProcess process_;
  QString host_;
  QString caFile_;
  QUrl controlUrl_;
  QNetworkAccessManager network_;
};

}  // namespace bench
