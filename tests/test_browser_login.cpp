#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include "models/app_states.h"
#include "support/lab_cloud.h"
#include "support/system_browser.h"
#include "support/test_support.h"
#include "support/webdriver.h"
#include "uis/home_page.h"
#include "uis/log_in_helper_content.h"

using test_support::click;
using test_support::find;
using test_support::run;
using test_support::text;
using test_support::waitUntil;

namespace {

const QString kEmail = QStringLiteral("installer@example.com");
const QString kPassword = QStringLiteral("corr3ct horse");

}  // namespace

class TestBrowserLogin : public QObject {
  Q_OBJECT

  QTemporaryFile seed_;
  std::unique_ptr<LabCloud> lab_;
  std::unique_ptr<WebDriver> chromium_;
  SystemBrowser browser_;
  CommonState& state_ = AppStates::commonStateProvider();

  std::unique_ptr<HomePage> startPage() {
    auto page = std::make_unique<HomePage>();
    page->resize(900, 640);
    page->show();
    return page;
  }

  // The user presses Log in; the program opens the service's sign-in page in Chromium.
  void logInAndWaitForTheSignInPage(HomePage& page) {
    QVERIFY(waitUntil([&] { return page.initialized(); }));
    browser_.opened.clear();
    browser_.loaded = false;
    QVERIFY(click(QStringLiteral("logInButton"), &page));
    QVERIFY(waitUntil([&] { return browser_.loaded || !browser_.failure.isEmpty(); }, 60000));
    QVERIFY2(browser_.failure.isEmpty(), qPrintable(browser_.failure));
    QCOMPARE(browser_.opened.size(), 1);
    QCOMPARE(browser_.opened.constFirst().authority(), lab_->settings().host);
    QCOMPARE(run(chromium_->title()), QStringLiteral("Elvaro - Sign in"));
  }

  // Fills in the service's form as a user types and presses the button named by `action`.
  QCoro::Task<> signIn(QString email, QString password, QString action) {
    const QString emailField = co_await chromium_->findElement(QStringLiteral("#email"));
    co_await chromium_->clear(emailField);
    co_await chromium_->sendKeys(emailField, email);
    const QString passwordField = co_await chromium_->findElement(QStringLiteral("#password"));
    co_await chromium_->clear(passwordField);
    co_await chromium_->sendKeys(passwordField, password);
    const QString button =
        co_await chromium_->findElement(QStringLiteral("button[value=%1]").arg(action));
    co_await chromium_->click(button);
  }

  QCoro::Task<QString> shownText(QString selector) {
    const QString element = co_await chromium_->findElement(selector);
    co_return co_await chromium_->elementText(element);
  }

  // Chromium is on the program's loopback page, which speaks the program's language.
  void checkLandedOnTheProgramsPage() {
    const QString service = lab_->settings().host;
    const QUrl landed = run(
        chromium_->waitForUrl([service](const QUrl& url) { return url.authority() != service; }));
    // (The query carries the authorization code, a secret: it stays out of failure messages.)
    QCOMPARE(landed.adjusted(QUrl::RemoveQuery),
             QUrl(QStringLiteral("http://localhost:3000/oauth/redirect/")));
    QCOMPARE(run(shownText(QStringLiteral("body"))),
             text(QStringLiteral("Authenticated. Please close this website."),
                  QString::fromUtf8("認証されました。このウェブサイトを閉じてください。")));
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    QVERIFY(seed_.open());
    seed_.write(QStringLiteral(R"({"users": [{"email": "%1", "password": "%2"}],
                    "projects": [{"id": "p-1", "name": "Tokyo office", "members": ["%1"]}]})")
                    .arg(kEmail, kPassword)
                    .toUtf8());
    seed_.close();
    // No automatic approval: the user signs in on the service's own page.
    lab_ = LabCloud::start({QStringLiteral("--seed"), seed_.fileName()});
    QVERIFY(lab_);
    qputenv("ELVARO_CLOUD_HOST", lab_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", lab_->caFile().toUtf8());
    try {
      QStringList trusted{lab_->caFile()};
      chromium_ = run(WebDriver::start(trusted));
    } catch (const WebDriverError& error) {
      QFAIL(qPrintable(QStringLiteral("Chromium could not be started: ") + error.message()));
    }
    browser_.chromium = chromium_.get();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
  }

  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    if (chromium_) {
      try {
        run(chromium_->quit());
      } catch (const WebDriverError&) {
        // The destructor ends the processes in any case.
      }
      chromium_.reset();
    }
  }

  void init() {
    state_.reset();
    browser_.failure.clear();
    CloudCamApiCaller cleaner(lab_->settings(), {});
    run(cleaner.removeSaved());
  }

  void signInInChromiumLogsTheProgramIn() {
    try {
      auto page = startPage();
      logInAndWaitForTheSignInPage(*page);
      if (QTest::currentTestFailed()) {
        return;
      }

      // A wrong password: the service says so on its page and the program keeps waiting.
      run(signIn(kEmail, QStringLiteral("wrong"), QStringLiteral("approve")));
      QCOMPARE(run(shownText(QStringLiteral("#error"))),
               QStringLiteral("The e-mail address or the password is wrong."));
      QCOMPARE(run(chromium_->currentUrl()).authority(), lab_->settings().host);
      auto* helper = find<LogInHelperContent>(QStringLiteral("logInHelperContent"));
      QVERIFY(helper);
      QCOMPARE(helper->stepName(), QStringLiteral("_Step.authorizing"));

      // The right one: Chromium follows the service's redirect to the program's loopback page.
      run(signIn(kEmail, kPassword, QStringLiteral("approve")));
      checkLandedOnTheProgramsPage();
      if (QTest::currentTestFailed()) {
        return;
      }

      // The program exchanges the code for tokens, the panel offers Finish, and the user is
      // logged in with the account's e-mail address shown.
      QVERIFY(waitUntil([&] { return find(QStringLiteral("finishButton"), page.get()); }, 30000));
      QVERIFY(click(QStringLiteral("finishButton"), page.get()));
      QVERIFY(waitUntil([&] { return state_.loggedIn(); }, 30000));
      QCOMPARE(state_.currentProjectID(), QStringLiteral("p-1"));
      QVERIFY(click(QStringLiteral("accountButton"), page.get()));
      QMenu* menu = page->accountMenu();
      QVERIFY(menu && menu->isVisible());
      QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(), kEmail);
      QVERIFY(page->cloud().hasAccessToken());
      menu->close();
    } catch (const WebDriverError& error) {
      QFAIL(qPrintable(error.message()));
    }
  }

  void cancelInChromiumLeavesTheProgramLoggedOut() {
    try {
      auto page = startPage();
      logInAndWaitForTheSignInPage(*page);
      if (QTest::currentTestFailed()) {
        return;
      }
      run(signIn(QString(), QString(), QStringLiteral("deny")));
      checkLandedOnTheProgramsPage();
      if (QTest::currentTestFailed()) {
        return;
      }
      // The program finds no code to exchange: the panel says the login was cancelled, never
      // "finished", and the user stays logged out.
      QVERIFY(waitUntil([&] { return find(QStringLiteral("errorText"), page.get()); }, 30000));
      QVERIFY(
          find<QLabel>(QStringLiteral("errorText"), page.get())
              ->text()
              .endsWith(text(QStringLiteral("The login was cancelled in the browser."),
                             QString::fromUtf8("ブラウザーでログインがキャンセルされました。"))));
      QVERIFY(!find(QStringLiteral("finishButton"), page.get()));
      QVERIFY(!page->cloud().hasAccessToken());
      // The home page then asks for the user with no token: the stale project goes and the
      // Log in button stays.
      state_.setCurrentProjectID(QStringLiteral("stale"));
      QVERIFY(click(QStringLiteral("closeButton"), page.get()));
      QVERIFY(waitUntil([&] { return state_.currentProjectID().isEmpty(); }, 30000));
      auto* logIn = find<QToolButton>(QStringLiteral("logInButton"), page.get());
      QVERIFY(logIn && logIn->isEnabled());
      QVERIFY(!state_.loggedIn());
    } catch (const WebDriverError& error) {
      QFAIL(qPrintable(error.message()));
    }
  }
};

QTEST_MAIN(TestBrowserLogin)
#include "test_browser_login.moc"
