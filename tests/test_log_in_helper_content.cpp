#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "models/delays.h"
#include "support/lab_cloud.h"
#include "support/test_support.h"
#include "uis/log_in_helper_content.h"

using test_support::find;
using test_support::run;
using test_support::text;
using Step = LogInHelperContent::Step;

namespace {

// Used both for the lab's --user argument and for auto_approve in setOAuth, so the approval names
// an account the lab was started with.
const QString user = QStringLiteral("installer@example.com");

// The user's browser: the login URLs the program opens, played against the lab when asked (or
// at once, from the event loop, when autoPlay is on).
class Browser : public QObject {
  Q_OBJECT

 public:
  QString caFile;
  // When off, a URL stays in pending until the test calls playAll, which keeps the panel waiting
  // in its authorizing step.
  bool autoPlay = true;
  QList<QUrl> pending;
  // Counts URLs even when they are not played, so tests can wait for the panel to reach the
  // browser, or check that it never did.
  int opened = 0;

  // Each URL leaves the queue before it is played, so none is played twice. Plays from the front,
  // so a URL left over from an abandoned login would go first.
  void playAll() {
    while (!pending.isEmpty()) {
      LabCloud::playBrowser(pending.takeFirst(), caFile);
    }
  }

 public Q_SLOTS:
  // Must stay a slot with this name, since setUrlHandler finds it by the string "open". The zero
  // timer lets openUrl return to the client before the login is answered.
  void open(const QUrl& url) {
    ++opened;
    pending.append(url);
    if (autoPlay) {
      QTimer::singleShot(0, this, &Browser::playAll);
    }
  }
};

// Goes through QDesktopServices rather than calling the browser directly, so it relies on the
// https handler set in initTestCase.
std::unique_ptr<CloudCamApiCaller> newCaller(const CloudSettings& settings) {
  return std::make_unique<CloudCamApiCaller>(
      settings, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

// A missing label gives a text such as "<no errorText>", so a comparison fails with the name in
// its message instead of crashing on a null pointer.
QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

}  // namespace

class TestLogInHelperContent : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;
  Browser browser_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<CloudCamApiCaller> caller_;

  // The panel can delete itself when closed and also goes away with the window, so callers keep
  // the result in a QPointer.
  LogInHelperContent* openPanel() {
    auto* panel = new LogInHelperContent(*caller_);
    panel->open(window_.get());
    return panel;
  }

  // A panel that has vanished counts as not ended, so a wait on this times out rather than
  // touching a deleted object.
  static bool ended(const QPointer<LogInHelperContent>& panel) {
    return panel && (panel->step() == Step::finished || panel->step() == Step::showingError);
  }

  // Whether a fresh client finds usable tokens in the keychain.
  bool savedLoginUsable() {
    // A second client with the same settings has no tokens in memory, so what it reports after
    // load can only come from what caller_ saved.
    auto restored = newCaller(lab_->settings());
    run(restored->load());
    return restored->hasAccessToken();
  }

  // Sends both keys each time, so a refusal set by an earlier row does not linger when approval is
  // wanted again, or the reverse.
  void setOAuth(bool deny) {
    LabCloud::Json settings;
    settings["auto_deny"] = deny;
    if (deny) {
      settings["auto_approve"] = nullptr;
    } else {
      settings["auto_approve"] = user.toStdString();
    }
    lab_->control("POST", QStringLiteral("/lab/oauth"), settings);
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    lab_ = LabCloud::start({QStringLiteral("--user"), user + QStringLiteral(":secret"),
                            QStringLiteral("--project"), QStringLiteral("p-1:Tokyo office")});
    QVERIFY(lab_);
    browser_.caFile = lab_->caFile();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
  }

  // The handler is registered for the whole process and points at browser_, so it is removed
  // before that member is destroyed.
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

  // Runs before every data row. Investigation mode, lab faults and saved tokens all outlive a
  // single test, so each is cleared here; otherwise a saved login could make savedLoginUsable true
  // after a failed one.
  void init() {
    AppStates::commonStateProvider().reset();
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    setOAuth(false);
    browser_.autoPlay = true;
    browser_.pending.clear();
    browser_.opened = 0;
    caller_ = newCaller(lab_->settings());
    run(caller_->removeSaved());
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() {
    // The window goes first and takes any open panel with it, so the panel is gone before the
    // client it was given.
    window_.reset();
    caller_.reset();
  }

  void logInOutcomes_data() {
    QTest::addColumn<bool>("denied");
    QTest::addColumn<QString>("tokenFault");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("reason");  // the error step's second line, English | Japanese
    QTest::newRow("signed in") << false << QString() << true << QString();
    // A refused login never says "finished": the error step tells why, and the next try works.
    QTest::newRow("cancelled in the browser")
        << true << QString() << false
        << QString::fromUtf8(
               "The login was cancelled in the browser.|"
               "ブラウザーでログインがキャンセルされました。");
    QTest::newRow("code not taken") << false << QStringLiteral("custom") << false
                                    << QString::fromUtf8(
                                           "The service refused the login (invalid_grant).|"
                                           "サービスがログインを拒否しました (invalid_grant)。");
    // An empty reason means that the error step shows just the general failure line, with no
    // second paragraph.
    QTest::newRow("token answer not JSON")
        << false << QStringLiteral("not-json") << false << QString();
    QTest::newRow("token answer cut off") << false << QStringLiteral("close") << false << QString();
  }

  void logInOutcomes() {
    QFETCH(bool, denied);
    QFETCH(QString, tokenFault);
    QFETCH(bool, finished);
    QFETCH(QString, reason);
    setOAuth(denied);
    if (!tokenFault.isEmpty()) {
      lab_->control("POST", QStringLiteral("/lab/faults"),
                    {{"path", "/api/v1/auth/oauth/token/"},
                     {"mode", tokenFault.toStdString()},
                     {"status", 400},
                     {"body", R"({"error":"invalid_grant","error_description":"Invalid code."})"}});
    }
    // Holding the browser back leaves time to check the authorizing texts before the login moves
    // on.
    browser_.autoPlay = false;
    QPointer<LogInHelperContent> panel = openPanel();
    QCOMPARE(labelText("wizardTitle", panel),
             text(QStringLiteral("Logging in"), QString::fromUtf8("ログイン中")));
    QVERIFY(test_support::waitUntil([&] { return browser_.opened == 1; }));
    QCOMPARE(panel->stepName(), QStringLiteral("_Step.authorizing"));
    QCOMPARE(labelText("progressText", panel),
             text(QStringLiteral("Log in from browser window..."),
                  QString::fromUtf8("ブラウザーのウインドウからログインしてください...")));
    QVERIFY(find<QAbstractButton>(QStringLiteral("finishButton"), panel) == nullptr);
    // The page the browser gets at the end speaks the user's language.
    QCOMPARE(caller_->loginCompleteMessage.value_or(QString()),
             text(QStringLiteral("Authenticated. Please close this website."),
                  QString::fromUtf8("認証されました。このウェブサイトを閉じてください。")));

    // Recording starts before the browser is played, so short-lived steps are caught too. The
    // first change must be to receiving, even in rows that end in an error.
    QList<Step> steps;
    connect(panel, &LogInHelperContent::stepChanged, this, [&] { steps.append(panel->step()); });
    browser_.playAll();
    QVERIFY(test_support::waitUntil([&] { return ended(panel); }, 10000));
    QCOMPARE(steps.value(0), Step::receiving);
    QCOMPARE(caller_->hasAccessToken(), finished);
    if (finished) {
      QCOMPARE(panel->step(), Step::finished);
      QCOMPARE(labelText("finishedText", panel),
               text(QStringLiteral("Logging in finished!"),
                    QString::fromUtf8("ログインが完了しました!")));
      // Saved when the step is shown; the keychain answers a little later.
      QVERIFY(test_support::waitUntil([&] { return savedLoginUsable(); }));
      QVERIFY(test_support::click(QStringLiteral("finishButton"), panel));
      QVERIFY(test_support::waitUntil([&] { return panel.isNull(); }));
      return;
    }
    QCOMPARE(panel->step(), Step::showingError);
    const QString failed =
        text(QStringLiteral("Logging in failed"), QString::fromUtf8("ログインに失敗しました。"));
    // The part before the bar is the English reason, the rest the Japanese. In English, "code not
    // taken" expects "Logging in failed", an empty line, then "The service refused the login
    // (invalid_grant)."
    QCOMPARE(labelText("errorText", panel), reason.isEmpty()
                                                ? failed
                                                : failed + QStringLiteral("\n\n") +
                                                      text(reason.section(QLatin1Char('|'), 0, 0),
                                                           reason.section(QLatin1Char('|'), 1)));
    QVERIFY(!savedLoginUsable());
    QVERIFY(test_support::click(QStringLiteral("closeButton"), panel));
    QVERIFY(test_support::waitUntil([&] { return panel.isNull(); }));

    // The next try, with the service willing, logs in.
    setOAuth(false);
    // setOAuth changes only the approval, so the token fault of this row has to be removed
    // separately.
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    browser_.autoPlay = true;
    QPointer<LogInHelperContent> again = openPanel();
    QVERIFY(test_support::waitUntil([&] { return ended(again); }, 10000));
    QCOMPARE(again->step(), Step::finished);
    QVERIFY(caller_->hasAccessToken());
  }

  void takenPortEndsInTheErrorStep() {
    QTcpServer squatter;
    // The port must be taken before the panel opens, because the login listens on it for the
    // redirect.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, CloudCamApiCaller::loopbackPort));
    QPointer<LogInHelperContent> panel = openPanel();
    QVERIFY(test_support::waitUntil([&] { return ended(panel); }));
    QCOMPARE(panel->stepName(), QStringLiteral("_Step.showingError"));
    // Listening comes before the browser: with no port to return to, the user is not sent to a
    // login page.
    QCOMPARE(browser_.opened, 0);
    QVERIFY(find<QAbstractButton>(QStringLiteral("copyExceptionButton"), panel) == nullptr);
    QCOMPARE(find<QAbstractButton>(QStringLiteral("closeButton"), panel)->text(),
             QStringLiteral("OK"));

    // Investigation mode switched on while the error is shown offers the exception at once.
    AppStates::commonStateProvider().setInvestigationMode(true);
    // Cleared so that the text read below can only come from the click.
    QGuiApplication::clipboard()->clear();
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), panel));
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(QStringLiteral("Exception:\nCloudCamApiException: Could not listen "
                                              "on 127.0.0.1:3000.")),
             qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("\n\nStack trace:\n")));
    QVERIFY(!copied.contains(QStringLiteral("Stack trace:\nnull")));

    // Once the port is free again, a new panel logs in.
    squatter.close();
    // The port is released before the retry, which listens on the same one.
    QVERIFY(test_support::click(QStringLiteral("closeButton"), panel));
    QPointer<LogInHelperContent> again = openPanel();
    QVERIFY(test_support::waitUntil([&] { return ended(again); }, 10000));
    QCOMPARE(again->step(), Step::finished);
  }

  // A user who closed the browser tab is not trapped: after a minute without the redirect the
  // panel offers Cancel, which gives up the login and frees the loopback port.
  void aLoginWithoutRedirectCanBeGivenUp() {
    browser_.autoPlay = false;
    QPointer<LogInHelperContent> panel = openPanel();
    QVERIFY(test_support::waitUntil([&] { return browser_.opened == 1; }));
    QVERIFY(caller_->loginInProgress());
    // Waits 20 of the 60 seconds, scaled, to show that Cancel is not offered early. The scaled
    // count is passed to qWait as milliseconds.
    QTest::qWait(static_cast<int>(delays::scaled(std::chrono::seconds(20)).count()));
    QVERIFY(!find(QStringLiteral("cancelButton"), panel));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("cancelButton"), panel); }));
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), panel));
    QVERIFY(test_support::waitUntil([&] { return panel.isNull(); }));
    QVERIFY(!caller_->loginInProgress());
    // Each poll makes its own probe, which gives the port back on leaving the lambda, so a
    // successful check does not block the next login.
    QVERIFY(test_support::waitUntil([&] {
      QTcpServer probe;
      return probe.listen(QHostAddress::LocalHost, CloudCamApiCaller::loopbackPort);
    }));

    // The next login works from the start.
    browser_.pending.clear();
    // The abandoned login's URL was never played, so pending is emptied before automatic playing
    // resumes; playAll would otherwise start with that stale URL.
    browser_.autoPlay = true;
    QPointer<LogInHelperContent> again = openPanel();
    QVERIFY(test_support::waitUntil([&] { return ended(again); }, 10000));
    QCOMPARE(again->step(), Step::finished);
  }

  void closingWhileAStepWaits_data() {
    QTest::addColumn<Step>("step");
    QTest::newRow("authorizing") << Step::authorizing;
    QTest::newRow("receiving") << Step::receiving;
  }

  void closingWhileAStepWaits() {
    QFETCH(Step, step);
    browser_.autoPlay = false;
    // The token answer is held back so that the panel waits in receiving.
    lab_->control(
        "POST", QStringLiteral("/lab/faults"),
        {{"path", "/api/v1/auth/oauth/token/"}, {"mode", "slow"}, {"delay_ms", 800}, {"times", 1}});
    QPointer<LogInHelperContent> panel = openPanel();
    QVERIFY(test_support::waitUntil([&] { return browser_.opened == 1; }));
    if (step == Step::receiving) {
      browser_.playAll();
      QVERIFY(test_support::waitUntil([&] { return panel && panel->step() == Step::receiving; }));
    }
    // The window goes, and the panel with it, in the middle of the step.
    window_.reset();
    // Checked without waiting: the panel must be destroyed together with the window, not later
    // from the event loop.
    QVERIFY(panel.isNull());
    if (step == Step::authorizing) {
      // The browser comes back to a login nobody waits for any more.
      browser_.playAll();
      QVERIFY(test_support::waitUntil([&] { return !caller_->loginInProgress(); }));
      // Gives a late token time to arrive, so that its absence below means something.
      QTest::qWait(100);
      QVERIFY(!caller_->hasAccessToken());
    } else {
      // The exchange itself still completes in the client.
      QVERIFY(test_support::waitUntil([&] { return caller_->hasAccessToken(); }, 5000));
      // Keeps the event loop running a little longer, so that whatever follows the token runs
      // while the panel is already gone.
      QTest::qWait(50);
    }

    // The next login works from the start.
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    browser_.autoPlay = true;
    // openPanel passes window_ as the parent, and the one from init was destroyed above.
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
    QPointer<LogInHelperContent> again = openPanel();
    QVERIFY(test_support::waitUntil([&] { return ended(again); }, 10000));
    QCOMPARE(again->step(), Step::finished);
  }
};

// Widgets and the clipboard need a GUI application, hence not the guiless main. The moc include
// below is needed because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestLogInHelperContent)
#include "test_log_in_helper_content.moc"
