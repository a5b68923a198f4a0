/*
 * Starts the simulated cloud, keeps the JSON of its READY line, and derives from it the settings,
 * CA file and URLs that tests hand to the program and to lab cameras. The control interface is
 * called over HTTPS with the lab's CA trusted. For logins it plays the browser by following
 * redirects, and loggedInClient() joins that to the program's own client. Network waits outside
 * the coroutine run a local event loop, so the rest of the test keeps working meanwhile.
 */
#include "support/lab_cloud.h"

#include <qcoro/qcorotimer.h>

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "models/cloud_cam_api_caller.h"
#include "support/loopback.h"
#include "support/sync_wait.h"

namespace {

// The lab's CA is added to the default ones, and certificate checking stays on.
QSslConfiguration trusting(const QString& caFile) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(caFile));
  return tls;
}

// Returns the reply whether it succeeded or failed; the caller deletes it.
QNetworkReply* finished(QNetworkReply* reply) {
  sync_wait::run(qCoro(reply).waitForFinished());
  return reply;
}

}  // namespace

std::unique_ptr<LabCloud> LabCloud::start(const QStringList& arguments) {
  // Static, so the labs started by one test program share this folder, and it goes at program exit
  // rather than with a LabCloud.
  static QTemporaryDir stateDir;
  auto lab = std::unique_ptr<LabCloud>(new LabCloud);
  lab->process_ = LabProcess::start(
      QStringLiteral("elvaro-lab-cloud"),
      QStringList{QStringLiteral("--address"), loopback::kHost, QStringLiteral("--port"),
                  QStringLiteral("0"), QStringLiteral("--state-dir"), stateDir.path()} +
          arguments);
  if (!lab->process_) {
    return nullptr;
  }
  // Throws when the READY line is not JSON. The accessors below rely on its "address", "port" and
  // "ca_file" members.
  lab->ready_ = Json::parse(lab->process_->readyLine().toStdString());
  return lab;
}

std::unique_ptr<LabCloud> LabCloud::startSeeded(const QByteArray& seed, const QString& user,
                                                const QStringList& arguments) {
  static QTemporaryDir seeds;
  // Numbers the files seed-1.json, seed-2.json and so on, so a second lab does not overwrite the
  // first one's seed.
  static int count = 0;
  QFile file(seeds.filePath(QStringLiteral("seed-%1.json").arg(++count)));
  if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
    qWarning("the seed file could not be written");
    return nullptr;
  }
  file.close();
  return start(QStringList{QStringLiteral("--seed"), file.fileName(), QStringLiteral("--user"),
                           user + QStringLiteral(":secret"), QStringLiteral("--auto-approve"),
                           user} +
               arguments);
}

CloudSettings LabCloud::settings() const {
  CloudSettings settings;
  // The address is the one the lab reports, so an --address given by the test shows up here, as
  // does the port the system picked for port 0.
  settings.host = QStringLiteral("%1:%2")
                      .arg(QString::fromStdString(ready_["address"].get<std::string>()))
                      .arg(ready_["port"].get<int>());
  settings.clientId = QStringLiteral("Qm7tRk2XpHd9HwNc4YfVa8JsE");
  settings.clientSecret = QStringLiteral("Tz3KqW8mNc5RbXh2GvJ6pMo4F");
  settings.extraCaFile = caFile();
  return settings;
}

QString LabCloud::caFile() const {
  return QString::fromStdString(ready_["ca_file"].get<std::string>());
}

QString LabCloud::controlUrl() const {
  // Unlike the other members, control_url may be missing; the default makes that an empty string.
  return QString::fromStdString(ready_.value("control_url", std::string()));
}

LabCloud::Json LabCloud::control(const QByteArray& method, const QString& path, const Json& body) {
  QNetworkAccessManager network;
  // The test's own way to the lab: a proxy a test puts in the program's way sees none of it.
  network.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QStringLiteral("https://") + settings().host + path));
  request.setSslConfiguration(trusting(caFile()));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // A null body, the default argument, sends nothing, whereas an empty JSON object sends "{}".
  const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
  QNetworkReply* reply = finished(network.sendCustomRequest(request, method, payload));
  const QByteArray answer = reply->readAll();
  delete reply;
  // With exceptions off, an answer that is not JSON gives a discarded value, to be tested with
  // is_discarded(). The HTTP status is not passed on.
  return Json::parse(answer.toStdString(), nullptr, false);
}

LabCloud::Json LabCloud::requests() {
  // An object without "requests" gives null; an answer that was not JSON makes this lookup throw.
  return control("GET", QStringLiteral("/lab/requests"))["requests"];
}

QUrl LabCloud::playBrowser(const QUrl& loginUrl, const QString& caFile) {
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  QUrl url = loginUrl;
  for (int hop = 0; hop < 5; ++hop) {
    QNetworkRequest request(url);
    request.setSslConfiguration(trusting(caFile));
    // Redirects are followed by hand, so that the URL of each step is known and can be returned.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = finished(network.get(request));
    const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    delete reply;
    // A failed request has no redirect target either, so the URL it failed on is returned.
    if (next.isEmpty()) {
      return url;
    }
    // Resolving lets a relative target such as "/done" keep the current scheme, host and port.
    // After the fifth redirect the new target is returned without being requested.
    url = url.resolved(next);
  }
  return url;
}

QCoro::Task<std::unique_ptr<CloudCamApiCaller>> LabCloud::loggedInClient() const {
  // Shared with the callback, which lives on in the returned client after this coroutine has
  // ended.
  auto opened = std::make_shared<QUrl>();
  auto client = std::make_unique<CloudCamApiCaller>(settings(), [opened](const QUrl& url) {
    *opened = url;
    return true;
  });
  bool received = false;
  co_await client->authorize([](const Exception& e) { qWarning().noquote() << e.toString(); },
                             [&] { received = true; });
  if (!opened->isEmpty()) {
    playBrowser(*opened, caFile());
  }
  // Up to 300 waits of 100 ms, about 30 seconds. The error callback only logs, so a login that
  // failed is noticed when this runs out.
  for (int i = 0; i < 300 && !received; ++i) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
  }
  bool ready = false;
  if (received) {
    ready = co_await client->prepareBearerToken();
  }
  if (!ready) {
    qWarning("the login did not complete");
    co_return std::unique_ptr<CloudCamApiCaller>();
  }
  co_return client;
}

// Meant as arguments for LabCamera::start(); this cloud must be running first, as its port is part
// of the URL.
QStringList LabCloud::cameraReporting() const {
  return {QStringLiteral("--cloud-control"),
          QStringLiteral("https://") + settings().host + QStringLiteral("/lab/"),
          QStringLiteral("--cloud-ca"), caFile()};
}
