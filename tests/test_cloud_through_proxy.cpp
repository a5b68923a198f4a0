// The cloud through a company's proxy, a real one (tinyproxy) on loopback: open, asking for a user
// name and password and tunnelling port 443 only, refusing, unreachable, and bypassed by no_proxy.
// A login and a camera registration go through it, while the camera's agent is reached directly;
// the proxy's own log tells which went through it.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "models/cloud_cam_api_caller.h"
#include "models/tesmo_api_caller.h"
#include "support/core_support.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/lab_proxy.h"
#include "support/loopback.h"

using test_support::run;

namespace {

const QString kCamera = loopback::address(loopback::cloudThroughProxy, 1, 1);
const QString kSerial = QStringLiteral("PRX0001");
const QString kOpenProxy = loopback::address(loopback::cloudThroughProxy, 0, 1);
const QString kAuthProxy = loopback::address(loopback::cloudThroughProxy, 0, 2);
const QString kOtherPortsProxy =
    loopback::address(loopback::cloudThroughProxy, 0, 3);                       // tunnels 8443 only
const QString kNoProxy = loopback::address(loopback::cloudThroughProxy, 0, 9);  // nothing listens

const char* const kVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                  "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};

// The proxy variables of a company desktop, for as long as the object lives.
class ProxyVariables {
 public:
  explicit ProxyVariables(const QByteArray& proxy, const QByteArray& noProxy = {}) {
    clear();
    qputenv("https_proxy", proxy);
    qputenv("http_proxy", proxy);
    if (!noProxy.isEmpty()) {
      qputenv("no_proxy", noProxy);
    }
  }
  ~ProxyVariables() { clear(); }
  ProxyVariables(const ProxyVariables&) = delete;
  ProxyVariables& operator=(const ProxyVariables&) = delete;

 private:
  static void clear() {
    for (const char* name : kVariables) {
      qunsetenv(name);
    }
  }
};

QByteArray at(const QString& address) {
  return QStringLiteral("http://%1:8888").arg(address).toUtf8();
}

// The failure of a task as text, or "" when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    run(std::move(task));
  } catch (const Exception& failure) {
    return failure.toString();
  }
  return {};
}

}  // namespace

class TestCloudThroughProxy : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<LabCamera> camera_;
  std::unique_ptr<LabProxy> open_;
  std::unique_ptr<LabProxy> auth_;
  std::unique_ptr<LabProxy> otherPorts_;

  // A client that starts from the login saved in the secure storage.
  std::unique_ptr<CloudCamApiCaller> savedClient() {
    auto client =
        std::make_unique<CloudCamApiCaller>(cloud_->settings(), [](const QUrl&) { return true; });
    run(client->load());
    return client;
  }

  // Registers the test's camera as the registration wizard does: the service's connection
  // information to the agent, then the project's cameras read until the camera is among them.
  void registerCamera(CloudCamApiCaller& client) {
    const QString info = run(client.startCameraRegistration(
        QStringLiteral("p-1"), QStringLiteral("g-1"), QStringLiteral("Hall")));
    QVERIFY(!info.isEmpty());
    TesmoApiCaller agent(kCamera);
    run(agent.setConnectionInfo(info));
    QVERIFY(test_support::waitUntil(
        [&] {
          for (const Camera& camera : run(client.getCameras(QStringLiteral("p-1")))) {
            if (camera.serialNumber == kSerial) {
              return true;
            }
          }
          return false;
        },
        10000));
  }

  // What the proxy tunnelled: only the cloud, never the camera.
  void onlyTheCloudWentThrough(const LabProxy& proxy) {
    const QStringList requests = proxy.requests();
    QVERIFY2(!requests.isEmpty(), qPrintable(proxy.log()));
    for (const QString& request : requests) {
      QVERIFY2(request == QStringLiteral("CONNECT ") + cloud_->settings().host,
               qPrintable(request));
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    // The cloud at the HTTPS port, as a proxy that tunnels port 443 alone lets through.
    cloud_ =
        LabCloud::start({QStringLiteral("--port"), QStringLiteral("443"), QStringLiteral("--user"),
                         QStringLiteral("installer@example.com:pw"), QStringLiteral("--project"),
                         QStringLiteral("p-1:Tokyo office"), QStringLiteral("--group"),
                         QStringLiteral("p-1:g-1:Entrance"), QStringLiteral("--auto-approve"),
                         QStringLiteral("installer@example.com")});
    QVERIFY(cloud_);
    camera_ =
        LabCamera::start(QJsonArray{QJsonObject{{"address", kCamera}, {"serial", kSerial}}},
                         cloud_->cameraReporting() +
                             QStringList{QStringLiteral("--firmware-port"), QStringLiteral("0")});
    QVERIFY(camera_);
    open_ = LabProxy::start({kOpenProxy, 8888, std::nullopt, {}});
    auth_ = LabProxy::start(
        {kAuthProxy, 8888, std::pair{QStringLiteral("alice"), QStringLiteral("s3cret")}, {443}});
    otherPorts_ = LabProxy::start({kOtherPortsProxy, 8888, std::nullopt, {8443}});
    QVERIFY(open_ && auth_ && otherPorts_);
  }

  // An open proxy: the login and a registration go through it, the agent does not.
  void loginAndRegistrationThroughAnOpenProxy() {
    const ProxyVariables variables(at(kOpenProxy));
    QUrl opened;
    CloudCamApiCaller client(cloud_->settings(), [&](const QUrl& url) {
      opened = url;
      return true;
    });
    bool received = false;
    run(client.authorize([](const Exception& e) { qWarning() << e.toString(); },
                         [&] { received = true; }));
    LabCloud::playBrowser(opened, cloud_->caFile());
    QVERIFY(test_support::waitUntil([&] { return received; }));
    QVERIFY(run(client.prepareBearerToken()));
    run(client.save());
    QCOMPARE(client.proxyInUse(), kOpenProxy + QStringLiteral(":8888"));
    QCOMPARE(run(client.getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    registerCamera(client);
    onlyTheCloudWentThrough(*open_);
  }

  // A proxy that asks for a user name and password and tunnels 443 alone: the user is asked, a
  // wrong pair is asked again with the proxy's refusal, the right one serves, is kept in the
  // secure storage and serves the next start without a prompt; the agent is reached directly.
  void proxyAskingForCredentials() {
    const ProxyVariables variables(at(kAuthProxy));
    auto client = savedClient();
    QVERIFY(client->hasAccessToken());
    QList<std::pair<QString, QString>> asked;
    client->setProxyCredentialsPrompt(
        [&](QString proxy, QString refusal) -> QCoro::Task<std::optional<ProxyCredentials>> {
          asked.append({proxy, refusal});
          co_return asked.size() == 1
              ? ProxyCredentials{QStringLiteral("alice"), QStringLiteral("wrong")}
              : ProxyCredentials{QStringLiteral("alice"), QStringLiteral("s3cret")};
        });
    QCOMPARE(run(client->getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    const QString proxy = kAuthProxy + QStringLiteral(":8888");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], (std::pair{proxy, QString()}));
    QCOMPARE(asked[1].first, proxy);
    QVERIFY(!asked[1].second.isEmpty());  // what the proxy answered to the wrong pair
    registerCamera(*client);
    onlyTheCloudWentThrough(*auth_);

    // The next start: the pair comes from the secure storage, nobody is asked.
    auto next = savedClient();
    QCOMPARE(run(next->getAuthenticatedUser()), QStringLiteral("installer@example.com"));

    // A user who cancels gets the proxy's refusal, naming it.
    CloudCamApiCaller stranger(cloud_->settings(), [](const QUrl&) { return true; });
    stranger.setProxyCredentialsPrompt(
        [](QString, QString) -> QCoro::Task<std::optional<ProxyCredentials>> {
          co_return std::nullopt;
        });
    const QString failure = failureOf(stranger.getAuthenticatedUser());
    QVERIFY2(failure.contains(QStringLiteral("ProxyException")) && failure.contains(proxy),
             qPrintable(failure));
  }

  // A proxy that cannot be reached, or that refuses the cloud's port: the failure names it.
  void failingProxiesAreNamed_data() {
    QTest::addColumn<QString>("proxy");
    QTest::newRow("nothing listens") << kNoProxy;
    QTest::newRow("tunnels other ports only") << kOtherPortsProxy;
  }
  void failingProxiesAreNamed() {
    QFETCH(QString, proxy);
    const ProxyVariables variables(at(proxy));
    auto client = savedClient();
    const QString failure = failureOf(client->getAuthenticatedUser());
    QVERIFY2(failure.contains(QStringLiteral("ProxyException")) &&
                 failure.contains(proxy + QStringLiteral(":8888")),
             qPrintable(failure));
  }

  // no_proxy naming the service's host: straight there, the proxy (unreachable) left alone.
  void noProxyIsHonoured() {
    const ProxyVariables variables(at(kNoProxy), "localhost,127.0.0.1");
    auto client = savedClient();
    QCOMPARE(run(client->getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    QCOMPARE(client->proxyInUse(), QString());
  }
};

QTEST_GUILESS_MAIN(TestCloudThroughProxy)
#include "test_cloud_through_proxy.moc"
