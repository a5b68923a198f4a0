// The simulated camera's firmware: the app's camera operations and wizards will trust it, so it is
// checked here against clients that share nothing with the app or the lab: Debian's curl, a
// Digest client written out in this file, Python's RSA and GNU tar.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/lab_camera.h"
#include "support/loopback.h"

namespace {

// Each camera has a loopback address of its own, so all five can serve HTTP on port 80 at once.
// The tests divide them by what they disturb: kFaulty takes the injected faults, kFormat goes
// offline while it formats, kUsers gains a second account, and kVivotek is expected to refuse
// connections. kCamera serves the remaining tests, which put back only some of the state they
// change.
const QString kCamera = loopback::address(loopback::labFirmware, 0, 1);
const QString kFaulty = loopback::address(loopback::labFirmware, 0, 2);
const QString kFormat = loopback::address(loopback::labFirmware, 0, 3);
const QString kVivotek = loopback::address(loopback::labFirmware, 0, 4);
const QString kUsers = loopback::address(loopback::labFirmware, 0, 5);
// The space, the non-ASCII letter and the "#" are deliberate: they check that the password
// survives curl's command line and that both ends hash the same UTF-8 bytes.
const QString kPassword = QStringLiteral("Pw ü#1");
const QString kTime = QStringLiteral("/LAPI/V1.0/System/Time");
const QString kQuota = QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota");
const QString kUser = QStringLiteral("/LAPI/V1.1/System/Security/User");

// Encrypts a text with RSA PKCS#1 v1.5 for the public key (hexadecimal E and N) and prints it in
// base64; the exponent "new" takes a key of its own instead, which the camera cannot decrypt.
const QString kEncrypt = QStringLiteral(R"(
import base64, sys
from cryptography.hazmat.primitives.asymmetric import padding, rsa
e, n, text = sys.argv[1:4]
key = (rsa.generate_private_key(public_exponent=65537, key_size=2048).public_key() if e == "new"
       else rsa.RSAPublicNumbers(int(e, 16), int(n, 16)).public_key())
print(base64.b64encode(key.encrypt(text.encode(), padding.PKCS1v15())).decode())
)");

// Digest hashes the hexadecimal text of the inner hashes, not their raw bytes, so this returns 32
// lower-case hex digits ready to be joined into the next input.
QByteArray md5(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// What curl brought back: its exit code, the last status and the body.
struct Curl {
  // Stays -1 when curl had to be killed, so a hung run matches none of the exit codes the tests
  // expect.
  int exit = -1;
  // 0 means that no response arrived at all, as when the connection is refused.
  int status = 0;
  QByteArray headers;  // every response's, the challenge's too
  QByteArray body;
  QByteArray trace;  // standard error: curl's own messages
  // A body that is not JSON gives an empty object here, and response(), data() and code() build on
  // it, so a broken answer shows up as missing values and not as a crash.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  QJsonObject response() const { return json().value("Response").toObject(); }
  QJsonValue data() const { return response().value("Data"); }
  // 0 is the camera's success code, so a missing or non-numeric code must not read as 0; it
  // becomes -1. A test that expects a failure asks for a code above 0, which -1 does not satisfy
  // either.
  int code() const { return response().value("ResponseCode").toInt(-1); }
};

// One HTTP response read off a raw socket.
struct Reply {
  int status = 0;
  QByteArray head;
  QByteArray body;
  // Set when the peer ended the connection before a whole response had come; status and body then
  // hold whatever part arrived.
  bool closedByPeer = false;
  // Finds the first line with this name, ignoring case, and returns "" if there is none. The colon
  // is part of the match, so a longer name with the same beginning is not taken. For
  // "Content-Length: 12" the 15 characters up to and including the colon are cut, and trimming
  // removes the space and the carriage return.
  QByteArray header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
      if (line.toLower().startsWith(name.toLower() + ':')) {
        return line.mid(name.size() + 1).trimmed();
      }
    }
    return {};
  }
};

// A hand-written HTTP/1.1 client on one connection to a camera's firmware port.
class RawClient {
 public:
  // Blocks for up to 3 s. A failure is only recorded, so a test must check connected() before it
  // sends.
  explicit RawClient(const QString& address) {
    socket_.connectToHost(address, 80);
    connected_ = socket_.waitForConnected(3000);
  }
  bool connected() const { return connected_; }

  // Sends the bytes exactly as given, which lets a test compare them later with the camera's
  // request log. The caller supplies the blank line and the Content-Length itself.
  Reply send(const QByteArray& request) {
    socket_.write(request);
    return read();
  }

  // Reads one response whole (by its Content-Length), or what came until the peer closed.
  Reply read(int waitMs = 5000) {
    Reply reply;
    QElapsedTimer timer;
    timer.start();
    qsizetype headEnd = -1;
    qsizetype length = -1;
    while (timer.elapsed() < waitMs) {
      // buffer_ outlives the call, so bytes that belong to the next response wait there for the
      // next read().
      buffer_ += socket_.readAll();
      headEnd = buffer_.indexOf("\r\n\r\n");
      if (headEnd >= 0 && length < 0) {
        reply.head = buffer_.left(headEnd);
        // Parsed once, as soon as the head is complete. Without a Content-Length the value is 0,
        // so the response counts as whole at the end of its head.
        length = reply.header("Content-Length").toLongLong();
      }
      // The 4 is the length of the blank line's "\r\n\r\n". With a head of 120 bytes and a body of
      // 30, the response is whole at 154 buffered bytes.
      if (headEnd >= 0 && buffer_.size() >= headEnd + 4 + length) {
        break;
      }
      // Checked after the buffer was filled and tested, so a response whose last bytes came
      // together with the close is still returned as a whole one.
      if (socket_.state() != QAbstractSocket::ConnectedState) {
        reply.closedByPeer = true;
        break;
      }
      // Short waits keep the loop going round, so that a close or the end of waitMs is noticed
      // even if no data comes.
      socket_.waitForReadyRead(50);
    }
    // No complete head arrived: status stays 0 and the bytes remain in buffer_, so a later read()
    // can continue with them.
    if (headEnd < 0) {
      return reply;
    }
    // In "HTTP/1.1 401" the version takes positions 0 to 7 and the space position 8, so the status
    // is the three characters from position 9.
    reply.status = buffer_.mid(9, 3).toInt();
    reply.body = buffer_.mid(headEnd + 4, length);
    // Removes just this response and leaves what follows it. The limit matters when the wait ended
    // part-way and the buffer holds less than the promised length.
    buffer_.remove(0, std::min(buffer_.size(), headEnd + 4 + length));
    return reply;
  }

  // Whether the peer ends the connection within `waitMs` (nothing more arrives meanwhile).
  bool closesWithin(int waitMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
      if (socket_.state() != QAbstractSocket::ConnectedState) {
        return true;
      }
      socket_.waitForReadyRead(50);
      // Late bytes are kept for the next read() and do not count as a close; only the socket's
      // state decides the result.
      buffer_ += socket_.readAll();
    }
    return false;
  }

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
  bool connected_ = false;
};

// Takes the nonce out of the challenge's WWW-Authenticate header. It is empty when the header or
// the parameter is missing, so a comparison with an issued nonce fails rather than passing by
// accident.
QByteArray nonceOf(const Reply& challenge) {
  static const QRegularExpression nonce(QStringLiteral("nonce=\"([^\"]*)\""));
  return nonce.match(QString::fromLatin1(challenge.header("WWW-Authenticate")))
      .captured(1)
      .toLatin1();
}

}  // namespace

// All tests share one running lab and one temporary directory. Qt Test calls the slots in the
// order of their declaration, and a slot with a matching _data slot once for each row, so what one
// test leaves on a camera is what the next one finds. A test that sets a fault or switches
// something off therefore undoes it before it ends.
class TestLabFirmware : public QObject {
  Q_OBJECT

 private:
  // Holds the body and header files of the latest curl run. The names are fixed, so each run
  // replaces the files of the one before.
  QTemporaryDir dir_;
  std::unique_ptr<LabCamera> lab_;

  // Runs curl to its end and gathers what it wrote: the status comes from standard output, the
  // body and headers from files, and curl's messages from standard error. With --digest curl first
  // sends a request without credentials and answers the challenge it gets, so an ordinary call
  // costs the camera two requests.
  Curl curl(const QString& address, const QString& path, const QStringList& extra = {},
            const QString& user = QStringLiteral("admin"), const QString& password = kPassword) {
    const QString body = dir_.filePath(QStringLiteral("body"));
    const QString headers = dir_.filePath(QStringLiteral("headers"));
    // Without this, a run that receives nothing would show the files of the run before as its own
    // answer.
    QFile::remove(body);
    QFile::remove(headers);
    QProcess process;
    // The caller's extra options come after the defaults because curl takes the last value of a
    // repeated option: a test shortens the 30 s limit by passing --max-time again. The colon after
    // the user name is written even for an empty password, since curl would otherwise prompt for
    // one.
    process.start(
        QStringLiteral("curl"),
        QStringList{QStringLiteral("--silent"), QStringLiteral("--max-time"), QStringLiteral("30"),
                    QStringLiteral("--digest"), QStringLiteral("--user"),
                    user + QLatin1Char(':') + password, QStringLiteral("--output"), body,
                    QStringLiteral("--dump-header"), headers, QStringLiteral("--write-out"),
                    QStringLiteral("%{http_code}")} +
            extra + QStringList{QStringLiteral("http://") + address + path});
    Curl result;
    // 40 s is longer than curl's own limit of 30 s, so a stalled transfer normally ends with
    // curl's timeout code 28 and this branch catches only a curl that hangs or did not start.
    if (!process.waitForFinished(40000)) {
      qWarning("curl did not end");
      process.kill();
      process.waitForFinished();
      return result;
    }
    result.exit = process.exitCode();
    // curl prints 000 when it saw no response, which becomes 0.
    result.status = process.readAllStandardOutput().toInt();
    result.trace = process.readAllStandardError();
    QFile bodyFile(body);
    if (bodyFile.open(QIODevice::ReadOnly)) {
      result.body = bodyFile.readAll();
    }
    QFile headersFile(headers);
    if (headersFile.open(QIODevice::ReadOnly)) {
      result.headers = headersFile.readAll();
    }
    return result;
  }

  Curl put(const QString& address, const QString& path, const QByteArray& json,
           const QString& method = QStringLiteral("PUT"),
           const QString& user = QStringLiteral("admin"), const QString& password = kPassword) {
    // --data-binary sends the JSON unaltered, and the explicit Content-Type replaces the form type
    // that curl would otherwise add. The method is named by --request because a data option alone
    // would make curl send a POST.
    return curl(address, path,
                {QStringLiteral("--request"), method, QStringLiteral("--header"),
                 QStringLiteral("Content-Type: text/plain; charset=utf-8"),
                 QStringLiteral("--data-binary"), QString::fromUtf8(json)},
                user, password);
  }

  // The camera's public key as it hands it out.
  std::pair<QString, QString> publicKey(const QString& address) {
    // If the read fails, both texts are empty. E and N are hexadecimal, which is the form
    // encrypt() passes on to Python.
    const QJsonObject data =
        curl(address, QStringLiteral("/LAPI/V1.1/System/Security/RSA")).data().toObject();
    return {data.value("RSAPublicKeyE").toString(), data.value("RSAPublicKeyN").toString()};
  }

  // `text` encrypted by Python for the key (e, n); "" when Python fails.
  static QString encrypt(const QString& e, const QString& n, const QString& text) {
    // PKCS#1 v1.5 padding is random, so two calls with the same text give different results; a
    // test can check a ciphertext only by what the camera decrypts from it. With "new" as e the
    // modulus is not used and may be empty.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), kEncrypt, e, n, text});
    if (!python.waitForFinished(20000) || python.exitCode() != 0) {
      qWarning("python3: %s", python.readAllStandardError().constData());
      return {};
    }
    return QString::fromLatin1(python.readAllStandardOutput().trimmed());
  }

  // Reads the camera's request log through the lab's control interface, in the order of arrival.
  // The control status is dropped: a failed call gives an empty array, which the callers' size
  // checks catch.
  QJsonArray firmwareRequests(const QString& address) {
    return lab_->control("GET", QStringLiteral("/cameras/%1/firmware-requests").arg(address))
        .second.value("requests")
        .toArray();
  }

  // An Authorization value for one request, as an RFC 2617 client computes it.
  static QByteArray authorization(const QByteArray& scheme, const QByteArray& user,
                                  const QByteArray& password, const QByteArray& realm,
                                  const QByteArray& nonce, const QByteArray& method,
                                  const QByteArray& uri, int nc, bool withQop,
                                  const QByteArray& extra = {}) {
    // The response hashes the very realm, uri and nonce that are sent. A tampered value therefore
    // still has a consistent hash, and the camera has to notice the value itself and cannot rely
    // on a mismatching hash.
    const QByteArray ha1 = md5(user + ':' + realm + ':' + password);
    const QByteArray ha2 = md5(method + ':' + uri);
    // nc is eight hexadecimal digits, so 1 is sent as 00000001 and 10 would be 0000000a. The same
    // text goes into the hash and into the header.
    const QByteArray ncText = QByteArray::number(nc, 16).rightJustified(8, '0');
    const QByteArray cnonce = "0a4f113b";
    const QByteArray response =
        withQop ? md5(ha1 + ':' + nonce + ':' + ncText + ':' + cnonce + ":auth:" + ha2)
                : md5(ha1 + ':' + nonce + ':' + ha2);
    // The challenge's opaque is not sent back, so the tests that succeed also show that the camera
    // accepts an answer without it.
    QByteArray value = scheme + " username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                       nonce + "\", uri=\"" + uri + "\", response=\"" + response + '"';
    if (withQop) {
      value += ", qop=auth, nc=" + ncText + ", cnonce=\"" + cnonce + '"';
    }
    // extra goes in after a complete and correct answer, so a row can spoil the header with one
    // more parameter and leave the rest right.
    return value + extra;
  }

 private Q_SLOTS:
  // If a check fails here, Qt Test runs none of the test functions, so they may use lab_ without
  // testing it for null.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", kCamera}, {"password", kPassword}},
        QJsonObject{{"address", kFaulty}, {"password", kPassword}},
        QJsonObject{{"address", kFormat}, {"password", kPassword}, {"formatSeconds", 1.5}},
        QJsonObject{{"address", kVivotek}, {"vendor", "Vivotek"}, {"password", kPassword}},
        QJsonObject{{"address", kUsers}, {"password", kPassword}},
    });
    QVERIFY(lab_);
  }

  void curlLogsInAndReads_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("member");  // one member of "Data" the answer must hold
    QTest::newRow("users") << kUser << "UserDetailInfoList";
    QTest::newRow("clock") << kTime << "DeviceTime";
    QTest::newRow("public key") << "/LAPI/V1.1/System/Security/RSA"
                                << "RSAPublicKeyN";
    QTest::newRow("quota") << kQuota << "TotalCapability";
  }

  void curlLogsInAndReads() {
    QFETCH(QString, path);
    QFETCH(QString, member);
    const Curl reply = curl(kCamera, path);
    QCOMPARE(reply.exit, 0);
    QCOMPARE(reply.status, 200);
    // The header file holds both responses of the exchange, so the challenge is still visible
    // although the final status is 200.
    QVERIFY(reply.headers.contains("WWW-Authenticate: Digest realm=\""));  // challenged first
    const QJsonObject response = reply.response();
    QCOMPARE(response.value("ResponseURL").toString(), path);
    QCOMPARE(response.value("CreatedID").toInt(), -1);
    for (const char* code : {"ResponseCode", "SubResponseCode", "StatusCode"}) {
      // The default of -1 makes a missing member fail; without it an absent code would pass as 0.
      QCOMPARE(response.value(code).toInt(-1), 0);
    }
    QCOMPARE(response.value("ResponseString").toString(), QStringLiteral("Succeed"));
    QVERIFY2(reply.data().toObject().contains(member), reply.body.constData());
  }

  void answersOfTheRead() {
    const QJsonObject users = curl(kCamera, kUser).data().toObject();
    QCOMPARE(users.value("Num").toInt(), 1);
    // The whole object is compared, so any further member, such as a password, would fail the
    // test. "UerID" is the spelling on the wire and has to stay.
    QCOMPARE(users.value("UserDetailInfoList").toArray().at(0).toObject(),
             (QJsonObject{{"UerID", 1}, {"UserName", "admin"}, {"Level", 0}}));
    const QJsonObject key =
        curl(kCamera, QStringLiteral("/LAPI/V1.1/System/Security/RSA")).data().toObject();
    QCOMPARE(key.value("RSAPublicKeyE").toString(), QStringLiteral("010001"));
    // 512 hexadecimal digits are 2048 bits, the size of the modulus. The digits must be upper case
    // and keep their leading places.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{512}$"))
                .match(key.value("RSAPublicKeyN").toString())
                .hasMatch());
    const QJsonObject quota = curl(kCamera, kQuota).data().toObject();
    QCOMPARE(quota.value("TotalCapability").toInt(), 30436);
    // The three quotas together use up the card exactly; none of the 30436 is left over.
    QCOMPARE(quota.value("RecordQuota").toInt() + quota.value("PictureQuota").toInt() +
                 quota.value("AIPictureQuota").toInt(),
             30436);
    QVERIFY(curl(kCamera, QStringLiteral("/LAPI/V1.0/System/Security/Login"),
                 {QStringLiteral("--request"), QStringLiteral("PUT")})
                .code() == 0);
    // Unknown paths and wrong methods fail in the envelope too.
    const Curl unknown = curl(kCamera, QStringLiteral("/LAPI/V1.0/System/Nothing"));
    QCOMPARE(unknown.status, 404);
    QVERIFY(unknown.code() > 0);
    QCOMPARE(curl(kCamera, kTime, {QStringLiteral("--request"), QStringLiteral("DELETE")}).status,
             405);
  }

  void refusedLogIns_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Differs from the right password only in "u" for "ü", so a camera that dropped accents or
    // mangled non-ASCII letters would let it in.
    QTest::newRow("wrong password") << "admin"
                                    << "Pw u#1";
    QTest::newRow("empty password") << "admin" << QString();
    QTest::newRow("unknown user") << "root" << kPassword;
  }

  void refusedLogIns() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    // Empties the log first, so that the two entries counted below can only come from this log-in.
    QCOMPARE(
        lab_->control("DELETE", QStringLiteral("/cameras/%1/firmware-requests").arg(kCamera)).first,
        200);
    const Curl reply = curl(kCamera, kTime, {}, user, password);
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.json().isEmpty());
    // curl answered the challenge once and was refused with a fresh one.
    QList<QByteArray> challenges;
    for (const QByteArray& line : reply.headers.split('\n')) {
      if (line.startsWith("WWW-Authenticate:")) {
        challenges.append(line.trimmed());
      }
    }
    // One challenge answers the request without credentials and one refuses the answer. They must
    // differ, so that a refused client gets a new nonce.
    QCOMPARE(challenges.size(), 2);
    QVERIFY(challenges[0] != challenges[1]);
    const QJsonArray log = firmwareRequests(kCamera);
    QCOMPARE(log.size(), 2);
    // The log keeps the order of arrival: entry 0 is curl's first try without credentials, entry 1
    // its answer to the challenge.
    QVERIFY(!log[0]["text"].toString().contains("Authorization"));
    QVERIFY(log[1]["text"].toString().contains("Authorization: Digest username=\"" + user));
  }

  // Every part of a Digest answer counts; each row tampers with one, on one kept connection.
  void digestAnswerChecked_data() {
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QString>("nonce");  // "issued", "cut at =" or "unknown"
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("realm");  // "" = the camera's
    QTest::addColumn<QString>("ncs");       // the nc of each request in turn
    QTest::addColumn<bool>("withQop");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("statuses");  // the status of each request
    const QByteArray time = kTime.toLatin1();
    const QByteArray pack = "/LAPI/V1.0/System/Diagnosis/PackStatus";
    const QByteArray packQuery = pack + "?FilePath=/mnt/none.tgz";
    // Counts must rise but may skip: 5 after 2 is accepted, as when a client's requests in between
    // were lost.
    QTest::newRow("right, nc counts up")
        << QByteArray("Digest") << "issued" << time << time << QByteArray() << "1 2 5" << true
        << QByteArray() << "200 200 200";
    QTest::newRow("nc replayed") << QByteArray("Digest") << "issued" << time << time << QByteArray()
                                 << "1 1" << true << QByteArray() << "200 401";
    QTest::newRow("nc going back") << QByteArray("Digest") << "issued" << time << time
                                   << QByteArray() << "3 2" << true << QByteArray() << "200 401";
    QTest::newRow("nonce never issued") << QByteArray("Digest") << "unknown" << time << time
                                        << QByteArray() << "1" << true << QByteArray() << "401";
    // The nonce ends in "=" padding, and some clients cut a parameter at that sign. The camera has
    // to recognise the nonce without its padding.
    QTest::newRow("nonce cut at its padding")
        << QByteArray("Digest") << "cut at =" << time << time << QByteArray() << "1" << true
        << QByteArray() << "200";
    QTest::newRow("uri of another path")
        << QByteArray("Digest") << "issued" << time << QByteArray("/LAPI/V1.1/System/Security/RSA")
        << QByteArray() << "1" << true << QByteArray() << "401";
    // 404 is the good result in this row and the next: the log-in was accepted and the camera went
    // on to look for a file that it does not have. A refused uri would give 401.
    QTest::newRow("uri without the query") << QByteArray("Digest") << "issued" << packQuery << pack
                                           << QByteArray() << "1" << true << QByteArray() << "404";
    QTest::newRow("uri with the query")
        << QByteArray("Digest") << "issued" << packQuery << packQuery << QByteArray() << "1" << true
        << QByteArray() << "404";
    QTest::newRow("uri with another query")
        << QByteArray("Digest") << "issued" << packQuery << pack + "?FilePath=/etc/passwd"
        << QByteArray() << "1" << true << QByteArray() << "401";
    QTest::newRow("another realm") << QByteArray("Digest") << "issued" << time << time
                                   << QByteArray("Other") << "1" << true << QByteArray() << "401";
    QTest::newRow("no qop where it was offered")
        << QByteArray("Digest") << "issued" << time << time << QByteArray() << "1" << false
        << QByteArray() << "401";
    QTest::newRow("scheme in lower case") << QByteArray("digest") << "issued" << time << time
                                          << QByteArray() << "1" << true << QByteArray() << "200";
    QTest::newRow("no space after a comma, algorithm")
        << QByteArray("Digest") << "issued" << time << time << QByteArray() << "1" << true
        << QByteArray(",algorithm=md5") << "200";
    QTest::newRow("wrong opaque") << QByteArray("Digest") << "issued" << time << time
                                  << QByteArray() << "1" << true << QByteArray(", opaque=\"0000\"")
                                  << "401";
    QTest::newRow("MD5-sess") << QByteArray("Digest") << "issued" << time << time << QByteArray()
                              << "1" << true << QByteArray(", algorithm=MD5-sess") << "401";
    QTest::newRow("unterminated quote")
        << QByteArray("Digest") << "issued" << time << time << QByteArray() << "1" << true
        << QByteArray(", note=\"x") << "401";
    QTest::newRow("a parameter twice")
        << QByteArray("Digest") << "issued" << time << time << QByteArray() << "1" << true
        << QByteArray(", username=\"admin\"") << "401";
    // Sends correct Digest parameters under the wrong scheme name, so the scheme alone is the
    // reason for the refusal.
    QTest::newRow("Basic") << QByteArray("Basic") << "issued" << time << time << QByteArray() << "1"
                           << true << QByteArray() << "401";
  }

  void digestAnswerChecked() {
    QFETCH(QByteArray, scheme);
    QFETCH(QString, nonce);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, uri);
    QFETCH(QByteArray, realm);
    QFETCH(QString, ncs);
    QFETCH(bool, withQop);
    QFETCH(QByteArray, extra);
    QFETCH(QString, statuses);
    RawClient client(kCamera);
    QVERIFY(client.connected());
    const QByteArray request =
        "GET " + target + " HTTP/1.1\r\nHost: " + kCamera.toLatin1() + "\r\n";
    // The first request goes without credentials to obtain a nonce. The connection stays open, so
    // each answer below arrives on the connection that got the challenge.
    const Reply challenge = client.send(request + "\r\n");
    QCOMPARE(challenge.status, 401);
    QByteArray issued = nonceOf(challenge);
    QVERIFY(issued.endsWith("="));  // padded, as cameras write them
    // The nonce is chosen once for the whole row. A new one handed out with a refusal is not taken
    // up, because the rows are about the repeated use of one nonce.
    const QByteArray used = nonce == QLatin1String("issued") ? issued
                            : nonce == QLatin1String("cut at =")
                                ? issued.left(issued.indexOf('='))
                                : QByteArray("AAAAAAAAAAAAAAAAAAAAAA==");
    const QStringList expected = statuses.split(QLatin1Char(' '));
    const QStringList counts = ncs.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < counts.size(); ++i) {
      // An empty realm in the row stands for "IPC", the realm that the camera's own challenge
      // uses.
      const QByteArray value =
          authorization(scheme, "admin", kPassword.toUtf8(), realm.isEmpty() ? "IPC" : realm, used,
                        "GET", uri, counts[i].toInt(), withQop, extra);
      const Reply reply = client.send(request + "Authorization: " + value + "\r\n\r\n");
      QCOMPARE(QString::number(reply.status), expected[i]);
      if (reply.status == 401) {
        // After a refusal, even one for a replayed count, the client must be given a nonce other
        // than the one it used.
        QVERIFY(nonceOf(reply) != issued);  // a fresh challenge
      }
    }
  }

  void requestLogKeepsExactBytes() {
    QCOMPARE(
        lab_->control("DELETE", QStringLiteral("/cameras/%1/firmware-requests").arg(kCamera)).first,
        200);
    RawClient client(kCamera);
    QVERIFY(client.connected());
    const QByteArray body = R"({"UserName":"nobody","BasePermission":1})";
    const QByteArray first =
        "PUT /LAPI/V1.0/System/Security/User/BasePermission HTTP/1.1\r\nHost: x\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // This request is refused but carries a body. The camera has to read that body too, or its
    // bytes would be taken for the start of the second request on the same connection.
    const Reply challenge = client.send(first);
    QCOMPARE(challenge.status, 401);
    const QByteArray second =
        "PUT /LAPI/V1.0/System/Security/User/BasePermission HTTP/1.1\r\nHost: "
        "x\r\nAuthorization: " +
        authorization("Digest", "admin", kPassword.toUtf8(), "IPC", nonceOf(challenge), "PUT",
                      "/LAPI/V1.0/System/Security/User/BasePermission", 1, true) +
        "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const Reply answer = client.send(second);
    QCOMPARE(answer.status, 200);
    QCOMPARE(QJsonDocument::fromJson(answer.body)["Response"]["ResponseCode"].toInt(),
             3);  // no such user
    // A body above 1 MiB is refused before it is read, and kept in part.
    const QByteArray huge = "POST " + kUser.toLatin1() +
                            " HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n" +
                            QByteArray(2 * 1024 * 1024, 'x');
    // Announces 5,000,000 bytes but sends 2 MiB, so a camera that waited for the whole body would
    // never answer. The request has no credentials either: 413 in place of 401 shows that the size
    // is checked first.
    const Reply tooLarge = client.send(huge);
    QCOMPARE(tooLarge.status, 413);
    // The unread rest of the body makes the connection useless for another request, so it has to
    // end.
    QVERIFY(client.closesWithin(3000));

    const QJsonArray log = firmwareRequests(kCamera);
    QCOMPARE(log.size(), 3);
    QCOMPARE(QByteArray::fromBase64(log[0]["base64"].toString().toLatin1()), first);
    QCOMPARE(QByteArray::fromBase64(log[1]["base64"].toString().toLatin1()), second);
    for (int i = 0; i < 2; ++i) {
      QVERIFY(log[i]["complete"].toBool());
      // The defaults in these checks are the opposite of the expected value, so a member missing
      // from the log entry fails.
      QVERIFY(!log[i]["truncated"].toBool(true));
    }
    const QByteArray kept = QByteArray::fromBase64(log[2]["base64"].toString().toLatin1());
    QVERIFY(huge.startsWith(kept));
    // 1 MiB of the body plus up to 1 KiB for the request line and headers is the most that may be
    // kept.
    QVERIFY(kept.size() <= 1024 * 1024 + 1024);
    QVERIFY(!log[2]["complete"].toBool(true));
    QVERIFY(log[2]["truncated"].toBool());
  }

  void connectionsKeptOrEnded() {
    // curl fetches two paths, each challenged, over the one connection it opened.
    const Curl both =
        curl(kCamera, kQuota,
             {QStringLiteral("--verbose"), QStringLiteral("http://") + kCamera + kTime});
    QCOMPARE(both.exit, 0);
    QVERIFY2(both.trace.count("< HTTP/1.1 401") == 2, both.trace.constData());
    QVERIFY2(both.trace.count("< HTTP/1.1 200") == 2, both.trace.constData());
    QVERIFY2(both.trace.count("* Connected to") == 1, both.trace.constData());

    RawClient client(kCamera);
    QVERIFY(client.connected());
    const Reply kept = client.send("GET " + kTime.toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(kept.status, 401);
    // Waits the full 300 ms to see that nothing closes. The next request then uses the same
    // connection, which proves that it still works.
    QVERIFY(!client.closesWithin(300));
    const Reply ended = client.send("GET " + kTime.toLatin1() +
                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(ended.status, 401);
    QCOMPARE(ended.header("Connection"), QByteArray("close"));
    QVERIFY(client.closesWithin(3000));
  }

  void passwordsArriveEncrypted() {
    const auto [e, n] = publicKey(kUsers);
    QVERIFY(!n.isEmpty());
    // Builds the body for adding a user or changing one. The id and level are JSON values because
    // clients send them as numbers in one case and as texts in the other, and the modulus is a
    // parameter so that a test can name a key that is not the camera's.
    const auto userBody = [&](const QString& pin, const QJsonValue& id, const QJsonValue& level,
                              const QString& name, const QString& modulus) {
      return QJsonDocument(QJsonObject{{"RSAPublicKey", QJsonObject{{"RSAPublicKeyE", e},
                                                                    {"RSAPublicKeyN", modulus}}},
                                       {"PIN", pin},
                                       {"ID", id},
                                       {"UserName", name},
                                       {"Level", level}})
          .toJson(QJsonDocument::Compact);
    };
    const QString first = QStringLiteral("Elv-1 パス");
    const QString pin = encrypt(e, n, first);
    QVERIFY(!pin.isEmpty());

    // A PIN the camera cannot decrypt, or a key that is not the camera's, adds nobody.
    const QString foreign = encrypt(QStringLiteral("new"), {}, first);
    // An empty PIN would be refused too, but for another reason, so a Python failure has to stop
    // the test here.
    QVERIFY(!foreign.isEmpty());
    // Three cases: encrypted for another key, cut short, and a changed modulus. 40 base64
    // characters hold 30 bytes, while a 2048-bit key needs 256. The modulus gets another first
    // digit, "2" if it was "1" and otherwise "1", so it is sure to differ while the PIN itself
    // stays right.
    for (const QByteArray& bad :
         {userBody(foreign, -1, 1, "elvaro", n), userBody(pin.left(40), -1, 1, "elvaro", n),
          userBody(pin, -1, 1, "elvaro",
                   QString(n).replace(0, 1, n.startsWith(QLatin1Char('1')) ? '2' : '1'))}) {
      const Curl refused = put(kUsers, kUser, bad, QStringLiteral("POST"));
      // A refusal inside the API is still HTTP 200; the failure is in ResponseCode.
      QCOMPARE(refused.status, 200);
      QVERIFY(refused.code() > 0);
    }
    QCOMPARE(curl(kUsers, kUser).data()["Num"].toInt(), 1);

    const Curl added =
        put(kUsers, kUser, userBody(pin, -1, 1, "elvaro", n), QStringLiteral("POST"));
    QCOMPARE(added.code(), 0);
    const int id = added.response().value("CreatedID").toInt();
    // The administrator already has id 1, so the new user must get a higher one.
    QVERIFY(id > 1);
    QCOMPARE(curl(kUsers, kTime, {}, QStringLiteral("elvaro"), first).status, 200);
    QCOMPARE(put(kUsers, kUser, userBody(pin, -1, 1, "elvaro", n), QStringLiteral("POST")).code(),
             6);  // it exists
    // Only an administrator manages users.
    QCOMPARE(put(kUsers, QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission"),
                 R"({"UserName":"elvaro","BasePermission":4071})", QStringLiteral("PUT"),
                 QStringLiteral("elvaro"), first)
                 .code(),
             5);
    QCOMPARE(put(kUsers, QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission"),
                 R"({"UserName":"elvaro","BasePermission":4071})")
                 .code(),
             0);

    // The password change names the user by its id and level as texts.
    const QString second = QStringLiteral("Elv-2");
    const Curl changed = put(kUsers, kUser,
                             userBody(encrypt(e, n, second), QString::number(id),
                                      QStringLiteral("1"), QStringLiteral("elvaro"), n),
                             QStringLiteral("POST"));
    QCOMPARE(changed.code(), 0);
    // The old password has to stop working at once, not just the new one begin to work.
    QCOMPARE(curl(kUsers, kTime, {}, QStringLiteral("elvaro"), first).status, 401);
    QCOMPARE(curl(kUsers, kTime, {}, QStringLiteral("elvaro"), second).status, 200);
    const QJsonArray users = lab_->camera(kUsers).value("firmwareUsers").toArray();
    QCOMPARE(users.size(), 2);
    // Comparing the whole object shows that the control exposes no password, and that the
    // permission set earlier outlived the password change.
    QCOMPARE(users[1].toObject(), (QJsonObject{{"id", id},
                                               {"name", "elvaro"},
                                               {"level", 1},
                                               {"basePermission", 4071}}));  // no password
  }

  void wifiKeyArrivesEncrypted() {
    const auto [e, n] = publicKey(kUsers);
    const QString path = QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration");
    QJsonObject config = curl(kUsers, path).data().toObject();
    QJsonObject normal = config.value("NormalCfg").toObject();
    normal["SSID"] = QStringLiteral("倉庫-AP");
    normal["EncryptType"] = 4;
    normal["AuthMode"] = 2;
    normal["Key"] = encrypt(e, n, QStringLiteral("wifi pass 1"));
    config["NormalCfg"] = normal;
    config["RSAPublicKey"] = QJsonObject{{"RSAPublicKeyE", e}, {"RSAPublicKeyN", n}};
    QCOMPARE(put(kUsers, path, QJsonDocument(config).toJson(QJsonDocument::Compact)).code(), 0);
    // The control shows only the SHA-256 of the key, which is enough to prove that the camera
    // decrypted it to the right text.
    QCOMPARE(lab_->camera(kUsers).value("wifiKeySha256").toString().toLatin1(),
             QCryptographicHash::hash("wifi pass 1", QCryptographicHash::Sha256).toHex());
    // The configuration as read comes back unchanged (the key the camera handed out included).
    const QJsonObject read = curl(kUsers, path).data().toObject();
    // The key comes back in the encrypted form in which it was sent. Writing that form again must
    // succeed, since a client that reads, changes and writes does exactly this.
    QCOMPARE(read, config);
    QCOMPARE(put(kUsers, path, QJsonDocument(read).toJson(QJsonDocument::Compact)).code(), 0);
    // A key that does not decrypt changes nothing.
    normal["Key"] = encrypt(QStringLiteral("new"), {}, QStringLiteral("other"));
    config["NormalCfg"] = normal;
    QVERIFY(put(kUsers, path, QJsonDocument(config).toJson(QJsonDocument::Compact)).code() > 0);
    // The refused write must leave the whole configuration as it was, not only the key.
    QCOMPARE(curl(kUsers, path).data().toObject(), read);
  }

  void readChangeWriteKeepsUnknownMembers_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("member");  // a member the test changes: "A/B" is B in A
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QJsonValue>("bad");  // a value of it the camera refuses
    QTest::newRow("wired interface") << "/LAPI/V1.0/Network/Interfaces/1"
                                     << "IPv4/IPGetType" << QJsonValue(2) << QJsonValue(7);
    // This row works on the same path as the one above and starts from the values that row left
    // behind, because the test does not restore them.
    QTest::newRow("wired MTU") << "/LAPI/V1.0/Network/Interfaces/1"
                               << "MTU" << QJsonValue(1400) << QJsonValue(20000);
    QTest::newRow("Wi-Fi configuration")
        << "/LAPI/V1.0/NetWork/WiFi/Configuration"
        << "NormalCfg/SSID" << QJsonValue("Office-5F") << QJsonValue(5);
    QTest::newRow("Wi-Fi IPv4") << "/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4"
                                << "Address" << QJsonValue("10.1.2.3")
                                << QJsonValue(QJsonValue::Null);
  }

  void readChangeWriteKeepsUnknownMembers() {
    QFETCH(QString, path);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QJsonValue, bad);
    QJsonObject data = curl(kCamera, path).data().toObject();
    QVERIFY(!data.isEmpty());
    // Works on a copy of what was read, so the refused value cannot slip into the accepted body.
    // "IPv4/IPGetType" changes IPGetType inside IPv4 and writes the inner object back, because
    // QJsonObject hands out copies. A path without a slash sets the member directly.
    const auto changed = [&](const QJsonValue& to) {
      QJsonObject copy = data;
      const QStringList parts = member.split(QLatin1Char('/'));
      if (parts.size() == 1) {
        copy[parts[0]] = to;
      } else {
        QJsonObject inner = copy.value(parts[0]).toObject();
        inner[parts[1]] = to;
        copy[parts[0]] = inner;
      }
      // A member that the camera does not know, with nested and mixed values. It has to be stored
      // and returned as it is.
      copy["VendorExtension"] = QJsonObject{{"Flags", QJsonArray{1, "two"}}, {"On", true}};
      return copy;
    };
    const QJsonObject refused = changed(bad);
    QVERIFY(put(kCamera, path, QJsonDocument(refused).toJson(QJsonDocument::Compact)).code() > 0);
    // The refused body also carried VendorExtension, so this shows that nothing of it was stored
    // before the bad value was found.
    QCOMPARE(curl(kCamera, path).data().toObject(), data);
    const QJsonObject accepted = changed(value);
    QCOMPARE(put(kCamera, path, QJsonDocument(accepted).toJson(QJsonDocument::Compact)).code(), 0);
    QCOMPARE(curl(kCamera, path).data().toObject(), accepted);
  }

  void scanAndLinkFollowTheControl() {
    const QJsonArray networks{
        QJsonObject{{"SSID", "Lab-A"}, {"SignalOnPCT", 91}, {"EncryptType", 2}, {"AuthMode", 2}},
        QJsonObject{{"SSID", "Lab-B"}, {"SignalOnPCT", 12}, {"EncryptType", 0}, {"AuthMode", 0}}};
    const QJsonObject link{{"Connected", 1},        {"SSID", "Lab-A"},
                           {"Address", "10.0.0.9"}, {"Netmask", "255.255.255.0"},
                           {"Gateway", "10.0.0.1"}, {"SignalOnPCT", 64}};
    QVERIFY(lab_->set(kCamera, {{"wifiScan", networks}, {"wifiLinkStatus", link}}));
    const QJsonObject scan =
        curl(kCamera, QStringLiteral("/LAPI/V1.0/NetWork/WiFi/ScanInfo")).data().toObject();
    QCOMPARE(scan.value("Num").toInt(), 2);
    QCOMPARE(scan.value("ScanInfos").toArray(), networks);
    QCOMPARE(curl(kCamera, QStringLiteral("/LAPI/V1.0/NetWork/WiFi/LinkStatus")).data().toObject(),
             link);
    // The link drops while the client watches.
    QVERIFY(lab_->set(kCamera,
                      {{"wifiLinkStatus", QJsonObject{{"Connected", 0}, {"SignalOnPCT", 0}}}}));
    QCOMPARE(curl(kCamera, QStringLiteral("/LAPI/V1.0/NetWork/WiFi/LinkStatus"))
                 .data()["Connected"]
                 .toInt(-1),
             0);
    // With its Wi-Fi off the camera does not scan.
    QJsonObject off = lab_->camera(kCamera).value("wifiConfiguration").toObject();
    off["Enabled"] = 0;
    QVERIFY(lab_->set(kCamera, {{"wifiConfiguration", off}}));
    QVERIFY(curl(kCamera, QStringLiteral("/LAPI/V1.0/NetWork/WiFi/ScanInfo")).code() > 0);
    // Turned on again because later tests use the same camera.
    off["Enabled"] = 1;
    QVERIFY(lab_->set(kCamera, {{"wifiConfiguration", off}}));
  }

  void formatTakesTheFirmwareAway() {
    // Quotas are checked against the card and kept until a format.
    const QByteArray tooMuch =
        R"({"StoreCapacityUnit":1,"RecordUsedCapability":0,"PictureUsedCapability":0,)"
        R"("AIPictureUsedCapacity":0,"UsedCapacity":0,"TotalCapability":29696,)"
        R"("RecordQuota":20000,"PictureQuota":9000,"AIPictureQuota":9000})";
    // 20000 + 9000 + 9000 = 38000, which is more than the 29696 given as the total. The version
    // below has 696 as its last quota and adds up to exactly 29696, so the limit itself is
    // allowed.
    QVERIFY(put(kFormat, kQuota, tooMuch).code() > 0);
    QByteArray fits = tooMuch;
    // The search text begins with the quote before "AIPictureQuota", so the 9000 of "PictureQuota"
    // is left alone.
    fits.replace("\"AIPictureQuota\":9000", "\"AIPictureQuota\":696");
    QCOMPARE(put(kFormat, kQuota, fits).code(), 0);
    QCOMPARE(curl(kFormat, kQuota).data()["AIPictureQuota"].toInt(), 696);

    const Curl formatted = curl(kFormat, QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat"),
                                {QStringLiteral("--request"), QStringLiteral("PUT")});
    // The clock starts when the answer has arrived, a little after the camera began to format. The
    // check below therefore asks for 1300 ms and not the full 1500.
    QElapsedTimer away;
    away.start();
    QCOMPARE(formatted.status, 200);
    QCOMPARE(formatted.code(), 0);
    QCOMPARE(curl(kFormat, kTime).exit, 7);  // connection refused
    QCOMPARE(lab_->camera(kFormat).value("firmwareReachable").toBool(true), false);
    // The condition is evaluated again and again, so curl is run anew until the camera answers or
    // 5 s have passed.
    QTRY_VERIFY_WITH_TIMEOUT(curl(kFormat, kTime).status == 200, 5000);
    QVERIFY2(away.elapsed() >= 1300, qPrintable(QString::number(away.elapsed())));
    const QJsonObject quota = curl(kFormat, kQuota).data().toObject();
    QCOMPARE(quota.value("AIPictureQuota").toInt(-1), 0);
    // A format discards the quotas written above and gives the whole card to recordings.
    QCOMPARE(quota.value("RecordQuota").toInt(), quota.value("TotalCapability").toInt());
    QCOMPARE(lab_->camera(kFormat).value("sdCardFormats").toInt(), 1);

    // Without a card nothing formats and no quota is written.
    QVERIFY(lab_->set(kFormat, {{"sdCardPresent", false}}));
    QVERIFY(curl(kFormat, QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat"),
                 {QStringLiteral("--request"), QStringLiteral("PUT")})
                .code() > 0);
    QCOMPARE(curl(kFormat, kQuota).data()["TotalCapability"].toInt(-1), 0);
    // The refused format must not take the camera offline, so it answers at once.
    QCOMPARE(curl(kFormat, kTime).status, 200);
    QVERIFY(lab_->set(kFormat, {{"sdCardPresent", true}}));

    // A card lost in the format: the format succeeds, then the card is gone.
    QVERIFY(lab_->set(kFormat, {{"sdCardLostOnFormat", true}, {"formatSeconds", 0}}));
    QCOMPARE(curl(kFormat, QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat"),
                  {QStringLiteral("--request"), QStringLiteral("PUT")})
                 .code(),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(curl(kFormat, kTime).status == 200, 5000);
    QCOMPARE(curl(kFormat, kQuota).data()["TotalCapability"].toInt(-1), 0);
    QCOMPARE(lab_->camera(kFormat).value("sdCardPresent").toBool(true), false);
    QVERIFY(lab_->set(kFormat, {{"sdCardPresent", true}, {"sdCardLostOnFormat", false}}));
  }

  void logsArchive_data() {
    QTest::addColumn<qint64>("size");
    QTest::newRow("smallest") << qint64(1569);
    QTest::newRow("one stored block and a bit") << qint64(65536 + 17);
    QTest::newRow("256 MiB") << qint64(256) * 1024 * 1024;
  }

  void logsArchive() {
    QFETCH(qint64, size);
    QVERIFY(lab_->set(kCamera, {{"firmwareLogsSize", size}, {"logsPackSeconds", 1.5}}));
    // Read before the archive is asked for, so that the difference counts this archive. Builds
    // with AddressSanitizer leave out the check below, hence the attribute.
    [[maybe_unused]] const qint64 memoryBefore = lab_->peakMemory();
    const QString url = curl(kCamera, QStringLiteral("/LAPI/V1.0/System/Diagnosis/FileURL"))
                            .data()["URL"]
                            .toString();
    // Clients take the path from after the URL's first "=".
    QVERIFY2(url.contains(QLatin1Char('=')), qPrintable(url));
    const QString file = url.mid(url.indexOf(QLatin1Char('=')) + 1);
    const QString status =
        QStringLiteral("/LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=") + file;
    const QString stream =
        QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream?FilePath=") + file;
    // Status 1 means still packing and 2 means ready. The 1.5 s set above make the first state
    // long enough to be seen.
    QCOMPARE(curl(kCamera, status).data()["Status"].toInt(), 1);
    QCOMPARE(curl(kCamera, stream).status, 404);  // not packed yet
    QTRY_COMPARE_WITH_TIMEOUT(curl(kCamera, status).data()["Status"].toInt(), 2, 6000);

    const Curl archive = curl(kCamera, stream);
    QCOMPARE(archive.status, 200);
    QCOMPARE(archive.body.size(), size);
    QVERIFY(archive.headers.contains("Content-Type: application/octet-stream"));
    QVERIFY(archive.headers.contains("Content-Length: " + QByteArray::number(size)));
    QProcess tar;
    // Reads the body file that the download just left, so no other curl call may come in between.
    // Listing makes tar unpack the whole stream, so a damaged or short archive gives a non-zero
    // exit code.
    tar.start(QStringLiteral("tar"),
              {QStringLiteral("tzf"), dir_.filePath(QStringLiteral("body"))});
    QVERIFY(tar.waitForFinished(60000));
    QCOMPARE(tar.exitCode(), 0);
    QVERIFY(tar.readAllStandardOutput().startsWith("diag/messages\n"));
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps freed memory in quarantine, so there the peak says nothing.)
    if (size > 100 * 1024 * 1024) {
      // One copy of the archive, sent as the socket drains: the server's peak memory grows by
      // about the archive, not by a second copy for the answer.
      const qint64 growth = lab_->peakMemory() - memoryBefore;
      // For 268435456 bytes the limit is 402653184: one copy and some overhead fit, while two
      // copies would need 536870912.
      QVERIFY2(growth < size * 3 / 2, qPrintable(QString::number(growth)));
    }
#endif
    for (const QString& unknown :
         {QStringLiteral("/LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=/etc/passwd"),
          QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream?FilePath=/mnt/log/x.tgz")}) {
      // The real archive is ready by now, so a 404 shows that the path is compared and not just
      // the state of the packing.
      QCOMPARE(curl(kCamera, unknown).status, 404);
    }
    QVERIFY(lab_->set(kCamera, {{"firmwareLogsSize", 65536}}));
  }

  void faultsSeenByCurl_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("faultPath");  // "" = every path
    QTest::addColumn<int>("exit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expect");
    // The exit codes are curl's own: 7 could not connect, 28 ran out of time, 18 got less than the
    // announced length, 56 failed while receiving, and 0 means that the transfer completed,
    // whatever its status.
    QTest::newRow("refuse") << "refuse" << QString() << 7 << 0 << "";
    // curl's status is the last one it saw: the challenge, whose round stays normal.
    QTest::newRow("silent") << "silent" << QString() << 28 << 401 << "";
    QTest::newRow("close part-way") << "close" << QString() << 18 << 200 << "";
    QTest::newRow("reset part-way") << "reset" << QString() << 56 << 200 << "";
    QTest::newRow("500 with JSON") << "status500Json" << QString() << 0 << 500 << "quota";
    QTest::newRow("HTML") << "html" << QString() << 0 << 200 << "not JSON";
    QTest::newRow("wrong types") << "wrongTypes" << QString() << 0 << 200 << "capacity as text";
    QTest::newRow("LAPI failure") << "lapiFailure" << QString() << 0 << 200 << "failed";
    // Without the header curl has no scheme to answer with, so it stops at the 401 and counts the
    // transfer as complete.
    QTest::newRow("no challenge header") << "noChallengeHeader" << QString() << 0 << 401 << "";
    QTest::newRow("digest in lower case") << "lowercaseDigest" << QString() << 0 << 200 << "quota";
    QTest::newRow("RFC 2069 challenge") << "noQop" << QString() << 0 << 200 << "quota";
    // The fault is tied to kTime while the test reads the quota, so the answer has to be the
    // normal one.
    QTest::newRow("fault on another path") << "html" << kTime << 0 << 200 << "quota";
    QTest::newRow("deep JSON") << "deepJson" << QString() << 0 << 200 << "deep";
    QTest::newRow("many values") << "manyValues" << QString() << 0 << 200 << "many";
    QTest::newRow("invalid UTF-8") << "invalidUtf8" << QString() << 0 << 200 << "not UTF-8";
    QTest::newRow("gzip-coded") << "gzip" << QString() << 0 << 200 << "gzip";
    // A byte every 5 s: nothing of the answer, or its head only, within curl's 1.5 s.
    QTest::newRow("drip") << "drip" << QString() << 28 << 401 << "";
    QTest::newRow("drip of the body") << "dripBody" << QString() << 28 << 200 << "";
    QTest::newRow("102 Processing") << "processing" << QString() << 28 << 401 << "";
  }

  void faultsSeenByCurl() {
    QFETCH(QString, fault);
    QFETCH(QString, faultPath);
    QFETCH(int, exit);
    QFETCH(int, status);
    QFETCH(QString, expect);
    const QJsonArray paths = faultPath.isEmpty() ? QJsonArray() : QJsonArray{faultPath};
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", fault}, {"firmwareFaultPaths", paths}}));
    // Given after the helper's 30 s, this limit wins and keeps the rows that never finish short.
    const Curl reply = curl(kFaulty, kQuota, {QStringLiteral("--max-time"), QStringLiteral("1.5")});
    // Taken back before the first check, because a failing check leaves the function at once and
    // would hand the fault on to the next row.
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", "none"}}));
    QCOMPARE(reply.exit, exit);
    QCOMPARE(reply.status, status);
    const QJsonValue data = reply.data();
    if (expect == QLatin1String("quota")) {
      QCOMPARE(data["TotalCapability"].toInt(), 30436);
    } else if (expect == QLatin1String("not JSON")) {
      QJsonParseError error;
      QJsonDocument::fromJson(reply.body, &error);
      QVERIFY(error.error != QJsonParseError::NoError);
    } else if (expect == QLatin1String("capacity as text")) {
      QCOMPARE(data["TotalCapability"].toString(), QStringLiteral("30436"));
    } else if (expect == QLatin1String("failed")) {
      QVERIFY(reply.code() > 0);
    } else if (expect == QLatin1String("deep")) {
      QVERIFY(reply.body.startsWith("{\"Response\":"));
      // The nesting is compared as bytes because Qt's own parser gives up on JSON this deep. The
      // two braces close Response and the outer object.
      QVERIFY(reply.body.contains(QByteArray(35000, '[') + QByteArray(35000, ']') + "}}"));
    } else if (expect == QLatin1String("many")) {
      // 249999 times "0," and a last "0" make 250000 values.
      QVERIFY(reply.body.contains("\"Data\":[" + QByteArray("0,").repeated(249999) + "0]"));
    } else if (expect == QLatin1String("not UTF-8")) {
      QVERIFY(reply.headers.contains("charset=UTF-8"));
      QVERIFY(!QUtf8StringView(reply.body).isValidUtf8());
    } else if (expect == QLatin1String("gzip")) {
      QVERIFY(reply.headers.contains("Content-Encoding: gzip"));
      // These two bytes begin every gzip stream. curl was not asked to decode, so the body is
      // still compressed.
      QVERIFY(reply.body.startsWith("\x1f\x8b"));
    }
    if (exit == 18 || exit == 56) {
      QVERIFY(!reply.body.isEmpty());  // part of the answer came
    }
    QCOMPARE(curl(kFaulty, kQuota).status, 200);  // answering again without the fault
  }

  void lapiFailureChangesNothing() {
    QVERIFY(lab_->set(
        kFaulty, {{"firmwareFault", "lapiFailure"}, {"firmwareFaultPaths", QJsonArray{kQuota}}}));
    // The quotas add up to the given total of 1024, so the refusal comes from the fault and not
    // from the check against the card.
    const Curl refused = put(kFaulty, kQuota,
                             R"({"TotalCapability":1024,"RecordQuota":1024,"PictureQuota":0,)"
                             R"("AIPictureQuota":0})");
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", "none"}}));
    QVERIFY(refused.code() > 0);
    // Asked of the control and not of the camera, so the stored value is seen directly. A write
    // that was carried out and then reported as failed would show 1024 here.
    QCOMPARE(lab_->camera(kFaulty).value("recordQuotaMB").toInt(), 30436);
  }

  void vivotekHasNoFirmware() {
    // The camera is in the lab, but its port 80 refuses the connection, which is curl's exit code
    // 7.
    QCOMPARE(curl(kVivotek, kTime).exit, 7);
    QCOMPARE(lab_->camera(kVivotek).value("firmwareReachable").toBool(true), false);
  }

  void controlRefusesBadFirmwareMembers_data() {
    QTest::addColumn<QJsonObject>("change");
    QTest::newRow("users without admin")
        << QJsonObject{{"firmwareUsers", QJsonArray{QJsonObject{{"id", 2}, {"name", "op"}}}}};
    QTest::newRow("two users of one id")
        << QJsonObject{{"firmwareUsers", QJsonArray{QJsonObject{{"id", 1}, {"name", "admin"}},
                                                    QJsonObject{{"id", 1}, {"name", "op"}}}}};
    QTest::newRow("negative quota") << QJsonObject{{"recordQuotaMB", -1}};
    QTest::newRow("archive too small") << QJsonObject{{"firmwareLogsSize", 100}};
    QTest::newRow("unknown fault") << QJsonObject{{"firmwareFault", "garbage"}};
    QTest::newRow("scan entry not an object") << QJsonObject{{"wifiScan", QJsonArray{1}}};
    QTest::newRow("format seconds as text") << QJsonObject{{"formatSeconds", "3"}};
  }

  void controlRefusesBadFirmwareMembers() {
    QFETCH(QJsonObject, change);
    const QJsonObject before = lab_->camera(kCamera);
    QJsonObject withValid = change;
    withValid["sdCardCapacityMB"] = 1000;  // a good member in the same change is not applied
    QCOMPARE(lab_->control("PATCH", QStringLiteral("/cameras/") + kCamera, withValid).first, 400);
    QJsonObject after = lab_->camera(kCamera);
    // These values can change between the two reads without any edit, so they are taken out of
    // both sides before the comparison.
    for (const char* moving : {"listeningSeconds", "requestCount", "firmwareRequestCount"}) {
      after.remove(moving);
    }
    QJsonObject expected = before;
    for (const char* moving : {"listeningSeconds", "requestCount", "firmwareRequestCount"}) {
      expected.remove(moving);
    }
    // Comparing everything else proves that the change is all or nothing: neither the bad member
    // nor the valid capacity of 1000 was taken over.
    QCOMPARE(after, expected);
  }
};

// Runs the tests with an event loop but no display. The moc file has to be included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLabFirmware)
#include "test_lab_firmware.moc"
