// The discoverer: its reading of answers (a table of answers as cameras write them) and its
// probes, then whole runs inside the namespace site against the simulated cameras of
// lab/site/test-cameras.json. Runs that broadcast happen only inside the site.
#include <QHostAddress>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "models/delays.h"
#include "models/device_discoverer.h"
#include "support/test_support.h"

using test_support::run;
using Json = nlohmann::json;

namespace {

const QString appAddress1 = QStringLiteral("10.0.255.254");
const QString appAddress2 = QStringLiteral("192.168.255.254");

bool inSite() {
  return qEnvironmentVariableIsSet("ELVARO_SITE");
}

// Calls the camera simulator's control interface through the site script.
Json control(const QString& method, const QString& path, const QString& body = QString()) {
  QProcess process;
  QStringList arguments{QStringLiteral("control"), method, path};
  if (!body.isEmpty()) {
    arguments << body;
  }
  process.start(qEnvironmentVariable("ELVARO_SITE_SCRIPT"), arguments);
  process.waitForFinished(30000);
  return Json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
}

Json probes(const QString& camera) {
  return control(QStringLiteral("GET"), QStringLiteral("/cameras/%1/probes").arg(camera))["probes"];
}

void clearProbes(const QStringList& cameras) {
  for (const QString& camera : cameras) {
    control(QStringLiteral("DELETE"), QStringLiteral("/cameras/%1/probes").arg(camera));
  }
}

QString scopes(const QStringList& lines) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope><SOAP-ENV:Body>"
             "<d:ProbeMatches><d:ProbeMatch><d:Scopes>") +
         lines.join(QLatin1String(" \n")) +
         QStringLiteral(
             "</d:Scopes><d:XAddrs>http://10.0.0.1/onvif/device_service</d:XAddrs>"
             "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

QString scope(const QString& path) {
  return QStringLiteral("onvif://www.onvif.org/") + path;
}

// True when nothing is bound to address:3705 any more (the discoverer binds with address reuse,
// a plain bind then fails).
bool portFree(const QString& address) {
  QUdpSocket probe;
  return probe.bind(QHostAddress(address), DeviceDiscoverer::localPort,
                    QAbstractSocket::DontShareAddress);
}

}  // namespace

class TestDeviceDiscoverer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Sockets close themselves after 5 s here: a busy machine answers well within that.
  void initTestCase() { delays::setScale(0.25); }

  void parseAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("vendor");

    QTest::newRow("one scope a line, serial last")
        << scopes({scope(QStringLiteral("type/video_encoder")), scope(QStringLiteral("name/CamA")),
                   scope(QStringLiteral("hardware/X1")), scope(QStringLiteral("serial/ABC123"))})
        << "CamA"
        << "X1"
        << "ABC123"
        << "Uniview";
    QTest::newRow("serial between other scopes")
        << scopes({scope(QStringLiteral("serial/S-9")), scope(QStringLiteral("name/N")),
                   scope(QStringLiteral("hardware/H"))})
        << "N"
        << ""
        << "S-9"
        << "Uniview";
    QTest::newRow("percent-escapes kept") << scopes({scope(QStringLiteral("name/Cam%20A%E3%81%82")),
                                                     scope(QStringLiteral("hardware/IPC%2F322")),
                                                     scope(QStringLiteral("serial/UNV0001"))})
                                          << "Cam%20A%E3%81%82"
                                          << "IPC%2F322"
                                          << "UNV0001"
                                          << "Uniview";
    QTest::newRow("MAC scope followed by more: Vivotek")
        << scopes({scope(QStringLiteral("name/Gate")), scope(QStringLiteral("MAC/0002D1A1B2C3")),
                   scope(QStringLiteral("serial/VVT0002"))})
        << "Gate"
        << ""
        << "VVT0002"
        << "Vivotek";
    QTest::newRow("MAC scope with no blank after it")
        << scopes({scope(QStringLiteral("serial/VVT0003")), scope(QStringLiteral("MAC/0002D1"))})
        << ""
        << ""
        << "VVT0003"
        << "Uniview";
    QTest::newRow("no serial scope")
        << scopes({scope(QStringLiteral("name/CamA")), scope(QStringLiteral("hardware/X1"))})
        << "CamA"
        << ""
        << ""
        << "";
    QTest::newRow("serial at the very end, nothing after")
        << QStringLiteral("onvif://www.onvif.org/serial/ABC") << ""
        << ""
        << ""
        << "";
    QTest::newRow("first of two name scopes")
        << scopes({scope(QStringLiteral("name/First")), scope(QStringLiteral("name/Second")),
                   scope(QStringLiteral("serial/1"))})
        << "First"
        << ""
        << "1"
        << "Uniview";
    QTest::newRow("scope names are case-sensitive")
        << scopes({scope(QStringLiteral("Name/CamA")), scope(QStringLiteral("Serial/1"))}) << ""
        << ""
        << ""
        << "";
    QTest::newRow("not a discovery answer") << QStringLiteral("\x01\x02 garbage <xml") << ""
                                            << ""
                                            << ""
                                            << "";
  }

  void parseAnswer() {
    QFETCH(QString, answer);
    const DeviceDiscoverer::Answer parsed = DeviceDiscoverer::parseAnswer(answer);
    QTEST(parsed.name, "name");
    QTEST(parsed.modelName, "modelName");
    QTEST(parsed.serialNumber, "serialNumber");
    QTEST(parsed.vendor, "vendor");
  }

  // The standard probe written out by hand, and what an XML reader makes of both probes.
  void probeMessages() {
    const QString uuid = QStringLiteral("3f2b8c1e-5d4a-4e6f-9a7b-0c1d2e3f4a5b");
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
        "xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\"><SOAP-ENV:Header><wsa:MessageID>"
        "urn:uuid:3f2b8c1e-5d4a-4e6f-9a7b-0c1d2e3f4a5b</wsa:MessageID><wsa:To "
        "SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
        "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
        "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action></SOAP-ENV:Header>"
        "<SOAP-ENV:Body><tns:Probe><tns:Types>dn:NetworkVideoTransmitter</tns:Types></tns:Probe>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    QCOMPARE(DeviceDiscoverer::probeMessage(uuid, false), expected);
    QCOMPARE(DeviceDiscoverer::probeMessage(uuid, true),
             QByteArray(expected).replace("tns:Probe>", "tns:UniviewProbe>"));

    QXmlStreamReader xml(DeviceDiscoverer::probeMessage(uuid, true));
    QStringList bodyElements;
    bool inBody = false;
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement) {
        if (inBody) {
          bodyElements << xml.namespaceUri().toString() + QLatin1Char('|') + xml.name().toString();
        }
        inBody = inBody || xml.name() == QLatin1String("Body");
      }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(bodyElements, QStringList({
                               "http://schemas.xmlsoap.org/ws/2005/04/discovery|UniviewProbe",
                               "http://schemas.xmlsoap.org/ws/2005/04/discovery|Types",
                           }));
  }

  // Two addresses: two sockets, each sending both probes with its own message id; every camera
  // on the segment answers both probes of both sockets, and is listed once.
  void runWithTwoAddresses() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QStringList cameras{QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.40")};
    clearProbes(cameras);
    DeviceDiscoverer discoverer;
    run(discoverer.execute());
    QCOMPARE(discoverer.sockets().size(), 2);
    QCOMPARE(discoverer.sockets()[0]->localAddress().toString(), appAddress1);
    QCOMPARE(discoverer.sockets()[1]->localAddress().toString(), appAddress2);

    QVERIFY(test_support::waitUntil([&] { return discoverer.devices().size() == 5; }));
    QTest::qWait(300);  // later answers from the same cameras must change nothing

    std::map<QString, Device> found;
    for (const Device& device : discoverer.devices()) {
      QVERIFY2(found.emplace(device.ipAddress, device).second, qPrintable(device.ipAddress));
    }
    QVERIFY(!found.contains(QStringLiteral("10.0.0.30")));  // answers without serial
    const auto check = [&](const char* address, const char* name, const char* model,
                           const char* serial, const char* vendor) {
      const Device& device = found.at(QLatin1String(address));
      QCOMPARE(device.name, QLatin1String(name));
      QCOMPARE(device.modelName, QLatin1String(model));
      QCOMPARE(device.serialNumber, QLatin1String(serial));
      QCOMPARE(device.vendor, QLatin1String(vendor));
    };
    check("10.0.0.1", "Cam%20A", "X1", "ABC123", "Uniview");
    check("10.0.0.20", "Gate", "FD9360", "VVT0020", "Vivotek");
    check("192.168.0.9", "Lobby", "IPC322", "UNV0009", "Uniview");
    check("192.168.0.10", "Stairs", "IPC322", "UNV0010", "Uniview");
    check("192.168.0.40", "Back%20door", "IPC2124", "UNV0040", "Uniview");

    for (const QString& camera : cameras) {
      const Json received = probes(camera);
      QCOMPARE(received.size(), size_t(4));
      std::map<std::string, std::set<std::string>> kindsByPeer;
      std::map<std::string, std::set<QByteArray>> payloadsByPeer;
      for (const Json& probe : received) {
        QVERIFY(probe["answered"].get<bool>());
        kindsByPeer[probe["peer"]].insert(probe["kind"].get<std::string>());
        payloadsByPeer[probe["peer"]].insert(
            QByteArray::fromBase64(QByteArray::fromStdString(probe["base64"])));
      }
      const std::set<std::string> both{"Probe", "UniviewProbe"};
      QCOMPARE(kindsByPeer.size(), size_t(2));
      QVERIFY(kindsByPeer.at(appAddress1.toStdString() + ":3705") == both);
      QVERIFY(kindsByPeer.at(appAddress2.toStdString() + ":3705") == both);
      // One fresh version-4 id per socket, carried by both of its probes.
      std::set<QString> ids;
      for (const auto& [peer, payloads] : payloadsByPeer) {
        const QByteArray standard = *payloads.begin();
        const qsizetype start = standard.indexOf("urn:uuid:") + 9;
        const QString uuid = QString::fromLatin1(standard.mid(start, 36));
        QCOMPARE(QUuid::fromString(uuid).version(), QUuid::Random);
        QVERIFY(payloads.contains(DeviceDiscoverer::probeMessage(uuid, false)));
        QVERIFY(payloads.contains(DeviceDiscoverer::probeMessage(uuid, true)));
        ids.insert(uuid);
      }
      QCOMPARE(ids.size(), size_t(2));
    }

    discoverer.endReceivingResponses();
    for (QUdpSocket* socket : discoverer.sockets()) {
      QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }
    QVERIFY(portFree(appAddress1));
    QVERIFY(portFree(appAddress2));
  }

  // A run that nobody ends still stops listening 20 seconds (scaled) after it began.
  void socketsCloseThemselves() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    DeviceDiscoverer discoverer(QStringList{appAddress2});
    run(discoverer.execute());
    QCOMPARE(discoverer.sockets().size(), 1);
    QVERIFY(!portFree(appAddress2));
    QVERIFY(test_support::waitUntil([&] { return portFree(appAddress2); }, 9000));
    QCOMPARE(discoverer.sockets()[0]->state(), QAbstractSocket::UnconnectedState);
  }

  // An address that cannot be bound ends execute() with the error: the socket bound before it
  // keeps listening, and no probe goes out.
  void bindFailureSendsNothing() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    clearProbes({QStringLiteral("10.0.0.1")});
    DeviceDiscoverer discoverer(QStringList{appAddress1, QStringLiteral("10.0.99.99")});
    QVERIFY_THROWS_EXCEPTION(SocketException, run(discoverer.execute()));
    QCOMPARE(discoverer.sockets().size(), 1);
    QCOMPARE(discoverer.sockets()[0]->state(), QAbstractSocket::BoundState);
    QTest::qWait(200);
    QCOMPARE(probes(QStringLiteral("10.0.0.1")).size(), size_t(0));
    discoverer.endReceivingResponses();
  }
};

QTEST_MAIN(TestDeviceDiscoverer)
#include "test_device_discoverer.moc"
