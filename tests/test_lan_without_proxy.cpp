// Cameras are reached directly whatever proxy the computer is set up with: a company machine
// carries proxy variables for the web, and no proxy tunnels to a camera's agent port (nor carries
// UDP at all). Inside the namespace site, with a proxy that refuses everything set up in every way
// a desktop sets one, every way the program talks to a camera (its agent, its firmware, the
// discovery broadcast and the unicast probe of a camera entered by its address) still works.
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "models/cloud_cam_api_caller.h"
#include "models/device_discoverer.h"
#include "models/local_device_connector.h"
#include "models/tesmo_api_caller.h"
#include "support/core_support.h"
#include "support/lab_cloud.h"
#include "support/lab_proxy.h"
#include "support/lab_site.h"
#include "support/loopback.h"

using test_support::run;
using test_support::waitUntil;

namespace {

// Cameras of lab/site/test-cameras.json, one on each subnet.
const QString kCamera = QStringLiteral("10.0.0.1");
const QString kOther = QStringLiteral("192.168.0.10");
const QString kPassword = QStringLiteral("lab-admin");

const char* const kProxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                       "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};

// A proxy that takes every connection and closes it at once, counting them.
class RefusingProxy {
 public:
  RefusingProxy() {
    server_.setProxy(QNetworkProxy::NoProxy);
    server_.listen(QHostAddress(loopback::kHost), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->abort();
        socket->deleteLater();
      }
    });
  }
  bool listening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  int connections() const { return connections_; }

 private:
  QTcpServer server_;
  int connections_ = 0;
};

// How the computer is set up with the proxy.
enum class Setup {
  environment,       // http_proxy and its siblings, as a Linux desktop session carries them
  socksEnvironment,  // all of them naming a SOCKS5 proxy
  noProxyForLan,     // the variables, and no_proxy naming the LAN's subnets
  application,       // the application's proxy (what a program that sets one gives every socket)
  socksApplication,
};

// The computer's proxy set up so for as long as the object lives.
class ProxiedComputer {
 public:
  ProxiedComputer(Setup setup, quint16 port) {
    const bool socks = setup == Setup::socksEnvironment || setup == Setup::socksApplication;
    const QByteArray url = QByteArray(socks ? "socks5" : "http") + "://" +
                           loopback::kHost.toLatin1() + ':' + QByteArray::number(port);
    for (const char* name : kProxyVariables) {
      if (!QByteArray(name).contains("no_proxy") && !QByteArray(name).contains("NO_PROXY")) {
        qputenv(name, url);
      }
    }
    if (setup == Setup::noProxyForLan) {
      qputenv("no_proxy", "10.0.0.0/16,192.168.0.0/16");
      qputenv("NO_PROXY", "10.0.0.0/16,192.168.0.0/16");
    }
    if (setup == Setup::application || setup == Setup::socksApplication) {
      QNetworkProxy::setApplicationProxy(QNetworkProxy(
          socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, loopback::kHost, port));
    }
  }
  ~ProxiedComputer() {
    for (const char* name : kProxyVariables) {
      qunsetenv(name);
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
  }
  ProxiedComputer(const ProxiedComputer&) = delete;
  ProxiedComputer& operator=(const ProxiedComputer&) = delete;
};

}  // namespace

class TestLanWithoutProxy : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cameraOperationsGoDirect_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("proxiesLan");  // a socket left at its default goes to the proxy
    QTest::newRow("proxy variables") << Setup::environment << true;
    QTest::newRow("SOCKS5 proxy variables") << Setup::socksEnvironment << true;
    QTest::newRow("no_proxy naming the LAN") << Setup::noProxyForLan << false;
    QTest::newRow("application proxy") << Setup::application << true;
    QTest::newRow("SOCKS5 application proxy") << Setup::socksApplication << true;
  }
  void cameraOperationsGoDirect() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    QFETCH(Setup, setup);
    QFETCH(bool, proxiesLan);
    RefusingProxy proxy;
    QVERIFY(proxy.listening());
    ProxiedComputer computer(setup, proxy.port());

    if (proxiesLan) {
      // The proxy is really in the way: a socket left at its default cannot reach the agent.
      QTcpSocket plain;
      plain.connectToHost(kCamera, TesmoApiCaller::port);
      QVERIFY(waitUntil([&] { return proxy.connections() > 0; }));
      QVERIFY(waitUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }));
    }
    const int before = proxy.connections();

    // The agent: a command, and the reads that show it arrived.
    TesmoApiCaller agent(kCamera);
    QCOMPARE(run(agent.getServerInfo()).apiVersion, qint64(3));
    run(agent.setStreamIntegration(true));
    QCOMPARE(run(agent.getStreamIntegration()), true);
    run(agent.setStreamIntegration(false));
    QCOMPARE(run(agent.getStreamIntegration()), false);

    // The firmware: a login, with its Digest exchange.
    auto firmware = LocalDeviceConnector::forCamera(QStringLiteral("Uniview"), kCamera,
                                                    QStringLiteral("admin"), kPassword);
    QCOMPARE(run(firmware->logIn()), true);

    // Discovery: the broadcast of a run, and a camera entered by its address asked who it is.
    DeviceDiscoverer discoverer;
    run(discoverer.execute());
    QVERIFY(waitUntil([&] {
      for (const Device& device : discoverer.devices()) {
        if (device.ipAddress == kCamera) {
          return true;
        }
      }
      return false;
    }));
    discoverer.endReceivingResponses();
    // A round trip to a camera that answers after up to 40 ms does not shrink with the scale.
    test_support::DelayScale realTime(1.0);
    const std::optional<Device> device = run(DeviceDiscoverer::identify(kOther));
    QVERIFY(device);
    QCOMPARE(device->serialNumber, QStringLiteral("UNV0010"));

    QCOMPARE(proxy.connections(), before);
  }

  // A company site: the cloud only through its proxy (tinyproxy asking for a user name and
  // password, tunnelling port 443 alone), the proxy variables set, the cameras on the LAN. A
  // login and a registration: the cloud's requests all went through the proxy, as its own log
  // shows, and the camera's agent was reached directly (the proxy would have refused its port).
  void registrationThroughTheSiteProxy() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    auto cloud = LabCloud::start(
        {QStringLiteral("--address"), QStringLiteral("10.0.255.254"), QStringLiteral("--port"),
         QStringLiteral("443"), QStringLiteral("--control-port"), QStringLiteral("0"),
         QStringLiteral("--user"), QStringLiteral("installer@example.com:secret"),
         QStringLiteral("--project"), QStringLiteral("p-1:Tokyo office"), QStringLiteral("--group"),
         QStringLiteral("p-1:g-1:Entrance"), QStringLiteral("--auto-approve"),
         QStringLiteral("installer@example.com")});
    QVERIFY(cloud);
    QVERIFY(lab_site::reportRegistrationsTo(cloud->controlUrl()));
    auto proxy = LabProxy::start({loopback::kHost,
                                  8888,
                                  std::pair{QStringLiteral("staff"), QStringLiteral("pr0xy9")},
                                  {443}});
    QVERIFY(proxy);
    const QByteArray url = proxy->url();
    struct Variables {
      explicit Variables(const QByteArray& url) {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) {
          qputenv(name, url);
        }
      }
      ~Variables() {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) {
          qunsetenv(name);
        }
      }
    } variables(url);

    QUrl opened;
    CloudCamApiCaller client(cloud->settings(), [&](const QUrl& address) {
      opened = address;
      return true;
    });
    int asked = 0;
    client.setProxyCredentialsPrompt(
        [&](QString, QString) -> QCoro::Task<std::optional<ProxyCredentials>> {
          ++asked;
          co_return ProxyCredentials{QStringLiteral("staff"), QStringLiteral("pr0xy9")};
        });
    bool received = false;
    run(client.authorize([](const Exception& e) { qWarning() << e.toString(); },
                         [&] { received = true; }));
    LabCloud::playBrowser(opened, cloud->caFile());
    QVERIFY(waitUntil([&] { return received; }));
    QVERIFY(run(client.prepareBearerToken()));
    QCOMPARE(asked, 1);

    const QString info = run(client.startCameraRegistration(
        QStringLiteral("p-1"), QStringLiteral("g-1"), QStringLiteral("Cam A")));
    QVERIFY(!info.isEmpty());
    TesmoApiCaller agent(kCamera);
    run(agent.setConnectionInfo(info));
    QVERIFY(waitUntil(
        [&] {
          for (const Camera& camera : run(client.getCameras(QStringLiteral("p-1")))) {
            if (camera.serialNumber == QStringLiteral("ABC123")) {
              return true;
            }
          }
          return false;
        },
        10000));

    const QStringList requests = proxy->requests();
    QVERIFY2(!requests.isEmpty(), qPrintable(proxy->log()));
    for (const QString& request : requests) {
      QCOMPARE(request, QStringLiteral("CONNECT 10.0.255.254:443"));
    }
  }
};

QTEST_GUILESS_MAIN(TestLanWithoutProxy)
#include "test_lan_without_proxy.moc"
