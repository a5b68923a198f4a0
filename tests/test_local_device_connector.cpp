// The camera firmware's client: the Digest header against an independent computation, the
// challenge parser, the response reader, and every operation against the simulated firmware over
// real sockets (request bytes, results, exception messages, the password decrypted at the camera).
#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/http_response_reader.h"
#include "models/local_device_connector.h"
#include "support/core_support.h"
#include "support/lab_camera.h"
#include "support/loopback.h"

using test_support::run;

namespace {

// The Authorization value as Python's hashlib computes it, from the same inputs.
QString pythonAuthorization(const QStringList& inputs) {
  // The inputs go to the script as plain arguments, so their order is the contract with it: user
  // name, realm, password, method, uri, nonce, count, cnonce, qop and opaque, with "-" standing
  // for no opaque. Ten strings are passed by authorizationValue.
  QProcess python;
  python.start(
      QStringLiteral("python3"),
      QStringList{QStringLiteral(ELVARO_SOURCE_DIR "/tests/tools/digest_authorization.py")} +
          inputs);
  // A script that fails to start, runs longer than 10 seconds or exits with an error is reported
  // as text in place of the header. The caller's comparison then fails and shows Python's own
  // error message beside the value the connector built.
  if (!python.waitForFinished(10000) || python.exitCode() != 0) {
    return QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
  }
  // The output is returned untrimmed and compared whole, so the script has to print the value
  // without a line end. One extra newline would fail each row of authorizationValue.
  return QString::fromUtf8(python.readAllStandardOutput());
}

// A connector whose random draws are given.
std::unique_ptr<LocalDeviceConnector> connectorDrawing(QList<quint32> draws) {
  auto connector = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
  // The draws sit behind a shared pointer so that copies of this callable take from the same list
  // and no draw is handed out twice. Each Authorization header uses two draws, the first giving
  // the upper eight hex digits of the cnonce: 0x12345678 and 0x9abcdef0 become 123456789abcdef0.
  connector->random = [draws = std::make_shared<QList<quint32>>(std::move(draws))] {
    // takeFirst needs a list that is not empty, so a test must give two draws for each header it
    // builds. nonceCountAcrossNonces gives four for its two headers.
    return draws->takeFirst();
  };
  return connector;
}

// What the reader made of these pieces, as "status|headers|body" or "error: ...".
QString readPieces(const QList<QByteArray>& pieces, qsizetype maxBody, bool closed) {
  // One reader lives across the pieces and keeps its state between them. Each piece gets a buffer
  // of its own, which stands for one arrival of data on a socket, so a row can split the answer at
  // whatever byte it wants.
  HttpResponseReader reader(maxBody);
  for (const QByteArray& piece : pieces) {
    QBuffer buffer;
    buffer.setData(piece);
    buffer.open(QIODevice::ReadOnly);
    reader.read(buffer);
  }
  // finish tells the reader that the peer closed the connection. It decides the outcome in two
  // ways: a body without a length becomes complete by it, and a body with a length or chunks still
  // outstanding becomes an error.
  if (closed) {
    reader.finish();
  }
  // The error is asked for before completeness, so an answer that broke off is reported with its
  // reason and not merely as "incomplete".
  if (reader.error()) {
    return QStringLiteral("error: ") + *reader.error();
  }
  if (!reader.complete()) {
    return QStringLiteral("incomplete");
  }
  // The expected strings rely on the headers being iterated in order of their names and not of
  // arrival: in the row with a repeated header, content-length is listed first although the answer
  // sends it last.
  QStringList headers;
  for (auto it = reader.headers().cbegin(); it != reader.headers().cend(); ++it) {
    headers.append(it.key() + QLatin1Char('=') + it.value());
  }
  // The headers and the body are filled in by one call with two arguments, so a percent sign and
  // digit inside the headers cannot be taken for the place of the body. Latin-1 turns each body
  // byte into exactly one character, so no byte is lost in the comparison.
  return QStringLiteral("%1|%2|%3")
      .arg(reader.statusCode())
      .arg(headers.join(QLatin1Char(',')), QString::fromLatin1(reader.takeBody()));
}

// This test's own cameras: each 127.63.0.x has the simulated firmware at port 80.
const QString kCamera = loopback::address(loopback::localDeviceConnector, 0, 1);
// Tests switch this camera's fault on and off while they run. It is shared, so a test that sets a
// fault has to set it back to "none" for those that follow.
const QString kFaulty = loopback::address(loopback::localDeviceConnector, 0, 2);
const QString kNobody =
    loopback::address(loopback::localDeviceConnector, 0, 9);  // nothing listens here
// Cameras that drip their answers: the whole answer, its body, or "102 Processing" for ever.
const QStringList kDripping{loopback::address(loopback::localDeviceConnector, 0, 3),
                            loopback::address(loopback::localDeviceConnector, 0, 4),
                            loopback::address(loopback::localDeviceConnector, 0, 5)};
// The two escaped bytes are one "ü" in UTF-8, so a login succeeds only if both sides hash the
// password in the same encoding. The hex escape ends at "#" because that is no hex digit; a digit
// or a letter from a to f there would be swallowed by it.
const QString kPassword = QString::fromUtf8("Pw \xc3\xbc#1");

// The failure of a task as "Type: message" (the message alone for the typed exceptions), or its
// result through `describe`.
template <typename T, typename Describe>
QString outcome(QCoro::Task<T> task, Describe describe) {
  // A task without a result cannot be passed on as a value, so the branch is chosen at compile
  // time: describe takes no argument for such a task and the result for the others. Either way run
  // waits for the task to end before this returns.
  try {
    if constexpr (std::is_void_v<T>) {
      run(std::move(task));
      return describe();
    } else {
      return describe(run(std::move(task)));
    }
  } catch (const IOException& failure) {
    // The text is cut where the cause begins, since the cause carries details of the lower layer
    // that a test cannot foretell. "LapiException: Getting users failed." stays whole, type and
    // message both.
    return failure.toString().section(QStringLiteral(", causeException"), 0, 0);
  } catch (const LowLevelException& failure) {
    // For the low-level failures just the part before the first colon is kept, which is the type
    // name, for example "HttpClientException". Exceptions of other types, ClientClosed among them,
    // are not caught here and reach the test itself.
    return failure.toString().section(QLatin1Char(':'), 0, 0);
  }
}

QString yesNo(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// One simulator, lab_, serves the whole class, and a change made on a camera outlives the test
// that made it, because init clears nothing but the recorded requests. The order of the slots
// therefore matters: usersAndPasswords expects to find admin as the sole user and leaves a second
// one behind.
class TestLocalDeviceConnector : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;

  // The user name is left at the default that fromVendor gives, "admin", and so is the port. Each
  // call makes a new connector, whose nonce count starts at zero.
  std::unique_ptr<LocalDeviceConnector> connector(const QString& address = kCamera,
                                                  const QString& password = kPassword) {
    auto made = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
    made->ipAddress = address;
    made->password = password;
    return made;
  }

  // The request line and headers of each request the firmware received, with the random parts
  // (nonce, cnonce, response) blanked, and the body.
  QStringList recorded(const QString& address) {
    QStringList result;
    // Both halves of an exchange are in this list: the request sent without credentials and the
    // one that answers the challenge. Tests that care about a body have to pick the one with the
    // Authorization header.
    for (const QByteArray& request : lab_->firmwareRequests(address)) {
      QString text = QString::fromUtf8(request);
      // The pattern matches name="value" with an equals sign, so the members of a JSON body,
      // written with a colon, are left as they are. The count nc and the uri are not blanked
      // either, because tests check both.
      static const QRegularExpression random(
          QStringLiteral("(nonce|cnonce|response|opaque)=\"[^\"]*\""));
      // The captured name is written back, so "nonce" and "cnonce" stay distinct and a missing
      // parameter would still show in the comparison; just the value is replaced.
      text.replace(random, QStringLiteral("\\1=\"…\""));
      result.append(text);
    }
    return result;
  }

 private Q_SLOTS:
  void initTestCase() {
    // The faulty and the dripping cameras get no password here, and the tests log in to them with
    // "lab-admin", which is thus what the simulator must use when none is given. kNobody is left
    // out on purpose of the list, so a connection to it finds no listener.
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", kCamera}, {"password", kPassword}},
        QJsonObject{{"address", kFaulty}},
        QJsonObject{
            {"address", kDripping[0]}, {"firmwareFault", "drip"}, {"firmwareDripIntervalMs", 200}},
        QJsonObject{{"address", kDripping[1]},
                    {"firmwareFault", "dripBody"},
                    {"firmwareDripIntervalMs", 200}},
        QJsonObject{{"address", kDripping[2]},
                    {"firmwareFault", "processing"},
                    {"firmwareDripIntervalMs", 200}},
    });
    // When this check fails, Qt Test runs none of the test functions, so they can use lab_ without
    // testing it for null.
    QVERIFY(lab_);
  }

  // Qt Test calls this before each test function and before each row of a data-driven one. Checks
  // such as "exactly two requests" depend on it, since the simulator would otherwise still hold
  // the requests of earlier tests.
  void init() {
    if (lab_) {
      lab_->clearFirmwareRequests(kCamera);
    }
  }

  // --- Against the simulated firmware ---------------------------------------------------------

  // Each operation's two requests, byte for byte but for the random parts of the Digest answer.
  void requestBytes() {
    // The two operations below share one connector, so its nonce count runs on: the login is
    // signed with 00000001 and the pack status with 00000002.
    auto camera = connector();
    QCOMPARE(run(camera->logIn()), true);
    const QStringList requests = recorded(kCamera);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0], QStringLiteral("PUT /LAPI/V1.0/System/Security/Login HTTP/1.1\r\n"
                                         "Host: 127.63.0.1\r\nConnection: close\r\n"
                                         "Content-Type: text/plain; charset=utf-8\r\n"
                                         "Content-Length: 0\r\n\r\n"));
    // The comparison is of the whole text, so it fixes the order of the headers and of the Digest
    // parameters and not just their values. A change of order in the client has to be repeated
    // here.
    QCOMPARE(requests[1],
             QStringLiteral("PUT /LAPI/V1.0/System/Security/Login HTTP/1.1\r\n"
                            "Host: 127.63.0.1\r\nConnection: close\r\n"
                            "Authorization: Digest username=\"admin\", realm=\"IPC\", "
                            "qop=\"auth\", nonce=\"…\", algorithm=\"MD5\", cnonce=\"…\", "
                            "nc=\"00000001\", uri=\"/LAPI/V1.0/System/Security/Login\", "
                            "response=\"…\", opaque=\"…\"\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Length: 0\r\n\r\n"));

    // The query goes with the request line; the signed uri is the path alone.
    lab_->clearFirmwareRequests(kCamera);
    QCOMPARE(outcome(camera->getLogsFilePacked(QStringLiteral("/mnt/log/none.tgz")), yesNo),
             QStringLiteral("LapiException: Getting pack status failed."));  // 404
    const QStringList packed = recorded(kCamera);
    // The second operation starts again with a request that carries no credentials and is
    // challenged anew; the earlier challenge is not reused. That is why there are two requests
    // here as well.
    QCOMPARE(packed.size(), 2);
    QVERIFY2(packed[1].startsWith(QStringLiteral(
                 "GET /LAPI/V1.0/System/Diagnosis/PackStatus?FilePath=/mnt/log/none.tgz HTTP/1.1")),
             qPrintable(packed[1]));
    QVERIFY(packed[1].contains(QStringLiteral("uri=\"/LAPI/V1.0/System/Diagnosis/PackStatus\"")));
    QVERIFY(packed[1].contains(QStringLiteral("nc=\"00000002\"")));
    // A GET has no body, so the header that describes one must be absent, while the PUT of the
    // login carries it even with a length of 0.
    QVERIFY(!packed[1].contains(QStringLiteral("Content-Type")));
  }

  void wrongPasswordIsAuthenticationException() {
    auto camera = connector(kCamera, QStringLiteral("wrong"));
    QCOMPARE(outcome(camera->logIn(), yesNo),
             QStringLiteral("AuthenticationException: Password error."));
    // The connector stays usable.
    camera->password = kPassword;
    QCOMPARE(run(camera->logIn()), true);
    // The refused login used up a count too: the first attempt was signed with 1 and the second
    // with 2. A failure does not turn the count back.
    QCOMPARE(camera->nonceCount(), 2);
  }

  void nobodyThereIsTheClientsOwnFailure() {
    auto camera = connector(kNobody);
    QCOMPARE(outcome(camera->logIn(), yesNo), QStringLiteral("HttpClientException"));
    // The same dead address gives two kinds of failure. logIn lets the client's exception through,
    // while getSystemTime turns it into a LapiException with its own message, and callers have to
    // expect the difference.
    QCOMPARE(outcome(camera->getSystemTime(), [] { return QStringLiteral("done"); }),
             QStringLiteral("LapiException: Getting system time failed."));
  }

  // The user operations as the restorer uses them; the password is decrypted at the camera,
  // which then takes it for a login.
  void usersAndPasswords() {
    auto camera = connector();
    QList<User> users = run(camera->getUsers());
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].userName, QStringLiteral("admin"));
    QCOMPARE(users[0].level, 0);

    // The accent and the blank check that the password is encrypted as UTF-8 and arrives whole.
    // The escape ends at "w", which is no hex digit.
    const QString password = QString::fromUtf8("n\xc3\xa9w-pass 1");
    QCOMPARE(run(camera->addUser(QStringLiteral("elvaro"), password, 1)), true);
    QCOMPARE(run(camera->setUserPermission(QStringLiteral("elvaro"), 4071)), true);
    users = run(camera->getUsers());
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[1].userName, QStringLiteral("elvaro"));
    QCOMPARE(users[1].level, 1);
    // A login with the new name and password is the proof that the camera decrypted what addUser
    // sent. A result of true from addUser alone would not show that the right password was stored.
    auto asUser = connector(kCamera, password);
    asUser->userName = QStringLiteral("elvaro");
    QCOMPARE(run(asUser->getUsers()).size(), 2);

    // The id and the level go in as text here, while addUser takes the level as a number. The
    // bodies checked below show the same split.
    QCOMPARE(
        run(camera->setUserPassword(QString::number(users[1].id), QStringLiteral("elvaro"),
                                    QStringLiteral("second"), QString::number(users[1].level))),
        true);
    asUser->password = QStringLiteral("second");
    QCOMPARE(run(asUser->getUsers()).size(), 2);

    // The bodies: "ID" as a number when adding, as a text when changing.
    QStringList posts;
    // Each operation leaves a first request without credentials in the record, so the filter keeps
    // the signed ones. The body starts four characters after the blank line is found, the length
    // of its two line ends.
    for (const QString& request : recorded(kCamera)) {
      if (request.startsWith(QStringLiteral("POST")) &&
          request.contains(QStringLiteral("Authorization"))) {
        posts.append(request.mid(request.indexOf(QStringLiteral("\r\n\r\n")) + 4));
      }
    }
    // Two signed POSTs are the adding of the user and the change of its password. The permission
    // change and the reading of the key must therefore go out with other methods.
    QCOMPARE(posts.size(), 2);
    const QJsonObject added = QJsonDocument::fromJson(posts[0].toUtf8()).object();
    QCOMPARE(added.keys().size(), 5);
    // Start and end are compared as text because the order of the members is part of what is
    // checked, and QJsonObject sorts its keys, so the parsed form would hide it. The modulus in
    // between differs with the camera's key and is skipped.
    QVERIFY(posts[0].startsWith(
        QStringLiteral("{\"RSAPublicKey\":{\"RSAPublicKeyE\":\"010001\",\"RSAPublicKeyN\":\"")));
    QVERIFY(posts[0].endsWith(QStringLiteral(",\"ID\":-1,\"UserName\":\"elvaro\",\"Level\":1}")));
    QVERIFY(
        posts[1].endsWith(QStringLiteral(",\"ID\":\"%1\",\"UserName\":\"elvaro\",\"Level\":\"1\"}")
                              .arg(users[1].id)));
    // The encrypted password is one block as long as the key, 256 bytes, however short the
    // password was. The size is measured after undoing the base64.
    QCOMPARE(
        QByteArray::fromBase64(added.value(QStringLiteral("PIN")).toString().toLatin1()).size(),
        256);
  }

  // Longer than the key allows (256 - 11 bytes): the cipher refuses before anything is sent.
  void passwordTooLongForTheKey() {
    auto camera = connector();
    // The limit is 245 bytes, and 246 letters of one byte each are the smallest input that goes
    // over it. The limit counts encoded bytes, so a password with accents reaches it with fewer
    // characters.
    QCOMPARE(
        outcome(camera->addUser(QStringLiteral("long"), QString(246, QLatin1Char('x')), 1), yesNo),
        QStringLiteral("CipherException"));
    const QStringList requests = recorded(kCamera);
    // Two requests are one challenge and one signed GET for the key. A POST in the record would
    // mean that the user had been sent in spite of the failed encryption.
    QCOMPARE(requests.size(), 2);  // the key only
    QVERIFY(requests[1].startsWith(QStringLiteral("GET /LAPI/V1.1/System/Security/RSA")));
  }

  void sdCardAndQuotas() {
    auto camera = connector();
    QVERIFY(lab_->set(kCamera, {{"sdCardCapacityMB", 1000}}));
    QCOMPARE(run(camera->getSDCardQuotas()).totalCapability, 1000);
    // The three shares add up to the capacity exactly, 600 + 300 + 100 = 1000, which is still
    // accepted. The later call asks for 900 + 300 + 100 = 1300 and is refused with false, not with
    // an exception.
    QCOMPARE(run(camera->setSDCardQuotas(1000, 600, 300, 100)), true);
    QCOMPARE(lab_->camera(kCamera).value(QStringLiteral("recordQuotaMB")).toInt(), 600);
    QCOMPARE(run(camera->setSDCardQuotas(1000, 900, 300, 100)), false);  // over the capacity
    QString put;
    // The loop stops at the first signed PUT, which is the accepted one with 600. Without the
    // break the refused request with 900 would take its place and the comparison below would fail.
    for (const QString& request : recorded(kCamera)) {
      if (request.startsWith(QStringLiteral("PUT")) &&
          request.contains(QStringLiteral("Authorization"))) {
        put = request.mid(request.indexOf(QStringLiteral("\r\n\r\n")) + 4);
        break;
      }
    }
    QCOMPARE(put, QStringLiteral("{\"StoreCapacityUnit\":1,\"RecordUsedCapability\":0,"
                                 "\"PictureUsedCapability\":0,\"AIPictureUsedCapacity\":0,"
                                 "\"UsedCapacity\":0,\"TotalCapability\":1000,\"RecordQuota\":600,"
                                 "\"PictureQuota\":300,\"AIPictureQuota\":100}"));
    // formatSDCard returns true while the card is still being formatted. For the 0.3 seconds this
    // lasts the camera does not answer, which is why the next call fails and the one after it has
    // to be repeated until it succeeds.
    QVERIFY(lab_->set(kCamera, {{"formatSeconds", 0.3}}));
    QCOMPARE(run(camera->formatSDCard()), true);
    QCOMPARE(outcome(camera->getSystemTime(), [] { return QStringLiteral("answered"); }),
             QStringLiteral("LapiException: Getting system time failed."));
    QVERIFY(test_support::waitUntil([&] {
      // Each attempt makes a new connector. The temporary lives until the end of the whole
      // expression, and outcome waits for its task, so the request is over before its connector is
      // destroyed.
      return outcome(connector()->getSystemTime(), [] { return QStringLiteral("answered"); }) ==
             QStringLiteral("answered");
    }));
  }

  void logArchive() {
    // The packing time has to be long enough for the first status check below to find the archive
    // unfinished, and short enough for waitUntil to see it finished.
    QVERIFY(lab_->set(kCamera, {{"logsPackSeconds", 0.3}, {"firmwareLogsSize", 200000}}));
    auto camera = connector();
    const QString url = run(camera->getLogsFileURL());
    // The address holds the path after its first equals sign, and section keeps everything from
    // there to the end, so further equals signs would stay in the path. The status and the
    // download are then asked for with this path and not with the address.
    const QString path = url.section(QLatin1Char('='), 1);
    QVERIFY2(path.startsWith(QStringLiteral("/mnt/log/")), qPrintable(url));
    QCOMPARE(run(camera->getLogsFilePacked(path)), false);
    QVERIFY(test_support::waitUntil([&] { return run(camera->getLogsFilePacked(path)); }));
    const QByteArray archive = run(camera->getLogsFileValues(path));
    QCOMPARE(archive.size(), 200000);
    QVERIFY(archive.startsWith("\x1f\x8b"));  // gzip
    QCOMPARE(outcome(camera->getLogsFileValues(QStringLiteral("/mnt/log/none.tgz")),
                     [](const QByteArray&) { return QStringLiteral("bytes"); }),
             QStringLiteral("LapiException: Getting file stream failed."));
  }

  // Read, change, write: what the program does not touch goes back to the camera unchanged.
  void readChangeWriteKeepsUnknownMembers() {
    // VendorFlag, Band and Unknown are members that the caller does not set. They are placed at
    // both levels, inside NormalCfg and beside it, so that a writer which rebuilds either object
    // from known names is caught.
    QVERIFY(lab_->set(
        kCamera, {{"wifiConfiguration", QJsonObject{{"Enabled", 0},
                                                    {"Mode", 1},
                                                    {"NormalCfg", QJsonObject{{"SSID", ""},
                                                                              {"EncryptType", 0},
                                                                              {"AuthMode", 0},
                                                                              {"Key", ""},
                                                                              {"KeyIndex", 1},
                                                                              {"VendorFlag", "x"}}},
                                                    {"Band", 5},
                                                    {"Unknown", QJsonArray{1, 2}}}}}));
    auto camera = connector();
    nlohmann::json answer = run(camera->getWiFiConfiguration());
    nlohmann::json data = answer["Response"]["Data"];
    QCOMPARE(run(camera->setWiFiConfiguration(data, QStringLiteral("Office 5G"), 2, 2,
                                              QStringLiteral("wifi secret"))),
             true);
    // The configuration is read back from the camera, so what is compared is what it stored and
    // not what was sent. Enabled goes from 0 to 1 and Mode from 1 to 0, while Band stays 5. The
    // value is copied out of the temporary answer, which is gone after this statement.
    const nlohmann::json stored = run(camera->getWiFiConfiguration())["Response"]["Data"];
    QCOMPARE(stored["Enabled"].get<int>(), 1);
    QCOMPARE(stored["Mode"].get<int>(), 0);
    QCOMPARE(stored["Band"].get<int>(), 5);
    QCOMPARE(QString::fromStdString(stored["Unknown"].dump()), QStringLiteral("[1,2]"));
    QCOMPARE(QString::fromStdString(stored["NormalCfg"]["VendorFlag"].get<std::string>()),
             QStringLiteral("x"));
    QCOMPARE(QString::fromStdString(stored["NormalCfg"]["SSID"].get<std::string>()),
             QStringLiteral("Office 5G"));
    // The simulator shows the stored Wi-Fi key as a SHA-256 hash, so the test hashes the plain key
    // itself and compares the two in hexadecimal.
    QCOMPARE(lab_->camera(kCamera).value(QStringLiteral("wifiKeySha256")).toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash("wifi secret", QCryptographicHash::Sha256).toHex()));

    nlohmann::json wired = run(camera->getNetworkInterface())["Response"]["Data"];
    // One member is changed and the whole object is compared afterwards, so the check covers the
    // new MTU as well as the members that were merely carried along.
    wired["MTU"] = 1400;
    QCOMPARE(run(camera->setNetworkInterface(wired)), true);
    QVERIFY(run(camera->getNetworkInterface())["Response"]["Data"] == wired);
    nlohmann::json ipv4 = run(camera->getWiFiIPV4())["Response"]["Data"];
    QCOMPARE(run(camera->putWiFiIPV4(ipv4)), true);
    QVERIFY(run(camera->getWiFiScanInfo())["Response"]["Data"].contains("ScanInfos"));
    QVERIFY(run(camera->getWiFiLinkStatus())["Response"]["Data"].contains("Connected"));
  }

  // Faults of the firmware: each ends in the failure its operation promises.
  void faults_data() {
    // The first column is the fault's name for the simulator, the second a key of the probes table
    // in faults, and the third the text that outcome makes. A new operation needs an entry in that
    // table before a row can name it.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refuse") << "refuse"
                            << "logIn"
                            << "HttpClientException";
    QTest::newRow("cut part-way") << "close"
                                  << "getSDCardQuotas"
                                  << "HttpClientException";
    QTest::newRow("reset part-way") << "reset"
                                    << "getLogsFileURL"
                                    << "HttpClientException";
    QTest::newRow("silent: time-out") << "silent"
                                      << "getWiFiLinkStatus"
                                      << "HttpClientException";
    QTest::newRow("500 with JSON") << "status500Json"
                                   << "getSDCardQuotas"
                                   << "LapiException: Getting storage quota failed.";
    QTest::newRow("500, pack status") << "status500Json"
                                      << "getLogsFilePacked"
                                      << "LapiException: Getting pack status failed.";
    // A login judges the content of the answer and reports false when it cannot be read, while the
    // next row shows the same page ending in an exception for an operation that has to return a
    // value.
    QTest::newRow("HTML: login false") << "html"
                                       << "logIn"
                                       << "false";
    QTest::newRow("HTML: format error") << "html"
                                        << "getLogsFileURL"
                                        << "FormatException";
    // An answer that cannot be read is no list of users (an empty one sent the restorer to
    // create the user).
    for (const char* unreadable : {"html", "invalidUtf8", "manyValues", "gzip", "deepJson"}) {
      // The row's name is built in a temporary buffer that lasts just for this statement. That is
      // enough, because newRow takes a copy of the name.
      QTest::newRow(qPrintable(QStringLiteral("%1: users").arg(QLatin1String(unreadable))))
          << unreadable << "getUsers"
          << "LapiException: Getting users failed.";
    }
    // 35,000 levels used to overflow the stack when the answer was written to the log.
    QTest::newRow("deep JSON: link status") << "deepJson"
                                            << "getWiFiLinkStatus"
                                            << "FormatException";
    QTest::newRow("deep JSON: quotas") << "deepJson"
                                       << "getSDCardQuotas"
                                       << "FormatException";
    QTest::newRow("deep JSON: pack status") << "deepJson"
                                            << "getLogsFilePacked"
                                            << "FormatException";
    QTest::newRow("deep JSON: key") << "deepJson"
                                    << "getPublicKey"
                                    << "LapiException: Getting public key failed.";
    // The system time is set apart from the other operations because the content of the answer
    // does not decide its outcome: the same body that makes the quotas fail still counts as
    // answered here.
    QTest::newRow("deep JSON: system time still answers") << "deepJson"
                                                          << "getSystemTime"
                                                          << "answered";
    QTest::newRow("HTML: key") << "html"
                               << "getPublicKey"
                               << "LapiException: Getting public key failed.";
    QTest::newRow("wrong types") << "wrongTypes"
                                 << "getSDCardQuotas"
                                 << "FormatException";
    QTest::newRow("LAPI failure") << "lapiFailure"
                                  << "formatSDCard"
                                  << "false";
    // A readable answer with a failure code gives "Making public key failed.", while one that
    // cannot be read gives "Getting public key failed." The two messages tell the cases apart.
    QTest::newRow("LAPI failure, key") << "lapiFailure"
                                       << "getPublicKey"
                                       << "LapiException: Making public key failed.";
    QTest::newRow("no challenge header")
        << "noChallengeHeader"
        << "logIn"
        << "AuthenticationException: The camera answered 401 without a challenge.";
    QTest::newRow("lower-case digest") << "lowercaseDigest"
                                       << "logIn"
                                       << "true";
  }

  void faults() {
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    // The fault is set before the connector is made, so it covers the first request of the
    // operation as well as the signed one.
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", fault}}));
    auto camera = connector(kFaulty, QStringLiteral("lab-admin"));
    // The probes need the concrete class, and connector makes its object for the vendor "Uniview",
    // for which the test fromVendor checks this type. The cast itself checks nothing.
    auto* uniview = static_cast<UniviewLocalDeviceConnector*>(camera.get());
    // Each operation by its name, with its outcome written as text.
    using Probe = QString (*)(UniviewLocalDeviceConnector&);
    // The table holds plain function pointers, to which a lambda converts only when it captures
    // nothing. Each probe therefore gets its connector as an argument, and the table can be built
    // once and serve each row.
    static const QHash<QString, Probe> probes{
        {QStringLiteral("logIn"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.logIn(), yesNo);
         }},
        {QStringLiteral("getSDCardQuotas"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getSDCardQuotas(),
                          [](SDCardQuotas q) { return QString::number(q.totalCapability); });
         }},
        {QStringLiteral("getLogsFileURL"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getLogsFileURL(), [](QString url) { return url; });
         }},
        {QStringLiteral("getWiFiLinkStatus"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getWiFiLinkStatus(),
                          [](nlohmann::json) { return QStringLiteral("json"); });
         }},
        {QStringLiteral("getLogsFilePacked"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getLogsFilePacked(QStringLiteral("/mnt/log/x.tgz")), yesNo);
         }},
        {QStringLiteral("formatSDCard"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.formatSDCard(), yesNo);
         }},
        {QStringLiteral("getUsers"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getUsers(),
                          [](QList<User> u) { return QStringLiteral("%1 users").arg(u.size()); });
         }},
        {QStringLiteral("getPublicKey"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getPublicKey(), [](PublicKey) { return QStringLiteral("key"); });
         }},
        {QStringLiteral("getSystemTime"),
         [](UniviewLocalDeviceConnector& c) {
           return outcome(c.getSystemTime(), [] { return QStringLiteral("answered"); });
         }},
    };
    // An unknown name would make value return a null function pointer. This check turns a mistyped
    // row into a failed test that prints the name, where the call would crash.
    QVERIFY2(probes.contains(operation), qPrintable(operation));
    const QString result = probes.value(operation)(*uniview);
    // The fault is taken back before the result is compared, because a failing QCOMPARE leaves the
    // function at once and the camera would stay faulty for the tests that follow.
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", "none"}}));
    QCOMPARE(result, expected);
  }

  // A camera that sends a byte now and then, each within the silence allowed, still cannot hold
  // a request beyond its overall time: not with its head, not with its body, not with interim
  // answers. (Each drip would take minutes at least to end by itself.)
  void drippingAnswersEnd() {
    std::vector<std::unique_ptr<LocalDeviceConnector>> cameras;
    auto outcomes = std::make_shared<QStringList>();
    for (const QString& address : kDripping) {
      // The vector may move its pointers when it grows, but the connectors they own stay where
      // they are, so the references held by the coroutines already started remain valid.
      cameras.push_back(connector(address, QStringLiteral("lab-admin")));
      // An empty text marks a request that has not ended. Each coroutine writes to its own index
      // of the shared list, so the three requests run at the same time and the wait below covers
      // them together.
      outcomes->append(QString());
      // The lambda captures nothing and gets what it needs as parameters. It is a temporary that
      // is gone after this statement, while its coroutine goes on; the parameters are kept with
      // the coroutine, but captures would die with the lambda.
      [](LocalDeviceConnector& camera, std::shared_ptr<QStringList> outcomes,
         qsizetype index) -> QCoro::Task<> {
        try {
          co_await camera.getWiFiLinkStatus();
          (*outcomes)[index] = QStringLiteral("answered");
        } catch (const Exception& failure) {
          (*outcomes)[index] = failure.toString();
        } catch (const ClientClosed&) {
          (*outcomes)[index] = QStringLiteral("ClientClosed");
        }
      }(*cameras.back(), outcomes, outcomes->size() - 1);
    }
    // The result is stored before the connectors are destroyed. Destroying them ends requests that
    // are still out, and such an ending must not count as one that the overall time brought about.
    const bool ended =
        test_support::waitUntil([&] { return !outcomes->contains(QString()); }, 20000);
    cameras.clear();
    QVERIFY2(ended, qPrintable(outcomes->join(QStringLiteral(" | "))));
    for (const QString& outcome : *outcomes) {
      // The type alone would not be enough, since a refused or reset connection is an
      // HttpClientException too. The start of the message shows that it was the overall time that
      // ended the request.
      QVERIFY2(outcome.startsWith(QStringLiteral("HttpClientException: No whole answer in time")),
               qPrintable(outcome));
    }
  }

  // The owner goes while a request is out: the request ends later, with ClientClosed.
  void droppingTheConnectorEndsItsRequests() {
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", "silent"}}));
    auto camera = connector(kFaulty, QStringLiteral("lab-admin"));
    // The text is shared with the coroutine, which may still be waiting when a failed check leaves
    // this function. A plain local variable would be gone when the coroutine came to write its
    // ending.
    auto ended = std::make_shared<QString>();
    [](LocalDeviceConnector& camera, std::shared_ptr<QString> ended) -> QCoro::Task<> {
      try {
        co_await camera.getUsers();
        *ended = QStringLiteral("answered");
      } catch (const ClientClosed&) {
        *ended = QStringLiteral("ClientClosed");
      } catch (const Exception& failure) {
        *ended = failure.toString();
      }
    }(*camera, ended);
    // The wait runs the event loop so that the request really goes out. The camera stays silent,
    // so the text must still be empty afterwards; otherwise the connector would be dropped with
    // nothing pending.
    QTest::qWait(100);
    QVERIFY(ended->isEmpty());
    // The coroutine holds a reference to this connector and is suspended inside one of its calls.
    // It must not touch the connector after the await, and each of its branches writes to the
    // shared text alone.
    camera.reset();
    QVERIFY(ended->isEmpty());  // never inside the destructor
    QVERIFY(test_support::waitUntil([&] { return !ended->isEmpty(); }));
    QVERIFY(lab_->set(kFaulty, {{"firmwareFault", "none"}}));
    QCOMPARE(*ended, QStringLiteral("ClientClosed"));
  }

  // --- Digest -----------------------------------------------------------------------------

  void authorizationValue_data() {
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    // What the header must carry: realm, nonce, qop, cnonce, opaque ("-": none).
    QTest::addColumn<QStringList>("carried");
    // The two draws appear in the expected cnonce side by side, each as eight hex digits. In the
    // next row 0 and 7 give 0000000000000007, which shows that leading zeros are kept.
    QTest::newRow("qop auth") << "Digest realm=\"cam\", qop=\"auth\", nonce=\"abc\""
                              << "/LAPI/V1.0/System/Time" << 0x12345678u << 0x9abcdef0u
                              << QStringList{"cam", "abc", "auth", "123456789abcdef0", "-"};
    QTest::newRow("no qop: empty, and inside the hash")
        << "Digest realm=\"cam\", nonce=\"abc\""
        << "/LAPI/V1.0/System/Time" << 0u << 7u
        << QStringList{"cam", "abc", "", "0000000000000007", "-"};
    // The draw 0xfffffffe does not fit a signed 32-bit number. Treated as one it would be widened
    // with its sign or written as a negative, and the cnonce would not be fffffffe00000001.
    QTest::newRow("first draw over 2^31 keeps 16 digits")
        << "Digest realm=\"cam\", qop=\"auth\", nonce=\"n\""
        << "/" << 0xfffffffeu << 1u << QStringList{"cam", "n", "auth", "fffffffe00000001", "-"};
    // The nonce ends in two equals signs, so a parser has to split name and value at the first one
    // and leave the rest alone. The unquoted stale parameter must not disturb the others.
    QTest::newRow("base64 nonce with = kept whole")
        << "Digest realm=\"IP Camera\", qop=\"auth\", nonce=\"YWJj+/de==\", stale=FALSE"
        << "/LAPI/V1.1/System/Security/User" << 1u << 2u
        << QStringList{"IP Camera", "YWJj+/de==", "auth", "0000000100000002", "-"};
    QTest::newRow("quoted value holding a comma and blank")
        << "Digest realm=\"a, b\", qop=\"auth\", nonce=\"x\""
        << "/" << 3u << 4u << QStringList{"a, b", "x", "auth", "0000000300000004", "-"};
    QTest::newRow("token values, no blanks, scheme in lower case")
        << "digest realm=cam,nonce=abc=,qop=auth"
        << "/" << 5u << 6u << QStringList{"cam", "abc=", "auth", "0000000500000006", "-"};
    QTest::newRow("qop list answered with auth")
        << "Digest realm=\"cam\", qop=\"auth,auth-int\", nonce=\"n2\""
        << "/" << 5u << 6u << QStringList{"cam", "n2", "auth", "0000000500000006", "-"};
    QTest::newRow("opaque sent back")
        << "Digest realm=\"cam\", qop=\"auth\", nonce=\"n\", "
           "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""
        << "/" << 5u << 6u
        << QStringList{"cam", "n", "auth", "0000000500000006", "5ccc069c403ebaf9f0171e9517f40e41"};
    // On the wire the realm is a\"b\\c between quotes, and its value is a"b\c. The hash is taken
    // over the unescaped value, while the header sent back carries the escaped one, so both forms
    // are checked at once.
    QTest::newRow("quote and backslash in the realm, sent back escaped")
        << "Digest realm=\"a\\\"b\\\\c\", qop=\"auth\", nonce=\"n\""
        << "/" << 5u << 6u << QStringList{"a\"b\\c", "n", "auth", "0000000500000006", "-"};
    // Both schemes carry a realm. The answer has to be built from "cam", so the parameters of the
    // Basic challenge must not leak into those of the Digest one.
    QTest::newRow("Basic first, then Digest")
        << "Basic realm=\"other\", Digest realm=\"cam\", qop=\"auth\", nonce=\"n\""
        << "/" << 5u << 6u << QStringList{"cam", "n", "auth", "0000000500000006", "-"};
  }

  void authorizationValue() {
    QFETCH(QString, challenge);
    QFETCH(QString, uri);
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(QStringList, carried);
    // A connector is made for each row, so its count starts at zero and the header carries
    // 00000001, the value handed to the script below.
    auto connector = connectorDrawing({first, second});
    connector->userName = QStringLiteral("admin");
    connector->password = QStringLiteral("Pw ü#1");
    const ChallengeParameters parameters = LocalDeviceConnector::authenticationHeaders(challenge);
    const QString value = connector->authorizationString(QStringLiteral("GET"), uri, parameters);
    // The script takes the values in another order than the column lists them: cnonce, at index 3,
    // comes before qop, at index 2. An empty qop is passed on as an empty argument and still takes
    // part in the hash.
    const QString expected = pythonAuthorization(
        {QStringLiteral("admin"), carried[0], QStringLiteral("Pw ü#1"), QStringLiteral("GET"), uri,
         carried[1], QStringLiteral("00000001"), carried[3], carried[2], carried[4]});
    QCOMPARE(value, expected);
  }

  // Quoted values are written escaped: a user name with a quote or a backslash still logs in.
  void quotedValuesAreEscaped() {
    const QJsonArray users{
        QJsonObject{{"id", 1}, {"name", "admin"}, {"level", 0}, {"basePermission", 4095}},
        QJsonObject{{"id", 2},
                    {"name", "ad\"m\\in"},
                    {"level", 0},
                    {"password", "quoted pw"},
                    {"basePermission", 4095}}};
    // This replaces the camera's whole list of users, so admin has to be in it beside the user
    // with the odd name.
    QVERIFY(lab_->set(kCamera, {{"firmwareUsers", users}}));
    auto camera = connector();
    camera->userName = QStringLiteral("ad\"m\\in");
    camera->password = QStringLiteral("quoted pw");
    const bool accepted = run(camera->logIn());
    // The odd user is removed before the result is checked, so a failed login does not leave it on
    // the camera for later tests.
    QVERIFY(lab_->set(kCamera, {{"firmwareUsers", QJsonArray{users[0]}}}));
    QVERIFY(accepted);
    // The last request is the signed one. Without the C++ escapes the header reads
    // username="ad\"m\\in", with a backslash before the quote and one before the backslash.
    QVERIFY(recorded(kCamera).last().contains(QStringLiteral("username=\"ad\\\"m\\\\in\"")));
  }

  // A line break typed into a user name or password would start a header line of its own.
  void controlCharactersAreRefused_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    // The first row is the case that matters most: written as it stands, the text after the line
    // break would become a header line. The other rows show that a lone carriage return, a lone
    // line feed and the delete character, 0x7f, are refused as well.
    QTest::newRow("header in the user name") << "admin\r\nX-Injected: 1" << kPassword;
    QTest::newRow("carriage return in the user name") << "ad\rmin" << kPassword;
    QTest::newRow("line feed in the password") << "admin" << kPassword + QStringLiteral("\n");
    QTest::newRow("delete in the password") << "admin" << QStringLiteral("pw\x7f");
  }

  void controlCharactersAreRefused() {
    QFETCH(QString, userName);
    QFETCH(QString, password);
    auto camera = connector(kCamera, password);
    camera->userName = userName;
    QCOMPARE(outcome(camera->logIn(), yesNo),
             QStringLiteral("AuthenticationException: The user name or password holds a control "
                            "character."));
    // Only the first request, without credentials, went out.
    QCOMPARE(recorded(kCamera).size(), 1);
  }

  // The count lives with the connector: a new nonce does not reset it.
  void nonceCountAcrossNonces() {
    // Four draws are two headers' worth. Both headers come from the same connector although their
    // challenges carry different nonces, and this is what makes the second count 00000002.
    auto connector = connectorDrawing({1, 2, 3, 4});
    const auto header = [&](const char* nonce) {
      return connector->authorizationString(
          QStringLiteral("PUT"), QStringLiteral("/x"),
          LocalDeviceConnector::authenticationHeaders(
              QStringLiteral("Digest realm=\"r\", qop=\"auth\", nonce=\"%1\"")
                  .arg(QLatin1String(nonce))));
    };
    QVERIFY(header("first").contains(QStringLiteral("nc=\"00000001\"")));
    QVERIFY(header("second").contains(QStringLiteral("nc=\"00000002\"")));
    QCOMPARE(connector->nonceCount(), 2);
  }

  void challengeWithoutDigest() {
    QVERIFY(
        LocalDeviceConnector::authenticationHeaders(QStringLiteral("Basic realm=\"x\"")).isEmpty());
    QVERIFY(LocalDeviceConnector::authenticationHeaders(QString()).isEmpty());
    // Unclosed quotes and stray characters end the parse, they do not hang it.
    const auto odd = LocalDeviceConnector::authenticationHeaders(
        QStringLiteral("Digest realm=\"open, nonce=, =, ,,, qop"));
    // The quote after realm= is not closed, so the rest of the text becomes the value of realm,
    // including what looks like a nonce parameter. A caller gets a wrong realm from such a
    // challenge, not an endless loop.
    QCOMPARE(odd.value(QStringLiteral("realm")), QStringLiteral("open, nonce=, =, ,,, qop"));
  }

  void fromVendor_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<bool>("uniview");
    // The vendor's name is compared with its case, so "uniview" does not give the Uniview
    // connector.
    QTest::newRow("Uniview") << "Uniview" << true;
    QTest::newRow("uniview") << "uniview" << false;
    QTest::newRow("Vivotek") << "Vivotek" << false;
    QTest::newRow("empty") << "" << false;
  }

  void fromVendor() {
    QFETCH(QString, vendor);
    QFETCH(bool, uniview);
    // An unknown or empty vendor still gives an object and not a null pointer, with the same
    // starting values as a known one. The checks below use the pointer for each row without
    // testing it.
    const auto connector = LocalDeviceConnector::fromVendor(vendor);
    QCOMPARE(dynamic_cast<UniviewLocalDeviceConnector*>(connector.get()) != nullptr, uniview);
    QCOMPARE(connector->ipAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(connector->userName, QStringLiteral("admin"));
    QCOMPARE(connector->password, QString());
    QCOMPARE(connector->nonceCount(), 0);
  }

  // Vivotek sends nothing (there is nobody at its address) and answers at once.
  void vivotekAnswersAtOnce() {
    auto connector = LocalDeviceConnector::fromVendor(QStringLiteral("Vivotek"));
    connector->ipAddress = QStringLiteral("127.0.0.1");
    connector->port = 9;  // discard: nothing may go there
    // These answers are fixed and need no camera: a login succeeds, the list of users is empty,
    // writes return false and an archive counts as packed. Callers cannot take the true of the
    // login as a sign that a camera is there.
    QCOMPARE(run(connector->logIn()), true);
    QVERIFY(run(connector->getUsers()).isEmpty());
    QCOMPARE(run(connector->addUser(QStringLiteral("u"), QStringLiteral("p"), 1)), false);
    QCOMPARE(run(connector->setUserPermission(QStringLiteral("u"), 4071)), false);
    QCOMPARE(run(connector->setUserPassword(QStringLiteral("1"), QStringLiteral("u"),
                                            QStringLiteral("p"), QStringLiteral("1"))),
             false);
    QCOMPARE(run(connector->formatSDCard()), false);
    QCOMPARE(run(connector->getLogsFilePacked(QStringLiteral("/x"))), true);
    // The parameter is generic because the tasks have different result types, and the results are
    // thrown away. Just LocalDeviceException is caught, so a different exception would escape and
    // fail the test.
    const auto notImplemented = [](auto task) {
      try {
        run(std::move(task));
        return QStringLiteral("no exception");
      } catch (const LocalDeviceException& failure) {
        return failure.message();
      }
    };
    const QString expected = QStringLiteral("This function is not implemented.");
    QCOMPARE(notImplemented(connector->getSDCardQuotas()), expected);
    QCOMPARE(notImplemented(connector->setSDCardQuotas(1, 1, 1, 1)), expected);
    QCOMPARE(notImplemented(connector->getLogsFileURL()), expected);
    QCOMPARE(notImplemented(connector->getLogsFileValues(QStringLiteral("/x"))), expected);
    QCOMPARE(notImplemented(connector->getNetworkInterface()), expected);
    QCOMPARE(notImplemented(connector->setNetworkInterface({})), expected);
    QCOMPARE(notImplemented(connector->getWiFiConfiguration()), expected);
    QCOMPARE(notImplemented(connector->putWiFiConfiguration({})), expected);
    QCOMPARE(notImplemented(connector->getWiFiIPV4()), expected);
    QCOMPARE(notImplemented(connector->putWiFiIPV4({})), expected);
    QCOMPARE(notImplemented(connector->getWiFiScanInfo()), expected);
    QCOMPARE(notImplemented(connector->getWiFiLinkStatus()), expected);
    nlohmann::json configuration = nlohmann::json::object();
    QCOMPARE(notImplemented(connector->setWiFiConfiguration(configuration, QStringLiteral("s"), 2,
                                                            2, QStringLiteral("p"))),
             expected);
  }

  // --- The response reader ----------------------------------------------------------------

  void responseReader_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("expected");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << QList<QByteArray>{ok + "Content-Length: 3\r\n\r\nabc"} << false
                            << "200|content-length=3|abc";
    // The cuts fall inside the status code, inside a header's name, inside the blank line that
    // ends the header and inside the body, so the reader has to resume correctly from each of
    // these states.
    QTest::newRow("length, in pieces")
        << QList<QByteArray>{"HTTP/1.1 20", "0 OK\r\nContent-Le", "ngth: 3\r\n\r", "\na", "bc"}
        << false << "200|content-length=3|abc";
    QTest::newRow("length, cut by the close")
        << QList<QByteArray>{ok + "Content-Length: 10\r\n\r\nabc"} << true
        << "error: The connection ended before the whole answer arrived.";
    // The length is judged when the header ends: 1000 is over the limit of 100 that responseReader
    // sets, and the answer is refused before a single byte of the body has come.
    QTest::newRow("length over the limit")
        << QList<QByteArray>{ok + "Content-Length: 1000\r\n\r\n"} << false
        << "error: The answer is larger than 100 bytes.";
    QTest::newRow("length that is not a number")
        << QList<QByteArray>{ok + "Content-Length: -1\r\n\r\n"} << false
        << "error: The answer's Content-Length is not a length.";
    QTest::newRow("close-delimited")
        << QList<QByteArray>{ok + "\r\nall ", "of it"} << true << "200||all of it";
    // Without a length and without chunks, just the close ends the body. The same kind of answer
    // is therefore complete in the row before and incomplete here, where the connection is still
    // open.
    QTest::newRow("close-delimited, not closed yet")
        << QList<QByteArray>{ok + "\r\nsome"} << false << "incomplete";
    // There is no announced length to judge here, so the limit has to be applied to what arrives:
    // 101 bytes are one more than allowed.
    QTest::newRow("close-delimited flood")
        << QList<QByteArray>{ok + "\r\n", QByteArray(101, 'x')} << false
        << "error: The answer is larger than 100 bytes.";
    // The sizes 4 and 5 join "Wiki" and "pedia" into nine bytes. The extension after the semicolon
    // is ignored, and the trailer is read to its end but does not show up among the headers.
    QTest::newRow("chunked")
        << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n",
                             "5\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n"}
        << false << "200|transfer-encoding=chunked|Wikipedia";
    QTest::newRow("chunked, cut") << QList<QByteArray>{ok +
                                                       "Transfer-Encoding: chunked\r\n\r\n4\r\nWi"}
                                  << true
                                  << "error: The connection ended before the whole answer arrived.";
    QTest::newRow("chunk size not hexadecimal")
        << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"} << false
        << "error: A chunk size of the answer is not a number.";
    // The sizes are hexadecimal: 60 is 96 bytes. The first chunk fits under the limit of 100, and
    // the second would bring the sum to 192, so the error comes with its size line, before its
    // data.
    QTest::newRow("chunks over the limit")
        << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n60\r\n" + QByteArray(96, 'a') +
                             "\r\n60\r\n"}
        << false << "error: The answer is larger than 100 bytes.";
    QTest::newRow("interim answer skipped")
        << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx"}
        << false << "200|content-length=1|x";
    // The names differ in case and still count as one header, stored in lower case. The values are
    // joined with a comma and a blank in the order they came, which is the form the challenge
    // parser is given in its Basic and Digest row.
    QTest::newRow("repeated header joined")
        << QList<QByteArray>{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=a\r\n"
                             "www-authenticate: Digest realm=b\r\nContent-Length: 0\r\n\r\n"}
        << false << "401|content-length=0,www-authenticate=Basic realm=a, Digest realm=b|";
    QTest::newRow("no status line")
        << QList<QByteArray>{"<html>\r\n"} << false << "error: The answer has no HTTP status line.";
    QTest::newRow("nothing at all")
        << QList<QByteArray>{} << true << "error: The connection ended without an answer.";
    // The line has 9003 bytes and no end. The limit must therefore apply to a line that is still
    // incomplete, or a peer could make the reader collect without bound.
    QTest::newRow("endless header line")
        << QList<QByteArray>{ok + "X: " + QByteArray(9000, 'a')} << false
        << "error: A line of the answer is longer than 8192 bytes.";
    // Each line has 6 bytes and is far below the limit for one line, but 12000 of them make 72000
    // bytes, more than the 65536 allowed for the header as a whole.
    QTest::newRow("endless header")
        << QList<QByteArray>{ok, QByteArray("X: a\r\n").repeated(12000)} << false
        << "error: The answer's header is larger than 65536 bytes.";
  }

  void responseReader() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closed);
    QFETCH(QString, expected);
    QCOMPARE(readPieces(pieces, 100, closed), expected);
  }

  // The readers of the firmware's answers, on answers a camera may really send.
  void answerReaders_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // This wraps the given Data in an answer whose three codes are zero, so a row that uses it can
    // fail only because of its status or its Data. Rows about a missing Response or Data write the
    // answer out themselves.
    const auto data = [](const QByteArray& inner) {
      return "{\"Response\":{\"ResponseCode\":0,\"SubResponseCode\":0,\"StatusCode\":0,"
             "\"Data\":" +
             inner + "}}";
    };
    const QByteArray quotas =
        "{\"TotalCapability\":100,\"RecordQuota\":50,\"PictureQuota\":0,\"AIPictureQuota\":0}";
    // An entry that lacks a member is left out and the rest of the list is still read, so the
    // second user is missing from the result while the third is there.
    QTest::newRow("users: second lacks Level")
        << "users" << 200
        << data(
               "{\"Num\":3,\"UserDetailInfoList\":[{\"UerID\":1,\"UserName\":\"admin\",\"Level\":0}"
               ","
               "{\"UerID\":2,\"UserName\":\"x\"},{\"UerID\":3,\"UserName\":\"y\",\"Level\":1}]}")
        << "admin,y";
    QTest::newRow("users: no Data") << "users" << 200 << QByteArray("{\"Response\":{}}") << "";
    // The reader trusts Num for the number of entries, so a count of 5 over an empty list runs
    // past its end and gives a RangeException instead of a short list.
    QTest::newRow("users: Num beyond the list")
        << "users" << 200 << data("{\"Num\":5,\"UserDetailInfoList\":[]}") << "RangeException";
    QTest::newRow("users: id as text") << "users" << 200
                                       << data(
                                              "{\"Num\":1,\"UserDetailInfoList\":[{\"UerID\":\"1\","
                                              "\"UserName\":\"a\",\"Level\":0}]}")
                                       << "FormatException";
    QTest::newRow("key: N missing") << "publicKey" << 200 << data("{\"RSAPublicKeyE\":\"010001\"}")
                                    << "LapiException: RSA e is empty.";
    QTest::newRow("key: no Data") << "publicKey" << 200 << QByteArray("{\"Response\":{}}")
                                  << "LapiException: Making public key failed.";
    QTest::newRow("key: not JSON") << "publicKey" << 200 << QByteArray("<html>")
                                   << "LapiException: Getting public key failed.";
    // The status plays no part for this reader: a 400 with a JSON object counts as true, and in
    // the next row a 200 with a page of HTML counts as false.
    QTest::newRow("user write: 400 with JSON")
        << "isJsonObject" << 400 << QByteArray("{\"Response\":{\"ResponseCode\":4}}") << "true";
    QTest::newRow("user write: HTML")
        << "isJsonObject" << 200 << QByteArray("<html></html>") << "false";
    QTest::newRow("quotas") << "sdCardQuotas" << 200 << data(quotas) << "100";
    // The body is a complete and valid set of quotas, so the failure shows that the status is
    // tested first and the body of a failed request is not used.
    QTest::newRow("quotas: 500 with JSON")
        << "sdCardQuotas" << 500 << data(quotas) << "LapiException: Getting storage quota failed.";
    QTest::newRow("quotas: no Response")
        << "sdCardQuotas" << 200 << QByteArray("{}") << "LapiException: Getting response failed.";
    QTest::newRow("quotas: no Data") << "sdCardQuotas" << 200 << QByteArray("{\"Response\":{}}")
                                     << "LapiException: Getting data failed";
    QTest::newRow("quotas: AIPictureQuota missing")
        << "sdCardQuotas" << 200
        << data("{\"TotalCapability\":100,\"RecordQuota\":50,\"PictureQuota\":0}")
        << "LapiException: Quotas not found.";
    QTest::newRow("quotas: capacity as text") << "sdCardQuotas" << 200
                                              << data(
                                                     "{\"TotalCapability\":\"100\",\"RecordQuota\":"
                                                     "50,\"PictureQuota\":0,\"AIPictureQuota\":0}")
                                              << "FormatException";
    QTest::newRow("file URL") << "logsFileUrl" << 200 << data("{\"URL\":\"/mnt/a.tgz\"}")
                              << "/mnt/a.tgz";
    QTest::newRow("file URL: 404")
        << "logsFileUrl" << 404 << data("{}") << "LapiException: Getting file URL failed.";
    QTest::newRow("file URL: no Response")
        << "logsFileUrl" << 200 << QByteArray("{}") << "LapiException: Getting response failed";
    QTest::newRow("file URL: no Data") << "logsFileUrl" << 200 << QByteArray("{\"Response\":{}}")
                                       << "LapiException: Getting data failed.";
    QTest::newRow("file URL: no URL")
        << "logsFileUrl" << 200 << data("{}") << "LapiException: Getting URL failed.";
    // Status 1 means that packing is still going on, so the result is false and the caller asks
    // again. Status 2, in the next row, is the finished archive.
    QTest::newRow("packed: 1") << "logsFilePacked" << 200 << data("{\"Status\":1}") << "false";
    QTest::newRow("packed: 2") << "logsFilePacked" << 200 << data("{\"Status\":2}") << "true";
    QTest::newRow("packed: no Status")
        << "logsFilePacked" << 200 << data("{}") << "LapiException: Getting status failed.";
    // A ResponseCode of 0 is not enough for success: the sub-code 7 beside it makes the result
    // false.
    QTest::newRow("LAPI test: sub-code") << "succeeded" << 200
                                         << QByteArray(
                                                "{\"Response\":{\"ResponseCode\":0,"
                                                "\"SubResponseCode\":7,\"StatusCode\":0}}")
                                         << "false";
    QTest::newRow("LAPI test: not JSON")
        << "succeeded" << 200 << QByteArray("busy") << "FormatException";
    QTest::newRow("object: a list") << "object" << 200 << QByteArray("[1]") << "FormatException";
    // The login is more lenient than the general test: a ResponseCode of 0 counts as success even
    // with the other two codes absent and with a status of 401.
    QTest::newRow("login: code 0 without the others")
        << "loggedIn" << 401 << QByteArray("{\"Response\":{\"ResponseCode\":0}}") << "true";
  }

  void answerReaders() {
    QFETCH(QString, reader);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The response is put together by hand, without a camera or a socket, so the rows can cover
    // answers that the simulator has no fault for.
    HttpResponse response;
    response.statusCode = status;
    response.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    response.bytes = body;
    QString result;
    try {
      // Each reader by its name, with what it read written as text.
      using Reader = QString (*)(const HttpResponse&);
      static const QHash<QString, Reader> readers{
          {QStringLiteral("users"),
           [](const HttpResponse& r) {
             QStringList names;
             for (const User& user : lapi::users(r)) {
               names.append(user.userName);
             }
             return names.join(QLatin1Char(','));
           }},
          {QStringLiteral("publicKey"),
           [](const HttpResponse& r) {
             return lapi::publicKey(r).exponentHex;
           }},
          {QStringLiteral("isJsonObject"),
           [](const HttpResponse& r) {
             return yesNo(lapi::isJsonObject(r, "test"));
           }},
          {QStringLiteral("sdCardQuotas"),
           [](const HttpResponse& r) {
             return QString::number(lapi::sdCardQuotas(r).totalCapability);
           }},
          {QStringLiteral("logsFileUrl"),
           [](const HttpResponse& r) {
             return lapi::logsFileUrl(r);
           }},
          {QStringLiteral("logsFilePacked"),
           [](const HttpResponse& r) {
             return yesNo(lapi::logsFilePacked(r));
           }},
          {QStringLiteral("succeeded"),
           [](const HttpResponse& r) {
             return yesNo(lapi::succeeded(r));
           }},
          {QStringLiteral("object"),
           [](const HttpResponse& r) {
             return QString::fromStdString(lapi::object(r).dump());
           }},
          {QStringLiteral("loggedIn"),
           [](const HttpResponse& r) {
             return yesNo(lapi::loggedIn(r));
           }},
      };
      QVERIFY2(readers.contains(reader), qPrintable(reader));
      result = readers.value(reader)(response);
    } catch (const IOException& failure) {
      // The exceptions are shortened in the same way as in outcome, which cannot be used here
      // because these readers are plain functions and not tasks.
      result = failure.toString().section(QStringLiteral(", causeException"), 0, 0);
    } catch (const LowLevelException& failure) {
      result = failure.toString().section(QLatin1Char(':'), 0, 0);
    }
    QCOMPARE(result, expected);
  }

  void responseText_data() {
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << "application/json; charset=UTF-8" << QByteArray("\xc3\xbc")
                           << QString::fromUtf8("ü");
    // The byte 0xc3 opens a sequence of two bytes and the second is missing. Such text is refused
    // with an exception and not patched with replacement characters.
    QTest::newRow("UTF-8, invalid")
        << "text/plain; charset=utf-8" << QByteArray("\xc3") << "DecodingException";
    // Without a charset each byte is one character, so the two bytes that were "ü" in the first
    // row become two characters here. JSON is no exception to this.
    QTest::newRow("no charset: Latin-1")
        << "application/json" << QByteArray("\xc3\xbc") << QString::fromLatin1("\xc3\xbc");
    QTest::newRow("other charset: Latin-1")
        << "text/html; charset=\"Shift_JIS\"" << QByteArray("\xe9") << QString::fromLatin1("\xe9");
    QTest::newRow("ASCII, invalid")
        << "text/plain; charset=us-ascii" << QByteArray("\xe9") << "DecodingException";
  }

  void responseText() {
    QFETCH(QString, contentType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    HttpResponse response;
    response.headers.insert(QStringLiteral("content-type"), contentType);
    response.bytes = bytes;
    // The exception's name serves as the expected value, so both directions are checked: a row
    // that expects text fails if decoding throws, and a row that expects the exception fails if
    // text comes back.
    try {
      QCOMPARE(response.text(), expected);
    } catch (const DecodingException&) {
      QCOMPARE(QStringLiteral("DecodingException"), expected);
    }
  }
};

QTEST_MAIN(TestLocalDeviceConnector)
#include "test_local_device_connector.moc"
