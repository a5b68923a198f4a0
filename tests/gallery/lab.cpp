// The gallery's simulated cloud and camera, and the login saved for the scenes of a page that
// starts logged in.
#include <qcoro/qcoronetworkreply.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QUrlQuery>
#include <cstdio>

#include "gallery/scenes.h"
#include "models/cloud_cam_api_caller.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"
#include "support/sync_wait.h"
#include "support/test_support.h"

namespace {

// One instance of this holds all that the functions below share. start() fills it, obtainTokens()
// adds the two tokens, and stop() drops the servers but leaves the tokens. The code that uses
// `cloud` does so without a null check, so a start() that got the cloud running has to come first.
struct Lab {
  std::unique_ptr<LabCloud> cloud;
  std::unique_ptr<LabCamera> cameras;
  QString accessToken;
  QString refreshToken;
};

Lab& lab() {
  // Built on the first call and kept until the process ends, so every caller works on the same
  // servers and tokens.
  static Lab instance;
  return instance;
}

QNetworkRequest labRequest(const QUrl& url) {
  QNetworkRequest request(url);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // The cloud's own authority is added to a copy of the default configuration and set on this
  // request alone; other requests of the process do not gain it.
  tls.addCaCertificates(QSslCertificate::fromPath(lab().cloud->caFile()));
  request.setSslConfiguration(tls);
  // The reply has to end at the redirect itself: obtainTokens() reads the authorization code from
  // the redirect's target, which nothing needs to answer.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  return request;
}

// Blocks until the reply is finished and hands the same pointer back, so that a call can be
// wrapped straight into a unique_ptr. Errors are not looked at here; callers see them as a missing
// code or an answer that does not parse.
QNetworkReply* finished(QNetworkReply* reply) {
  sync_wait::run(qCoro(reply).waitForFinished());
  return reply;
}

// Tokens of the seed's user, as a login through the browser gets them: the service approves the
// authorization at once, and its redirect is read here instead of followed to the loopback port.
bool obtainTokens() {
  const CloudSettings settings = lab().cloud->settings();
  const QString redirect = QLatin1String(CloudCamApiCaller::redirectUri);
  // Declared before the replies, so it is destroyed after them. A reply is a child of its manager,
  // which would otherwise delete it first and leave the unique_ptr to delete it again.
  QNetworkAccessManager network;
  QUrl authorize(QStringLiteral("https://%1/oauth/authorize/").arg(settings.host));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("client_id"), settings.clientId);
  // OAuth wants the same redirect address in the token request as in the authorization request,
  // which is why both take it from `redirect`.
  query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
  authorize.setQuery(query);
  std::unique_ptr<QNetworkReply> approval(finished(network.get(labRequest(authorize))));
  // Without a redirect, for instance after a network error, the attribute is empty, so the code is
  // empty too and the check below covers both cases.
  const QUrl back = approval->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
  if (code.isEmpty()) {
    std::fprintf(stderr, "gallery lab: no authorization code (%s)\n", qPrintable(back.toString()));
    return false;
  }
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
  form.addQueryItem(QStringLiteral("code"), code);
  form.addQueryItem(QStringLiteral("redirect_uri"), redirect);
  form.addQueryItem(QStringLiteral("client_id"), settings.clientId);
  form.addQueryItem(QStringLiteral("client_secret"), settings.clientSecret);
  QNetworkRequest request =
      labRequest(QUrl(QStringLiteral("https://%1/api/v1/auth/oauth/token/").arg(settings.host)));
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  std::unique_ptr<QNetworkReply> answer(
      finished(network.post(request, form.toString(QUrl::FullyEncoded).toUtf8())));
  // With exceptions turned off, an answer that is not JSON gives a discarded value, which is no
  // object and so ends in the failure branch below.
  const auto tokens = nlohmann::json::parse(answer->readAll().toStdString(), nullptr, false);
  if (!tokens.is_object() || !tokens.contains("access_token")) {
    std::fprintf(stderr, "gallery lab: no tokens\n");
    return false;
  }
  lab().accessToken = QString::fromStdString(tokens["access_token"].get<std::string>());
  lab().refreshToken = QString::fromStdString(tokens["refresh_token"].get<std::string>());
  return true;
}

// True when the cloud's answer to the new fault carries no "error" entry.
bool addFault(const LabCloud::Json& fault) {
  return !lab().cloud->control("POST", QStringLiteral("/lab/faults"), fault).contains("error");
}

}  // namespace

namespace gallery_lab {

// Starts the cloud, fetches the tokens, sets the faults, publishes the host and starts the camera,
// in that order, and gives up at the first step that fails. What already runs then stays in lab().
bool start() {
  // Two projects for the gallery's user, and one whose cameras never come in time.
  lab().cloud = LabCloud::start(
      {QStringLiteral("--user"), QStringLiteral("installer@elvaro.test:gallery"),
       QStringLiteral("--project"), QStringLiteral("prj-shibuya:Shibuya store"),
       QStringLiteral("--project"), QStringLiteral("prj-new-branch:New branch (empty)"),
       QStringLiteral("--project"), QLatin1String(slowProjectId) + QStringLiteral(":Slow"),
       QStringLiteral("--auto-approve"), QStringLiteral("installer@elvaro.test")});
  // The tokens have to be fetched before the faults are set, because the second fault delays the
  // very address obtainTokens() posts to.
  if (!lab().cloud || !obtainTokens()) {
    return false;
  }
  // Held back longer than any scene lasts; the scene's page is gone when they would answer.
  const int held = 600000;
  // The first fault holds back the camera list of the slow project only, so the other projects
  // still answer. The second holds back every later token request.
  if (!addFault({{"path", QStringLiteral("/api/v1/projects/%1/cameras/")
                              .arg(QLatin1String(slowProjectId))
                              .toStdString()},
                 {"mode", "slow"},
                 {"delay_ms", held}}) ||
      !addFault({{"path", "/api/v1/auth/oauth/token/"}, {"mode", "slow"}, {"delay_ms", held}})) {
    std::fprintf(stderr, "gallery lab: faults refused\n");
    return false;
  }
  const CloudSettings settings = lab().cloud->settings();
  // Both values come from the running cloud and cannot be set any earlier.
  qputenv("ELVARO_CLOUD_HOST", settings.host.toUtf8());
  qputenv("ELVARO_CLOUD_CA_FILE", settings.extraCaFile.toUtf8());

  // The batch backup scene lists this same address, name and serial in backupDevices() and counts
  // on one successful backup from it; change them together.
  lab().cameras = LabCamera::start(QJsonArray{QJsonObject{{"address", cameraAddress()},
                                                          {"name", "Entrance"},
                                                          {"model", "IPC322"},
                                                          {"serial", "UNV0002"},
                                                          {"clientStatus", 1},
                                                          {"config", "gallery registration"}}});
  return lab().cameras != nullptr;
}

// After this, cloudHost() and forgetLogin() must not be called, since both go through the cloud
// dropped here.
void stop() {
  lab().cameras.reset();
  lab().cloud.reset();
}

// Derived from the process id, so that galleries running side by side seldom share an address,
// while every call within one process gives the same one. Process 12345 gets 12345 / 250 % 250 =
// 49 and 12345 % 250 + 1 = 96. The parts stay within 0 to 249 and 1 to 250, and two processes meet
// only when their ids differ by a multiple of 62500.
QString cameraAddress() {
  const qint64 pid = QCoreApplication::applicationPid();
  return loopback::address(loopback::gallery, int(pid / 250 % 250), int(pid % 250 + 1));
}

QString cloudHost() {
  return lab().cloud->settings().host;
}

// Writes the three entries of a login. A valid one carries the lab's real tokens and runs out an
// hour from now; the other ran out a second ago. Times are milliseconds since the epoch, written
// as decimal text.
void saveLogin(bool valid) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  test_support::run(
      test_support::writeKeychainEntry(QStringLiteral("accessTokenProduction"),
                                       valid ? lab().accessToken : QStringLiteral("expired")));
  test_support::run(
      test_support::writeKeychainEntry(QStringLiteral("expiresProduction"),
                                       QString::number(valid ? now + 3600 * 1000 : now - 1000)));
  // The renewal is held back by the service: any token will do, and the real one stays unused.
  test_support::run(
      test_support::writeKeychainEntry(QStringLiteral("refreshTokenProduction"),
                                       valid ? lab().refreshToken : QStringLiteral("held-back")));
}

// Removes the saved login through the program's own API caller instead of naming the entries here.
// The gallery calls it once the page of a scene with a step before the page is gone.
void forgetLogin() {
  CloudCamApiCaller cleaner(lab().cloud->settings(), {});
  test_support::run(cleaner.removeSaved());
}

bool waitFor(const std::function<bool()>& condition) {
  return test_support::waitUntil(condition, 5000);
}

}  // namespace gallery_lab
