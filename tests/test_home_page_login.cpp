/*
 * Drives the real home page against a local lab cloud and a scripted browser, covering login,
 * restore from the keychain, logout, token refresh and failed starts. One cloud process serves the
 * whole run, and pages find it through environment variables. Before each case the shared
 * application state and the saved login are cleared, so a case that needs a login makes one first.
 * A program restart is played by destroying the page, resetting the state and creating another
 * page. Faults and account choices set in the cloud outlive the page, so the cases that set them
 * also undo them.
 */
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QLabel>
#include <QMenu>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include "models/app_states.h"
#include "support/lab_browser.h"
#include "support/lab_cloud.h"
#include "support/test_support.h"
#include "uis/home_page.h"

using test_support::find;
using test_support::run;
using test_support::text;

namespace {

// The key is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the coroutine is suspended.
QCoro::Task<QString> readEntry(QString key) {
  QKeychain::ReadPasswordJob job(QStringLiteral("Elvaro Assistant"));
  // The job lives in the coroutine frame, so it must not delete itself after finishing, as
  // keychain jobs do by default.
  job.setAutoDelete(false);
  job.setKey(key);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  co_return job.error() == QKeychain::NoError ? job.textData() : QStringLiteral("<none>");
}

}  // namespace

class TestHomePageLogin : public QObject {
  Q_OBJECT

  QTemporaryFile seed_;
  // Declared after seed_, so it is destroyed first and the seed file outlives the cloud that was
  // started with it.
  std::unique_ptr<LabCloud> lab_;
  LabBrowser browser_;
  // The same application-wide object that the page changes, not a copy. It survives from case to
  // case, hence the reset in init().
  CommonState& state_ = AppStates::commonStateProvider();

  // The environment belongs to the whole process, so the address stays in force for later pages
  // until pointAt() is called again.
  void pointAt(const CloudSettings& settings) {
    qputenv("ELVARO_CLOUD_HOST", settings.host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", settings.extraCaFile.toUtf8());
  }

  // Returns as soon as the page is shown. Restoring a saved login goes on in the event loop, so
  // callers wait for initialized() or loggedIn().
  std::unique_ptr<HomePage> startPage() {
    auto page = std::make_unique<HomePage>();
    page->resize(900, 640);
    page->show();
    return page;
  }

  // Logs in through the Log in button and the panel, the way a user does.
  void logInByBrowser(HomePage& page) {
    // The Log in button stays disabled until the restore has ended, so a click before that would
    // do nothing.
    QVERIFY(test_support::waitUntil([&] { return page.initialized(); }));
    QVERIFY(test_support::click(QStringLiteral("logInButton"), &page));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("finishButton"), &page); }));
    test_support::click(QStringLiteral("finishButton"), &page);
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
  }

  // Gives null when there is no such button, which the cases use to see that Log in and the
  // account button replace each other.
  QToolButton* button(HomePage& page, const char* name) {
    return find<QToolButton>(QLatin1String(name), &page);
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    // Two projects for the installer; none for the other user.
    QVERIFY(seed_.open());
    // p-1 is listed first, and it is the project a fresh login is expected to select.
    seed_.write(R"({"users": [{"email": "installer@example.com", "password": "pw"},
                              {"email": "nobody@example.com", "password": "pw"}],
                    "projects": [
                      {"id": "p-1", "name": "Tokyo office", "members": ["installer@example.com"]},
                      {"id": "p-2", "name": "Osaka office", "members": ["installer@example.com"]}]})");
    // Closing flushes the text to disk before the cloud process reads it; the temporary file
    // itself stays until seed_ is destroyed.
    seed_.close();
    lab_ = LabCloud::start({QStringLiteral("--seed"), seed_.fileName(),
                            QStringLiteral("--auto-approve"),
                            QStringLiteral("installer@example.com")});
    QVERIFY(lab_);
    browser_.caFile = lab_->caFile();
    pointAt(lab_->settings());
  }

  void init() {
    state_.reset();
    // Every case starts without a saved login.
    CloudCamApiCaller cleaner(lab_->settings(), {});
    // run() waits for the removal to finish, so no old token can be picked up by the page the case
    // creates next.
    run(cleaner.removeSaved());
  }

  void withoutSavedTokensLogInWaitsForTheRestore() {
    auto page = startPage();
    // Checked before the event loop gets to run the restore to its end, while the button must
    // still be disabled.
    QVERIFY(!button(*page, "logInButton")->isEnabled());
    QVERIFY(test_support::waitUntil([&] { return page->initialized(); }));
    QVERIFY(button(*page, "logInButton")->isEnabled());
    QVERIFY(!state_.loggedIn());
  }

  void logInThenRestoreThenLogOut() {
    {
      auto page = startPage();
      logInByBrowser(*page);
      QCOMPARE(state_.currentProjectID(), QStringLiteral("p-1"));
      QCOMPARE(page->email(), QStringLiteral("installer@example.com"));
      QVERIFY(button(*page, "accountButton") && !button(*page, "logInButton"));
    }
    // A new start restores the saved login without the browser.
    state_.reset();
    // Counted after the first login, so an unchanged number proves that the second start never
    // opened the browser.
    const int opened = browser_.opened;
    auto page = startPage();
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
    QCOMPARE(browser_.opened, opened);

    // The account menu: e-mail, projects with the current one checked; choosing one switches.
    test_support::click(QStringLiteral("accountButton"), page.get());
    QMenu* menu = page->accountMenu();
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(),
             QStringLiteral("installer@example.com"));
    QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("projectsHeading"))->text(),
             text(QStringLiteral("Projects"), QString::fromUtf8("プロジェクト")));
    // Project actions are found by object name, "project_" followed by the project's id.
    auto* osaka = menu->findChild<QAction*>(QStringLiteral("project_p-2"));
    QVERIFY(!osaka->isChecked());
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("project_p-1"))->isChecked());
    QCOMPARE(find<QLabel>(QStringLiteral("currentProjectName"), page.get())->text(),
             QStringLiteral("Tokyo office"));
    // Switching takes effect within trigger(), which is why the checks that follow do not wait.
    osaka->trigger();
    QCOMPARE(state_.currentProjectID(), QStringLiteral("p-2"));
    // The app bar names the project the tabs show.
    QCOMPARE(find<QLabel>(QStringLiteral("currentProjectName"), page.get())->text(),
             QStringLiteral("Osaka office"));

    // Log out: the confirmation, then logged out with the project kept and nothing stored.
    test_support::click(QStringLiteral("accountButton"), page.get());
    page->accountMenu()->findChild<QAction*>(QStringLiteral("logOutAction"))->trigger();
    QVERIFY(
        test_support::waitUntil([&] { return find(QStringLiteral("messageButton"), page.get()); }));
    QCOMPARE(find<QLabel>(QStringLiteral("messageText"), page.get())->text(),
             text(QStringLiteral(
                      "Login information has been deleted. Please log in again if necessary."),
                  QString::fromUtf8("ログイン情報を削除しました。再度ログインしてください.")));
    // The message is already up, but the state changes only when its button is clicked.
    QVERIFY(state_.loggedIn());
    test_support::click(QStringLiteral("messageButton"), page.get());
    QVERIFY(!state_.loggedIn());
    QCOMPARE(state_.currentProjectID(), QStringLiteral("p-2"));
    QVERIFY(!find<QLabel>(QStringLiteral("currentProjectName"), page.get()));
    QVERIFY(!page->cloud().hasAccessToken());
    QCOMPARE(run(readEntry(QStringLiteral("refreshTokenProduction"))), QStringLiteral("<none>"));
    QVERIFY(button(*page, "logInButton")->isEnabled());
  }

  // The window closes while the saved login is being restored: the cloud request still out ends
  // after the page, with nothing of the page touched (the sanitizer preset sees any such touch).
  void pageClosedWhileTheUserIsLoaded() {
    {
      auto page = startPage();
      logInByBrowser(*page);
    }
    state_.reset();
    // Requests under the auth path are held for 3000 ms. The page is destroyed after about 300 ms,
    // so the user request is certain to be still open.
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/auth/"}, {"mode", "slow"}, {"delay_ms", 3000}});
    auto page = startPage();
    QTest::qWait(300);  // the token is read and the user asked for
    QVERIFY(!page->initialized());
    page.reset();
    // Gives the event loop time to deliver whatever the destroyed page left behind, so a late
    // callback would show up here.
    QTest::qWait(200);
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    QVERIFY(!state_.loggedIn());
    QCOMPARE(state_.currentProjectID(), QString());
  }

  void expiredTokenIsRefreshedAndSaved() {
    {
      auto page = startPage();
      logInByBrowser(*page);
    }
    const QString refresh = run(readEntry(QStringLiteral("refreshTokenProduction")));
    // Expiry is stored in milliseconds since the epoch, as the check at the end shows, so 1 lies
    // far in the past and forces a refresh.
    run(test_support::writeKeychainEntry(QStringLiteral("expiresProduction"), QStringLiteral("1")));
    state_.reset();
    const int opened = browser_.opened;
    auto page = startPage();
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
    QCOMPARE(browser_.opened, opened);
    // A changed refresh token proves that the new one was saved and not merely used in memory.
    QVERIFY(run(readEntry(QStringLiteral("refreshTokenProduction"))) != refresh);
    QVERIFY(run(readEntry(QStringLiteral("expiresProduction"))).toLongLong() >
            QDateTime::currentMSecsSinceEpoch());
  }

  void noNetworkAtStartLeavesTheUserLoggedOut() {
    {
      auto page = startPage();
      logInByBrowser(*page);
    }
    run(test_support::writeKeychainEntry(QStringLiteral("expiresProduction"),
                                         QStringLiteral("not a number")));
    state_.reset();
    CloudSettings unreachable = lab_->settings();
    // Nothing is expected to listen on this loopback port, so connecting fails at once instead of
    // timing out.
    unreachable.host = QStringLiteral("127.0.0.1:1");
    pointAt(unreachable);
    auto page = startPage();
    QVERIFY(test_support::waitUntil([&] { return page->initialized(); }));
    pointAt(lab_->settings());
    QVERIFY(!state_.loggedIn());
    QVERIFY(button(*page, "logInButton")->isEnabled());
  }

  void userWithoutProjectsStaysLoggedOut() {
    lab_->control("POST", QStringLiteral("/lab/oauth"), {{"auto_approve", "nobody@example.com"}});
    auto page = startPage();
    QVERIFY(test_support::waitUntil([&] { return page->initialized(); }));
    // With a value set beforehand, the id turning empty is a visible sign that the login has run
    // its course; loggedIn() is false before and after.
    state_.setCurrentProjectID(QStringLiteral("stale"));
    QVERIFY(test_support::click(QStringLiteral("logInButton"), page.get()));
    QVERIFY(
        test_support::waitUntil([&] { return find(QStringLiteral("finishButton"), page.get()); }));
    test_support::click(QStringLiteral("finishButton"), page.get());
    QVERIFY(test_support::waitUntil([&] { return state_.currentProjectID().isEmpty(); }));
    QVERIFY(!state_.loggedIn());
    QVERIFY(button(*page, "logInButton")->isEnabled());
    lab_->control("POST", QStringLiteral("/lab/oauth"),
                  {{"auto_approve", "installer@example.com"}});
  }

  // A failure of work that nobody awaits is not lost: when the project list is not UTF-8, the
  // login through the button is logged at SEVERE with its stack trace, and the user is told and
  // left logged out.
  void failedLoginIsLoggedAndShown() {
    lab_->control("POST", QStringLiteral("/lab/faults"),
                  {{"path", "/api/v1/projects/"}, {"mode", "invalid-utf8"}});
    // The handler below must be a plain function pointer, so its lambda cannot capture; a static
    // variable can be used without capturing. It keeps its content between runs, hence the
    // clear().
    static QStringList severe;
    severe.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& line) {
          if (type == QtCriticalMsg) {
            severe << line;
          }
        });
    auto page = startPage();
    QVERIFY(test_support::waitUntil([&] { return page->initialized(); }));
    QVERIFY(test_support::click(QStringLiteral("logInButton"), page.get()));
    QVERIFY(
        test_support::waitUntil([&] { return find(QStringLiteral("finishButton"), page.get()); }));
    test_support::click(QStringLiteral("finishButton"), page.get());
    const QString told = text(QStringLiteral("The user information could not be loaded."),
                              QString::fromUtf8("ユーザー情報を読み込めませんでした。"));
    // The result is kept and checked later, because a failing QVERIFY returns at once and would
    // leave the message handler and the fault in place.
    const bool shown = test_support::waitUntil([&] {
      auto* message = find<QLabel>(QStringLiteral("snackBarMessage"), page.get());
      return message && message->text() == told;
    });
    qInstallMessageHandler(previous);
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    QVERIFY(shown);
    QCOMPARE(severe.size(), 1);
    QVERIFY2(severe.constFirst().contains(QStringLiteral("FormatException")) &&
                 severe.constFirst().contains(QStringLiteral("Stack trace:\n")),
             qPrintable(severe.constFirst()));
    QVERIFY(!state_.loggedIn());
    QVERIFY(button(*page, "logInButton")->isEnabled());
  }
};

// Creates a full QApplication, which widgets need. The moc file is included because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestHomePageLogin)
#include "test_home_page_login.moc"
