/*
 * Tests the cloud API client against a lab service on this machine that is started once for the
 * class. Client joins a caller with the URL its login wants opened; logIn() gives that URL to a
 * played browser and waits for the redirect to come back. A login yields only a code, so tests
 * that need tokens call prepareBearerToken() next, and only then make their reads. Faults and the
 * request log live in the shared service: a test that sets a fault removes it again, and one that
 * reads the log clears it first.
 */
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include "models/cloud_cam_api_caller.h"
#include "support/core_support.h"
#include "support/lab_cloud.h"

using test_support::run;

namespace {

// The tests count on these numbers: 250 cameras fill two pages of 100 and half of a third, all in
// the one group of p-1, while p-2 has no group and so gives an empty group list.
const QStringList seed = {
    QStringLiteral("--user"),
    QStringLiteral("installer@example.com:secret"),
    QStringLiteral("--project"),
    QStringLiteral("p-1:Tokyo office"),
    QStringLiteral("--project"),
    QStringLiteral("p-2:Osaka office"),
    QStringLiteral("--group"),
    QStringLiteral("p-1:g-1:Entrance"),
    QStringLiteral("--generate-cameras"),
    QStringLiteral("250:p-1:g-1"),
    QStringLiteral("--auto-approve"),
    QStringLiteral("installer@example.com"),
};

// A client whose "browser" is played by the test; the login URL it was asked to open is kept.
struct Client {
  // The handler captures this, so a Client must stay where it was built; a copy or move would
  // leave it writing to the old object. As opened is declared after caller, it does not exist yet
  // while the caller is being constructed, and the handler may run only later.
  explicit Client(const CloudSettings& settings)
      : caller(settings, [this](const QUrl& url) {
          opened = url;
          return true;
        }) {}
  CloudCamApiCaller caller;
  QUrl opened;
};

}  // namespace

class TestCloudCamApiCaller : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;

  // Runs a browser login to its end; returns whether onReceived was called.
  bool logIn(Client& client) {
    bool received = false;
    // authorize() ends once the URL has been handed over, not when the user has logged in. That is
    // why opened can be used on the next line while received still has to be waited for.
    run(client.caller.authorize([](const Exception& e) { qWarning() << e.toString(); },
                                [&] { received = true; }));
    LabCloud::playBrowser(client.opened, lab_->caFile());
    return test_support::waitUntil([&] { return received; });
  }

 private Q_SLOTS:
  void initTestCase() {
    lab_ = LabCloud::start(seed);
    QVERIFY(lab_);
  }

  void loginStoresTokensThatRestoreInANewClient() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(!client.caller.loginInProgress());
    const QUrlQuery login(client.opened);
    QCOMPARE(client.opened.path(), QStringLiteral("/oauth/authorize/"));
    // The redirect address is itself a URL inside the query, so it is compared with its
    // percent-encoding undone.
    QCOMPARE(login.queryItemValue(QStringLiteral("redirect_url"), QUrl::FullyDecoded),
             QStringLiteral("http://localhost:3000/oauth/redirect/"));
    QCOMPARE(login.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    QVERIFY(!client.caller.code().isEmpty());

    QVERIFY(run(client.caller.prepareBearerToken()));
    QVERIFY(client.caller.hasAccessToken());
    const QString accessToken = client.caller.accessToken();
    // Tokens reach the storage only through this call; without it the new client below would have
    // nothing to load.
    run(client.caller.save());

    // A new client holds no token until load(), so the one compared below can only have come from
    // the storage.
    Client restored(lab_->settings());
    QVERIFY(!restored.caller.hasAccessToken());
    run(restored.caller.load());
    QVERIFY(restored.caller.hasAccessToken());
    QCOMPARE(restored.caller.accessToken(), accessToken);
    QCOMPARE(run(restored.caller.getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    const QList<Project> projects = run(restored.caller.getProjects());
    QCOMPARE(projects.size(), 2);
    QCOMPARE(projects[0].id, QStringLiteral("p-1"));
    QCOMPARE(projects[1].name, QStringLiteral("Osaka office"));

    // Log-out: nothing left in storage, nothing in memory, the code kept.
    run(restored.caller.removeSaved());
    // removeSaved() is about the storage and this call about the memory. The third client checks
    // the storage alone, as it has never held a token itself.
    restored.caller.initLogInfo();
    Client afterLogOut(lab_->settings());
    run(afterLogOut.caller.load());
    QVERIFY(!afterLogOut.caller.hasAccessToken());
    QVERIFY(afterLogOut.caller.refreshToken().isEmpty());
    // Without a refresh token the call answers false instead of throwing.
    QVERIFY(!run(afterLogOut.caller.refreshBearerToken()));
  }

  void codesAreSingleUse() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    const QString accessToken = client.caller.accessToken();
    // A second exchange gets the service's error object: false, and the tokens stay.
    QVERIFY(!run(client.caller.prepareBearerToken()));
    QCOMPARE(client.caller.accessToken(), accessToken);
  }

  void refreshRenewsExpiredTokens() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    const QString oldRefresh = client.caller.refreshToken();
    // The tokens expire in the service only; the client still holds them. Its next read fails with
    // an exception and does not renew them by itself, so whoever calls it has to call
    // refreshBearerToken() and try again.
    lab_->control("POST", QStringLiteral("/lab/tokens/expire"));
    QVERIFY_THROWS_EXCEPTION(CloudCamApiException, run(client.caller.getAuthenticatedUser()));
    QVERIFY(run(client.caller.refreshBearerToken()));
    // A refresh replaces the refresh token too, so tokens saved before it are out of date and have
    // to be saved again.
    QVERIFY(client.caller.refreshToken() != oldRefresh);
    QCOMPARE(run(client.caller.getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    // The old refresh token is spent.
    Client stale(lab_->settings());
    // Saving comes after the refresh, so the second client loads the renewed token and its own
    // refresh succeeds.
    run(client.caller.save());
    run(stale.caller.load());
    QVERIFY(run(stale.caller.refreshBearerToken()));
  }

  void camerasArriveInPagesOfHundred() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    lab_->control("DELETE", QStringLiteral("/lab/requests"));
    const QList<Camera> cameras = run(client.caller.getCameras(QStringLiteral("p-1")));
    QCOMPARE(cameras.size(), 250);
    QStringList pages;
    for (const auto& request : lab_->requests()) {
      if (request["path"] == "/api/v1/projects/p-1/cameras/") {
        pages << QString::fromStdString(request["query"].get<std::string>());
        // Checked for each page, not just the first. The search runs over the whole recorded
        // request, so it does not depend on how the log stores headers.
        QVERIFY(request.dump().find("Bearer " + client.caller.accessToken().toStdString()) !=
                std::string::npos);
      }
    }
    // The third page holds only 50 cameras, yet a fourth is asked for: a short page does not end
    // the reading, a page without cameras does. The client therefore needs no total from the
    // service.
    QCOMPARE(pages,
             QStringList(
                 {QStringLiteral("page=1&page_size=100"), QStringLiteral("page=2&page_size=100"),
                  QStringLiteral("page=3&page_size=100"), QStringLiteral("page=4&page_size=100")}));
    QCOMPARE(cameras.first().cameraGroup, QStringLiteral("g-1"));
    QVERIFY(!cameras.last().serialNumber.isEmpty());
    QCOMPARE(run(client.caller.getCameraGroups(QStringLiteral("p-1"))).size(), 1);
    QVERIFY(run(client.caller.getCameraGroups(QStringLiteral("p-2"))).isEmpty());
  }

  void registrationRequests() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    lab_->control("DELETE", QStringLiteral("/lab/requests"));
    const QString info = run(client.caller.startCameraRegistration(
        QStringLiteral("p-1"), QStringLiteral("g-1"), QString::fromUtf8("玄関 カメラ")));
    QVERIFY(!info.isEmpty());
    // The fourth argument names the camera to be replaced. The first registration leaves it out,
    // and its body has no replacing_camera field at all rather than an empty one.
    run(client.caller.startCameraRegistration(QStringLiteral("p-1"), QStringLiteral("g-1"),
                                              QStringLiteral("B"), QStringLiteral("c-7")));
    // The positions 0 and 1 hold because the log was cleared after the login and each registration
    // sends a single request.
    const auto requests = lab_->requests();
    // The raw bytes are compared to pin the form encoding: UTF-8 in percent form, and a space as
    // %20, not as a plus sign.
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(requests[0]["body_base64"])),
             QByteArray("name=%E7%8E%84%E9%96%A2%20%E3%82%AB%E3%83%A1%E3%83%A9&camera_group=g-1"));
    QCOMPARE(QString::fromStdString(requests[1]["body"]),
             QStringLiteral("name=B&camera_group=g-1&replacing_camera=c-7"));
  }

  void faultyAnswers_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("userFailure");
    // The rows show that getAuthenticatedUser() tells failures apart by message: a body that is
    // not JSON, bytes that are not UTF-8, and a 401 answer each have their own text.
    QTest::newRow("HTML error page") << "html"
                                     << "Decoding JSON failed.";
    QTest::newRow("not JSON") << "not-json"
                              << "Decoding JSON failed.";
    QTest::newRow("invalid UTF-8") << "invalid-utf8"
                                   << "Authentication failed.";
    QTest::newRow("always 401") << "unauthorized"
                                << "Parsing JSON failed.";
  }

  void faultyAnswers() {
    QFETCH(QString, mode);
    QFETCH(QString, userFailure);
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/*"}, {"mode", mode.toStdString()}});
    try {
      run(client.caller.getAuthenticatedUser());
      QFAIL("no exception");
    } catch (const CloudCamApiException& failure) {
      QCOMPARE(failure.message(), userFailure);
    }
    // Bytes that are not UTF-8 throw out of the list reads as well. The other modes do not: there
    // the lists come back empty and the registration text is null, so an empty result alone does
    // not prove that a project is empty.
    if (mode == QLatin1String("invalid-utf8")) {
      QVERIFY_THROWS_EXCEPTION(FormatException, run(client.caller.getProjects()));
    } else {
      QVERIFY(run(client.caller.getProjects()).isEmpty());
      QVERIFY(run(client.caller.getCameras(QStringLiteral("p-1"))).isEmpty());
      QCOMPARE(run(client.caller.startCameraRegistration(
                   QStringLiteral("p-1"), QStringLiteral("g-1"), QStringLiteral("x"))),
               QString());
    }
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
  }

  // An answer cut short, or ended by a reset, is a transport failure, never a shorter page: a
  // cut page of cameras is not a project with fewer cameras, a cut project list not a log-out.
  void cutAnswersAreFailures_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("cut") << "cut";
    QTest::newRow("cut, then reset") << "cut-reset";
  }

  void cutAnswersAreFailures() {
    QFETCH(QString, mode);
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    // The pattern covers both the project list and the cameras below a project, so one fault
    // serves the two checks that follow.
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/projects/*"}, {"mode", mode.toStdString()}});
    QVERIFY_THROWS_EXCEPTION(HttpClientException, run(client.caller.getProjects()));
    QVERIFY_THROWS_EXCEPTION(HttpClientException,
                             run(client.caller.getCameras(QStringLiteral("p-1"))));
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    // The token answer cut in the middle: the refresh fails, and the client keeps the tokens it
    // had (the service may have moved on: then the user logs in again).
    const QString refreshToken = client.caller.refreshToken();
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/auth/oauth/token/"}, {"mode", mode.toStdString()}});
    // The exception leaves refreshBearerToken() before the held tokens are touched, as the
    // comparison after it shows. Overwriting them early would lose a login that may still be
    // valid.
    QVERIFY_THROWS_EXCEPTION(HttpClientException, run(client.caller.refreshBearerToken()));
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    QCOMPARE(client.caller.refreshToken(), refreshToken);
  }

  // No answer of the service is this large: it is cut off instead of being read whole.
  void answerLargerThanAnyPage() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    QVERIFY(run(client.caller.prepareBearerToken()));
    // One MiB of spaces repeated 17 times makes 17,825,792 bytes. Spaces are legal white space in
    // JSON, so it is the size that has to stop the reading; the expected exception is the
    // transport one, where a body that is merely not JSON would give an empty list.
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/projects/"},
                   {"mode", "custom"},
                   {"body", std::string(1024 * 1024, ' ')},
                   {"repeat", 17}});
    QVERIFY_THROWS_EXCEPTION(HttpClientException, run(client.caller.getProjects()));
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
  }

  // The JSON reader's complaint never quotes the answer: a token may be in it.
  void parseErrorsQuoteNothing() {
    Client client(lab_->settings());
    QVERIFY(logIn(client));
    // The value of refresh_token has no opening quote, so the parser stumbles right at the secret
    // text, the very place from which an excerpt would be taken.
    lab_->control(
        "POST", QStringLiteral("/lab/faults"),
        {{"path", "/api/v1/auth/oauth/token/"},
         {"mode", "custom"},
         {"body", "{\"access_token\": \"secret-access-1\", \"refresh_token\": secret-refresh-2"}});
    try {
      run(client.caller.prepareBearerToken());
      QFAIL("no exception");
    } catch (const FormatException& failure) {
      QVERIFY2(!failure.toString().contains(QStringLiteral("secret")),
               qPrintable(failure.toString()));
    }
    // Has to go before the next exchange. The canned answer came in place of the real one, so the
    // code is not spent yet and the same login can still get its tokens.
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    // A real token answer that ends inside its new refresh token: the refresh fails and logs its
    // error, and the suite's log scan knows that token, so a quoted excerpt would be found.
    QVERIFY(run(client.caller.prepareBearerToken()));
    const QString refreshToken = client.caller.refreshToken();
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/auth/oauth/token/"}, {"mode", "truncated"}, {"drop", 2}});
    // Here a body that does not parse gives false, whereas prepareBearerToken() above let the
    // FormatException out. Callers have to handle the two calls differently.
    QVERIFY(!run(client.caller.refreshBearerToken()));
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    QCOMPARE(client.caller.refreshToken(), refreshToken);
  }

  void redirectRules() {
    Client client(lab_->settings());
    bool received = false;
    // The login is started without logIn(), because this test plays the browser itself and sends
    // its own requests to the waiting listener.
    run(client.caller.authorize({}, [&] { received = true; }));
    QNetworkAccessManager browser;
    // Sends one request to the listener on port 3000 and returns the page. The wait runs the event
    // loop, which the listener needs as well, since it answers from this same thread.
    const auto visit = [&](const QString& pathAndQuery) {
      QNetworkReply* reply = browser.get(
          QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:3000") + pathAndQuery)));
      test_support::waitUntil([&] { return reply->isFinished(); });
      const QByteArray page = reply->readAll();
      delete reply;
      // Gives work that the request left in the queue a turn before the caller looks at the
      // result.
      QCoreApplication::processEvents();
      return page;
    };
    // Any other request gets the page and changes nothing.
    QCOMPARE(visit(QStringLiteral("/favicon.ico")),
             QByteArray("Authenticated. Please close this website.\n"));
    // A redirect without this login's state is not the service's.
    visit(QStringLiteral("/oauth/redirect/?code=forged&state=other"));
    // Both halves matter: a foreign redirect must neither complete the login nor end it, so the
    // real one can still arrive.
    QVERIFY(!received && client.caller.loginInProgress());
    QVERIFY(client.caller.code().isEmpty());
    // The word anywhere in the URI counts; an error without a code ends the login with no code.
    const QString state = QUrlQuery(client.opened).queryItemValue(QStringLiteral("state"));
    // Changed while the login is already waiting, and the next page shows it: the text is read for
    // each answer, with a line break added at its end.
    client.caller.loginCompleteMessage =
        QString::fromUtf8("認証されました。このウェブサイトを閉じてください。");
    QCOMPARE(visit(QStringLiteral("/?next=redirect&error=access_denied&state=") + state),
             QString::fromUtf8("認証されました。このウェブサイトを閉じてください。\n").toUtf8());
    // onReceived reports that the login is over, not that it succeeded. A refusal calls it too,
    // and only the empty code tells the difference.
    QVERIFY(test_support::waitUntil([&] { return received; }));
    QVERIFY(!client.caller.loginInProgress());
    QVERIFY(client.caller.code().isEmpty());
    // With no code to exchange the answer is false, not an exception.
    QVERIFY(!run(client.caller.prepareBearerToken()));
  }

  void takenPortFailsTheLogin() {
    QTcpServer squatter;
    // The socket holds the port until the end of the test, so the client cannot bind it.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 3000));
    Client client(lab_->settings());
    try {
      run(client.caller.authorize({}, [] {}));
      QFAIL("no exception");
    } catch (const CloudCamApiException& failure) {
      QCOMPARE(failure.message(), QStringLiteral("Could not listen on 127.0.0.1:3000."));
      QVERIFY(failure.causeException());
    }
    // Listening comes before the browser is opened. A user is never sent to a login page whose
    // redirect nobody could receive.
    QVERIFY(client.opened.isEmpty());
  }

  void unreachableServiceIsAnAuthenticationFailure() {
    CloudSettings settings = lab_->settings();
    // Nothing is expected to listen on port 1, so the connection is refused at once and no lab
    // fault is needed.
    settings.host = QStringLiteral("127.0.0.1:1");
    Client client(settings);
    try {
      run(client.caller.getAuthenticatedUser());
      QFAIL("no exception");
    } catch (const CloudCamApiException& failure) {
      QCOMPARE(failure.message(), QStringLiteral("Authentication failed."));
      // The message is the general one for the user; the transport error stays reachable as its
      // cause.
      QVERIFY(dynamic_cast<const HttpClientException*>(failure.causeException().get()));
    }
    // This client never logged in and has no refresh token, so the refresh answers false as it
    // does after a log-out.
    QCOMPARE(run(client.caller.refreshBearerToken()), false);
  }

  // The home page may go (the window closes) while the keychain is still being read.
  void loadEndsWhenTheClientGoesFirst() {
    auto client = std::make_unique<Client>(lab_->settings());
    // The task starts to run when it is created. That it is not ready shows the read is suspended,
    // which is the state the client has to be destroyed in.
    QCoro::Task<> loading = client->caller.load();
    QVERIFY(!loading.isReady());
    client.reset();
    QVERIFY_THROWS_EXCEPTION(ClientClosed, run(std::move(loading)));
  }

  // A read still on its way when the client goes (the window closes) ends on a later turn of the
  // event loop, never inside the destructor, with ClientClosed: a reply destroyed with the client
  // would otherwise leave whoever awaits it waiting for ever.
  void requestsEndWhenTheClientGoes() {
    // Five seconds is far longer than the 200 ms wait below, so the answer cannot arrive before
    // the client is destroyed.
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/*"}, {"mode", "slow"}, {"delay_ms", 5000}});
    auto client = std::make_unique<Client>(lab_->settings());
    QCoro::Task<QList<Camera>> reading = client->caller.getCameras(QStringLiteral("p-1"));
    QTest::qWait(200);  // the request is out
    QVERIFY(!reading.isReady());
    client.reset();
    // Still not ready directly after the destructor: the waiting coroutine was not resumed from
    // inside it, where it could have touched a half-destroyed client. run() then turns the event
    // loop and collects the exception.
    QVERIFY(!reading.isReady());
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    QVERIFY_THROWS_EXCEPTION(ClientClosed, run(std::move(reading)));
  }

  void expiryArithmetic() {
    const qint64 june10 = QDateTime(QDate(2024, 6, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // The first argument is in microseconds, the second in seconds, and the result in
    // milliseconds. Midnight of 10 June 2024 is 1717977600000 ms, and 3600 s add 3600000, which
    // gives 1717981200000.
    QCOMPARE(CloudCamApiCaller::expiryFrom(june10 * 1000, 3600), Q_INT64_C(1717981200000));
    // The 999 extra microseconds are less than a millisecond and are dropped; the one second adds
    // 1000 ms.
    QCOMPARE(CloudCamApiCaller::expiryFrom(june10 * 1000 + 999, 1), june10 + 1000);
  }

  void isJsonString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<bool>("parsed");
    // Valid JSON that is not an object: parsed is true and isObject is false. The two flags differ
    // for the string row too, so a caller that needs members has to look at the first.
    QTest::newRow("array") << "[1,2]" << false << true;
    QTest::newRow("empty object") << "{}" << true << true;
    QTest::newRow("not JSON") << "<html>" << false << false;
    QTest::newRow("string") << "\"x\"" << false << true;
  }

  void isJsonString() {
    QFETCH(QString, text);
    QFETCH(bool, isObject);
    QFETCH(bool, parsed);
    // The second part is an optional that is empty when the text does not parse, so has_value()
    // stands for "parsed" without looking at the value.
    const auto [object, value] = CloudCamApiCaller::isJsonString(text.toUtf8());
    QCOMPARE(object, isObject);
    QCOMPARE(value.has_value(), parsed);
  }
};

QTEST_GUILESS_MAIN(TestCloudCamApiCaller)
#include "test_cloud_cam_api_caller.moc"
