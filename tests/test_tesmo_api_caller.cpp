// The agent client against the simulated camera: the exact bytes it writes, what it makes of
// every kind of reply, and its failures, over real sockets on the agent's real port.
#include <sys/socket.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <optional>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "support/core_support.h"
#include "support/lab_camera.h"
#include "support/loopback.h"

namespace {

// This test's own hosts: each 127.73.0.x is a camera of its own at port 60013.
const QString kCamera = loopback::address(loopback::tesmoApiCaller, 0, 1);
const QString kFaulty = loopback::address(loopback::tesmoApiCaller, 0, 2);
const QString kOverridden = loopback::address(loopback::tesmoApiCaller, 0, 3);
const QString kSilent = loopback::address(loopback::tesmoApiCaller, 0, 4);
// Agents that drip their replies, a byte every 200 ms: the whole reply, or its body.
const QString kDripping = loopback::address(loopback::tesmoApiCaller, 0, 5);
const QString kDrippingBody = loopback::address(loopback::tesmoApiCaller, 0, 6);
const QString kNobody = loopback::address(loopback::tesmoApiCaller, 0, 9);  // no agent listens here
const QString kFixture =
    loopback::address(loopback::tesmoApiCaller, 0, 10);  // a peer of the test's own
const QString kPassword = QStringLiteral("Pä ss\"w0rd");

// The comparison is byte for byte, so the order of the headers, their spelling and the
// Content-Length of 0 on a request without a body are all part of what the client has to write.
QByteArray get(const QByteArray& path) {
  return "GET " + path + " HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

// The length comes from a QByteArray, so it counts encoded bytes and not characters; callers must
// pass text already turned into UTF-8.
QByteArray post(const QByteArray& path, const QByteArray& body) {
  return "POST " + path +
         " HTTP/1.1\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n\r\n" + body;
}

// "TesmoApiException: <message>" for the client's own failures, the type alone for lower ones.
QString describe(const Exception& failure) {
  // Section 0 is the text before the first separator, or the whole text if there is none. An
  // IOException therefore keeps its type and message and loses its cause, which may differ from
  // one system to another. Any other failure is cut at its first colon, so "FormatException: ..."
  // becomes "FormatException" and the rows need not know its wording.
  if (dynamic_cast<const IOException*>(&failure)) {
    return failure.toString().section(QStringLiteral(", causeException"), 0, 0);
  }
  return failure.toString().section(QLatin1Char(':'), 0, 0);
}

// The fields stand in the order version, enabled, client status, admin rights. Enabled is a number
// here and not a flag: the row with "Enabled":125 expects ServerInfo(2, 125, 3, true).
QString describe(const ServerInfo& info) {
  return QStringLiteral("ServerInfo(%1, %2, %3, %4)")
      .arg(info.apiVersion)
      .arg(info.enabled)
      .arg(info.clientStatus)
      .arg(info.adminRightsHeld ? QStringLiteral("true") : QStringLiteral("false"));
}

// Each operation of the client by its name, with what it yields written as text.
using Operation = QCoro::Task<QString> (*)(TesmoApiCaller&);
const QHash<QString, Operation>& operations() {
  static const QHash<QString, Operation> table{
      {QStringLiteral("getServerInfo"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_return describe(co_await caller.getServerInfo());
       }},
      {QStringLiteral("getStreamIntegration"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         const bool integrated = co_await caller.getStreamIntegration();
         co_return integrated ? QStringLiteral("true") : QStringLiteral("false");
       }},
      {QStringLiteral("getConfig"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_return QStringLiteral("bytes:") +
             QString::fromLatin1((co_await caller.getConfig()).toHex());
       }},
      {QStringLiteral("getLogs"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_return QStringLiteral("size:%1").arg((co_await caller.getLogs()).size());
       }},
      {QStringLiteral("getCustomConfig"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         const std::optional<QString> text = co_await caller.getCustomConfig();
         co_return text ? QStringLiteral("text:") + *text : QStringLiteral("none");
       }},
      {QStringLiteral("setClientEnabled"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setClientEnabled(true);
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setStreamIntegration"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setStreamIntegration(true);
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setVideoSettings"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setVideoSettings();
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setConnectionInfo"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setConnectionInfo(QStringLiteral("connection"));
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setCustomConfig"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setCustomConfig(QStringLiteral("a = 2"));
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setIniFileValues"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setIniFileValues(QByteArray("registration"));
         co_return QStringLiteral("done");
       }},
      {QStringLiteral("setLogInInfo"),
       [](TesmoApiCaller& caller) -> QCoro::Task<QString> {
         co_await caller.setLogInInfo(QStringLiteral("admin"), QStringLiteral("lab-admin"));
         co_return QStringLiteral("done");
       }},
  };
  return table;
}

// Starts one operation of the client by its name.
QCoro::Task<QString> perform(TesmoApiCaller& caller, QString operation) {
  // A name missing from the table gives a null pointer, since QHash::value returns a
  // value-initialised entry. The name is taken by value because parameters of a coroutine are
  // copied into its frame, where a reference could outlive the caller's string.
  const Operation run = operations().value(operation);
  if (!run) {
    co_return QStringLiteral("<unknown operation>");
  }
  co_return co_await run(caller);
}

// The operation's result, or its failure as `describe` writes it.
QString outcomeOf(const QString& address, const QString& operation) {
  // Each outcome gets a client of its own, so nothing from an earlier row can carry over. The
  // client is declared outside the try block and lives until the operation has ended, since `run`
  // returns or throws only then.
  TesmoApiCaller caller(address);
  try {
    return test_support::run(perform(caller, operation));
  } catch (const Exception& failure) {
    return describe(failure);
  }
}

// Starts an operation and leaves it running; its outcome appears when it ends.
std::shared_ptr<std::optional<QString>> start(TesmoApiCaller& caller, const QString& operation) {
  // The test and the coroutine share this object, so it stays valid whichever of them lets go
  // first. The optional is empty while the operation runs, and that is how the tests tell a call
  // that is still open from one that has ended.
  auto outcome = std::make_shared<std::optional<QString>>();
  // Everything the coroutine needs is passed as a parameter, not captured: the lambda object is
  // gone at the end of this statement, but parameters live on in the coroutine's frame. The
  // operation begins at once and goes on after the returned task is dropped. The client is held by
  // reference, and the tests destroy it on purpose to end a waiting call; that end arrives here as
  // ClientClosed.
  [](TesmoApiCaller& caller, QString operation,
     std::shared_ptr<std::optional<QString>> outcome) -> QCoro::Task<> {
    try {
      *outcome = co_await perform(caller, operation);
    } catch (const Exception& failure) {
      *outcome = describe(failure);
    } catch (const ClientClosed&) {
      *outcome = QStringLiteral("ClientClosed");
    }
  }(caller, operation, outcome);
  return outcome;
}

}  // namespace

class TestTesmoApiCaller : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;

 private Q_SLOTS:
  void initTestCase() {
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", kCamera},
                    {"password", kPassword},
                    {"listeningSeconds", 300},
                    {"countdown", false},
                    {"clientStatus", 1},
                    {"customConfig", "a = 1"}},
        QJsonObject{{"address", kFaulty},
                    {"listeningSeconds", 300},
                    {"countdown", false},
                    {"streamIntegration", true},
                    {"customConfig", "a = 1"},
                    {"logsSize", 200},
                    {"trickleBytes", 5},
                    {"trickleIntervalMs", 1}},
        QJsonObject{{"address", kOverridden}},
        QJsonObject{{"address", kSilent}, {"fault", "silent"}},
        QJsonObject{{"address", kDripping},
                    {"fault", "trickle"},
                    {"trickleBytes", 1},
                    {"trickleIntervalMs", 200}},
        QJsonObject{{"address", kDrippingBody},
                    {"fault", "trickleBody"},
                    {"trickleBytes", 1},
                    {"trickleIntervalMs", 200},
                    {"logsSize", 8192}},
    });
    QVERIFY(lab_);
  }

  // Runs first, while the program has not loaded its key table yet.
  void credentialsNeedTheKeyTable() {
    // Clearing first makes the empty list below meaningful: encryption failed before anything was
    // sent, so no password left in the clear and no partial request reached the camera.
    lab_->clearRequests(kCamera);
    TesmoApiCaller caller(kCamera);
    QVERIFY_THROWS_EXCEPTION(CipherException, test_support::run(caller.setLogInInfo(
                                                  QStringLiteral("admin"), kPassword)));
    QVERIFY(lab_->requests(kCamera).isEmpty());
    // Later tests depend on this call. Without it credentialsTravelEncrypted could not send its
    // login, and the row "refuse, setLogInInfo" would fail with a CipherException before it tried
    // to connect.
    test_support::run(AesEncryption::init());
  }

  void requestBytes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("getServerInfo") << "getServerInfo" << get("/ServerInfo");
    QTest::newRow("getStreamIntegration") << "getStreamIntegration" << get("/StreamIntegration");
    QTest::newRow("getConfig") << "getConfig" << get("/Config");
    QTest::newRow("getLogs") << "getLogs" << get("/Logs");
    QTest::newRow("getCustomConfig") << "getCustomConfig" << get("/CustomConfig");
    // This request is written out in full instead of through `post`, so the length is checked
    // against a number that the helper did not compute: {"Enabled":false} is 17 bytes.
    QTest::newRow("setClientEnabled(false)")
        << "setClientEnabled(false)"
        << QByteArray(
               "POST /Enabled HTTP/1.1\r\nConnection: close\r\nContent-Length: 17\r\n\r\n"
               "{\"Enabled\":false}");
    QTest::newRow("setClientEnabled(true)")
        << "setClientEnabled(true)" << post("/Enabled", "{\"Enabled\":true}");
    QTest::newRow("setStreamIntegration(false)")
        << "setStreamIntegration(false)" << post("/StreamIntegration", "{\"Enabled\":false}");
    QTest::newRow("setVideoSettings")
        << "setVideoSettings" << post("/VideoSettings", "{\"InitializationRequested\":true}");
    // Content-Length counts bytes: 6 characters here are 15 bytes of UTF-8.
    QTest::newRow("setConnectionInfo, non-ASCII")
        << "setConnectionInfo"
        << QByteArray("POST /QR_coad HTTP/1.1\r\nConnection: close\r\nContent-Length: 15\r\n\r\n") +
               QStringLiteral("接続情報 ü").toUtf8();
    // The text is 18 characters and 28 bytes in UTF-8. It mixes a CRLF with a lone LF, so a client
    // that normalised line ends would change both the body and its length.
    QTest::newRow("setCustomConfig, non-ASCII and line ends")
        << "setCustomConfig"
        << post("/CustomConfig", QStringLiteral("名前 = \"カメラ\"\r\nx = 1\n").toUtf8());
    // The explicit length of 11 is needed because the data holds a zero byte: read as a C string
    // it would stop after 9 bytes. The byte 0xff is not valid UTF-8 and the body has an empty line
    // of its own, so a trip through text or a second split would show.
    QTest::newRow("setIniFileValues, bytes as they are")
        << "setIniFileValues" << post("/QR_coad", QByteArray("QUJD\r\n\r\n\xff\x00z", 11));
  }

  void requestBytes() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, expected);
    lab_->clearRequests(kCamera);
    TesmoApiCaller caller(kCamera);
    // The 4 steps over the CRLF CRLF itself. indexOf finds the first one, which ends the header,
    // so a body that contains an empty line of its own stays whole. For the GET rows the result is
    // empty.
    const QByteArray body = expected.mid(expected.indexOf("\r\n\r\n") + 4);
    // The commands that send what the expected request carries; the others by their name.
    using Sending = QCoro::Task<> (*)(TesmoApiCaller&, QByteArray);
    // This table is looked up before `perform`. Three of its names carry the argument in brackets
    // and exist only here; the other three are also in operations(), but there with fixed
    // arguments that would not match the row. The file values are passed on as raw bytes, while
    // the two text commands are decoded from UTF-8 first.
    static const QHash<QString, Sending> sending{
        {QStringLiteral("setClientEnabled(false)"),
         [](TesmoApiCaller& c, QByteArray) {
           return c.setClientEnabled(false);
         }},
        {QStringLiteral("setClientEnabled(true)"),
         [](TesmoApiCaller& c, QByteArray) {
           return c.setClientEnabled(true);
         }},
        {QStringLiteral("setStreamIntegration(false)"),
         [](TesmoApiCaller& c, QByteArray) {
           return c.setStreamIntegration(false);
         }},
        {QStringLiteral("setConnectionInfo"),
         [](TesmoApiCaller& c, QByteArray b) {
           return c.setConnectionInfo(QString::fromUtf8(b));
         }},
        {QStringLiteral("setCustomConfig"),
         [](TesmoApiCaller& c, QByteArray b) {
           return c.setCustomConfig(QString::fromUtf8(b));
         }},
        {QStringLiteral("setIniFileValues"),
         [](TesmoApiCaller& c, QByteArray b) {
           return c.setIniFileValues(b);
         }},
    };
    // An absent name gives a null pointer, which counts as false and leads to the named operations
    // in the else branch.
    if (const Sending send = sending.value(operation)) {
      test_support::run(send(caller, body));
    } else {
      try {
        test_support::run(perform(caller, operation));
      } catch (const Exception&) {
        // Only the bytes matter here (the camera has no registration file: getConfig fails).
      }
    }
    // The upload does not wait for the agent: its request shows up in the log a little later.
    QList<QByteArray> received;
    // The list is fetched inside the condition and kept, so the comparison below sees the very
    // answer that ended the wait.
    QVERIFY(test_support::waitUntil([&] {
      received = lab_->requests(kCamera);
      return !received.isEmpty();
    }));
    // Comparing whole lists checks the number of requests as well as their bytes: a second request
    // in the log, such as a retry, would fail here.
    QCOMPARE(received, QList<QByteArray>{expected});
  }

  void credentialsTravelEncrypted_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    QTest::newRow("the camera's password") << kPassword << "accepted";
    QTest::newRow("another password") << "wrong"
                                      << "rejected";
  }

  void credentialsTravelEncrypted() {
    QFETCH(QString, password);
    QFETCH(QString, result);
    lab_->clearRequests(kCamera);
    TesmoApiCaller caller(kCamera);
    // The recorder has to exist before the call, so that whatever the client logs while sending
    // the credentials is among the lines searched below.
    const test_support::RecordedLog log;
    test_support::run(caller.setLogInInfo(QStringLiteral("admin"), password));

    const QList<QByteArray> received = lab_->requests(kCamera);
    QCOMPARE(received.size(), 1);
    const QByteArray body = received[0].mid(received[0].indexOf("\r\n\r\n") + 4);
    // The body is put back into the expected request as it came, so this line checks the request
    // line, the headers and that Content-Length fits the body. What the body says is checked next,
    // by decrypting it.
    QCOMPARE(received[0], post("/LogIn", body));
    // The password contains a quotation mark, which has to be escaped in the JSON: Pä ss"w0rd
    // travels as Pä ss\"w0rd. Text pasted together without escaping would break the object at that
    // point.
    QCOMPARE(lab_->decrypt(QString::fromLatin1(body)),
             QStringLiteral("{\"User\":\"admin\",\"Password\":") +
                 (password == kPassword ? QStringLiteral("\"Pä ss\\\"w0rd\"}")
                                        : QStringLiteral("\"wrong\"}")));
    // setLogInInfo ends without an exception for the wrong password too, so the rejection can be
    // seen only in the camera's own record of the last login.
    const QJsonObject lastLogIn = lab_->camera(kCamera).value("lastLogIn").toObject();
    QCOMPARE(lastLogIn.value("result").toString(), result);
    for (const QString& line : test_support::RecordedLog::lines()) {
      QVERIFY2(!line.contains(password), qPrintable(line));
    }
  }

  void agentReplies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    // This header announces no length, so the body is whatever arrives until the agent closes the
    // connection.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    QTest::newRow("server info read whole")
        << "/ServerInfo"
        << ok + R"({"APIVersion":2,"Enabled":125,"ClientStatus":3,"AdminRightsHeld":true})"
        << "getServerInfo"
        << "ServerInfo(2, 125, 3, true)";
    // Members are judged one by one and nothing is converted: the text "2", the fraction 1.5 and
    // null each give 0, and the text "true" gives false. The reply as a whole is still accepted.
    QTest::newRow("server info members of the wrong type")
        << "/ServerInfo"
        << ok + R"({"APIVersion":"2","Enabled":1.5,"ClientStatus":null,"AdminRightsHeld":"true"})"
        << "getServerInfo"
        << "ServerInfo(0, 0, 0, false)";
    // The number is 2^64 - 1, too large for a signed 64-bit integer. It falls back to 0 and does
    // not spoil its neighbour: ClientStatus is still read as 1.
    QTest::newRow("server info integer too large")
        << "/ServerInfo" << ok + R"({"APIVersion":18446744073709551615,"ClientStatus":1})"
        << "getServerInfo"
        << "ServerInfo(0, 0, 1, false)";
    QTest::newRow("server info not an object") << "/ServerInfo" << ok + "[1, 2]"
                                               << "getServerInfo"
                                               << "ServerInfo(0, 0, 0, false)";
    QTest::newRow("server info empty body") << "/ServerInfo" << ok << "getServerInfo"
                                            << "ServerInfo(0, 0, 0, false)";
    // getServerInfo needs nothing but the end of the header, not even a status line. The row
    // "config without a status line" shows the stricter treatment that getConfig gives.
    QTest::newRow("reply that is only the empty line")
        << "/ServerInfo" << QByteArray("\r\n\r\n") << "getServerInfo"
        << "ServerInfo(0, 0, 0, false)";
    QTest::newRow("error status not detected")
        << "/ServerInfo" << QByteArray("HTTP/1.1 500 Oops\r\n\r\n{\"APIVersion\":1}")
        << "getServerInfo"
        << "ServerInfo(1, 0, 0, false)";
    QTest::newRow("stream integration on") << "/StreamIntegration" << ok + R"({"Enabled":true})"
                                           << "getStreamIntegration"
                                           << "true";
    QTest::newRow("stream integration as a number")
        << "/StreamIntegration" << ok + R"({"Enabled": 1})"
        << "getStreamIntegration"
        << "false";
    QTest::newRow("stream integration in a list") << "/StreamIntegration" << ok + "[true]"
                                                  << "getStreamIntegration"
                                                  << "false";
    // The bytes 0d0a0d0a in the expected hex are the second empty line. Only the first one ends
    // the header, so a file that contains empty lines arrives whole.
    QTest::newRow("config body split at the first empty line")
        << "/Config" << QByteArray("HTTP/1.1 200 OK\r\n\r\nab\r\n\r\ncd") << "getConfig"
        << "bytes:61620d0a0d0a6364";
    QTest::newRow("config status and empty line only")
        << "/Config" << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << "getConfig"
        << "bytes:";
    // An error page is never taken for the file.
    QTest::newRow("config of a 404")
        << "/Config" << QByteArray("HTTP/1.1 404 Not Found\r\n\r\nno") << "getConfig"
        << "TesmoApiException: GET /Config answered with status 404.";
    QTest::newRow("logs of a 503")
        << "/Logs" << QByteArray("HTTP/1.1 503 Service Unavailable\r\n\r\n<html>busy</html>")
        << "getLogs"
        << "TesmoApiException: GET /Logs answered with status 503.";
    // Without the leading HTTP version no status can be read, and it is reported as 0. That is not
    // a success, so the "ab" that follows is not handed out as the file.
    QTest::newRow("config without a status line")
        << "/Config" << QByteArray("200 OK\r\n\r\nab") << "getConfig"
        << "TesmoApiException: GET /Config answered with status 0.";
    QTest::newRow("custom config 404 in the status line")
        << "/CustomConfig" << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nx=1")
        << "getCustomConfig"
        << "none";
    QTest::newRow("custom config 404 in a header value")
        << "/CustomConfig" << QByteArray("HTTP/1.1 200 OK\r\nX-Trace: a4041\r\n\r\nx=1")
        << "getCustomConfig"
        << "none";
    // The body takes no part in the decision that there is no config: a config whose whole text is
    // "404" comes back as that text.
    QTest::newRow("custom config 404 in the body only")
        << "/CustomConfig" << QByteArray("HTTP/1.1 200 OK\r\n\r\n404") << "getCustomConfig"
        << "text:404";
    QTest::newRow("custom config empty")
        << "/CustomConfig" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        << "getCustomConfig"
        << "text:";
    // The header ends with a single CRLF, so the four bytes that would close it never come.
    // Reaching the end of the connection in that state is invalid data, not an empty config.
    QTest::newRow("reply without the empty line")
        << "/CustomConfig" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n")
        << "getCustomConfig"
        << "TesmoApiException: Invalid data received.";
    QTest::newRow("body shorter than announced")
        << "/Config" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
        << "getConfig"
        << "TesmoApiException: Could not connect to device.";
    // The header name is in lower case and still has to be recognised. 17 of the 40 announced
    // bytes arrive; a client that missed the name would take this cut-off JSON for the complete
    // reply.
    QTest::newRow("server info shorter than announced")
        << "/ServerInfo"
        << QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 40\r\n\r\n{\"ClientStatus\":3")
        << "getServerInfo"
        << "TesmoApiException: Could not connect to device.";
    // The announced length is also an upper limit: 2 bytes of "abcd" are kept, which gives 6162.
    QTest::newRow("bytes after the announced body left out")
        << "/Config" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd")
        << "getConfig"
        << "bytes:6162";
    // The body here is also far shorter than announced, which by itself gives "Could not connect
    // to device.". The expected message is the one for invalid data, so the length is refused as
    // soon as it is read, before the client waits for the bytes.
    QTest::newRow("announced length over what the operation takes")
        << "/ServerInfo" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n{}")
        << "getServerInfo"
        << "TesmoApiException: Invalid data received.";
    // The logs archive is held whole in memory: it takes what the firmware's archive takes.
    QTest::newRow("logs over 1 GiB")
        << "/Logs" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1073741825\r\n\r\nPK")
        << "getLogs"
        << "TesmoApiException: Invalid data received.";
    // A length that cannot be used counts as no length at all, so the body runs to the end of the
    // connection and "ab" is taken whole.
    QTest::newRow("length that is not a number ignored")
        << "/Config" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nab") << "getConfig"
        << "bytes:6162";
    QTest::newRow("empty line cut short")
        << "/Logs" << QByteArray("HTTP/1.1 200 OK\r\n\r") << "getLogs"
        << "TesmoApiException: Invalid data received.";
  }

  void agentReplies() {
    QFETCH(QString, path);
    QFETCH(QByteArray, reply);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    // The reply goes to the lab as base64 because the settings are JSON, and a JSON string could
    // not carry arbitrary bytes unchanged.
    QVERIFY(lab_->set(
        kOverridden,
        {{"overrides",
          QJsonObject{{path, QJsonObject{{"base64", QString::fromLatin1(reply.toBase64())}}}}}}));
    QCOMPARE(outcomeOf(kOverridden, operation), expected);
    QVERIFY(lab_->set(kOverridden, {{"overrides", QJsonObject{{path, QJsonValue::Null}}}}));
  }

  void faultModes_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    const QString couldNotConnect =
        QStringLiteral("TesmoApiException: Could not connect to device.");
    const QString invalid = QStringLiteral("TesmoApiException: Invalid data received.");
    // This is what kFaulty reports when its reply arrives intact; the 300 is the listeningSeconds
    // set in initTestCase. The trickle row expects the same text, since arriving in small pieces
    // must not change the result.
    const QString normalInfo = QStringLiteral("ServerInfo(3, 300, 0, false)");
    QTest::newRow("none, getServerInfo") << "none"
                                         << "getServerInfo" << normalInfo;
    QTest::newRow("none, getLogs") << "none"
                                   << "getLogs"
                                   << "size:200";
    QTest::newRow("refuse, getServerInfo") << "refuse"
                                           << "getServerInfo" << couldNotConnect;
    QTest::newRow("refuse, getLogs") << "refuse"
                                     << "getLogs" << couldNotConnect;
    QTest::newRow("refuse, setClientEnabled") << "refuse"
                                              << "setClientEnabled" << couldNotConnect;
    QTest::newRow("refuse, setLogInInfo") << "refuse"
                                          << "setLogInInfo" << couldNotConnect;
    // The upload does not wait for an answer, yet it does wait for the connection, so an agent
    // that refuses it is still reported.
    QTest::newRow("refuse, setIniFileValues") << "refuse"
                                              << "setIniFileValues" << couldNotConnect;
    // Nothing at all came back: the connection failed, whatever the socket called it.
    QTest::newRow("close, getServerInfo") << "close"
                                          << "getServerInfo" << couldNotConnect;
    // Commands are judged differently from reads. Once the request is written, an agent that
    // closes without a reply counts as having taken it, while a read has nothing to return and
    // fails. slowAgentsEnd shows the limit of this: an agent that keeps the connection open and
    // stays silent makes the command fail.
    QTest::newRow("close, setStreamIntegration") << "close"
                                                 << "setStreamIntegration"
                                                 << "done";
    QTest::newRow("close, setConnectionInfo") << "close"
                                              << "setConnectionInfo"
                                              << "done";
    QTest::newRow("reset, getConfig") << "reset"
                                      << "getConfig" << couldNotConnect;
    // A reply cut short of the length it announced is never taken for the whole.
    QTest::newRow("cutClose, getLogs") << "cutClose"
                                       << "getLogs" << couldNotConnect;
    QTest::newRow("cutReset, getLogs") << "cutReset"
                                       << "getLogs" << couldNotConnect;
    QTest::newRow("cutClose, getServerInfo") << "cutClose"
                                             << "getServerInfo" << couldNotConnect;
    QTest::newRow("cutReset, getCustomConfig") << "cutReset"
                                               << "getCustomConfig" << couldNotConnect;
    // Replies without end are cut off at what the operation takes.
    QTest::newRow("endlessBody, getServerInfo") << "endlessBody"
                                                << "getServerInfo" << invalid;
    // Without a cap this call would read and store data for as long as the agent kept sending,
    // since no end of the body ever comes.
    QTest::newRow("endlessBody, getConfig") << "endlessBody"
                                            << "getConfig" << invalid;
    QTest::newRow("endlessHeader, getCustomConfig") << "endlessHeader"
                                                    << "getCustomConfig" << invalid;
    // 100 KiB of header in one piece is as much over the cap as in many.
    QTest::newRow("largeHeader, getServerInfo") << "largeHeader"
                                                << "getServerInfo" << invalid;
    QTest::newRow("largeHeader, getLogs") << "largeHeader"
                                          << "getLogs" << invalid;
    // The cap bounds how much of the reply is read, but passing it does not turn a command into a
    // failure.
    QTest::newRow("endlessBody, setClientEnabled") << "endlessBody"
                                                   << "setClientEnabled"
                                                   << "done";
    QTest::newRow("reset, setVideoSettings") << "reset"
                                             << "setVideoSettings"
                                             << "done";
    QTest::newRow("noEmptyLine, getServerInfo") << "noEmptyLine"
                                                << "getServerInfo" << invalid;
    // A reply that would be invalid data for a read does not matter to a command, whose result
    // does not depend on what the agent answers.
    QTest::newRow("noEmptyLine, setCustomConfig") << "noEmptyLine"
                                                  << "setCustomConfig"
                                                  << "done";
    // Bytes that are not UTF-8 end in different failures depending on the operation: the two JSON
    // reads below report the request as unimplemented, while getCustomConfig lets the
    // FormatException of the decoding through.
    QTest::newRow("invalidUtf8, getServerInfo")
        << "invalidUtf8"
        << "getServerInfo"
        << "TesmoApiException: GET /ServerInfo is unimplemented.";
    QTest::newRow("invalidUtf8, getStreamIntegration")
        << "invalidUtf8"
        << "getStreamIntegration"
        << "TesmoApiException: GET /StreamIntegration is unimplemented.";
    QTest::newRow("invalidUtf8, getCustomConfig") << "invalidUtf8"
                                                  << "getCustomConfig"
                                                  << "FormatException";
    QTest::newRow("invalidUtf8Header, getServerInfo") << "invalidUtf8Header"
                                                      << "getServerInfo"
                                                      << "FormatException";
    // The header is decoded as text for every read shown here, so getConfig fails as well,
    // although it returns its body as raw bytes.
    QTest::newRow("invalidUtf8Header, getConfig") << "invalidUtf8Header"
                                                  << "getConfig"
                                                  << "FormatException";
    // Text that is not JSON gives the default values here but a FormatException from
    // getStreamIntegration in the next row. Callers have to be ready for both.
    QTest::newRow("nonJson, getServerInfo") << "nonJson"
                                            << "getServerInfo"
                                            << "ServerInfo(0, 0, 0, false)";
    QTest::newRow("nonJson, getStreamIntegration") << "nonJson"
                                                   << "getStreamIntegration"
                                                   << "FormatException";
    // The agent sends 5 bytes at a time, so the status line, the empty line and the JSON are each
    // likely to be split between reads. The client has to gather the pieces before it looks at
    // them.
    QTest::newRow("trickle, getServerInfo") << "trickle"
                                            << "getServerInfo" << normalInfo;
    QTest::newRow("trickle, getCustomConfig") << "trickle"
                                              << "getCustomConfig"
                                              << "text:a = 1";
    QTest::newRow("trickle, getStreamIntegration") << "trickle"
                                                   << "getStreamIntegration"
                                                   << "true";
    QTest::newRow("trickle, setClientEnabled") << "trickle"
                                               << "setClientEnabled"
                                               << "done";
  }

  void faultModes() {
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    QVERIFY(lab_->set(kFaulty, {{"fault", fault}}));
    const QString outcome = outcomeOf(kFaulty, operation);
    // The fault is taken back before the comparison, because a failed QCOMPARE leaves the function
    // at once and the next user of kFaulty would inherit the fault.
    QVERIFY(lab_->set(kFaulty, {{"fault", "none"}}));
    QCOMPARE(outcome, expected);
  }

  void nobodyListening_data() {
    QTest::addColumn<QString>("operation");
    for (const char* operation :
         {"getServerInfo", "getCustomConfig", "setClientEnabled", "setStreamIntegration",
          "setVideoSettings", "setConnectionInfo", "setCustomConfig", "setIniFileValues"}) {
      QTest::newRow(operation) << operation;
    }
  }

  // A command that never reached the agent is a failure, with the socket's reason as its cause.
  void nobodyListening() {
    QFETCH(QString, operation);
    TesmoApiCaller caller(kNobody);
    try {
      test_support::run(perform(caller, operation));
      QFAIL("no failure");
    } catch (const TesmoApiException& failure) {
      QCOMPARE(failure.message(), QStringLiteral("Could not connect to device."));
      // The cause is checked for null before the next line dereferences it.
      QVERIFY(failure.causeException());
      QVERIFY2(failure.causeException()->toString().startsWith(QStringLiteral("SocketException: ")),
               qPrintable(failure.toString()));
      // The message itself is general, so the full text has to name the address: that is what
      // tells a reader of the log which camera could not be reached.
      QVERIFY(failure.toString().contains(kNobody));
    }
  }

  // A peer that resets the connection as soon as the request begins to arrive: the command did
  // not get through.
  void commandCutOffWhileWriting() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(kFixture), TesmoApiCaller::port));
    int accepted = 0;
    qint64 received = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
      // One newConnection signal can stand for several waiting connections, so they are taken
      // until none is left.
      while (QTcpSocket* peer = server.nextPendingConnection()) {
        ++accepted;
        connect(peer, &QTcpSocket::readyRead, peer, [&received, peer] {
          received += peer->readAll().size();
          // Lingering switched on with a time of 0 makes the close discard unsent data and send a
          // reset. It has to be set before the abort below, which closes the socket.
          const linger reset{1, 0};  // close with RST, not FIN
          setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                     sizeof reset);
          peer->abort();
          // The peer is still emitting readyRead at this point, so it must not be deleted
          // directly; deleteLater waits until control is back in the event loop.
          peer->deleteLater();
        });
      }
    });
    TesmoApiCaller caller(kFixture);
    // Larger than what the operating system's buffers could take in on the agent's behalf.
    const QString text(32 * 1024 * 1024, QLatin1Char('x'));
    // This is the other side of the "reset" rows in faultModes, where a command counts as done:
    // there the request had been written, here most of it is still waiting to be sent when the
    // connection breaks.
    QVERIFY_THROWS_EXCEPTION(TesmoApiException, test_support::run(caller.setCustomConfig(text)));
    // A single connection shows that the client did not quietly repeat the command, and the bytes
    // counted below show that the reset came after the request had begun to arrive.
    QCOMPARE(accepted, 1);
    QVERIFY(received > 0);
  }

  void callsInFlightAtOnce() {
    // Earlier tests have sent commands to this camera, so its state is set again to the values
    // that the expected results are built from.
    QVERIFY(lab_->set(kCamera, {{"clientStatus", 1},
                                {"adminRightsHeld", false},
                                {"listeningSeconds", 300},
                                {"customConfig", "a = 1"}}));
    lab_->clearRequests(kCamera);
    auto hanging = std::make_unique<TesmoApiCaller>(kSilent);
    const auto hangingOutcome = start(*hanging, QStringLiteral("getServerInfo"));

    // Calling an operation starts it, so the six reads, the logs, the command and the config are
    // all under way before the first co_await. The results are gathered in the order of the
    // awaits, not in the order the replies arrive, which makes the list predictable.
    auto together = [](TesmoApiCaller& camera, TesmoApiCaller& faulty) -> QCoro::Task<QStringList> {
      std::vector<QCoro::Task<ServerInfo>> infos;
      for (int i = 0; i < 6; ++i) {
        infos.push_back(camera.getServerInfo());
      }
      auto logs = faulty.getLogs();
      auto command = camera.setClientEnabled(true);
      auto custom = camera.getCustomConfig();
      QStringList results;
      for (auto& info : infos) {
        results.append(describe(co_await std::move(info)));
      }
      results.append(QString::number((co_await std::move(logs)).size()));
      co_await std::move(command);
      results.append((co_await std::move(custom)).value_or(QStringLiteral("none")));
      co_return results;
    };
    // The logs now take at least 20 pieces of 1000 bytes, with the interval of 1 ms left from
    // initTestCase, so this call stays open while the other camera answers.
    QVERIFY(
        lab_->set(kFaulty, {{"fault", "trickle"}, {"trickleBytes", 1000}, {"logsSize", 20000}}));
    TesmoApiCaller camera(kCamera);
    TesmoApiCaller faulty(kFaulty);
    QStringList results = test_support::run(together(camera, faulty));
    // The values of initTestCase are put back before any comparison that could leave the function
    // early.
    QVERIFY(lab_->set(kFaulty, {{"fault", "none"}, {"trickleBytes", 5}, {"logsSize", 200}}));
    // The command may land before or after each read; every read agrees with one of the two.
    for (QString& result : results) {
      // setClientEnabled(true) moves the client status from 1 to 3. A read answered after it says
      // "(3, 300, 3," and is rewritten to the earlier form, so either order of arrival passes
      // while any other value still fails.
      result.replace(QStringLiteral("(3, 300, 3,"), QStringLiteral("(3, 300, 1,"));
    }
    QStringList expected(6, QStringLiteral("ServerInfo(3, 300, 1, false)"));
    expected << QStringLiteral("20000") << QStringLiteral("a = 1");
    QCOMPARE(results, expected);
    // Six reads of the server info, one command and one read of the config make 8. The logs went
    // to the other camera.
    QCOMPARE(lab_->requests(kCamera).size(), 8);
    QCOMPARE(lab_->camera(kCamera).value("clientStatus").toInt(), 3);

    // The silent agent has kept its call open all along; it ends with its caller.
    QVERIFY(!hangingOutcome->has_value());
    // The request did reach the silent agent, so the empty outcome above means a call that is
    // waiting for its reply and not one that was never sent.
    QVERIFY(lab_->camera(kSilent).value("requestCount").toInt() >= 1);
    hanging.reset();
    QVERIFY(test_support::waitUntil([&] { return hangingOutcome->has_value(); }));
  }

  // An agent that never answers, or drips its reply (each byte well within any silence), holds no
  // call for ever: each ends on its own, none waits for a Cancel. A command the agent had whole
  // but never answered is not taken for done.
  void slowAgentsEnd() {
    const std::pair<QString, QString> calls[] = {
        {kSilent, QStringLiteral("getServerInfo")},
        {kSilent, QStringLiteral("setVideoSettings")},
        {kDripping, QStringLiteral("getServerInfo")},
        {kDripping, QStringLiteral("setClientEnabled")},
        {kDrippingBody, QStringLiteral("getLogs")},
    };
    std::vector<std::unique_ptr<TesmoApiCaller>> callers;
    std::vector<std::shared_ptr<std::optional<QString>>> outcomes;
    // The five calls run side by side, so the test lasts about as long as the slowest of them and
    // not as long as their sum. Each client is held by pointer, which keeps the references in the
    // running coroutines valid when the vector grows.
    for (const auto& [address, operation] : calls) {
      callers.push_back(std::make_unique<TesmoApiCaller>(address));
      outcomes.push_back(start(*callers.back(), operation));
    }
    const bool ended = test_support::waitUntil(
        [&] {
          return std::all_of(outcomes.begin(), outcomes.end(),
                             [](const auto& outcome) { return outcome->has_value(); });
        },
        20000);
    // Whether the calls ended by themselves is already recorded. Dropping the clients afterwards
    // ends any call still open, and that end cannot be mistaken for success.
    callers.clear();
    QVERIFY(ended);
    for (const auto& outcome : outcomes) {
      // The first star reaches the shared optional, the second its value. The check above
      // guarantees that there is one.
      QCOMPARE(**outcome, QStringLiteral("TesmoApiException: Could not connect to device."));
    }
  }

  // The reply to a command is logged by its byte values, of a long reply only the first: a reply
  // of a megabyte once made a list of 4 MB (105 MB of memory) to log 4 KiB of it.
  void longCommandReplyLoggedShort() {
    // The header is 44 bytes, so the reply has 1048620 bytes in all. That is the number expected
    // at the end of the log line, which counts the header as well as the body.
    const QByteArray reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(1024 * 1024, '\x7f');
    QVERIFY(lab_->set(
        kOverridden,
        {{"overrides",
          QJsonObject{{"/CustomConfig",
                       QJsonObject{{"base64", QString::fromLatin1(reply.toBase64())}}}}}}));
    const test_support::RecordedLog log(test_support::RecordedLog::Levels::infoAndAbove);
    QCOMPARE(outcomeOf(kOverridden, QStringLiteral("setCustomConfig")), QStringLiteral("done"));
    QVERIFY(
        lab_->set(kOverridden, {{"overrides", QJsonObject{{"/CustomConfig", QJsonValue::Null}}}}));
    const QStringList lines =
        test_support::RecordedLog::lines().filter(QStringLiteral("POST ret: "));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].size() < 5000, qPrintable(QString::number(lines[0].size())));
    // These ten values are the bytes of "HTTP/1.1 2", so the logged part begins at the start of
    // the reply, header included.
    QVERIFY2(lines[0].contains(QStringLiteral("POST ret: [72, 84, 84, 80, 47, 49, 46, 49, 32, 50")),
             qPrintable(lines[0].left(100)));
    QVERIFY2(lines[0].endsWith(QStringLiteral("… (%1 bytes in all)").arg(reply.size())),
             qPrintable(lines[0].right(100)));
  }

  // Every call still awaited ends with ClientClosed, also a command the agent already had whole.
  void droppingTheCallerEndsItsConnections_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("GET") << "getServerInfo";
    QTest::newRow("POST") << "setVideoSettings";
  }

  void droppingTheCallerEndsItsConnections() {
    QFETCH(QString, operation);
    auto caller = std::make_unique<TesmoApiCaller>(kSilent);
    const auto outcome = start(*caller, operation);
    // The wait runs the event loop, which gives the request time to reach the agent. The client is
    // then destroyed in the middle of waiting for a reply and not before it has connected.
    QTest::qWait(100);
    QVERIFY(!outcome->has_value());
    caller.reset();
    QVERIFY(!outcome->has_value());  // never from inside the destructor
    // The waiting coroutine is resumed from the event loop, so the outcome appears only once the
    // loop runs again. Code that resumes there may no longer use the client.
    QVERIFY(test_support::waitUntil([&] { return outcome->has_value(); }));
    QCOMPARE(**outcome, QStringLiteral("ClientClosed"));
  }
};

// The macro supplies main with an application object, whose event loop the sockets need. The
// generated moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestTesmoApiCaller)
#include "test_tesmo_api_caller.moc"
