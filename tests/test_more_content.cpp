/*
 * Exercises the home page's "more" tab by looking up widgets by name, clicking them and comparing
 * their text or presence. Every test gets a fresh page, while the common state is one shared
 * object that the tests change to steer the page. Clearing of the searching flag and closing of
 * the dialog are polled for, since they may need the event loop to run.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "models/app_states.h"
#include "support/test_support.h"
#include "uis/home_page.h"

using test_support::find;
using test_support::text;

class TestMoreContent : public QObject {
  Q_OBJECT

  std::unique_ptr<HomePage> page_;
  CommonState& state_ = AppStates::commonStateProvider();

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.14.15+build.9"));
  }

  // Qt Test runs this before each test function. The state is reset before the page is built, so
  // pro mode or searching left by an earlier test cannot shape the new page.
  void init() {
    state_.reset();
    page_ = std::make_unique<HomePage>();
    page_->resize(900, 640);
    page_->show();
  }

  void cleanup() { page_.reset(); }

  void entriesFollowProMode() {
    page_->selectTab(HomePage::moreTab);
    QWidget* more = page_->tabContent();
    QVERIFY(!find(QStringLiteral("decryptEntry"), more));
    QCOMPARE(
        find<QPushButton>(QStringLiteral("aboutEntry"), more)->text(),
        text(QStringLiteral("About this application"), QString::fromUtf8("このアプリについて")));

    // The same content pointer is used after the switch, so the entries must appear inside the
    // existing widget, without the tab being selected again.
    state_.setProMode(true);
    QCOMPARE(find<QPushButton>(QStringLiteral("decryptEntry"), more)->text(),
             text(QStringLiteral("Decrypt a registration file"),
                  QString::fromUtf8("登録情報ファイルを復号化する")));
    QCOMPARE(find<QPushButton>(QStringLiteral("encryptEntry"), more)->text(),
             text(QStringLiteral("Encrypt a registration file"),
                  QString::fromUtf8("登録情報ファイルを暗号化する")));
    test_support::click(QStringLiteral("encryptEntry"), more);
    QCOMPARE(find<QLabel>(QStringLiteral("wizardTitle"), page_.get())->text(),
             text(QStringLiteral("Registration file encryption, when encrypting"),
                  QString::fromUtf8("登録情報ファイル暗号化")));
  }

  void showingTheTabStopsTheProgressStrip() {
    state_.setSearching(true);
    page_->selectTab(HomePage::moreTab);
    QVERIFY(state_.searching());  // cleared as an event of its own, not while building
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(!find(QStringLiteral("progressStrip"), page_.get()));

    // The tab is already showing here, so the flag must be cleared in response to the state change
    // itself. From a counter of 5, setting gives 6 and clearing 7.
    const int counter = state_.changeCounter();
    state_.setSearching(true);
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    // Lets late events run, so a repeated clear that bumps the counter would be caught.
    QTest::qWait(20);
    QCOMPARE(state_.changeCounter(), counter + 2);  // set once, cleared once, nothing more
  }

  void aboutShowsTheVersionUnchanged() {
    page_->selectTab(HomePage::moreTab);
    test_support::click(QStringLiteral("aboutEntry"), page_.get());
    QCOMPARE(find<QLabel>(QStringLiteral("aboutName"), page_.get())->text(),
             QStringLiteral("Elvaro Assistant"));
    // Must match the string set in initTestCase, including the "+build.9" suffix.
    QCOMPARE(find<QLabel>(QStringLiteral("aboutVersion"), page_.get())->text(),
             QStringLiteral("3.14.15+build.9"));
    QVERIFY(!find<QLabel>(QStringLiteral("aboutIcon"), page_.get())->pixmap().isNull());
    test_support::click(QStringLiteral("viewLicensesButton"), page_.get());
    QVERIFY(find(QStringLiteral("licensesList"), page_.get()));
    test_support::click(QStringLiteral("closeButton"), page_.get());
    QVERIFY(test_support::waitUntil(
        [&] { return !find(QStringLiteral("wizardDialog"), page_.get()); }));
  }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMoreContent)
#include "test_more_content.moc"
