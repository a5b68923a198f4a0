// The home page on a desktop whose keyring is locked (scripts/with-keychain --locked): the login
// works, the user is told once a run, in the program's language, that it could not be saved and
// why, and a second login in the same run tells nothing again.
#include <QTest>

#include "models/app_states.h"
#include "support/lab_browser.h"
#include "support/lab_cloud.h"
#include "support/test_support.h"
#include "uis/home_page.h"
#include "uis/widgets/elided_label.h"

using test_support::find;
using test_support::text;

class TestHomePageNoKeyring : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;
  LabBrowser browser_;
  CommonState& state_ = AppStates::commonStateProvider();

  // Logs in through the Log in button and the panel, the way a user does.
  void logInByBrowser(HomePage& page) {
    QVERIFY(test_support::click(QStringLiteral("logInButton"), &page));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("finishButton"), &page); }));
    test_support::click(QStringLiteral("finishButton"), &page);
  }

  // The text of the message box shown over the page; empty when none is.
  static QString message(HomePage& page) {
    auto* label = find<ElidedLabel>(QStringLiteral("messageText"), &page);
    return label && label->isVisible() ? label->fullText() : QString();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("ELVARO_TEST_HOME"),
             "run through scripts/with-keychain --locked");
    test_support::initApplication();
    lab_ = LabCloud::start({QStringLiteral("--user"), QStringLiteral("installer@example.com:pw"),
                            QStringLiteral("--project"), QStringLiteral("p-1:Tokyo office"),
                            QStringLiteral("--auto-approve"),
                            QStringLiteral("installer@example.com")});
    QVERIFY(lab_);
    browser_.caFile = lab_->caFile();
    qputenv("ELVARO_CLOUD_HOST", lab_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", lab_->settings().extraCaFile.toUtf8());
  }

  void toldOnceThatTheLogInIsNotSaved() {
    HomePage page;
    page.resize(900, 640);
    page.show();
    QVERIFY(test_support::waitUntil([&] { return page.initialized(); }));
    logInByBrowser(page);
    QVERIFY(test_support::waitUntil([&] { return !message(page).isEmpty(); }));
    const QString told = message(page);
    const QString expected =
        text(QStringLiteral("Your login could not be saved, so you will have to log in again the "
                            "next time you start the program. You stay logged in until then. The "
                            "secure storage said: %1"),
             QString::fromUtf8("ログイン情報を保存できなかったため、次回プログラムを起動したとき"
                               "に再度ログインする必要があります。それまではログインしたままです。"
                               "セキュアストレージからの応答: %1"))
            .arg(page.cloud().storageFailure());
    QCOMPARE(told, expected);
    QVERIFY(page.cloud().storageFailure().contains(QStringLiteral("locked")));
    test_support::click(QStringLiteral("messageButton"), &page);
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
    QCOMPARE(page.email(), QStringLiteral("installer@example.com"));

    // Logged out and in again in the same run: nothing more to tell.
    test_support::click(QStringLiteral("accountButton"), &page);
    page.accountMenu()->findChild<QAction*>(QStringLiteral("logOutAction"))->trigger();
    QVERIFY(test_support::waitUntil([&] { return !message(page).isEmpty(); }));
    test_support::click(QStringLiteral("messageButton"), &page);
    QVERIFY(test_support::waitUntil([&] { return !state_.loggedIn(); }));
    QVERIFY(test_support::waitUntil([&] { return message(page).isEmpty(); }));
    logInByBrowser(page);
    QVERIFY(test_support::waitUntil([&] { return state_.loggedIn(); }));
    QCOMPARE(message(page), QString());
  }
};

QTEST_MAIN(TestHomePageNoKeyring)
#include "test_home_page_no_keyring.moc"
