// The cloud side as a person goes through it: Log in, signing in in the browser (a real headless
// Chromium playing the system browser), the account menu and its projects, a cloud camera, and
// Log out, against the simulated cloud.
#include <QDesktopServices>
#include <QMenu>
#include <QTemporaryFile>
#include <QTest>

#include "journeys/person.h"
#include "models/app_states.h"
#include "support/lab_cloud.h"
#include "support/system_browser.h"
#include "support/test_support.h"
#include "support/webdriver.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"

using test_support::run;
using test_support::text;

namespace {

// Used both for the seeded user and for the sign-in form, so the two agree. They are pasted into
// JSON without escaping and must not contain a quote or a backslash.
const QString kEmail = QStringLiteral("installer@example.com");
const QString kPassword = QStringLiteral("corr3ct horse");

// The person finds things by their visible text, so a label is given in English and Japanese and
// text() picks the one for the language of the run. These three are shared because the journey
// needs them repeatedly.
QString accountMenu() {
  return text(QStringLiteral("Account menu"), QStringLiteral("アカウントメニュー"));
}
QString logIn() {
  return text(QStringLiteral("Log in"), QStringLiteral("ログイン"));
}
QString deviceInformation() {
  return text(QStringLiteral("Device information"), QStringLiteral("デバイス情報"));
}

}  // namespace

// One journey in a single test function, because every stage builds on the one before: the menu
// needs the login, the camera needs the chosen project. initTestCase() starts the simulated cloud,
// points the program at it and installs Chromium as the handler of https links; cleanupTestCase()
// takes the handler and the browser away again.
class JourneyCloudLogin : public QObject {
  Q_OBJECT

  QTemporaryFile seed_;
  // Members are destroyed in reverse order, so the cloud outlives the browser that talks to it.
  std::unique_ptr<LabCloud> lab_;
  std::unique_ptr<WebDriver> chromium_;
  SystemBrowser browser_;
  CommonState& state_ = AppStates::commonStateProvider();

  // The person fills in the service's sign-in form in the browser and presses its button.
  QCoro::Task<> signIn() {
    // findElement() returns a reference that the following calls take. Trouble in the browser
    // surfaces as WebDriverError from run(signIn()), where the test turns it into a readable
    // failure.
    const QString email = co_await chromium_->findElement(QStringLiteral("#email"));
    co_await chromium_->sendKeys(email, kEmail);
    const QString password = co_await chromium_->findElement(QStringLiteral("#password"));
    co_await chromium_->sendKeys(password, kPassword);
    co_await chromium_->click(
        co_await chromium_->findElement(QStringLiteral("button[value=approve]")));
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    QVERIFY(seed_.open());
    // arg() fills in all three places of %1: the user and the member lists of both projects. Being
    // a member of both is what lets the account menu offer a switch.
    seed_.write(QStringLiteral(R"({"users": [{"email": "%1", "password": "%2"}],
      "projects": [
        {"id": "p-1", "name": "Tokyo office", "members": ["%1"],
         "camera_groups": [{"id": "g-1", "name": "Entrance"}],
         "cameras": [{"id": "c-1", "name": "Front door", "model_name": "IPC322",
                      "serial_number": "UNV9001", "camera_group": "g-1"}]},
        {"id": "p-2", "name": "Osaka office", "members": ["%1"],
         "camera_groups": [{"id": "g-2", "name": "Lobby"}],
         "cameras": [{"id": "c-2", "name": "Reception", "model_name": "IPC-LAB",
                      "serial_number": "UNV9002", "camera_group": "g-2"}]}]})")
                    .arg(kEmail, kPassword)
                    .toUtf8());
    // Closing writes the buffered text out before the cloud reads the file by name. The file
    // itself stays until seed_ is destroyed, which is why it is a member.
    seed_.close();
    lab_ = LabCloud::start({QStringLiteral("--seed"), seed_.fileName()});
    QVERIFY(lab_);
    // Set before the page is created, since the program takes its cloud settings from the
    // environment. The CA file lets it accept the simulated cloud's certificate; Chromium is given
    // the same one below.
    qputenv("ELVARO_CLOUD_HOST", lab_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", lab_->caFile().toUtf8());
    try {
      chromium_ = run(WebDriver::start({lab_->caFile()}));
    } catch (const WebDriverError& error) {
      QFAIL(qPrintable(QStringLiteral("Chromium could not be started: ") + error.message()));
    }
    // Borrowed, not owned: chromium_ keeps the driver alive for as long as links may be opened.
    browser_.chromium = chromium_.get();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
    // A login left in the keychain by an earlier run would let the page start logged in, and the
    // journey could not begin with Log in.
    CloudCamApiCaller cleaner(lab_->settings(), {});
    run(cleaner.removeSaved());
  }

  void cleanupTestCase() {
    // Comes first, so no link can reach browser_ once the driver it points to is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Null when Chromium could not be started.
    if (chromium_) {
      try {
        run(chromium_->quit());
      } catch (const WebDriverError&) {
        // The destructor ends the processes in any case.
      }
      chromium_.reset();
    }
  }

  void logInSwitchProjectOpenACameraAndLogOut() {
    // Before the page is made, so it starts from default state.
    state_.reset();
    HomePage page;
    new KeyEventListener(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    Person me(&page);

    // Log in: the panel waits while the person signs in in the browser.
    QVERIFY2(me.click(logIn(), 10000), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Log in from browser window..."),
                         QStringLiteral("ブラウザーのウインドウからログインしてください..."))),
             me.whyText());
    // Ends on success or on failure, whichever comes first, so a browser that failed early does
    // not cost the full 60 seconds. The next line then reports its reason.
    QVERIFY(test_support::waitUntil([&] { return browser_.loaded || !browser_.failure.isEmpty(); },
                                    60000));
    QVERIFY2(browser_.failure.isEmpty(), qPrintable(browser_.failure));
    try {
      run(signIn());
    } catch (const WebDriverError& error) {
      QFAIL(qPrintable(error.message()));
    }
    QVERIFY2(me.see(text(QStringLiteral("Logging in finished!"),
                         QStringLiteral("ログインが完了しました!")),
                    30000),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Finish"), QStringLiteral("完了"))), me.whyText());
    QVERIFY2(me.see(accountMenu(), 30000), me.whyText());
    // The 0 means no waiting: the account menu is already visible, and Log in must have given way
    // to it by now.
    QVERIFY2(me.seesNo(logIn(), 0), me.whyText());

    // The Cloud tab lists the first project's cameras under their groups.
    QVERIFY2(me.click(text(QStringLiteral("Cloud"), QStringLiteral("クラウド"))), me.whyText());
    QVERIFY2(me.see(QStringLiteral("Entrance"), 10000), me.whyText());
    QVERIFY2(me.see(QStringLiteral("Front door")), me.whyText());

    // The account menu: who is logged in, the projects with a mark at the current one.
    QVERIFY2(me.click(accountMenu()), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Logged in as"), QStringLiteral("ログイン中のユーザー"))),
             me.whyText());
    QVERIFY2(me.see(kEmail), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Projects"), QStringLiteral("プロジェクト"))),
             me.whyText());
    QAction* tokyo = me.menuEntry(QStringLiteral("Tokyo office"));
    QAction* osaka = me.menuEntry(QStringLiteral("Osaka office"));
    QVERIFY(tokyo && osaka);
    QVERIFY(tokyo->isChecked() && !osaka->isChecked());
    QVERIFY2(me.chooseInMenu(QStringLiteral("Osaka office")), me.whyText());

    // The Cloud tab follows the project chosen.
    QVERIFY2(me.see(QStringLiteral("Reception"), 10000), me.whyText());
    // This camera belongs to the first project, so its absence shows that the list was replaced
    // and not merely extended.
    QVERIFY2(me.seesNo(QStringLiteral("Front door")), me.whyText());
    QVERIFY2(me.click(accountMenu()), me.whyText());
    // Fetched again because the menu was closed and reopened; the earlier pointers may belong to
    // entries that no longer exist.
    osaka = me.menuEntry(QStringLiteral("Osaka office"));
    tokyo = me.menuEntry(QStringLiteral("Tokyo office"));
    QVERIFY(tokyo && osaka);
    QVERIFY(osaka->isChecked() && !tokyo->isChecked());
    me.press(Qt::Key_Escape);
    // An open popup would take the next click for itself, so the camera is clicked after it has
    // gone.
    QVERIFY(test_support::waitUntil([] { return !QApplication::activePopupWidget(); }));

    // A cloud camera: its information, then Close.
    QVERIFY2(me.click(QStringLiteral("Reception")), me.whyText());
    QVERIFY2(me.see(deviceInformation()), me.whyText());
    // Serial number and model come from the seed's second project, so the dialog is showing the
    // right camera and not just any.
    QVERIFY2(me.see(QStringLiteral("UNV9002")), me.whyText());
    QVERIFY2(me.see(QStringLiteral("IPC-LAB")), me.whyText());
    QVERIFY2(me.seesNo(text(QStringLiteral("Choose"), QStringLiteral("選択")), 0), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Close"), QStringLiteral("閉じる"))), me.whyText());
    QVERIFY2(me.seesNo(deviceInformation()), me.whyText());

    // Log out: the saved login goes, the person is told, and Log in is offered again.
    QVERIFY2(me.click(accountMenu()), me.whyText());
    QVERIFY2(me.chooseInMenu(text(QStringLiteral("Log out"), QStringLiteral("ログアウト"))),
             me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Login information has been deleted. Please log in again "
                                        "if necessary."),
                         QStringLiteral("ログイン情報を削除しました。再度ログインしてください."))),
             me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("logged out"), QStringLiteral("ログアウトしました"))),
             me.whyText());
    QVERIFY2(me.click(QStringLiteral("Ok")), me.whyText());
    QVERIFY2(me.see(logIn(), 10000), me.whyText());
    QVERIFY2(me.seesNo(accountMenu(), 0), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("To show devices on the cloud, log in to Elvaro."),
                         QStringLiteral("クラウド上のデバイスを表示するには、Elvaroにログインして"
                                        "ください。"))),
             me.whyText());
    QVERIFY2(me.seesNo(QStringLiteral("Reception"), 0), me.whyText());
    // Nothing saved is left: a new start stays logged out.
    CloudCamApiCaller reader(lab_->settings(), {});
    // This caller starts with no tokens of its own, so whatever load() finds comes from the
    // keychain. It shows that the login was really removed and not just dropped from the page's
    // memory.
    run(reader.load());
    QVERIFY(!reader.hasAccessToken());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }
};

// The class sits in a .cpp file, so its moc output has to be included after it for the test slots
// to be found.
QTEST_MAIN(JourneyCloudLogin)
#include "journey_cloud_login.moc"
