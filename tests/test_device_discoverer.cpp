// The discoverer: its reading of answers (a table of answers as cameras write them) and its
// probes, then whole runs inside the namespace site against the simulated cameras of
// lab/site/test-cameras.json on the LAN and lab/site/routed-cameras.json behind a router. Runs
// that broadcast happen only inside the site.
#include <QHostAddress>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "models/address_ranges.h"
#include "models/delays.h"
#include "models/device_discoverer.h"
#include "support/core_support.h"
#include "support/lab_site.h"

using test_support::run;
using Json = nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

const QString appAddress1 = QStringLiteral("10.0.255.254");
const QString appAddress2 = QStringLiteral("192.168.255.254");

using lab_site::control;
using lab_site::inside;

Json probes(const QString& camera, bool far = false) {
  return control(QStringLiteral("GET"), QStringLiteral("/cameras/%1/probes").arg(camera), {},
                 far)["probes"];
}

void clearProbes(const QStringList& cameras, bool far = false) {
  for (const QString& camera : cameras) {
    control(QStringLiteral("DELETE"), QStringLiteral("/cameras/%1/probes").arg(camera), {}, far);
  }
}

const QStringList lanCameras{u"10.0.0.1"_s, u"10.0.0.20"_s, u"192.168.0.10"_s, u"192.168.0.40"_s,
                             u"192.168.0.9"_s};  // those that name a serial number, sorted
const QStringList routedInRange{u"10.1.0.5"_s, u"10.1.1.77"_s, u"10.1.3.254"_s};  // 10.1.0.0/22
const QString routedOutOfRange = u"10.1.8.8"_s;

QList<AddressRange> ranges(const QStringList& texts) {
  QList<AddressRange> result;
  for (const QString& text : texts) {
    const auto parsed = parseAddressRange(text);
    if (!std::holds_alternative<AddressRange>(parsed)) {
      qFatal("not a range: %s", qPrintable(text));
    }
    result.append(std::get<AddressRange>(parsed));
  }
  return result;
}

// The addresses listed, sorted as text; empty when one is listed twice.
QStringList listed(const DeviceDiscoverer& discoverer) {
  QStringList result;
  for (const Device& device : discoverer.devices()) {
    if (result.contains(device.ipAddress)) {
      qWarning("%s listed twice", qPrintable(device.ipAddress));
      return {};
    }
    result.append(device.ipAddress);
  }
  result.sort();
  return result;
}

// The message id of the probes `camera` received by broadcast from `peer`.
QString broadcastId(const QString& camera, const QString& peer) {
  for (const Json& probe : probes(camera)) {
    if (probe["broadcast"].get<bool>() && probe["peer"] == peer.toStdString()) {
      const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(probe["base64"]));
      const qsizetype start = bytes.indexOf("urn:uuid:") + 9;
      return QString::fromLatin1(bytes.mid(start, 36));
    }
  }
  return {};
}

// A ProbeMatch whose Scopes element holds `scopesText` as it stands (prefixes undeclared, as
// some cameras write them).
QString answer(const QString& scopesText, const QString& afterScopes = QString()) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope><SOAP-ENV:Body>"
             "<d:ProbeMatches><d:ProbeMatch><d:Scopes>") +
         scopesText + QStringLiteral("</d:Scopes>") + afterScopes +
         QStringLiteral(
             "<d:XAddrs>http://10.0.0.1/onvif/device_service</d:XAddrs>"
             "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// Scopes one a line, each but the last followed by a blank, as the cameras write them.
QString scopes(const QStringList& lines, const QString& separator = QStringLiteral(" \n")) {
  return answer(lines.join(separator));
}

QString scope(const QString& path) {
  return QStringLiteral("onvif://www.onvif.org/") + path;
}

// Sets (or with nothing, removes) the raw answer a simulated camera sends to every probe.
void setRawAnswer(const QString& camera, const std::optional<QString>& datagram) {
  const Json value =
      datagram ? Json{{"base64", datagram->toLatin1().toBase64().toStdString()}} : Json(nullptr);
  const Json state = control(QStringLiteral("PATCH"), QStringLiteral("/cameras/%1").arg(camera),
                             QString::fromStdString(Json{{"discoveryAnswer", value}}.dump()));
  if (!state.is_object() || state.contains("error")) {
    qFatal("the simulated camera %s refused its raw answer: %s", qPrintable(camera),
           state.dump().c_str());
  }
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
    const QString nameA = scope(QStringLiteral("name/CamA"));
    const QString hardwareX1 = scope(QStringLiteral("hardware/X1"));
    const QString serialAbc = scope(QStringLiteral("serial/ABC123"));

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
    QTest::newRow("percent-escapes decoded, the serial number's kept")
        << scopes({scope(QStringLiteral("name/Cam%20A%E3%81%82")),
                   scope(QStringLiteral("hardware/IPC%2F322")),
                   scope(QStringLiteral("serial/UNV%200001"))})
        << QString::fromUtf8("Cam A\xe3\x81\x82") << "IPC/322"
        << "UNV%200001"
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
    QTest::newRow("serial scope without a value")
        << scopes({scope(QStringLiteral("name/N")), scope(QStringLiteral("serial/"))}) << "N"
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
    // Pretty-printed answers: any XML white space ends a value.
    for (const auto& [row, separator] : {std::pair{"scopes separated by tabs", u"\t"_s},
                                         std::pair{"scopes separated by CR LF", u"\r\n"_s},
                                         std::pair{"scopes on indented lines", u"\n      "_s}}) {
      QTest::newRow(row) << scopes({serialAbc, scope(u"MAC/0002D1"_s), nameA, hardwareX1,
                                    scope(u"type/ptz"_s)},
                                   separator)
                         << "CamA"
                         << "X1"
                         << "ABC123"
                         << "Vivotek";
    }
    QTest::newRow("scopes indented inside their element")
        << answer(u"\n    "_s + nameA + u"\n    "_s + serialAbc + u"\n  "_s) << "CamA"
        << ""
        << "ABC123"
        << "Uniview";
    // Only the scopes of the Scopes element count, read as XML.
    QTest::newRow("serial only in a comment")
        << answer(nameA + u" <!-- "_s + serialAbc + u" -->"_s) << "CamA"
        << ""
        << ""
        << "";
    QTest::newRow("a comment before the real serial")
        << answer(u"<!-- "_s + scope(u"serial/FAKE"_s) + u" --> "_s + serialAbc) << ""
        << ""
        << "ABC123"
        << "Uniview";
    QTest::newRow("serial outside the Scopes element")
        << answer(nameA + u" "_s, u"<d:Types>"_s + serialAbc + u"</d:Types>"_s) << "CamA"
        << ""
        << ""
        << "";
    QTest::newRow("entities are resolved")
        << answer(scope(u"name/A&amp;B"_s) + u"&#9;"_s + scope(u"serial/S&amp;1"_s)) << "A&B"
        << ""
        << "S&1"
        << "Uniview";
    QTest::newRow("XML error after the Scopes element")
        << answer(nameA + u" "_s + serialAbc, u"<broken"_s) << "CamA"
        << ""
        << "ABC123"
        << "Uniview";
    QTest::newRow("a serial of 256 characters")
        << scopes({nameA, scope(u"serial/"_s + QString(256, u'9'))}) << "CamA"
        << "" << QString(256, u'9') << "Uniview";
  }

  void parseAnswer() {
    QFETCH(QString, answer);
    const DeviceDiscoverer::Answer parsed = DeviceDiscoverer::parseAnswer(answer);
    QCOMPARE(parsed.refusal, QString());
    QTEST(parsed.name, "name");
    QTEST(parsed.modelName, "modelName");
    QTEST(parsed.serialNumber, "serialNumber");
    QTEST(parsed.vendor, "vendor");
  }

  // Names as people wrote them, from the bytes of the datagram: UTF-8 (XML's own default) raw or
  // percent-escaped, and Latin-1 for an answer that is not UTF-8; what is no character stays as
  // sent. The log keeps the name as sent.
  void namesAsWritten_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    const auto utf8 = [](const QString& name) {
      return scopes({scope(u"name/"_s + name), scope(u"serial/UNV0001"_s)}).toUtf8();
    };
    const QString entrance = QString::fromUtf8("\xe7\x8e\x84\xe9\x96\xa2");  // 玄関
    // カメラ: its UTF-8 bytes 0x82 and 0x83 read as Latin-1 are C1 control characters.
    const QString camera = QString::fromUtf8("\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9");
    // A blank ends a scope: a raw name has none.
    QTest::newRow("Japanese, raw UTF-8")
        << utf8(entrance + camera) << entrance + camera << entrance + camera;
    QTest::newRow("Japanese, percent-escaped")
        << utf8(u"%E7%8E%84%E9%96%A2%E3%82%AB%E3%83%A1%E3%83%A9"_s) << entrance + camera
        << u"%E7%8E%84%E9%96%A2%E3%82%AB%E3%83%A1%E3%83%A9"_s;
    QTest::newRow("a blank as %20")
        << utf8(u"Front%20door"_s) << u"Front door"_s << u"Front%20door"_s;
    QTest::newRow("lower-case hexadecimal digits")
        << utf8(u"%e7%8e%84"_s) << entrance.left(1) << u"%e7%8e%84"_s;
    QTest::newRow("broken escapes stay as sent")
        << utf8(u"Cam%E7%8E-%zz-50%-%4"_s) << u"Cam%E7%8E-%zz-50%-%4"_s
        << u"Cam%E7%8E-%zz-50%-%4"_s;
    QTest::newRow("a character cut short, then a whole one")
        << utf8(u"%E7%8E%E9%96%A2"_s) << u"%E7%8E"_s + entrance.right(1) << u"%E7%8E%E9%96%A2"_s;
    QTest::newRow("an overlong form and a surrogate stay as sent")
        << utf8(u"%C0%AF%ED%A0%80"_s) << u"%C0%AF%ED%A0%80"_s << u"%C0%AF%ED%A0%80"_s;
    QTest::newRow("escaped control characters and line separators stay as sent")
        << utf8(u"A%0AB%C2%9B%E2%80%A8"_s) << u"A%0AB%C2%9B%E2%80%A8"_s
        << u"A%0AB%C2%9B%E2%80%A8"_s;
    QTest::newRow("Latin-1 bytes")
        << scopes({scope(u"name/Cam\u00e9ra"_s), scope(u"serial/1"_s)}).toLatin1()
        << u"Cam\u00e9ra"_s << u"Cam\u00e9ra"_s;
    QTest::newRow("a Latin-1 byte escaped stays as sent")
        << utf8(u"Cam%E9ra"_s) << u"Cam%E9ra"_s << u"Cam%E9ra"_s;
  }
  void namesAsWritten() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, name);
    QFETCH(QString, logged);
    const test_support::RecordedLog capture;
    const DeviceDiscoverer::Answer parsed =
        DeviceDiscoverer::parseAnswer(DeviceDiscoverer::answerText(datagram));
    QCOMPARE(parsed.refusal, QString());
    QCOMPARE(parsed.name, name);
    QVERIFY(!parsed.serialNumber.isEmpty());
    QVERIFY2(
        capture.lines().filter(u"deviceName: "_s).join(u'\n').endsWith(u"deviceName: "_s + logged),
        qPrintable(capture.lines().join(u'\n')));
  }

  // Answers no camera sends: refused whole, with the reason for the log.
  void answersRefused_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    const QString serialAbc = scope(u"serial/ABC123"_s);
    QTest::newRow("a serial of 257 characters")
        << scopes({scope(u"serial/"_s + QString(257, u'9'))})
        << "its serial number is 257 characters long";
    // One 64 KB datagram used to list a serial of 65,393 characters.
    QTest::newRow("a 64 KB datagram") << scopes({scope(u"serial/"_s + QString(65393, u'A'))})
                                      << "its serial number is 65393 characters long";
    QTest::newRow("a long name") << scopes({scope(u"name/"_s + QString(300, u'n')), serialAbc})
                                 << "its name is 300 characters long";
    QTest::newRow("a long model name")
        << scopes({scope(u"hardware/"_s + QString(1000, u'h')), serialAbc})
        << "its model name is 1000 characters long";
    QTest::newRow("C1 control character in the model name")
        << scopes({scope(u"hardware/X&#x9b;31m"_s), serialAbc})
        << "its model name holds the control character U+009b";
    QTest::newRow("DEL in the serial number")
        << scopes({scope(u"serial/AB\x7f"_s)})
        << "its serial number holds the control character U+007f";
    // XML allows no other C0 characters at all: these answers are not XML.
    QTest::newRow("NUL in the serial number")
        << scopes({scope(u"serial/ABC"_s + QChar(0) + u"123"_s)}) << "not well-formed XML";
    QTest::newRow("terminal escape in the name")
        << scopes({scope(u"name/\x1b[2J\x1b[31mCam"_s), serialAbc}) << "not well-formed XML";
    QTest::newRow("escape as a character reference")
        << scopes({scope(u"name/&#27;[31m"_s), serialAbc}) << "not well-formed XML";
    // 64 KB expanded to 80 million characters, 3.5 s and 300 MB.
    QString expanding = u"<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \""_s +
                        QString(4000, u'A') + u"\">]><e><d:Scopes>"_s + scope(u"serial/"_s);
    while (expanding.size() < 65000) {
      expanding += u"&a;"_s;
    }
    QTest::newRow("entities of a document type declaration")
        << expanding + u"</d:Scopes></e>"_s
        << "it declares a document type, which SOAP does not allow";
    QTest::newRow("not a discovery answer")
        << QStringLiteral("\x01\x02 garbage <xml") << "not well-formed XML";
    QTest::newRow("scopes as plain text")
        << u"onvif://www.onvif.org/serial/ABC "_s << "not well-formed XML";
    QTest::newRow("cut inside the scopes")
        << scopes({serialAbc}).left(120) << "not well-formed XML";
  }

  void answersRefused() {
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QVERIFY2(DeviceDiscoverer::parseAnswer(answer).refusal.startsWith(reason),
             qPrintable(DeviceDiscoverer::parseAnswer(answer).refusal));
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
    if (!inside()) {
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
    check("10.0.0.1", "Cam A", "X1", "ABC123", "Uniview");
    check("10.0.0.20", "Gate", "FD9360", "VVT0020", "Vivotek");
    check("192.168.0.9", "Lobby", "IPC322", "UNV0009", "Uniview");
    check("192.168.0.10", "Stairs", "IPC322", "UNV0010", "Uniview");
    check("192.168.0.40", "Back door", "IPC2124", "UNV0040", "Uniview");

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

  // Cameras that answer with what no camera should send, over the site's real sockets: each
  // refused camera is left out with one log line however often it answers, a pretty-printed
  // answer is read whole, and a serial in a comment is no serial.
  void oddAnswersOverTheNetwork() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QString huge = u"10.0.0.1"_s;
    const QString escapes = u"192.168.0.40"_s;
    const QString pretty = u"192.168.0.9"_s;
    const QString commented = u"192.168.0.10"_s;
    struct Restore {
      QStringList cameras;
      ~Restore() {
        for (const QString& camera : cameras) {
          setRawAnswer(camera, std::nullopt);
        }
      }
    } restore{{huge, escapes, pretty, commented}};
    clearProbes({huge});
    // A 64 KB datagram, nearly all serial number.
    setRawAnswer(huge, scopes({scope(u"name/Huge"_s), scope(u"serial/"_s + QString(65000, u'A'))}));
    setRawAnswer(escapes,
                 scopes({scope(u"name/\x1b]0;owned\x07\x1b[2J"_s), scope(u"serial/UNV0040"_s)}));
    setRawAnswer(pretty, answer(u"\r\n\t\t"_s +
                                QStringList{scope(u"name/Lobby"_s), scope(u"serial/UNV0009"_s),
                                            scope(u"hardware/IPC322"_s)}
                                    .join(u"\r\n\t\t"_s) +
                                u"\r\n\t"_s));
    setRawAnswer(commented, answer(scope(u"name/Stairs"_s) + u" <!-- "_s +
                                   scope(u"serial/UNV0010"_s) + u" -->"_s));

    const test_support::RecordedLog capture(test_support::RecordedLog::Levels::infoAndAbove);
    DeviceDiscoverer discoverer;
    run(discoverer.execute());
    // Every camera hears the four probes of the two addresses and answers each.
    QVERIFY(test_support::waitUntil([&] { return discoverer.devices().size() == 2; }));
    QTest::qWait(500);
    discoverer.endReceivingResponses();

    std::map<QString, Device> found;
    for (const Device& device : discoverer.devices()) {
      found.emplace(device.ipAddress, device);
    }
    QCOMPARE(found.size(), size_t(2));
    QVERIFY(found.contains(u"10.0.0.20"_s));  // untouched
    QCOMPARE(found.at(pretty).name, u"Lobby"_s);
    QCOMPARE(found.at(pretty).modelName, u"IPC322"_s);
    QCOMPARE(found.at(pretty).serialNumber, u"UNV0009"_s);
    const QStringList dropped = test_support::RecordedLog::lines().filter(u"dropped"_s);
    QCOMPARE(dropped
                 .filter(u"Answer from 10.0.0.1 dropped: its serial number is 65000 "
                         "characters long"_s)
                 .size(),
             1);
    QCOMPARE(dropped.filter(u"Answer from 192.168.0.40 dropped: not well-formed XML"_s).size(), 1);
    QCOMPARE(dropped.size(), 2);
    for (const QString& line : test_support::RecordedLog::lines()) {
      QVERIFY2(!line.contains(QChar(0x1b)) && line.size() < 1000, qPrintable(line.left(200)));
    }
    size_t answered = 0;
    for (const Json& probe : probes(huge)) {
      answered += probe["answered"].get<bool>() ? 1 : 0;
    }
    QCOMPARE(answered, size_t(4));
  }

  // A camera that answers each probe thousands of times over with what no camera sends. Its
  // answer is read once and the rest dropped unread (each read cost half a millisecond); and the
  // readers take a batch a turn of the event loop, not all the socket holds, so that the loop
  // gets on with its other work, the run's end among it, while the flood lasts.
  void floodOfAnswers() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QString flooding = u"10.0.0.1"_s;
    struct Restore {
      QString camera;
      ~Restore() {
        setRawAnswer(camera, std::nullopt);
        control(u"PATCH"_s, u"/cameras/%1"_s.arg(camera), u"{\"discoveryFlood\": 1}"_s);
      }
    } restore{flooding};
    setRawAnswer(flooding, scopes({scope(u"name/Flood"_s), scope(u"hardware/X&#x9b;1"_s),
                                   scope(u"serial/F1"_s)}));
    control(u"PATCH"_s, u"/cameras/%1"_s.arg(flooding), u"{\"discoveryFlood\": 5000}"_s);

    DeviceDiscoverer discoverer(QStringList{appAddress1});
    run(discoverer.execute());
    // The loop is held elsewhere while the flood fills the socket's buffer; then one turn.
    QThread::msleep(1500);
    QCoreApplication::processEvents();
    const qint64 firstTurn = discoverer.datagramsReceived();
    QVERIFY(test_support::waitUntil([&] { return discoverer.datagramsReceived() >= 1000; }));
    QTest::qWait(300);
    discoverer.endReceivingResponses();
    QVERIFY2(firstTurn > 0 && firstTurn <= DeviceDiscoverer::maxDatagramsPerTurn,
             qPrintable(QString::number(firstTurn)));
    // The flood's first answer, and those of the few other cameras on the segment.
    QVERIFY2(discoverer.answersRead() < 20,
             qPrintable(QStringLiteral("%1 answers read of %2 datagrams")
                            .arg(discoverer.answersRead())
                            .arg(discoverer.datagramsReceived())));
    QVERIFY(!listed(discoverer).contains(flooding));
  }

  // The broadcast address of our own subnet names no camera: a range that holds it (kept from
  // before the range dialog refused such ranges, or on a subnet that changed since) sends no
  // probe there, which would reach every host.
  void sweepLeavesOutOurBroadcastAddress() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    DeviceDiscoverer discoverer(QStringList{appAddress1});
    discoverer.setUnicastRanges(ranges({u"10.0.255.250-10.0.255.255"_s}));
    run(discoverer.execute());
    QVERIFY(test_support::waitUntil([&] { return !discoverer.sweeping(); }));
    discoverer.endReceivingResponses();
    QCOMPARE(discoverer.unicastProbesSent() + discoverer.unicastProbesFailed(), 2 * 5);
  }

  // Merged overlaps and the cap, before anything is sent.
  void unicastRangeCount_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("count");
    QTest::newRow("none") << QStringList() << qint64(0);
    QTest::newRow("a /22") << QStringList{u"10.1.0.0/22"_s} << qint64(1022);
    QTest::newRow("overlapping and adjacent")
        << QStringList{u"10.1.0.0/24"_s, u"10.1.0.100-10.1.1.10"_s, u"10.1.1.11"_s, u"10.1.0.7"_s}
        << qint64(254 + 1 + 11 + 1);
    QTest::newRow("apart") << QStringList{u"10.1.0.0/24"_s, u"10.2.0.0/24"_s} << qint64(508);
    QTest::newRow("five /20: capped")
        << QStringList{u"10.1.0.0/20"_s, u"10.2.0.0/20"_s, u"10.3.0.0/20"_s, u"10.4.0.0/20"_s,
                       u"10.5.0.0/20"_s}
        << DeviceDiscoverer::maxUnicastAddresses;
    QTest::newRow("four /20 and nine addresses: capped")
        << QStringList{u"10.1.0.0/20"_s, u"10.2.0.0/20"_s, u"10.3.0.0/20"_s, u"10.4.0.0/20"_s,
                       u"10.5.0.1"_s,    u"10.6.0.1"_s,    u"10.7.0.1"_s,    u"10.8.0.1"_s,
                       u"10.9.0.1"_s,    u"10.10.0.1"_s,   u"10.11.0.1"_s,   u"10.12.0.1"_s,
                       u"10.13.0.1"_s}
        << DeviceDiscoverer::maxUnicastAddresses;
  }

  void unicastRangeCount() {
    QFETCH(QStringList, texts);
    DeviceDiscoverer discoverer(QStringList{});
    discoverer.setUnicastRanges(ranges(texts));
    QTEST(discoverer.unicastAddressCount(), "count");
    run(discoverer.execute());  // no address: nothing is bound, nothing sent
    QVERIFY(!discoverer.sweeping());
    QCOMPARE(discoverer.unicastProbesSent(), 0);
  }

  // A router forwards no broadcast: without ranges the routed cameras, which would answer a
  // broadcast, hear nothing and only the LAN is listed.
  void routedCamerasNeedRanges() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QStringList routed = routedInRange + QStringList{routedOutOfRange};
    clearProbes(routed, true);
    DeviceDiscoverer discoverer;
    run(discoverer.execute());
    QVERIFY(!discoverer.sweeping());
    QVERIFY(test_support::waitUntil([&] { return discoverer.devices().size() == 5; }));
    QTest::qWait(500);
    discoverer.endReceivingResponses();
    QCOMPARE(listed(discoverer), lanCameras);
    QCOMPARE(discoverer.unicastProbesSent(), 0);
    for (const QString& camera : routed) {
      QCOMPARE(probes(camera, true).size(), size_t(0));
    }
  }

  // The routed /22, a LAN range with the broadcast's cameras in it twice over, an unroutable
  // range and one LAN camera that answers nothing: the routed cameras in range are listed, each
  // camera once; each received both probes once by unicast with the id of the socket it came
  // from, the socket of the camera's own subnet or else the first; the unroutable addresses fail
  // one by one and the sweep goes on past them.
  void unicastRangesFindRoutedCameras() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QString silent = u"192.168.0.10"_s;
    const QString anonymous = u"10.0.0.30"_s;  // answers without a serial number
    struct Restore {
      QString camera;
      ~Restore() { control(u"PATCH"_s, u"/cameras/%1"_s.arg(camera), u"{\"discovery\": true}"_s); }
    } restore{silent};
    control(u"PATCH"_s, u"/cameras/%1"_s.arg(silent), u"{\"discovery\": false}"_s);
    clearProbes(routedInRange + QStringList{routedOutOfRange}, true);
    clearProbes({u"10.0.0.1"_s, anonymous, silent, u"192.168.0.9"_s});

    DeviceDiscoverer discoverer;
    discoverer.setUnicastRanges(ranges({u"10.1.0.0/22"_s, u"10.0.0.1-10.0.0.40"_s,
                                        u"10.0.0.16/28"_s, u"172.16.0.1-172.16.0.20"_s, silent}));
    QCOMPARE(discoverer.unicastAddressCount(), 1022 + 40 + 20 + 1);
    run(discoverer.execute());
    QVERIFY(test_support::waitUntil([&] { return !discoverer.sweeping(); }));
    QVERIFY(test_support::waitUntil([&] { return discoverer.devices().size() == 7; }));
    QTest::qWait(300);  // the LAN cameras answer unicast probes too: nothing more is listed
    discoverer.endReceivingResponses();

    QStringList expected = lanCameras + routedInRange;
    expected.removeAll(silent);
    expected.sort();
    QCOMPARE(listed(discoverer), expected);
    // Every address of the /22 is unknown before its probe; the LAN cameras that answered the
    // broadcast already are skipped.
    QVERIFY2(discoverer.unicastProbesSent() >= 2 * (1022 + 1 + 1) &&
                 discoverer.unicastProbesSent() <= 2 * (1022 + 40 + 1),
             qPrintable(QString::number(discoverer.unicastProbesSent())));
    QCOMPARE(discoverer.unicastProbesFailed(), 2 * 20);

    const QString first = appAddress1 + u":3705"_s;
    const QString second = appAddress2 + u":3705"_s;
    const QString firstId = broadcastId(u"10.0.0.1"_s, first);
    const QString secondId = broadcastId(u"192.168.0.9"_s, second);
    QVERIFY(!firstId.isEmpty() && !secondId.isEmpty() && firstId != secondId);
    // camera, simulator behind the router, socket it is probed from, that socket's id
    const std::tuple<QString, bool, QString, QString> unicast[] = {
        {routedInRange[0], true, first, firstId}, {routedInRange[1], true, first, firstId},
        {routedInRange[2], true, first, firstId}, {anonymous, false, first, firstId},
        {silent, false, second, secondId},
    };
    for (const auto& [camera, far, peer, id] : unicast) {
      std::set<std::string> kinds;
      for (const Json& probe : probes(camera, far)) {
        if (probe["broadcast"].get<bool>()) {
          continue;
        }
        QCOMPARE(QString::fromStdString(probe["peer"]), peer);
        const std::string kind = probe["kind"];
        QVERIFY2(kinds.insert(kind).second, qPrintable(camera));
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(probe["base64"])),
                 DeviceDiscoverer::probeMessage(id, kind == "UniviewProbe"));
      }
      QVERIFY2(kinds == (std::set<std::string>{"Probe", "UniviewProbe"}), qPrintable(camera));
    }
    for (const QString& camera : routedInRange) {
      QCOMPARE(probes(camera, true).size(), size_t(2));  // no broadcast reached them
    }
    QCOMPARE(probes(routedOutOfRange, true).size(), size_t(0));
  }

  // A camera entered by its address is asked alone, by unicast from the local address the system
  // routes to it: a LAN camera and one behind the router tell who they are, every other camera
  // hears nothing, and one that names no serial number gives nothing.
  void identifyAsksOneCamera_data() {
    QTest::addColumn<QString>("camera");
    QTest::addColumn<bool>("far");
    QTest::addColumn<QStringList>("expected");  // name, model, serial number, vendor; or none
    QTest::newRow("on the LAN") << u"192.168.0.10"_s << false
                                << QStringList{u"Stairs"_s, u"IPC322"_s, u"UNV0010"_s,
                                               u"Uniview"_s};
    QTest::newRow("behind the router, Vivotek")
        << routedInRange[1] << true
        << QStringList{u"Dock"_s, u"FD9360"_s, u"VVT1177"_s, u"Vivotek"_s};
    QTest::newRow("no serial number") << u"10.0.0.30"_s << false << QStringList();
  }
  void identifyAsksOneCamera() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    QFETCH(QString, camera);
    QFETCH(bool, far);
    QFETCH(QStringList, expected);
    const QStringList others{u"10.0.0.1"_s, u"192.168.0.9"_s};
    clearProbes(others);
    clearProbes({camera}, far);
    const std::optional<Device> device = run(DeviceDiscoverer::identify(camera));
    if (expected.isEmpty()) {
      QVERIFY(!device);
    } else {
      QVERIFY(device);
      QCOMPARE(device->ipAddress, camera);
      QCOMPARE((QStringList{device->name, device->modelName, device->serialNumber, device->vendor}),
               expected);
    }
    std::set<std::string> kinds;
    for (const Json& probe : probes(camera, far)) {
      QVERIFY(!probe["broadcast"].get<bool>());
      kinds.insert(probe["kind"].get<std::string>());
    }
    QVERIFY((kinds == std::set<std::string>{"Probe", "UniviewProbe"}));
    QCOMPARE(probes(camera, far).size(), size_t(2));
    for (const QString& other : others) {
      QCOMPARE(probes(other).size(), size_t(0));
    }
  }

  // A range where no camera is: every probe goes out, and the list is the broadcast's.
  void rangeWithoutCameras() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    DeviceDiscoverer discoverer;
    discoverer.setUnicastRanges(ranges({u"10.1.200.0/24"_s}));
    run(discoverer.execute());
    QVERIFY(test_support::waitUntil([&] { return !discoverer.sweeping(); }));
    QVERIFY(test_support::waitUntil([&] { return discoverer.devices().size() == 5; }));
    QTest::qWait(300);
    discoverer.endReceivingResponses();
    QCOMPARE(listed(discoverer), lanCameras);
    QCOMPARE(discoverer.unicastProbesSent(), 2 * 254);
    QCOMPARE(discoverer.unicastProbesFailed(), 0);
  }

  // Ending the run ends the sweep where it stands: no probe is sent after.
  void endingStopsTheSweep() {
    if (!inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    struct Scale {
      ~Scale() { delays::setScale(0.25); }
    } restoreScale;
    delays::setScale(1.0);  // a sweep of 2.5 seconds
    DeviceDiscoverer discoverer;
    discoverer.setUnicastRanges(ranges({u"10.1.0.0/20"_s}));
    run(discoverer.execute());
    QVERIFY(discoverer.sweeping());
    QTest::qWait(200);
    discoverer.endReceivingResponses();
    QVERIFY(!discoverer.sweeping());
    const qint64 sent = discoverer.unicastProbesSent();
    QVERIFY2(sent > 0 && sent < 2 * 4094, qPrintable(QString::number(sent)));
    QTest::qWait(500);
    QCOMPARE(discoverer.unicastProbesSent(), sent);
  }

  // A run that nobody ends still stops listening 20 seconds (scaled) after it began.
  void socketsCloseThemselves() {
    if (!inside()) {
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
    if (!inside()) {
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
