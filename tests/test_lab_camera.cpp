// The simulated camera itself: the app's agent and discovery tests trust it, so its answers,
// its request log, its credential check and its fault modes are checked here over real sockets.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>

#include "support/lab_camera.h"
#include "support/lab_process.h"
#include "support/loopback.h"

namespace {

// Each camera gets a loopback address of its own, because they all use the same agent and
// discovery ports and can be told apart by address alone.
const QString kUniview = loopback::address(loopback::labCamera, 0, 1);
const QString kVivotek = loopback::address(loopback::labCamera, 0, 2);
const QString kNoSerial = loopback::address(loopback::labCamera, 0, 3);
// Faults are set on this camera only, so they cannot disturb the slots that use the others.
const QString kFaulty = loopback::address(loopback::labCamera, 0, 4);
// Holds a space, a non-ASCII letter and a number sign, so a slip in encoding anywhere on the way
// makes the login fail.
const QString kPassword = QStringLiteral("Pw ü#1");
const QByteArray kGetServerInfo =
    "GET /ServerInfo HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

QByteArray get(const QByteArray& path) {
  return "GET " + path + " HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

// The length counts bytes, not characters, so the body must already be encoded. A body of "{}"
// announces 2.
QByteArray post(const QByteArray& path, const QByteArray& body) {
  return "POST " + path +
         " HTTP/1.1\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n\r\n" + body;
}

bool isUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
  // hold it back and wait for more bytes.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);  // decoding happens on conversion
  Q_UNUSED(text);
  return !decoder.hasError();
}

// What an agent exchange brought: every byte until the agent closed, and how it arrived.
struct Exchange {
  // Stays false when the connection is refused, which tells that case from an agent that accepts
  // and then says nothing.
  bool connected = false;
  // False after the exchange means that the time ran out while the agent still held the connection
  // open.
  bool closedByPeer = false;
  QByteArray bytes;
  // Counts the reads that brought data, not the writes of the agent: pieces that arrive close
  // together merge into one.
  int chunks = 0;
  // Includes the empty line that ends the header. The reply must contain one: without it indexOf()
  // gives -1, and both this and body() would cut at byte 3.
  QByteArray header() const { return bytes.left(bytes.indexOf("\r\n\r\n") + 4); }
  QByteArray body() const { return bytes.mid(bytes.indexOf("\r\n\r\n") + 4); }
  // A body that is not a JSON object gives an empty object, so callers pass a default such as -1
  // to tell a missing field from a real 0.
  QJsonObject json() const { return QJsonDocument::fromJson(body()).object(); }
};

// Writes `request` to the agent of `address` and reads until the agent closes (or `waitMs`).
Exchange exchange(const QString& address, const QByteArray& request, int waitMs = 5000) {
  Exchange result;
  QTcpSocket socket;
  socket.connectToHost(address, 60013);
  // The result goes back with connected still false; callers that expect a refusal look at that
  // flag.
  if (!socket.waitForConnected(3000)) {
    return result;
  }
  result.connected = true;
  socket.write(request);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < waitMs) {
    // Both conditions are needed: after the agent has closed, bytes may still wait in the buffer,
    // and leaving on the state alone would lose the end of the reply.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
      result.closedByPeer = true;
      break;
    }
    // Waits in short slices so that the deadline and the state of the connection are looked at
    // again at least every 50 ms or so.
    socket.waitForReadyRead(50);
    const QByteArray data = socket.readAll();
    if (!data.isEmpty()) {
      result.bytes += data;
      ++result.chunks;
    }
  }
  return result;
}

}  // namespace

// One lab process serves nearly all slots, and a camera keeps the settings that a slot leaves
// behind. That is why slots begin by setting what they depend on, and some put values back at the
// end. Qt Test runs the slots in the order of declaration, and the last one ends the process.
class TestLabCamera : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString keysFile_;
  QString foreignKeysFile_;  // same names, other keys: what an agent of another site would hold
  std::unique_ptr<LabProcess> lab_;
  // Taken from the lab's ready line. control(), camera() and set() all go to this port, so
  // changing it points them at another lab.
  quint16 controlPort_ = 0;

  // Writes a file of fresh random keys, one for each name, and returns its path, or an empty
  // string when the file cannot be opened. Two calls with the same name give different keys, which
  // the foreign key file relies on.
  static QString writeKeys(const QString& path, const QStringList& names) {
    QJsonObject keys;
    for (const QString& name : names) {
      QByteArray key(32, Qt::Uninitialized);
      // Fills the whole array: 8 values of 4 bytes make the 32 bytes that were left uninitialized
      // above, written out as 64 hex digits.
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
      keys[name] = QString::fromLatin1(key.toHex());
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      return {};
    }
    // The file is flushed and closed when it goes out of scope on return, before a caller hands
    // the path to a process.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("keys"), keys}}).toJson());
    return path;
  }

  // The independent cipher helper; nothing when it fails.
  std::optional<QByteArray> cipherTool(const QString& command, const QByteArray& input,
                                       const QString& keysFile, const QString& keyName = {}) {
    const QString tool = QFINDTESTDATA("../lab/camera/tools/agent_cipher.py");
    QProcess process;
    QStringList arguments{tool, command, QStringLiteral("--keys"), keysFile};
    // Left out unless the caller names a key, in which case the choice is the tool's.
    if (!keyName.isEmpty()) {
      arguments << QStringLiteral("--key-name") << keyName;
    }
    process.start(QStringLiteral("python3"), arguments);
    process.write(input);
    // The end of input tells the tool that the text is complete; without it a tool that reads to
    // the end would wait until the timeout.
    process.closeWriteChannel();
    // Covers a tool that did not start, took more than 10 seconds or reported an error; the caller
    // sees the same empty result for each.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
      qWarning("agent_cipher.py: %s", process.readAllStandardError().constData());
      return std::nullopt;
    }
    return process.readAllStandardOutput();
  }

  // One request to the control interface; returns the status and the JSON body.
  std::pair<int, QJsonObject> control(const QByteArray& method, const QString& path,
                                      const QJsonObject& body = {}) {
    return cameraControl(controlPort_, method, path, body);
  }

  // Asks the lab on every call, so a stored result is a snapshot and a later change needs a new
  // call.
  QJsonObject camera(const QString& address) { return labCamera(controlPort_, address); }

  // Changes only the settings that are named. Callers check the result, since a refused setting
  // would let a slot run on with old values.
  bool set(const QString& address, const QJsonObject& settings) {
    return setLabCamera(controlPort_, address, settings);
  }

  // The element name goes in twice, for the opening and the closing tag. All three values are
  // filled in by one arg() call, so a percent sign in one of them is not taken for a placeholder.
  static QByteArray probe(const QString& element, const QString& messageId,
                          const QString& types = QStringLiteral("dn:NetworkVideoTransmitter")) {
    // The probe exactly as the app writes it: one line, nine prefixes.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope"
               " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
               " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
               " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
               " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
               " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
               " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
               " xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
               " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
               " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\"><SOAP-ENV:Header>"
               "<wsa:MessageID>urn:uuid:%1</wsa:MessageID>"
               "<wsa:To SOAP-ENV:mustUnderstand=\"true\">"
               "urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
               "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
               "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
               "</SOAP-ENV:Header><SOAP-ENV:Body><tns:%2><tns:Types>%3</tns:Types></tns:%2>"
               "</SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(messageId, element, types)
        .toLatin1();
  }

  // A scope's value as the app reads it: after the prefix, up to the first of `ends`.
  static QString scope(const QString& text, const QString& path, const QString& ends) {
    // With the path "name" the prefix has 27 characters. In a text starting with it and going on
    // with "Lobby ", the search begins at 27, finds the space at 32 and returns the 5 characters
    // between.
    const QString prefix = QStringLiteral("onvif://www.onvif.org/") + path + QLatin1Char('/');
    const qsizetype start = text.indexOf(prefix);
    if (start < 0) {
      // A marker rather than an empty string, so a scope that is missing cannot pass for one that
      // is present without a value.
      return QStringLiteral("<absent>");
    }
    qsizetype end = -1;
    for (const QChar c : ends) {
      const qsizetype at = text.indexOf(c, start + prefix.size());
      // Keeps the nearest of the end characters, whatever their order in `ends`. With " <", a
      // value directly before the closing tag ends there even if a space follows later.
      if (at >= 0 && (end < 0 || at < end)) {
        end = at;
      }
    }
    return end < 0 ? QStringLiteral("<unterminated>")
                   : text.mid(start + prefix.size(), end - start - prefix.size());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The foreign file below reuses the name "1" with another key, so an agent finds a key of the
    // right name that still does not decrypt.
    keysFile_ = writeKeys(dir_.filePath(QStringLiteral("keys.json")),
                          {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"), QStringLiteral("7")});
    foreignKeysFile_ =
        writeKeys(dir_.filePath(QStringLiteral("foreign-keys.json")), {QStringLiteral("1")});
    QVERIFY(!keysFile_.isEmpty() && !foreignKeysFile_.isEmpty());
    // Each entry sets only what its slots look at. For the rest the lab fills in its own values,
    // which the "without serial" row of probeAnswered() expects.
    const QJsonArray cameras{
        QJsonObject{{"address", kUniview},
                    {"name", QStringLiteral("Cam Aü")},
                    {"model", "IPC322"},
                    {"serial", "UNV0001"},
                    {"password", kPassword}},
        QJsonObject{{"address", kVivotek},
                    {"vendor", "Vivotek"},
                    {"name", "Lobby"},
                    {"model", "FD9380"},
                    {"serial", "VVT0002"},
                    {"mac", "0002d1a1b2c3"},
                    {"discoveryExtraNamespaces", true}},
        QJsonObject{{"address", kNoSerial}, {"discoverySerial", false}},
        QJsonObject{{"address", kFaulty}, {"serial", "FLT0004"}},
    };
    QFile file(dir_.filePath(QStringLiteral("cameras.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson());
    // Closed before the lab starts, so that the process finds the whole text on disk.
    file.close();
    // Answers to probes are delayed by 100 ms at most, so the waits of 300 and 400 ms that expect
    // silence are long enough to notice an unwanted answer.
    lab_ = LabProcess::start(
        QStringLiteral("elvaro-lab-camera"),
        {QStringLiteral("--cameras"), file.fileName(), QStringLiteral("--keys"), keysFile_,
         QStringLiteral("--probe-delay-max-ms"), QStringLiteral("100")});
    QVERIFY(lab_);
    const QJsonObject ready = QJsonDocument::fromJson(lab_->readyLine().toUtf8()).object();
    controlPort_ = static_cast<quint16>(ready.value("controlPort").toInt());
    // A ready line that is not JSON or lacks the port gives 0, which stops the run here instead of
    // in every slot.
    QVERIFY(controlPort_ > 0);
    QCOMPARE(ready.value("cameras").toArray().size(), 4);
  }

  void serverInfoExchange() {
    QVERIFY(set(kUniview, {{"apiVersion", 2},
                           {"listeningSeconds", 125},
                           {"clientStatus", 1},
                           {"adminRightsHeld", true}}));
    const Exchange reply = exchange(kUniview, kGetServerInfo);
    QVERIFY(reply.closedByPeer);
    QVERIFY(reply.bytes.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(reply.bytes.contains("\r\n\r\n"));
    const QJsonObject info = reply.json();
    QCOMPARE(info.value("APIVersion").toInt(-1), 2);
    // A second may pass between setting the value and reading it, so 124 is as good as 125.
    QVERIFY(info.value("Enabled").toInt() >= 124 && info.value("Enabled").toInt() <= 125);
    QCOMPARE(info.value("ClientStatus").toInt(-1), 1);
    QCOMPARE(info.value("AdminRightsHeld").toBool(false), true);

    // The listening seconds count down, and stop at zero.
    QVERIFY(set(kUniview, {{"listeningSeconds", 1}}));
    // Each attempt is a new exchange. The default of -1 keeps a failed exchange from passing as
    // the expected 0.
    QTRY_COMPARE_WITH_TIMEOUT(exchange(kUniview, kGetServerInfo).json().value("Enabled").toInt(-1),
                              0, 5000);
    // Gives the camera a long listening time again, so the slots that follow do not meet one whose
    // time has run out.
    QVERIFY(set(kUniview, {{"listeningSeconds", 600}}));
  }

  void requestLogKeepsExactBytes() {
    QVERIFY(set(kUniview, {{"apiVersion", 3}}));
    // Empties the log, so the later count of 3 is exactly the two complete requests and the
    // abandoned one.
    QCOMPARE(control("DELETE", QStringLiteral("/cameras/") + kUniview + "/requests").first, 200);
    // 11 characters but 21 bytes in UTF-8, so a lab that mixed up the two lengths would cut the
    // body short.
    const QByteArray config = QStringLiteral("名前 = \"カメラ\"\n").toUtf8();
    const QList<QByteArray> sent{get("/StreamIntegration"), post("/CustomConfig", config)};
    for (const QByteArray& request : sent) {
      QVERIFY(exchange(kUniview, request).bytes.startsWith("HTTP/1.1 200 OK"));
    }
    // A request the peer gives up on is kept as received and not acted on.
    const QByteArray partial = "POST /CustomConfig HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort";
    {
      // The header announces 100 bytes and only the 5 of "short" follow, so the lab cannot take
      // the request for a complete one.
      QTcpSocket socket;
      socket.connectToHost(kUniview, 60013);
      QVERIFY(socket.waitForConnected(3000));
      socket.write(partial);
      // Makes sure that the bytes have left the socket before the connection is given up.
      QVERIFY(socket.waitForBytesWritten(3000));
      socket.disconnectFromHost();
    }
    // The lab notices the closed connection in its own time, so the count is polled.
    QTRY_COMPARE(camera(kUniview).value("requestCount").toInt(), 3);

    const QJsonArray log = control("GET", QStringLiteral("/cameras/") + kUniview + "/requests")
                               .second.value("requests")
                               .toArray();
    QCOMPARE(log.size(), 3);
    for (int i = 0; i < 2; ++i) {
      // The log keeps the order of arrival, so entry i belongs to request i. Base64 carries the
      // bytes unchanged through JSON.
      QCOMPARE(QByteArray::fromBase64(log[i]["base64"].toString().toLatin1()), sent[i]);
      QVERIFY(log[i]["complete"].toBool());
    }
    QCOMPARE(QByteArray::fromBase64(log[2]["base64"].toString().toLatin1()), partial);
    // The default of true makes a missing field fail the check as well.
    QVERIFY(!log[2]["complete"].toBool(true));
    // Still the text of the second request: the incomplete one went to the same path and must not
    // have replaced it.
    QCOMPARE(camera(kUniview).value("customConfig").toString().toUtf8(), config);
  }

  // The rows tell two refusals apart: credentials that decrypt but do not match give 401, and a
  // body that cannot be decrypted gives 400.
  void logIn_data() {
    QTest::addColumn<QString>("encryptor");  // "python", "lab", "foreign key", "none"
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("rightsHeld");
    QTest::newRow("right password, independent cipher")
        << "python"
        << "admin" << kPassword << 200 << "accepted" << true;
    QTest::newRow("right password, lab cipher")
        << "lab"
        << "admin" << kPassword << 200 << "accepted" << true;
    // Differs from the camera's password only in the umlaut, so dropping or replacing non-ASCII
    // letters would wrongly let it in.
    QTest::newRow("wrong password") << "python"
                                    << "admin"
                                    << "Pw u#1" << 401 << "rejected" << false;
    QTest::newRow("Vivotek's admin name on a Uniview camera")
        << "python"
        << "root" << kPassword << 401 << "rejected" << false;
    QTest::newRow("empty password") << "lab"
                                    << "admin"
                                    << "" << 401 << "rejected" << false;
    QTest::newRow("encrypted with another site's key")
        << "foreign key"
        << "admin" << kPassword << 400 << "undecryptable" << false;
    QTest::newRow("not encrypted") << "none"
                                   << "admin" << kPassword << 400 << "undecryptable" << false;
  }

  void logIn() {
    QFETCH(QString, encryptor);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(bool, rightsHeld);
    // Rights are taken away first, so that holding them afterwards can only come from this login
    // and not from the row before.
    QVERIFY(set(kUniview, {{"adminRightsHeld", false}, {"apiVersion", 3}}));
    const QByteArray credentials =
        QJsonDocument(QJsonObject{{"User", user}, {"Password", password}})
            .toJson(QJsonDocument::Compact);
    // Stays as it is for "none", which sends the readable JSON to an agent that expects encrypted
    // text.
    QByteArray body = credentials;
    if (encryptor == QLatin1String("python")) {
      const auto encrypted = cipherTool(QStringLiteral("encrypt"), credentials, keysFile_);
      QVERIFY(encrypted);
      body = *encrypted;
    } else if (encryptor == QLatin1String("foreign key")) {
      // Key "1" is named explicitly because the camera knows a key by that name too; only its
      // value differs.
      const auto encrypted =
          cipherTool(QStringLiteral("encrypt"), credentials, foreignKeysFile_, QStringLiteral("1"));
      QVERIFY(encrypted);
      body = *encrypted;
    } else if (encryptor == QLatin1String("lab")) {
      // The lab encrypts through its control interface. Together with the helper's rows this
      // checks the cipher in both directions.
      const auto [code, answer] = control("POST", QStringLiteral("/cipher/encrypt"),
                                          {{"text", QString::fromUtf8(credentials)}});
      QCOMPARE(code, 200);
      body = answer.value("encrypted").toString().toLatin1();
      // The lab's own encryption reads back with the independent helper.
      QCOMPARE(cipherTool(QStringLiteral("decrypt"), body, keysFile_).value_or(""), credentials);
    }
    // The reply and the camera's own state are checked separately, so an agent that answers one
    // thing and records another is caught.
    const Exchange reply = exchange(kUniview, post("/LogIn", body));
    QVERIFY(reply.bytes.startsWith("HTTP/1.1 " + QByteArray::number(status)));
    const QJsonObject state = camera(kUniview);
    QCOMPARE(state.value("lastLogIn").toObject().value("result").toString(), result);
    QCOMPARE(state.value("adminRightsHeld").toBool(), rightsHeld);
  }

  void registrationByConnectionInfo() {
    // Puts the camera back to unregistered, with time left to listen. The 300 seconds matter:
    // registering must bring them to 0.
    QVERIFY(set(kUniview, {{"clientStatus", 0},
                           {"config", QJsonValue::Null},
                           {"listeningSeconds", 300},
                           {"adminRightsHeld", true}}));
    QVERIFY(exchange(kUniview, post("/QR_coad", "ELV1.opaque-information"))
                .bytes.startsWith("HTTP/1.1 200 OK"));
    QJsonObject state = camera(kUniview);
    // 3 is the status of a registered agent that is switched on. Further down, switching it off
    // gives 1 and switching it on again gives 3.
    QCOMPARE(state.value("clientStatus").toInt(), 3);
    QCOMPARE(state.value("listeningSeconds").toInt(-1), 0);
    QCOMPARE(state.value("connectionInfo").toString(), QStringLiteral("ELV1.opaque-information"));

    // The agent now hands out a registration file that another implementation can read.
    const Exchange config = exchange(kUniview, get("/Config"));
    // The agent serves the stored text as it is, still encrypted, so the comparison is made before
    // decrypting.
    QCOMPARE(config.body(), state.value("config").toString().toLatin1());
    const auto plain = cipherTool(QStringLiteral("decrypt"), config.body(), keysFile_);
    QVERIFY(plain);
    const QJsonObject device = QJsonDocument::fromJson(*plain).object().value("device").toObject();
    // The serial number and the password are those given to this camera at the start, which shows
    // that the file was made for it and not from a template.
    QCOMPARE(device.value("serial_num").toString(), QStringLiteral("UNV0001"));
    QCOMPARE(device.value("admin_pass").toString(), kPassword);
    QVERIFY(device.contains("user") && device.contains("pass"));

    // The client switch turns a registered agent off and on again.
    QVERIFY(exchange(kUniview, post("/Enabled", "{\"Enabled\":false}")).closedByPeer);
    QCOMPARE(camera(kUniview).value("clientStatus").toInt(), 1);
    QVERIFY(exchange(kUniview, post("/Enabled", "{\"Enabled\":true}")).closedByPeer);
    QCOMPARE(camera(kUniview).value("clientStatus").toInt(), 3);
  }

  void restorationByRegistrationFile() {
    QVERIFY(set(kUniview, {{"clientStatus", 0}, {"config", QJsonValue::Null}}));
    // The counter runs on across slots, so only its growth by one is meaningful.
    const int before = camera(kUniview).value("registrationFilesReceived").toInt();
    // Carries an outdated password and an extra member "x": the agent has to keep the file whole,
    // including what it does not use.
    const QByteArray file =
        R"({"device":{"admin_pass":"stale","serial_num":"UNV0001","user":"u1","pass":"p1"},"x":1})";
    const auto encrypted = cipherTool(QStringLiteral("encrypt"), file, keysFile_);
    QVERIFY(encrypted);
    // Sent as the restorer does: header and file, then the socket closes without reading.
    {
      QTcpSocket socket;
      socket.connectToHost(kUniview, 60013);
      QVERIFY(socket.waitForConnected(3000));
      // The header and the file go out in separate writes, so the agent must not assume that one
      // read brings the whole request.
      socket.write("POST /QR_coad HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(encrypted->size()) + "\r\n\r\n");
      socket.write(*encrypted);
      socket.disconnectFromHost();
      // Closing may already be complete when disconnectFromHost() returns, and waiting on an
      // unconnected socket would only fail.
      if (socket.state() != QAbstractSocket::UnconnectedState) {
        socket.waitForDisconnected(3000);
      }
    }
    // The sender reads no reply, so the only sign that the file has arrived is the counter, which
    // is polled.
    QTRY_COMPARE(camera(kUniview).value("registrationFilesReceived").toInt(), before + 1);
    const QJsonObject state = camera(kUniview);
    // Kept byte for byte as received, not decrypted and encrypted anew.
    QCOMPARE(state.value("config").toString().toLatin1(), *encrypted);
    QCOMPARE(state.value("clientStatus").toInt(), 3);
    QCOMPARE(state.value("adminRightsHeld").toBool(true), false);  // "stale" is not the password
  }

  void logsArchive_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("no logs") << 0;
    // A zip holding one empty, uncompressed agent.log needs 30 + 9 bytes for the local header and
    // name, 46 + 9 for the directory entry and 22 for the end record: 116 in all.
    QTest::newRow("smallest archive") << 116;
    QTest::newRow("5000 bytes") << 5000;
    QTest::newRow("3 MB") << 3 * 1024 * 1024;
  }

  void logsArchive() {
    QFETCH(int, size);
    QVERIFY(set(kUniview, {{"logsSize", size}, {"apiVersion", 3}}));
    // The largest row brings 3,145,728 bytes, so it gets more time than the usual 5 seconds.
    const Exchange reply = exchange(kUniview, get("/Logs"), 20000);
    QVERIFY(reply.closedByPeer);
    QCOMPARE(reply.body().size(), size);
    // No logs means a reply with an empty body. That is no zip file, so there is nothing to open.
    if (size == 0) {
      return;
    }
    // A real zip reader accepts it, CRC included.
    QFile archive(dir_.filePath(QStringLiteral("logs.zip")));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write(reply.body());
    archive.close();
    QProcess python;
    // The script exits with 0 only when no entry is damaged and agent.log is the sole entry. An
    // exception while opening the file also gives a non-zero code.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                 "sys.exit(z.testzip() is not None or z.namelist() != "
                                 "['agent.log'])"),
                  archive.fileName()});
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
  }

  void endpointsFollowTheApiVersion() {
    // Null and an empty string differ: null means that there is no custom configuration and gives
    // 404, while "" is a configuration without content and gives 200.
    QVERIFY(set(kUniview, {{"customConfig", QJsonValue::Null}, {"apiVersion", 3}}));
    QVERIFY(exchange(kUniview, get("/CustomConfig")).header().contains("404"));
    QVERIFY(set(kUniview, {{"customConfig", ""}}));
    const Exchange empty = exchange(kUniview, get("/CustomConfig"));
    QVERIFY(empty.bytes.startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(empty.body(), QByteArray());

    // An agent of version 1 knows neither /StreamIntegration nor /Logs, but still answers
    // /ServerInfo, from which the version can be read.
    QVERIFY(set(kUniview, {{"apiVersion", 1}}));
    QVERIFY(exchange(kUniview, get("/StreamIntegration")).bytes.startsWith("HTTP/1.1 404"));
    QVERIFY(exchange(kUniview, get("/Logs")).bytes.startsWith("HTTP/1.1 404"));
    QVERIFY(exchange(kUniview, kGetServerInfo).bytes.startsWith("HTTP/1.1 200"));
    // Back to 3, so the version set here does not reach the slots that follow.
    QVERIFY(set(kUniview, {{"apiVersion", 3}}));
  }

  void switchesAndOverrides() {
    QVERIFY(set(kUniview, {{"apiVersion", 3}, {"streamIntegration", false}}));
    // Taken before any request, because the counter also holds what earlier slots caused.
    const int requested = camera(kUniview).value("videoSettingsRequests").toInt();
    QVERIFY(exchange(kUniview, post("/StreamIntegration", "{\"Enabled\":true}"))
                .bytes.startsWith("HTTP/1.1 200"));
    QCOMPARE(exchange(kUniview, get("/StreamIntegration")).json().value("Enabled").toBool(), true);
    QVERIFY(exchange(kUniview, post("/VideoSettings", "{\"InitializationRequested\":true}"))
                .bytes.startsWith("HTTP/1.1 200"));
    // A body that is not the expected JSON changes nothing.
    QVERIFY(exchange(kUniview, post("/StreamIntegration", "{\"Enabled\":0}"))
                .bytes.startsWith("HTTP/1.1 400"));
    // Valid JSON without the expected member is refused just like a value of the wrong type above.
    QVERIFY(exchange(kUniview, post("/VideoSettings", "{}")).bytes.startsWith("HTTP/1.1 400"));
    const QJsonObject state = camera(kUniview);
    QCOMPARE(state.value("streamIntegration").toBool(), true);
    // One more, not two: of the two requests to /VideoSettings only the valid one counts.
    QCOMPARE(state.value("videoSettingsRequests").toInt(), requested + 1);

    // An override replaces the whole reply, byte for byte, until it is removed.
    const QByteArray raw = "HTTP/1.1 200 OK\r\nX-Status: 404\r\n\r\n{\"APIVersion\": \"2\"}";
    // The text passes through Latin-1, which maps each byte to one character and back, so the raw
    // reply survives JSON unchanged.
    QVERIFY(set(kUniview, {{"overrides", QJsonObject{{"/ServerInfo", QString::fromLatin1(raw)}}}}));
    QCOMPARE(exchange(kUniview, kGetServerInfo).bytes, raw);
    // Null removes the override for this path; the next exchange shows the normal reply with
    // version 3 again.
    QVERIFY(set(kUniview, {{"overrides", QJsonObject{{"/ServerInfo", QJsonValue::Null}}}}));
    QCOMPARE(exchange(kUniview, kGetServerInfo).json().value("APIVersion").toInt(), 3);
  }

  void faultModes_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("faultPath");  // "" = every path
    QTest::addColumn<QByteArray>("request");
    // Names the branch of faultModes() that checks the reply; several faults share one.
    QTest::addColumn<QString>("expect");
    QTest::newRow("refuse") << "refuse"
                            << "" << kGetServerInfo << "refused";
    QTest::newRow("silent") << "silent"
                            << "" << kGetServerInfo << "silent";
    QTest::newRow("close") << "close"
                           << "" << kGetServerInfo << "nothing";
    QTest::newRow("reset") << "reset"
                           << "" << kGetServerInfo << "nothing";
    QTest::newRow("no empty line") << "noEmptyLine"
                                   << "" << kGetServerInfo << "no empty line";
    QTest::newRow("invalid UTF-8 body") << "invalidUtf8"
                                        << "" << kGetServerInfo << "body not UTF-8";
    QTest::newRow("invalid UTF-8 header") << "invalidUtf8Header"
                                          << "" << kGetServerInfo << "header not UTF-8";
    QTest::newRow("non-JSON") << "nonJson"
                              << "" << kGetServerInfo << "not JSON";
    QTest::newRow("trickle") << "trickle"
                             << "" << kGetServerInfo << "trickled";
    QTest::newRow("trickle of the body") << "trickleBody"
                                         << "" << kGetServerInfo << "trickled";
    QTest::newRow("large header") << "largeHeader"
                                  << "" << kGetServerInfo << "large header";
    // The fault is limited to a path that is not requested, so the reply must be the normal one.
    QTest::newRow("fault on another path") << "nonJson"
                                           << "/StreamIntegration" << kGetServerInfo << "normal";
  }

  void faultModes() {
    QFETCH(QString, fault);
    QFETCH(QString, faultPath);
    QFETCH(QByteArray, request);
    QFETCH(QString, expect);
    // An empty list makes the fault apply to every path.
    const QJsonArray paths = faultPath.isEmpty() ? QJsonArray() : QJsonArray{faultPath};
    // The trickle settings are sent in each row but matter only to the trickle faults: 9 bytes at
    // a time, 5 ms apart.
    QVERIFY(set(
        kFaulty,
        {{"fault", fault}, {"faultPaths", paths}, {"trickleBytes", 9}, {"trickleIntervalMs", 5}}));
    // A silent agent never closes, so that row always uses up its whole wait and gets a short one.
    // The other rows end when the agent closes or refuses.
    const Exchange reply = exchange(kFaulty, request, expect == "silent" ? 400 : 5000);
    // Cleared before any check of the reply, so a failing row does not leave its fault to the next
    // one.
    QVERIFY(set(kFaulty, {{"fault", "none"}}));

    if (expect == "refused") {
      QVERIFY(!reply.connected);
      QVERIFY(exchange(kFaulty, request).connected);  // listening again without the fault
      return;
    }
    QVERIFY(reply.connected);
    if (expect == "silent") {
      QVERIFY(!reply.closedByPeer);
      QVERIFY(reply.bytes.isEmpty());
      return;
    }
    QVERIFY(reply.closedByPeer);
    if (expect == "nothing") {
      QVERIFY(reply.bytes.isEmpty());
    } else if (expect == "no empty line") {
      QVERIFY(!reply.bytes.isEmpty());
      QVERIFY(!reply.bytes.contains("\r\n\r\n"));
    } else if (expect == "body not UTF-8") {
      // Only the body may be damaged, so the header is checked as well.
      QVERIFY(isUtf8(reply.header()));
      QVERIFY(!isUtf8(reply.body()));
    } else if (expect == "header not UTF-8") {
      QVERIFY(reply.bytes.contains("\r\n\r\n"));
      QVERIFY(!isUtf8(reply.header()));
    } else if (expect == "not JSON") {
      // Parsed here directly because Exchange::json() would turn the error into an empty object
      // and hide it.
      QJsonParseError error;
      QJsonDocument::fromJson(reply.body(), &error);
      QVERIFY(error.error != QJsonParseError::NoError);
    } else if (expect == "large header") {
      // More than 102,400 bytes of header, and the body behind it must still arrive whole, as the
      // next check shows.
      QVERIFY2(reply.header().size() > 100 * 1024,
               qPrintable(QString::number(reply.header().size())));
      QCOMPARE(reply.json().value("APIVersion").toInt(-1), 3);
    } else if (expect == "trickled" || expect == "normal") {
      QCOMPARE(reply.json().value("APIVersion").toInt(-1), 3);
      if (expect == "trickled") {
        // Reads can merge several pieces of 9 bytes, so the exact number is not fixed; 5 is enough
        // to show that the reply did not come in one go.
        QVERIFY2(reply.chunks >= 5, qPrintable(QString::number(reply.chunks)));
      }
    } else {
      // Catches a misspelt expectation in the table, which would otherwise pass without checking
      // anything.
      QFAIL("unknown expectation");
    }
  }

  // Expected values are written as they stand in the answer, percent-encoded: in "Cam%20A%C3%BC"
  // the space is %20 and the ü is its two UTF-8 bytes C3 BC.
  void probeAnswered_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hardware");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("mac");
    QTest::newRow("Uniview, standard probe") << kUniview << "Probe"
                                             << "Cam%20A%C3%BC"
                                             << "IPC322"
                                             << "UNV0001"
                                             << "<absent>";
    QTest::newRow("Uniview, vendor probe") << kUniview << "UniviewProbe"
                                           << "Cam%20A%C3%BC"
                                           << "IPC322"
                                           << "UNV0001"
                                           << "<absent>";
    // The configured MAC address is in lower case; the camera announces it in upper case.
    QTest::newRow("Vivotek, more namespaces") << kVivotek << "Probe"
                                              << "Lobby"
                                              << "FD9380"
                                              << "VVT0002"
                                              << "0002D1A1B2C3";
    QTest::newRow("without serial") << kNoSerial << "Probe"
                                    << "Camera%203"
                                    << "IPC-LAB"
                                    << "<absent>"
                                    << "<absent>";
  }

  void probeAnswered() {
    QFETCH(QString, address);
    QFETCH(QString, element);
    QFETCH(QString, name);
    QFETCH(QString, hardware);
    QFETCH(QString, serial);
    QFETCH(QString, mac);
    QUdpSocket socket;
    // Port 0 lets the system choose a free port, to which the camera then sends its answer.
    QVERIFY(socket.bind(QHostAddress(loopback::kHost), 0));
    // A fresh id for each probe, so that RelatesTo proves the answer belongs to this one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY(socket.writeDatagram(probe(element, id), QHostAddress(address), 3702) > 0);
    QVERIFY(socket.waitForReadyRead(3000));
    QHostAddress sender;
    // Sized from the waiting datagram, since a buffer that is too small would cut off the rest for
    // good.
    QByteArray answer(static_cast<qsizetype>(socket.pendingDatagramSize()), Qt::Uninitialized);
    socket.readDatagram(answer.data(), answer.size(), &sender);
    // The answer must come from the camera's own address, because all cameras of the lab run in
    // one process.
    QCOMPARE(sender, QHostAddress(address));

    QXmlStreamReader xml(answer);
    QString relatesTo, scopes, types;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) {
        continue;
      }
      // name() leaves out the namespace prefix, so the check holds whichever prefixes the camera
      // declares.
      if (xml.name() == QLatin1String("RelatesTo")) {
        relatesTo = xml.readElementText();
      } else if (xml.name() == QLatin1String("Scopes")) {
        scopes = xml.readElementText();
      } else if (xml.name() == QLatin1String("Types")) {
        types = xml.readElementText();
      }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(relatesTo, QStringLiteral("urn:uuid:") + id);
    QVERIFY(types.contains(QLatin1String("dn:NetworkVideoTransmitter")));
    QVERIFY(scopes.contains(QLatin1Char('\n')));  // one scope per line, as cameras write them
    // The scopes are looked up in the raw text rather than the parsed one, so the "<" of the
    // closing tag is there to end a value.
    const QString text = QString::fromLatin1(answer);
    QCOMPARE(scope(text, QStringLiteral("name"), QStringLiteral(" ")), name);
    QCOMPARE(scope(text, QStringLiteral("hardware"), QStringLiteral(" ")), hardware);
    QCOMPARE(scope(text, QStringLiteral("serial"), QStringLiteral(" <")), serial);
    QCOMPARE(scope(text, QStringLiteral("MAC"), QStringLiteral(" ")), mac);

    // Only one answer per probe.
    QVERIFY(!socket.waitForReadyRead(300));
  }

  // A flooding camera sends each answer that many times over, as fast as they go out (few here:
  // loopback's receive buffer holds some tens of them).
  void probeAnsweredByAFlood() {
    QVERIFY(set(kUniview, {{"discoveryFlood", 20}}));
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(loopback::kHost), 0));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY(socket.writeDatagram(probe(QStringLiteral("Probe"), id), QHostAddress(kUniview), 3702) >
            0);
    QSet<QByteArray> answers;
    int received = 0;
    // One wait can stand for several datagrams, so the inner loop empties the queue before waiting
    // again. If answers are missing, the outer wait gives up after 3 seconds.
    while (received < 20 && socket.waitForReadyRead(3000)) {
      while (socket.hasPendingDatagrams()) {
        answers.insert(socket.receiveDatagram().data());
        ++received;
      }
    }
    // Switched back before the checks, so that a failure does not leave the camera flooding.
    QVERIFY(set(kUniview, {{"discoveryFlood", 1}}));
    QCOMPARE(received, 20);
    // A set keeps equal datagrams once, so 20 received and 1 kept means that all were identical.
    QCOMPARE(answers.size(), 1);  // the same datagram each time
    QVERIFY(!socket.waitForReadyRead(300));
  }

  void probesThatAreNotAnswered_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("kind");
    QTest::newRow("other device type")
        << probe(QStringLiteral("Probe"), QUuid::createUuid().toString(QUuid::WithoutBraces),
                 QStringLiteral("dn:NetworkDiscoverable"))
        << "Probe";
    // Text that cannot be parsed names no element, so the lab records it with an empty kind.
    QTest::newRow("not XML") << QByteArray("hello camera") << "";
  }

  void probesThatAreNotAnswered() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, kind);
    // Starts from an empty log, so the single entry expected below is this datagram.
    QCOMPARE(control("DELETE", QStringLiteral("/cameras/") + kUniview + "/probes").first, 200);
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(loopback::kHost), 0));
    QVERIFY(socket.writeDatagram(datagram, QHostAddress(kUniview), 3702) > 0);
    QVERIFY(!socket.waitForReadyRead(400));
    const QJsonArray probes = control("GET", QStringLiteral("/cameras/") + kUniview + "/probes")
                                  .second.value("probes")
                                  .toArray();
    // Silence alone could also mean that the datagram got lost; the entry proves that it arrived
    // and was left unanswered on purpose.
    QCOMPARE(probes.size(), 1);
    QCOMPARE(probes[0]["kind"].toString(), kind);
    QCOMPARE(probes[0]["answered"].toBool(true), false);
    QCOMPARE(QByteArray::fromBase64(probes[0]["base64"].toString().toLatin1()), datagram);
  }

  void controlRejectsBadSettingsWhole() {
    // Sets a known version first, so that the valid half of the refused request, version 1, would
    // show if it had been applied.
    QVERIFY(set(kUniview, {{"apiVersion", 3}}));
    const auto [status, body] =
        control("PATCH", QStringLiteral("/cameras/") + kUniview,
                {{"apiVersion", 1}, {"listeningSecond", 5}});  // misspelt: nothing changes
    QCOMPARE(status, 400);
    QVERIFY(body.value("error").toString().contains(QLatin1String("listeningSecond")));
    QCOMPARE(camera(kUniview).value("apiVersion").toInt(), 3);
    // 50 bytes is neither 0, for no logs, nor enough for the smallest archive of 116, so the
    // setting is refused.
    QCOMPARE(control("PATCH", QStringLiteral("/cameras/") + kUniview, {{"logsSize", 50}}).first,
             400);
    QCOMPARE(control("GET", QStringLiteral("/cameras/127.61.9.9")).first, 404);
  }

  void registrationTellsTheCloud_data() {
    QTest::addColumn<int>("cloudStatus");
    QTest::addColumn<int>("clientStatus");
    QTest::newRow("cloud accepts") << 200 << 3;
    // When the cloud refuses, the agent must not stay registered: its status goes back to 0.
    QTest::newRow("cloud knows no such registration") << 404 << 0;
  }

  void registrationTellsTheCloud() {
    QFETCH(int, cloudStatus);
    QFETCH(int, clientStatus);
    // A minimal cloud control endpoint: records the one request and answers with the status.
    QTcpServer cloud;
    QVERIFY(cloud.listen(QHostAddress(loopback::kHost), 0));
    QByteArray received;
    connect(&cloud, &QTcpServer::newConnection, this, [&] {
      QTcpSocket* peer = cloud.nextPendingConnection();
      connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
        // The request may arrive in several pieces, so they are collected until it is complete.
        received += peer->readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        // Complete means that the header has ended and at least one byte of body follows, with a
        // closing brace last. This is enough here because the body is a JSON object sent in one
        // request.
        if (end >= 0 && received.size() > end + 4 && received.endsWith("}")) {
          const QByteArray body = "{}";
          peer->write("HTTP/1.1 " + QByteArray::number(cloudStatus) +
                      " X\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\n" +
                      body);
          peer->disconnectFromHost();
        }
      });
    });
    // Takes an address from another group, so this lab does not collide with the cameras that are
    // already running.
    const QString address = loopback::address(loopback::labCamera, 1, 1);
    auto lab = LabProcess::start(
        QStringLiteral("elvaro-lab-camera"),
        {QStringLiteral("--address"), address, QStringLiteral("--serial"),
         QStringLiteral("CLD0001"), QStringLiteral("--model"), QStringLiteral("IPC-C"),
         QStringLiteral("--keys"), keysFile_, QStringLiteral("--cloud-control"),
         QStringLiteral("http://%1:%2/lab/").arg(loopback::kHost).arg(cloud.serverPort())});
    QVERIFY(lab);
    const quint16 labControl = static_cast<quint16>(
        QJsonDocument::fromJson(lab->readyLine().toUtf8()).object().value("controlPort").toInt());
    // exchange() blocks without running the event loop, so the cloud above cannot answer yet. The
    // agent therefore has to reply and close without waiting for the cloud.
    QVERIFY(exchange(address, post("/QR_coad", "ELV1.from-the-cloud")).closedByPeer);
    // Runs the event loop, which is what lets the cloud accept the connection and answer.
    QTRY_VERIFY(received.endsWith("}"));
    QVERIFY(received.startsWith("POST /lab/registrations/complete HTTP/1.1\r\n"));
    const QJsonObject sent =
        QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
    QCOMPARE(sent.value("connection_info").toString(), QStringLiteral("ELV1.from-the-cloud"));
    QCOMPARE(sent.value("serial_number").toString(), QStringLiteral("CLD0001"));
    QCOMPARE(sent.value("model_name").toString(), QStringLiteral("IPC-C"));

    const quint16 mainControl = controlPort_;
    // camera() asks whichever lab controlPort_ names, so it is pointed at the second lab for a
    // moment and set back before the state is checked.
    controlPort_ = labControl;
    // The notification is recorded only once the cloud has answered, so it is polled before the
    // state is read.
    QTRY_COMPARE(camera(address).value("cloudNotifications").toArray().size(), 1);
    const QJsonObject state = camera(address);
    controlPort_ = mainControl;
    QCOMPARE(state.value("clientStatus").toInt(-1), clientStatus);
    QCOMPARE(
        state.value("cloudNotifications").toArray().at(0).toObject().value("accepted").toBool(),
        cloudStatus == 200);
  }

  void refusesABadCameraFile() {
    QFile file(dir_.filePath(QStringLiteral("twice.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"cameras": [{"address": "127.61.2.1"}, {"address": "127.61.2.1"}]})");
    file.close();
    QProcess process;
    // Started directly rather than through LabProcess::start(), since this process is expected to
    // end with an error and never become ready.
    process.start(
        LabProcess::programPath(QStringLiteral("elvaro-lab-camera")),
        {QStringLiteral("--cameras"), file.fileName(), QStringLiteral("--keys"), keysFile_});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("two cameras have the address 127.61.2.1"));
  }

  void endsOnSigterm() {
    // terminate() sends SIGTERM on Unix. This must stay the last slot, because the others need the
    // process running.
    lab_->process().terminate();
    QVERIFY(lab_->process().waitForFinished(5000));
    // A normal exit shows that the program handled the signal and ended by itself; being killed by
    // it would count as a crash.
    QCOMPARE(lab_->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lab_->process().exitCode(), 0);
  }
};

// Needs an event loop for sockets and processes but no widgets, so a QCoreApplication is enough
// and no display is required.
QTEST_GUILESS_MAIN(TestLabCamera)
#include "test_lab_camera.moc"
