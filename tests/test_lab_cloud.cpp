// Checks the simulated cloud service itself, driving it over HTTPS the way the app does.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "support/lab_process.h"

namespace {

// The seed defines no OAuth client and the start arguments name none, so these three values must
// match what the lab itself accepts. The redirect URI is compared as a whole string, including its
// trailing slash.
const QByteArray kClientId = "Qm7tRk2XpHd9HwNc4YfVa8JsE";
const QByteArray kClientSecret = "Tz3KqW8mNc5RbXh2GvJ6pMo4F";
const QByteArray kRedirectUri = "http://localhost:3000/oauth/redirect/";
// The first user of kSeed. The space in the password means it has to survive percent-encoding in
// form() and decoding in the lab.
const QString kUser = QStringLiteral("installer@elvaro.test");
const QString kPassword = QStringLiteral("correct horse");

// Tests rely on these exact records. grp-1 holds the only camera of prj-a, and grp-2 starts empty
// and receives the newly registered one. prj-empty has neither groups nor cameras, and prj-big
// gets its cameras from a start argument. prj-hidden lists only the other user as a member, so
// kUser must not see it, while the projects without a member list are visible to kUser.
const char* const kSeed = R"({
  "users": [
    {"email": "installer@elvaro.test", "password": "correct horse", "name": "Installer"},
    {"email": "other@elvaro.test", "password": "other"}
  ],
  "projects": [
    {"id": "prj-a", "name": "Store A",
     "camera_groups": [{"id": "grp-1", "name": "Entrance"}, {"id": "grp-2", "name": "Back"}],
     "cameras": [{"id": "cam-1", "name": "Door", "model_name": "IPC2124",
                  "serial_number": "SN-0001", "camera_group": "grp-1"}]},
    {"id": "prj-empty", "name": "Empty"},
    {"id": "prj-big", "name": "Big", "camera_groups": [{"id": "grp-big", "name": "All"}]},
    {"id": "prj-hidden", "name": "Hidden", "members": ["other@elvaro.test"]}
  ]
})";

// What send() returns. A status of 0 means that no HTTP status arrived, either because the
// connection closed or because the wait timed out. The two differ in error: a timeout leaves the
// default NoError, a closed connection sets an error code.
struct Answer {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
  QHash<QByteArray, QByteArray> headers;  // lower-case names

  // A body that is not JSON, or is not an object at the top, gives an empty object. Member checks
  // on it then find nothing and do not crash, so a test of an error answer can use it without a
  // check first.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  // Names are stored in lower case and looked up in lower case, so the spelling used by the caller
  // does not matter. A missing header gives an empty value, which is how tests check that no
  // Location was sent.
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// Builds a form body in the order given. The pairs name=Door and camera_group=grp-1 become
// "name=Door&camera_group=grp-1". Only values are encoded, so names must be plain. A space becomes
// %20, and an empty value still leaves "password=" in the body. registrationCompletes compares a
// logged body byte for byte, so order and encoding matter here.
QByteArray form(const QList<QPair<QByteArray, QByteArray>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    // After the first field the body holds at least its '=', so the empty check leaves out the
    // separator just once.
    body += (body.isEmpty() ? "" : "&") + name + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

// Derives the PKCE challenge of method S256. SHA-256 gives 32 bytes, which Base64 turns into 44
// characters, the last one padding. Without the padding 43 remain, which is also the length used
// in authorizeErrors_data for a well-formed challenge.
QByteArray s256(const QByteArray& verifier) {
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 48 bytes become exactly 64 Base64 characters, within the 43 to 128 that PKCE allows for a
// verifier. The URL alphabet keeps it to characters that PKCE permits.
QByteArray randomVerifier() {
  // The buffer starts with undefined content, so the loop has to write each byte before it is
  // read.
  QByteArray bytes(48, Qt::Uninitialized);
  for (char& byte : bytes) {
    // The bound is exclusive, so the values run from 0 to 255.
    byte = char(QRandomGenerator::global()->bounded(256));
  }
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The query of a redirect's Location.
QUrlQuery locationQuery(const Answer& answer) {
  // Without a Location header the query is empty: queryItemValue() returns an empty string and
  // hasQueryItem() false.
  return QUrlQuery(QUrl(QString::fromUtf8(answer.header("Location"))));
}

}  // namespace

// One lab process, started in initTestCase, serves most tests, which reach it through ready_ and
// ca_. Its state outlives each test: automatic approval, faults and registered cameras stay until
// changed, so a test that switches something on has to switch it off again. Tests that need other
// flags or that end the process start a lab of their own and pass its ready object to the helpers.
// Qt Test runs the private slots in the order they are declared.
class TestLabCloud : public QObject {
  Q_OBJECT

 private:
  // Null until initTestCase has run, then kept for the whole run.
  std::unique_ptr<LabProcess> lab_;
  // The JSON object that the shared lab prints when it is ready. It supplies address_url,
  // host_name, ca_file and control_url to the helpers and tests.
  QJsonObject ready_;
  // Read once from the shared lab. Labs started later get the same state directory, and send()
  // checks them against this CA too, so their certificates have to chain to it.
  QList<QSslCertificate> ca_;
  QNetworkAccessManager network_;
  // Holds the seed files and the labs' state directory, and deletes them when the test object is
  // destroyed.
  QTemporaryDir state_;

  // An empty ready object stands for the shared lab; that of another lab directs the request
  // there. The two parts are joined as plain text, so pathAndQuery has to start with a slash.
  QUrl url(const QString& pathAndQuery, const QJsonObject& ready = {}) const {
    const QJsonObject& lab = ready.isEmpty() ? ready_ : ready;
    return QUrl(lab[QStringLiteral("address_url")].toString() + pathAndQuery);
  }

  // Sends one request and runs the event loop until it is answered, for at most 15 seconds. Nearly
  // all helpers end here, so TLS trust, redirect handling and the default content type are decided
  // in one place. HTTP error statuses are returned like any other answer, for the test to judge.
  Answer send(const QByteArray& method, const QUrl& target, const QByteArray& body = {},
              const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest request(target);
    // The lab's CA is added to the default ones for this request only; the process-wide
    // configuration stays as it was.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca_);
    request.setSslConfiguration(tls);
    // The certificate names the service's host; the test reaches it by address.
    request.setPeerVerifyName(ready_[QStringLiteral("host_name")].toString());
    // The redirects lead to localhost:3000, where this test runs no server. Keeping the 302 as the
    // answer lets the tests read the code or the error from its Location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The caller's headers go in first, because the content type check that follows must see one
    // given here. Setting the raw header "content-type" also makes it visible as
    // ContentTypeHeader.
    for (const auto& [name, value] : headers) {
      request.setRawHeader(name, value);
    }
    // A body counts as a form unless the caller named another type, as control() does with JSON. A
    // request without a body gets no type from here.
    if (!body.isEmpty() && request.header(QNetworkRequest::ContentTypeHeader).isNull()) {
      request.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArrayLiteral("application/x-www-form-urlencoded"));
    }
    // The reply belongs to this function. When the wait times out, leaving the function deletes it
    // and so ends the request.
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 15000)) {
      qWarning("no answer from the lab");
      return {};
    }
    Answer answer;
    // Qt also sets an error for statuses such as 401 or 404, so a set error does not mean that the
    // connection failed. The tests therefore compare the status, and look at the error only for a
    // closed connection.
    answer.error = reply->error();
    // When no HTTP answer came, the attribute is an invalid variant, and toInt() gives 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
      answer.headers.insert(name.toLower(), value);
    }
    return answer;
  }

  // A GET to the shared lab. An empty token sends no Authorization header at all, rather than an
  // empty one, which lets tests ask as an anonymous client.
  Answer get(const QString& pathAndQuery, const QByteArray& accessToken = {}) {
    QList<QPair<QByteArray, QByteArray>> headers = {{"accept", "application/json"}};
    if (!accessToken.isEmpty()) {
      headers.append({"authorization", "Bearer " + accessToken});
    }
    return send("GET", url(pathAndQuery), {}, headers);
  }

  // Calls the lab's own control paths under /lab/ on the shared lab. An empty object sends no
  // bytes, not "{}", so a caller cannot use it to post an empty JSON object.
  Answer control(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    return send(method, url(path),
                body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                {{"content-type", "application/json"}});
  }

  // Takes the fields as they are, so tests can leave out or falsify single ones. exchange() builds
  // the usual set on top of it.
  Answer tokenRequest(const QList<QPair<QByteArray, QByteArray>>& fields,
                      const QJsonObject& ready = {}) {
    return send("POST", url(QStringLiteral("/api/v1/auth/oauth/token/"), ready), form(fields));
  }

  // Trades an authorization code for tokens, with the client's credentials in the form. Extra
  // fields, such as a code_verifier, are added at the end. The whole answer is returned, because
  // many callers expect a refusal.
  Answer exchange(const QByteArray& code, const QList<QPair<QByteArray, QByteArray>>& extra = {},
                  const QJsonObject& ready = {}) {
    QList<QPair<QByteArray, QByteArray>> fields = {{"grant_type", "authorization_code"},
                                                   {"client_id", kClientId},
                                                   {"client_secret", kClientSecret},
                                                   {"redirect_uri", kRedirectUri},
                                                   {"code", code}};
    fields.append(extra);
    return tokenRequest(fields, ready);
  }

  // The app's own authorization request (note its spelling of the redirect parameter).
  static QString appAuthorizePath() {
    // To arg(), the escapes %3a and %2f look like place markers 3 and 2. A single arg() replaces
    // only the lowest marker, %1, so they stay intact. A second chained arg() would replace the %2
    // in each %2f and spoil the address.
    return QStringLiteral(
               "/oauth/authorize/?response_type=code&client_id=%1&redirect_url="
               "http%3a%2f%2flocalhost%3a3000%2foauth%2fredirect%2f&scope=ident+read+write")
        .arg(QString::fromLatin1(kClientId));
  }

  // Logs in through the automatic approval and returns the token answer.
  QJsonObject login(const QJsonObject& ready = {}) {
    // Automatic approval must already be on in the addressed lab, since only then does this GET
    // answer with a redirect that carries a code. Otherwise the code is empty, the exchange is
    // refused, and the returned object has no access_token.
    const Answer redirect = send("GET", url(appAuthorizePath(), ready));
    const QByteArray code = locationQuery(redirect).queryItemValue(QStringLiteral("code")).toUtf8();
    return exchange(code, {}, ready).json();
  }

  // An access token of the seeded user, through the automatic approval.
  QByteArray freshAccessToken() {
    // QCOMPARE leaves a function with a bare return and cannot be used in one that returns a
    // value, so the statuses are not checked here. A failed step shows as an empty token, which
    // the callers test for. Approval is switched off again even when the login failed.
    control("POST", QStringLiteral("/lab/oauth"), {{"auto_approve", kUser}});
    const QByteArray token = login()[QStringLiteral("access_token")].toString().toUtf8();
    control("POST", QStringLiteral("/lab/oauth"), {{"auto_approve", QJsonValue::Null}});
    return token;
  }

  // Takes an e-mail address to approve each authorization request as that user, or JSON null to
  // switch this off. It addresses the shared lab only.
  void setAutoApprove(const QJsonValue& email) {
    QCOMPARE(control("POST", QStringLiteral("/lab/oauth"), {{"auto_approve", email}}).status, 200);
  }

  // A line that is not a JSON object gives an empty object, which url() takes to mean the shared
  // lab.
  static QJsonObject readyOf(const LabProcess& lab) {
    return QJsonDocument::fromJson(lab.readyLine().toUtf8()).object();
  }

  // The arguments common to all labs in this test; callers append their own flags to the list.
  static QStringList seedArguments(const QString& seedPath, const QString& stateDir) {
    return {QStringLiteral("--seed"), seedPath, QStringLiteral("--state-dir"), stateDir};
  }

  QString seedPath() const { return state_.filePath(QStringLiteral("seed.json")); }

 private Q_SLOTS:
  // Qt Test calls this before the first test and skips all tests if it fails. The seed has to be
  // on disk before the lab starts, and ready_ has to be filled before the CA file can be found.
  void initTestCase() {
    QVERIFY(state_.isValid());
    QFile seed(seedPath());
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write(kSeed);
    // Closing writes out the buffered text, so the lab reads a complete file.
    seed.close();
    // Adds 250 generated cameras to grp-big in prj-big, enough for three pages of 100. The control
    // port is asked for by flag, and its actual address is read later from control_url in the
    // ready object.
    lab_ = LabProcess::start(
        QStringLiteral("elvaro-lab-cloud"),
        seedArguments(seedPath(), state_.filePath(QStringLiteral("state"))) +
            QStringList{QStringLiteral("--generate-cameras"), QStringLiteral("250:prj-big:grp-big"),
                        QStringLiteral("--control-port"), QStringLiteral("0")});
    QVERIFY(lab_);
    ready_ = readyOf(*lab_);
    QCOMPARE(ready_[QStringLiteral("address")].toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(ready_[QStringLiteral("port")].toInt() > 0);
    // An unreadable file gives an empty list. The size check then fails here, where the cause is
    // plain, and not as a handshake error in each later test.
    ca_ = QSslCertificate::fromPath(ready_[QStringLiteral("ca_file")].toString());
    QCOMPARE(ca_.size(), 1);
  }

  // The server is trusted through the lab's CA only, for the host name and for the address.
  void certificateChainsToTheLabCa_data() {
    // Each refused row breaks just one condition. "other name" trusts the CA but asks for a host
    // the certificate does not cover; the last row has the right host but no trusted CA.
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<QString>("peerName");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("host name") << true << "cloud.elvaro.test" << true;
    QTest::newRow("address") << true << "127.0.0.1" << true;
    QTest::newRow("other name") << true << "elsewhere.test" << false;
    QTest::newRow("CA not trusted") << false << "cloud.elvaro.test" << false;
  }

  void certificateChainsToTheLabCa() {
    QFETCH(bool, trustCa);
    QFETCH(QString, peerName);
    QFETCH(bool, trusted);
    // A manager of its own: a manager keeps the TLS settings of its first connection to a host.
    QNetworkAccessManager network;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (trustCa) {
      tls.addCaCertificates(ca_);
    }
    QNetworkRequest request(url(QStringLiteral("/api/v1/auth/")));
    request.setSslConfiguration(tls);
    request.setPeerVerifyName(peerName);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    if (trusted) {
      // No token is sent, so 401 is the expected answer. Any HTTP status shows that the handshake
      // succeeded.
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    } else {
      QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    }
  }

  // A person signs in on the form: state and PKCE travel through, the verifier is required.
  void loginFormWithStateAndPkce() {
    // The same code goes through several exchanges in turn, so the order of the steps matters: the
    // refused attempts come first, then the successful one, then the replay.
    const QByteArray verifier = randomVerifier();
    // The '&' and the space would break the value if the lab forgot to escape it, in the HTML form
    // or in the redirect's query.
    const QByteArray state = "st&te 42";
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(kClientId));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectUri));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("ident read write"));
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(state));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(s256(verifier)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // Full encoding writes the '&' inside the state as %26, so that it does not start a new query
    // item.
    const QString authorizePath =
        QStringLiteral("/oauth/authorize/?") + query.toString(QUrl::FullyEncoded);

    const Answer page = get(authorizePath);
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));
    QVERIFY(page.body.contains("<form method=\"post\" action=\"/oauth/authorize/\">"));
    QVERIFY(page.body.contains("name=\"password\""));
    QVERIFY(page.body.contains("value=\"st&amp;te 42\""));  // carried on, escaped

    // The browser posts the form's fields back.
    const QList<QPair<QByteArray, QByteArray>> carried = {{"response_type", "code"},
                                                          {"client_id", kClientId},
                                                          {"redirect_uri", kRedirectUri},
                                                          {"scope", "ident read write"},
                                                          {"state", state},
                                                          {"code_challenge", s256(verifier)},
                                                          {"code_challenge_method", "S256"}};
    // Posts the carried fields with one password and one action, so that the three attempts differ
    // in nothing else.
    const auto submit = [&](const QByteArray& password, const QByteArray& action) {
      return send("POST", url(QStringLiteral("/oauth/authorize/")),
                  form(carried + QList<QPair<QByteArray, QByteArray>>{{"email", kUser.toUtf8()},
                                                                      {"password", password},
                                                                      {"action", action}}));
    };
    // A wrong password shows the form again with status 200. No redirect is sent, so the client
    // application learns nothing of the failed attempt.
    const Answer refused = submit("wrong", "approve");
    QCOMPARE(refused.status, 200);
    QVERIFY(refused.body.contains("The e-mail address or the password is wrong."));
    QVERIFY(refused.header("Location").isEmpty());

    // Refusing needs no password. The client is told by a redirect, which has to carry the state
    // like a successful one.
    const Answer cancelled = submit("", "deny");
    QCOMPARE(cancelled.status, 302);
    QCOMPARE(locationQuery(cancelled).queryItemValue(QStringLiteral("error")),
             QStringLiteral("access_denied"));
    // The default decoding may leave some escapes in place, such as that of '&', so full decoding
    // is asked for. QUrlQuery does not turn '+' into a space, so the space in the state has to
    // come back as %20 to match.
    QCOMPARE(locationQuery(cancelled).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             QString::fromLatin1(state));

    const Answer approved = submit(kPassword.toUtf8(), "approve");
    QCOMPARE(approved.status, 302);
    const QUrl location(QString::fromUtf8(approved.header("Location")));
    // Without its query the address must equal the registered one exactly.
    QCOMPARE(location.adjusted(QUrl::RemoveQuery).toString(), QString::fromLatin1(kRedirectUri));
    QCOMPARE(locationQuery(approved).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             QString::fromLatin1(state));
    const QByteArray code = locationQuery(approved).queryItemValue(QStringLiteral("code")).toUtf8();
    QVERIFY(!code.isEmpty());

    // This refusal and the next must not use up the code, since the exchange after them succeeds
    // with the same one.
    QCOMPARE(exchange(code).json()[QStringLiteral("error")].toString(),
             QStringLiteral("invalid_request"));  // a challenge was given: the verifier is due
    QCOMPARE(exchange(code, {{"code_verifier", randomVerifier()}})
                 .json()[QStringLiteral("error")]
                 .toString(),
             QStringLiteral("invalid_grant"));
    const Answer tokens = exchange(code, {{"code_verifier", verifier}});
    QCOMPARE(tokens.status, 200);
    QCOMPARE(tokens.header("Cache-Control"), QByteArray("no-store"));
    const QJsonObject json = tokens.json();
    // The lifetime in seconds of a lab started without --token-lifetime; accessTokenExpires sets
    // another one.
    QCOMPARE(json[QStringLiteral("expires_in")].toInt(), 3600);
    QCOMPARE(json[QStringLiteral("token_type")].toString(), QStringLiteral("Bearer"));
    const QByteArray access = json[QStringLiteral("access_token")].toString().toUtf8();
    QVERIFY(!json[QStringLiteral("refresh_token")].toString().isEmpty());

    // Has to come before the replay below, which makes this token invalid.
    const Answer me = get(QStringLiteral("/api/v1/auth/"), access);
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json()[QStringLiteral("user")].toObject()[QStringLiteral("email")].toString(),
             kUser);

    // A code works once; its replay is refused and takes back what the code gave.
    const Answer replay = exchange(code, {{"code_verifier", verifier}});
    QCOMPARE(replay.status, 400);
    QCOMPARE(replay.json()[QStringLiteral("error")].toString(), QStringLiteral("invalid_grant"));
    QCOMPARE(get(QStringLiteral("/api/v1/auth/"), access).status, 401);
  }

  // The app's request as it is sent: automatic approval redirects to the registered URI.
  void appAuthorizeRequestWithAutoApproval() {
    // Switched on in the shared lab, so the end of the test switches it off again.
    setAutoApprove(kUser);
    const Answer redirect = get(appAuthorizePath());
    QCOMPARE(redirect.status, 302);
    const QUrl location(QString::fromUtf8(redirect.header("Location")));
    QCOMPARE(location.adjusted(QUrl::RemoveQuery).toString(), QString::fromLatin1(kRedirectUri));
    // The app's request has no state, so the redirect must not invent one.
    QVERIFY(!locationQuery(redirect).hasQueryItem(QStringLiteral("state")));
    const QByteArray code = locationQuery(redirect).queryItemValue(QStringLiteral("code")).toUtf8();
    QCOMPARE(code.size(), 30);
    // A verifier for a code that had no challenge is refused.
    QCOMPARE(exchange(code, {{"code_verifier", randomVerifier()}})
                 .json()[QStringLiteral("error")]
                 .toString(),
             QStringLiteral("invalid_grant"));
    // The same code still works, so the refusal just before must have left it usable.
    QCOMPARE(exchange(code).status, 200);
    setAutoApprove(QJsonValue::Null);
  }

  // The first two rows have an unknown client or an unregistered address, so the lab must not
  // redirect and shows a page with status 400. The other rows name a known client and report the
  // error by redirect. None of these gives a redirect URI, yet the answer must go to the
  // registered one.
  void authorizeErrors_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");  // in the redirect, "" when shown on the page
    const QString client = QStringLiteral("client_id=") + QString::fromLatin1(kClientId);
    QTest::newRow("unknown client") << "response_type=code&client_id=nobody" << 400 << "";
    QTest::newRow("unregistered redirect URI")
        << client + "&response_type=code&redirect_uri=http%3A%2F%2Fevil.test%2F" << 400 << "";
    QTest::newRow("implicit grant")
        << client + "&response_type=token&state=s" << 302 << "unsupported_response_type";
    QTest::newRow("no response type") << client + "&state=s" << 302 << "invalid_request";
    QTest::newRow("unknown scope")
        << client + "&response_type=code&scope=admin&state=s" << 302 << "invalid_scope";
    // 43 characters is the proper length of an S256 challenge, so only the method can be the
    // reason for the refusal. The next row does the reverse, with a challenge of three characters
    // and no method.
    QTest::newRow("unknown PKCE method")
        << client + "&response_type=code&code_challenge=" + QString(43, QLatin1Char('a')) +
               "&code_challenge_method=MD5&state=s"
        << 302 << "invalid_request";
    QTest::newRow("short PKCE challenge")
        << client + "&response_type=code&code_challenge=abc&state=s" << 302 << "invalid_request";
  }

  void authorizeErrors() {
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, error);
    setAutoApprove(kUser);  // errors win over the automatic approval
    const Answer answer = get(QStringLiteral("/oauth/authorize/?") + query);
    // Switched off before the comparisons, because a failing QCOMPARE leaves the function at once
    // and approval would stay on for later tests.
    setAutoApprove(QJsonValue::Null);
    QCOMPARE(answer.status, status);
    if (error.isEmpty()) {
      QVERIFY(answer.header("Location").isEmpty());
      QVERIFY(answer.header("Content-Type").startsWith("text/html"));
    } else {
      // The '?' right after the URI shows that the error travels in the query and that nothing was
      // added to the path.
      QVERIFY(answer.header("Location").startsWith(kRedirectUri + '?'));
      QCOMPARE(locationQuery(answer).queryItemValue(QStringLiteral("error")), error);
      QCOMPARE(locationQuery(answer).queryItemValue(QStringLiteral("state")), QStringLiteral("s"));
      QVERIFY(!locationQuery(answer).hasQueryItem(QStringLiteral("code")));
    }
  }

  // Failed client authentication gives 401, the other errors 400. The bodies are written out by
  // hand, so that a field can be left empty or missing.
  void tokenErrors_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    const QByteArray client = "client_id=" + kClientId + "&client_secret=" + kClientSecret;
    // The code is unknown as well, but invalid_client is expected: the client is judged before the
    // code.
    QTest::newRow("wrong secret") << "grant_type=authorization_code&client_id=" + kClientId +
                                         "&client_secret=nope&code=x"
                                  << 401 << "invalid_client";
    QTest::newRow("unknown client")
        << QByteArray("grant_type=refresh_token&client_id=x&client_secret=y&refresh_token=z") << 401
        << "invalid_client";
    QTest::newRow("unknown code") << "grant_type=authorization_code&" + client + "&code=nope" << 400
                                  << "invalid_grant";
    QTest::newRow("empty code") << "grant_type=authorization_code&" + client + "&code=" << 400
                                << "invalid_grant";
    QTest::newRow("unknown refresh token")
        << "grant_type=refresh_token&" + client + "&refresh_token=nope" << 400 << "invalid_grant";
    // The client's credentials are valid here, so the missing grant_type is the only thing left to
    // refuse.
    QTest::newRow("no grant type") << client << 400 << "invalid_request";
    QTest::newRow("password grant")
        << "grant_type=password&" + client << 400 << "unsupported_grant_type";
  }

  void tokenErrors() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    // Sent as it stands, without form(); send() adds the form content type because the body is not
    // empty and no type is given.
    const Answer answer = send("POST", url(QStringLiteral("/api/v1/auth/oauth/token/")), body);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json()[QStringLiteral("error")].toString(), error);
    QVERIFY(!answer.json().contains(QStringLiteral("access_token")));
  }

  // The redirect URI of the exchange must be the one the code went to; HTTP Basic works too.
  void codeExchangeChecksRedirectUriAndAcceptsBasicAuth() {
    // One code serves both exchanges: the refused one must leave it usable for the one with HTTP
    // Basic.
    setAutoApprove(kUser);
    const auto newCode = [&] {
      return locationQuery(get(appAuthorizePath())).queryItemValue(QStringLiteral("code")).toUtf8();
    };
    const QByteArray code = newCode();
    // exchange() has a fixed redirect URI, so the fields are listed here. The address differs from
    // the right one only in its port, 3001 instead of 3000.
    const Answer mismatch = tokenRequest({{"grant_type", "authorization_code"},
                                          {"client_id", kClientId},
                                          {"client_secret", kClientSecret},
                                          {"redirect_uri", "http://localhost:3001/oauth/redirect/"},
                                          {"code", code}});
    QCOMPARE(mismatch.json()[QStringLiteral("error")].toString(), QStringLiteral("invalid_grant"));
    // The form names neither the client nor its secret, so the lab has to take both from the
    // Authorization header, which holds Base64 of "id:secret".
    const Answer basic = send(
        "POST", url(QStringLiteral("/api/v1/auth/oauth/token/")),
        form(
            {{"grant_type", "authorization_code"}, {"redirect_uri", kRedirectUri}, {"code", code}}),
        {{"authorization", "Basic " + (kClientId + ':' + kClientSecret).toBase64()}});
    QCOMPARE(basic.status, 200);
    QVERIFY(basic.json().contains(QStringLiteral("access_token")));
    setAutoApprove(QJsonValue::Null);
  }

  // Refresh rotates: the new pair works, the old refresh token and the old access token do not.
  void refreshRotatesTokens() {
    setAutoApprove(kUser);
    // Automatic approval is needed only for this login; the refresh works from the token alone.
    const QJsonObject first = login();
    setAutoApprove(QJsonValue::Null);
    const QByteArray oldAccess = first[QStringLiteral("access_token")].toString().toUtf8();
    const QByteArray oldRefresh = first[QStringLiteral("refresh_token")].toString().toUtf8();
    // Kept in a variable because the identical request is sent twice: the first one succeeds, the
    // second must fail since the first used the token up.
    const QList<QPair<QByteArray, QByteArray>> refresh = {{"grant_type", "refresh_token"},
                                                          {"client_id", kClientId},
                                                          {"client_secret", kClientSecret},
                                                          {"refresh_token", oldRefresh}};
    const Answer renewed = tokenRequest(refresh);
    QCOMPARE(renewed.status, 200);
    const QJsonObject json = renewed.json();
    for (const char* member : {"access_token", "expires_in", "refresh_token"}) {
      QVERIFY2(json.contains(QLatin1String(member)), member);
    }
    const QByteArray newAccess = json[QStringLiteral("access_token")].toString().toUtf8();
    QVERIFY(newAccess != oldAccess);
    QCOMPARE(get(QStringLiteral("/api/v1/auth/"), newAccess).status, 200);
    // The old access token is still well within its lifetime, so the 401 comes from the refresh
    // and not from expiry.
    QCOMPARE(get(QStringLiteral("/api/v1/auth/"), oldAccess).status, 401);
    QCOMPARE(tokenRequest(refresh).json()[QStringLiteral("error")].toString(),
             QStringLiteral("invalid_grant"));
  }

  // An empty value stands for a request without the header.
  void bearerChecks_data() {
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    QTest::newRow("no header") << QByteArray() << 401;
    QTest::newRow("unknown token") << QByteArray("Bearer 0123456789") << 401;
    QTest::newRow("other scheme") << QByteArray("Token abc") << 401;
  }

  void bearerChecks() {
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    // The check is repeated for the account, the project list and a list inside a project, because
    // each of them has to demand a token itself.
    for (const QString& path :
         {QStringLiteral("/api/v1/auth/"), QStringLiteral("/api/v1/projects/?page=1&page_size=100"),
          QStringLiteral("/api/v1/projects/prj-a/cameras/?page=1&page_size=100")}) {
      QList<QPair<QByteArray, QByteArray>> headers;
      if (!authorization.isEmpty()) {
        headers.append({"authorization", authorization});
      }
      const Answer answer = send("GET", url(path), {}, headers);
      QCOMPARE(answer.status, status);
      QVERIFY(answer.header("WWW-Authenticate").startsWith("Bearer"));
      // A refusal must not carry data along with the status.
      QVERIFY(!answer.json().contains(QStringLiteral("results")));
    }
  }

  // Access tokens stop working after the lifetime the lab was started with.
  void accessTokenExpires() {
    // Needs a lab of its own, because the token lifetime is fixed by a start argument. Approval is
    // set by argument too, since setAutoApprove() reaches only the shared lab.
    std::unique_ptr<LabProcess> shortLived =
        LabProcess::start(QStringLiteral("elvaro-lab-cloud"),
                          seedArguments(seedPath(), state_.filePath(QStringLiteral("state"))) +
                              QStringList{QStringLiteral("--token-lifetime"), QStringLiteral("1"),
                                          QStringLiteral("--auto-approve"), kUser});
    QVERIFY(shortLived);
    const QJsonObject ready = readyOf(*shortLived);
    const QJsonObject tokens = login(ready);
    QCOMPARE(tokens[QStringLiteral("expires_in")].toInt(), 1);
    const QByteArray access = tokens[QStringLiteral("access_token")].toString().toUtf8();
    // Uses send() directly, because get() has no way to address another lab. Each call is a new
    // request, so the result follows the token's present state.
    const auto me = [&] {
      return send("GET", url(QStringLiteral("/api/v1/auth/"), ready), {},
                  {{"authorization", "Bearer " + access}})
          .status;
    };
    QCOMPARE(me(), 200);
    // The macro calls me() again and again until it returns 401, and fails after five seconds.
    // This avoids a fixed sleep matched to the one-second lifetime.
    QTRY_COMPARE_WITH_TIMEOUT(me(), 401, 5000);
  }

  void projectsOfTheUser() {
    const QByteArray access = freshAccessToken();
    QVERIFY(!access.isEmpty());
    const Answer answer = get(QStringLiteral("/api/v1/projects/?page=1&page_size=100"), access);
    QCOMPARE(answer.status, 200);
    QStringList ids;
    for (const QJsonValue& project : answer.json()[QStringLiteral("results")].toArray()) {
      ids << project[QStringLiteral("id")].toString();
      QVERIFY(project[QStringLiteral("name")].isString());
    }
    // The comparison includes the order, which has to be that of the seed.
    QCOMPARE(ids, (QStringList{"prj-a", "prj-empty", "prj-big"}));  // not the hidden one
    // The project exists, but to someone who is not a member it answers 404, as an unknown one
    // would.
    QCOMPARE(
        get(QStringLiteral("/api/v1/projects/prj-hidden/cameras/?page=1&page_size=100"), access)
            .status,
        404);
  }

  // 250 cameras come as 100, 100 and 50 in the service's order, then a page without records.
  void camerasArePaged() {
    const QByteArray access = freshAccessToken();
    QVERIFY(!access.isEmpty());
    QList<int> sizes;
    QStringList ids;
    // Page 4 lies past the end. It must answer 200 with an empty list, not with an error, so a
    // client that reads until an empty page can stop there.
    for (int page = 1; page <= 4; ++page) {
      const Answer answer =
          get(QStringLiteral("/api/v1/projects/prj-big/cameras/?page=%1&page_size=100").arg(page),
              access);
      QCOMPARE(answer.status, 200);
      const QJsonObject json = answer.json();
      // The count is the total over all pages and stays 250 even on the empty page.
      QCOMPARE(json[QStringLiteral("count")].toInt(), 250);
      const QJsonArray results = json[QStringLiteral("results")].toArray();
      sizes << int(results.size());
      for (const QJsonValue& camera : results) {
        for (const char* member : {"id", "name", "model_name", "serial_number", "camera_group"}) {
          QVERIFY2(camera[QLatin1String(member)].isString(), member);
        }
        QCOMPARE(camera[QStringLiteral("camera_group")].toString(), QStringLiteral("grp-big"));
        ids << camera[QStringLiteral("id")].toString();
      }
      // Page 3 covers records 201 to 250, so from there on no next page is offered.
      QCOMPARE(json[QStringLiteral("next")].isNull(), page >= 3);
    }
    QCOMPARE(sizes, (QList<int>{100, 100, 50, 0}));
    // Works on a copy: ids keeps the order received. After removing duplicates 250 must be left,
    // so no camera came twice or was skipped between pages.
    QStringList sorted = ids;
    sorted.removeDuplicates();
    QCOMPARE(sorted.size(), 250);
    // Sorts as text, where "10" comes before "9". The comparison therefore holds only while the
    // generated ids have the same order as text and as numbers.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(ids, sorted);  // generated ids count up: the order is the service's

    // A project without groups answers with an empty list, not with 404.
    const Answer empty = get(
        QStringLiteral("/api/v1/projects/prj-empty/camera_groups/?page=1&page_size=100"), access);
    QCOMPARE(empty.status, 200);
    QVERIFY(empty.json()[QStringLiteral("results")].toArray().isEmpty());
  }

  // A registration request yields connection information; the camera appears in its group when
  // another lab program reports it, or by itself after a number of camera-list reads.
  void registrationCompletes() {
    // The steps build on each other and change prj-a for the rest of the run: one camera is added
    // to grp-2, and cam-1 gets a new model and serial number.
    const QByteArray access = freshAccessToken();
    QVERIFY(!access.isEmpty());
    const QString path = QStringLiteral("/api/v1/projects/prj-a/cameraregistrationrequests_v2/");
    const QList<QPair<QByteArray, QByteArray>> headers = {{"authorization", "Bearer " + access},
                                                          {"accept", "application/json"}};
    // Returns the camera with this serial number, or an empty object. Each call is one read of the
    // camera list, which matters below, where the lab counts reads. One page of 100 is enough for
    // the few cameras of prj-a.
    const auto cameraIn = [&](const QString& serial) {
      const Answer list =
          get(QStringLiteral("/api/v1/projects/prj-a/cameras/?page=1&page_size=100"), access);
      for (const QJsonValue& camera : list.json()[QStringLiteral("results")].toArray()) {
        if (camera[QStringLiteral("serial_number")].toString() == serial) {
          return camera.toObject();
        }
      }
      return QJsonObject();
    };

    // The refusal names the faulty field as a member of the answer, and it must not hand out
    // connection information.
    const Answer badGroup =
        send("POST", url(path), form({{"name", "Lobby"}, {"camera_group", "grp-x"}}), headers);
    QCOMPARE(badGroup.status, 400);
    QVERIFY(badGroup.json().contains(QStringLiteral("camera_group")));
    QVERIFY(!badGroup.json().contains(QStringLiteral("connection_info")));

    // The three bytes are the UTF-8 form of U+30AB. They travel percent-encoded, and the name is
    // compared below as the decoded character.
    const Answer started =
        send("POST", url(path), form({{"name", "Lobby \xe3\x82\xab"}, {"camera_group", "grp-2"}}),
             headers);
    QCOMPARE(started.status, 201);
    const QString info = started.json()[QStringLiteral("connection_info")].toString();
    QVERIFY(!info.isEmpty());
    // Starting a registration alone adds no camera; it has to be completed first.
    QVERIFY(cameraIn(QStringLiteral("SN-NEW-1")).isEmpty());

    // The connection information is what ties the report to the pending request, and so to its
    // project, group and name.
    const Answer reported =
        control("POST", QStringLiteral("/lab/registrations/complete"),
                {{"connection_info", info}, {"serial_number", "SN-NEW-1"}, {"model_name", "X1"}});
    QCOMPARE(reported.status, 200);
    const QJsonObject added = cameraIn(QStringLiteral("SN-NEW-1"));
    QCOMPARE(added[QStringLiteral("camera_group")].toString(), QStringLiteral("grp-2"));
    QCOMPARE(added[QStringLiteral("name")].toString(), QStringLiteral("Lobby \u30ab"));
    // The registration is already complete, so reporting it again is a conflict, 409. Information
    // that was never issued gives 404, as the next check shows.
    QCOMPARE(control("POST", QStringLiteral("/lab/registrations/complete"),
                     {{"connection_info", info}, {"serial_number", "SN-NEW-1"}})
                 .status,
             409);
    QCOMPARE(control("POST", QStringLiteral("/lab/registrations/complete"),
                     {{"connection_info", "ELV1.unknown"}, {"serial_number", "SN"}})
                 .status,
             404);

    // A replacement keeps the replaced camera's record and gives it the new serial number.
    QCOMPARE(control("POST", QStringLiteral("/lab/registrations/auto"),
                     {{"serial_number", "SN-NEW-2"}, {"model_name", "X2"}, {"after_reads", 2}})
                 .status,
             200);
    // The automatic completion was set just before, so it applies to this request and supplies the
    // new serial number and model.
    const Answer replacing =
        send("POST", url(path),
             form({{"name", "Door"}, {"camera_group", "grp-1"}, {"replacing_camera", "cam-1"}}),
             headers);
    QCOMPARE(replacing.status, 201);
    QCOMPARE(replacing.json()[QStringLiteral("replacing_camera")].toString(),
             QStringLiteral("cam-1"));
    QVERIFY(cameraIn(QStringLiteral("SN-NEW-2")).isEmpty());  // read 1
    QVERIFY(cameraIn(QStringLiteral("SN-NEW-2")).isEmpty());  // read 2
    // With after_reads at 2, the two reads above still show the old state and this third one shows
    // the new camera. Another list read in between would shift the count.
    const QJsonObject replaced = cameraIn(QStringLiteral("SN-NEW-2"));
    QCOMPARE(replaced[QStringLiteral("id")].toString(), QStringLiteral("cam-1"));
    QCOMPARE(replaced[QStringLiteral("model_name")].toString(), QStringLiteral("X2"));
    // The record was changed in place, so the old serial number must be gone.
    QVERIFY(cameraIn(QStringLiteral("SN-0001")).isEmpty());
    // The empty object makes control() send no body at all, which the service has to accept here
    // with 200.
    QCOMPARE(control("POST", QStringLiteral("/lab/registrations/auto"), {}).status, 200);

    // The request log shows what was sent, byte for byte.
    const QJsonArray requests = control("GET", QStringLiteral("/lab/requests"))
                                    .json()[QStringLiteral("requests")]
                                    .toArray();
    // The log holds other requests too, so the loop looks for one match anywhere. The expected
    // text is what form() makes of the replacement request above, with its fields in that order.
    bool seen = false;
    for (const QJsonValue& request : requests) {
      seen = seen || request[QStringLiteral("body")].toString() ==
                         QStringLiteral("name=Door&camera_group=grp-1&replacing_camera=cam-1");
    }
    QVERIFY(seen);
  }

  // A status of 0 stands for no HTTP answer, as in Answer.
  void faultModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("times");  // 0: until removed
    QTest::newRow("HTML error page") << "html" << 502 << 1;
    QTest::newRow("not JSON") << "not-json" << 200 << 1;
    QTest::newRow("invalid UTF-8") << "invalid-utf8" << 200 << 1;
    QTest::newRow("wrong member types") << "wrong-types" << 200 << 1;
    QTest::newRow("always 401") << "unauthorized" << 401 << 1;
    // The client resends a request once when a reused connection closes without an answer.
    QTest::newRow("closed without answer") << "close" << 0 << 0;
  }

  void faultModes() {
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(int, times);
    const QByteArray access = freshAccessToken();
    QVERIFY(!access.isEmpty());
    const QString path = QStringLiteral("/api/v1/projects/prj-a/camera_groups/");
    QJsonObject fault = {{"path", path}, {"mode", mode}};
    // Leaving out the count keeps the fault in force until the DELETE below.
    if (times) {
      fault[QStringLiteral("times")] = times;
    }
    QCOMPARE(control("POST", QStringLiteral("/lab/faults"), fault).status, 201);
    const Answer faulty = get(path + QStringLiteral("?page=1&page_size=100"), access);
    if (!times) {
      QCOMPARE(control("DELETE", QStringLiteral("/lab/faults")).status, 200);
    }
    // Fetched before the faulty answer is examined. By then the fault is used up or removed, so a
    // failing check cannot leave it behind for later tests.
    const Answer normal = get(path + QStringLiteral("?page=1&page_size=100"), access);
    QCOMPARE(normal.status, 200);  // the fault is over
    // The two groups of prj-a in the seed.
    QCOMPARE(normal.json()[QStringLiteral("results")].toArray().size(), 2);

    QCOMPARE(faulty.status, status);
    if (mode == QLatin1String("html")) {
      QVERIFY(faulty.header("Content-Type").startsWith("text/html"));
      QVERIFY(faulty.body.startsWith("<html>"));
    } else if (mode == QLatin1String("not-json")) {
      QJsonParseError parseError;
      QJsonDocument::fromJson(faulty.body, &parseError);
      QVERIFY(parseError.error != QJsonParseError::NoError);
    } else if (mode == QLatin1String("invalid-utf8")) {
      // Stateless decoding treats a sequence cut off at the end as an error, where the default
      // would wait for more input.
      QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      // The decoding takes place when the result is converted to a QString. Without this variable
      // hasError() would have nothing to report.
      [[maybe_unused]] const QString decoded = strict.decode(faulty.body);
      QVERIFY(strict.hasError());
    } else if (mode == QLatin1String("wrong-types")) {
      const QJsonObject group =
          faulty.json()[QStringLiteral("results")].toArray().first().toObject();
      // In a normal answer both members are strings, such as "grp-1" and "Entrance".
      QVERIFY(group[QStringLiteral("id")].isDouble());
      QVERIFY(group[QStringLiteral("name")].isDouble());
    } else if (mode == QLatin1String("close")) {
      // Tells a closed connection from a timeout in send(), which also gives status 0 but leaves
      // the error at NoError.
      QCOMPARE(faulty.error, QNetworkReply::RemoteHostClosedError);
      QVERIFY(faulty.body.isEmpty());
    }
  }

  // A slow answer comes late but complete; a delay set by flag applies from the start.
  void slowAnswer() {
    // The pattern covers the auth path requested below, and the count of 1 keeps later requests at
    // normal speed.
    QCOMPARE(control("POST", QStringLiteral("/lab/faults"),
                     {{"path", "/api/v1/*"}, {"mode", "slow"}, {"delay_ms", 400}, {"times", 1}})
                 .status,
             201);
    QElapsedTimer timer;
    // Started before the request, so the measured time includes the whole delay. Only a lower
    // limit is checked, since a busy machine may take longer.
    timer.start();
    const Answer answer = get(QStringLiteral("/api/v1/auth/"));
    QVERIFY(timer.elapsed() >= 400);
    QCOMPARE(answer.status, 401);  // the usual answer to no token
  }

  // Other lab programs reach the control interface over plain HTTP on loopback.
  void plainControlPort() {
    const QUrl controlUrl(ready_[QStringLiteral("control_url")].toString());
    QCOMPARE(controlUrl.scheme(), QStringLiteral("http"));
    // Goes around send(), because plain HTTP needs neither the CA nor a peer name. "state" is a
    // relative address and resolves below the path of control_url.
    std::unique_ptr<QNetworkReply> reply(
        network_.get(QNetworkRequest(controlUrl.resolved(QUrl(QStringLiteral("state"))))));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(
        QJsonDocument::fromJson(reply->readAll()).object().contains(QStringLiteral("projects")));
    // The leading slash replaces the whole path of control_url. The same path gives 401 over
    // HTTPS, so the 404 shows that the control port does not serve the API.
    std::unique_ptr<QNetworkReply> api(
        network_.get(QNetworkRequest(controlUrl.resolved(QUrl(QStringLiteral("/api/v1/auth/"))))));
    QVERIFY(QTest::qWaitFor([&] { return api->isFinished(); }, 15000));
    QCOMPARE(api->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
  }

  // Each row pairs a faulty seed with a part of the message that must name the cause: broken
  // syntax, a missing member and a member of the wrong type.
  void badStartIsReported_data() {
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{users: []") << "is not JSON";
    QTest::newRow("user without password")
        << QByteArray(R"({"users": [{"email": "a@b.test"}]})") << "missing \"password\"";
    QTest::newRow("project id not text")
        << QByteArray(R"({"projects": [{"id": 7, "name": "x"}]})") << "\"id\" must be a string";
  }

  void badStartIsReported() {
    QFETCH(QByteArray, seed);
    QFETCH(QString, message);
    const QString path = state_.filePath(QStringLiteral("bad-seed.json"));
    QFile file(path);
    // The rows share one file name, so the previous content has to be cut off first.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(seed);
    file.close();
    QProcess process;
    // Joins both output channels, so the message is found whichever one the lab writes it to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(LabProcess::programPath(QStringLiteral("elvaro-lab-cloud")),
                  seedArguments(path, state_.filePath(QStringLiteral("state"))));
    QVERIFY(process.waitForFinished(10000));
    const QString output = QString::fromUtf8(process.readAll());
    // The exit code is fixed at 2, so a crash or a normal end would not pass as a reported error.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(output.contains(message), qPrintable(output));
    // A program waiting for the ready line must not take this start for a successful one.
    QVERIFY(!output.contains(QStringLiteral("READY")));
  }

  // The demo seed loads: one user who can sign in, a project with cameras and an empty one.
  void demoSeedLoads() {
    // Gives an empty path when the file cannot be found, which the next check reports before a lab
    // is started.
    const QString seed = QFINDTESTDATA("../lab/cloud/seed-demo.json");
    QVERIFY(!seed.isEmpty());
    std::unique_ptr<LabProcess> demo =
        LabProcess::start(QStringLiteral("elvaro-lab-cloud"),
                          seedArguments(seed, state_.filePath(QStringLiteral("state"))));
    QVERIFY(demo);
    const QJsonObject ready = readyOf(*demo);
    // Read without a token from the demo lab's main address, so no login is needed to inspect what
    // was loaded.
    const QJsonObject state = send("GET", url(QStringLiteral("/lab/state"), ready)).json();
    const QJsonArray projects = state[QStringLiteral("projects")].toArray();
    QCOMPARE(projects.size(), 2);
    QCOMPARE(projects[0][QStringLiteral("cameras")].toArray().size(), 20);
    QVERIFY(!projects[0][QStringLiteral("camera_groups")].toArray().isEmpty());
    QVERIFY(projects[1][QStringLiteral("cameras")].toArray().isEmpty());
    // Leaves out the redirect URI, scope, state and PKCE fields, so this is also a sign-in with
    // the bare minimum. The password is that of the demo seed, not kPassword.
    const Answer signIn = send("POST", url(QStringLiteral("/oauth/authorize/"), ready),
                               form({{"response_type", "code"},
                                     {"client_id", kClientId},
                                     {"email", "installer@elvaro.test"},
                                     {"password", "elvaro-demo"},
                                     {"action", "approve"}}));
    QCOMPARE(signIn.status, 302);
    QVERIFY(locationQuery(signIn).hasQueryItem(QStringLiteral("code")));
  }

  // SIGTERM ends the lab cleanly.
  void endsOnSigterm() {
    // Started just for this test, because the shared lab has to stay alive.
    std::unique_ptr<LabProcess> lab =
        LabProcess::start(QStringLiteral("elvaro-lab-cloud"),
                          seedArguments(seedPath(), state_.filePath(QStringLiteral("state"))));
    QVERIFY(lab);
    lab->process().terminate();
    QVERIFY(lab->process().waitForFinished(5000));
    // On Unix a process killed by an unhandled signal counts as CrashExit. NormalExit with code 0
    // therefore shows that the lab catches SIGTERM and leaves by itself.
    QCOMPARE(lab->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lab->process().exitCode(), 0);
  }
};

// Creates a QCoreApplication, which gives the network classes their event loop without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestLabCloud)
#include "test_lab_cloud.moc"
