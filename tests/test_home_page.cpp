#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "models/app_states.h"
#include "support/test_support.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/message_dialog.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/wizard_dialog.h"

using test_support::find;
using test_support::text;

class TestHomePage : public QObject {
  Q_OBJECT

  std::unique_ptr<HomePage> page_;
  CommonState& state_ = AppStates::commonStateProvider();

  QToolButton* button(const char* name) {
    return find<QToolButton>(QLatin1String(name), page_.get());
  }
  int snackBars() { return page_->findChildren<QWidget*>(QStringLiteral("snackBar")).size(); }

 private Q_SLOTS:
  void initTestCase() { test_support::initApplication(); }

  void init() {
    state_.reset();
    page_ = std::make_unique<HomePage>();
    new KeyEventListener(page_.get());
    page_->resize(900, 600);
    page_->show();
    // Without a keychain the restore at start fails quickly and leaves the user logged out.
    QVERIFY(test_support::waitUntil([&] { return page_->initialized(); }));
  }

  void cleanup() { page_.reset(); }

  void textsInTheLanguageOfTheSystem() {
    QCOMPARE(page_->windowTitle(), QStringLiteral("Elvaro Assistant"));
    QCOMPARE(find<QLabel>(QStringLiteral("homeTitle"), page_.get())->text(),
             QStringLiteral("Elvaro Assistant"));
    QCOMPARE(button("localDestination")->text(),
             text(QStringLiteral("Local"), QString::fromUtf8("ローカル")));
    QCOMPARE(button("cloudDestination")->text(),
             text(QStringLiteral("Cloud"), QString::fromUtf8("クラウド")));
    QCOMPARE(button("moreDestination")->text(),
             text(QStringLiteral("More"), QString::fromUtf8("その他")));
    QCOMPARE(button("addButton")->toolTip(),
             text(QStringLiteral("Add camera by specifying IP address"),
                  QString::fromUtf8("IPアドレス指定によるカメラ追加")));
    QCOMPARE(button("refreshButton")->toolTip(),
             text(QStringLiteral("Refresh"), QString::fromUtf8("更新")));
    QCOMPARE(button("logInButton")->toolTip(),
             text(QStringLiteral("Log in"), QString::fromUtf8("ログイン")));
    state_.setLoggedIn(true);
    QCOMPARE(button("accountButton")->toolTip(),
             text(QStringLiteral("Account menu"), QString::fromUtf8("アカウントメニュー")));
  }

  void railWhenWiderThan500_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rail");
    QTest::newRow("500 is narrow") << 500 << false;
    QTest::newRow("501 is wide") << 501 << true;
    QTest::newRow("320") << 320 << false;
  }

  void railWhenWiderThan500() {
    QFETCH(int, width);
    QFETCH(bool, rail);
    page_->resize(width, 600);
    QWidget* destinations = find(QStringLiteral("navigationDestinations"), page_.get());
    QWidget* content = page_->tabContent();
    const auto laidOut = [&] {
      return rail ? destinations->x() == 0 && content->x() > destinations->geometry().right() &&
                        destinations->height() > destinations->width()
                  : destinations->y() > content->geometry().bottom() &&
                        destinations->width() == width;
    };
    QVERIFY(test_support::waitUntil(laidOut));
  }

  void actionsFollowTheTabAndTheState() {
    // The Local tab starts with a discovery run (on no interface here); wait for its end.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(button("addButton") && button("refreshButton") && button("logInButton"));
    QVERIFY(!button("accountButton"));
    QVERIFY(button("logInButton")->isEnabled());
    QVERIFY(!find(QStringLiteral("progressStrip"), page_.get()));

    state_.setSearching(true);
    QVERIFY(find(QStringLiteral("progressStrip"), page_.get()));
    QVERIFY(!button("addButton")->isEnabled());
    QVERIFY(!button("refreshButton")->isEnabled());

    test_support::click(QStringLiteral("cloudDestination"), page_.get());
    QCOMPARE(page_->selectedTab(), int(HomePage::cloudTab));
    QVERIFY(!button("addButton"));
    QVERIFY(!button("refreshButton")->isEnabled());
    state_.setSearching(false);
    QVERIFY(button("refreshButton")->isEnabled());
    state_.setLoggedIn(true);
    QVERIFY(button("accountButton") && !button("logInButton"));

    test_support::click(QStringLiteral("moreDestination"), page_.get());
    for (const char* name : {"addButton", "refreshButton", "accountButton", "logInButton"}) {
      QVERIFY2(!button(name), name);
    }
  }

  void tabContentIsMadeAnewOnEachSelection() {
    QPointer<QWidget> first = page_->tabContent();
    QCOMPARE(first->objectName(), QStringLiteral("localDevicesContent"));
    test_support::click(QStringLiteral("moreDestination"), page_.get());
    QCOMPARE(page_->tabContent()->objectName(), QStringLiteral("moreContent"));
    test_support::click(QStringLiteral("localDestination"), page_.get());
    QVERIFY(test_support::waitUntil([&] { return first.isNull(); }));
    QCOMPARE(page_->tabContent()->objectName(), QStringLiteral("localDevicesContent"));
  }

  void proModeCombination() {
    // The key reaches the page from a button that does not handle it.
    QWidget* target = button("refreshButton");
    const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_P);
    QVERIFY(!state_.proMode());
    QCOMPARE(snackBars(), 0);

    QTest::keyClick(target, Qt::Key_P, all);
    QVERIFY(state_.proMode());
    QCoreApplication::processEvents();
    QCOMPARE(snackBars(), 1);
    QWidget* shown = find(QStringLiteral("snackBar"), page_.get());
    QCOMPARE(
        find<QLabel>(QStringLiteral("snackBarMessage"), shown)->text(),
        text(QStringLiteral("Moved to pro mode."), QString::fromUtf8("プロモードに入りました。")));
    const int counter = state_.changeCounter();
    QTest::keyClick(target, Qt::Key_P, all);
    QCoreApplication::processEvents();
    QCOMPARE(snackBars(), 1);
    QCOMPARE(find(QStringLiteral("snackBar"), page_.get()), shown);
    QCOMPARE(state_.changeCounter(), counter);
  }

  void investigationModeCombination_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("switched");
    QTest::newRow("I alone") << int(Qt::NoModifier) << false << false << false;
    QTest::newRow("Ctrl+I") << int(Qt::ControlModifier) << false << false << false;
    QTest::newRow("Alt+I") << int(Qt::AltModifier) << false << false << true;
    QTest::newRow("Alt+Shift+I") << int(Qt::AltModifier | Qt::ShiftModifier) << false << false
                                 << true;
    QTest::newRow("Ctrl+Alt+I") << int(Qt::AltModifier | Qt::ControlModifier) << false << false
                                << true;
    QTest::newRow("repeat") << int(Qt::AltModifier) << true << false << false;
    QTest::newRow("release") << int(Qt::AltModifier) << false << true << false;
  }

  void investigationModeCombination() {
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, release);
    QFETCH(bool, switched);
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_I,
                    Qt::KeyboardModifiers(modifiers), QStringLiteral("i"), autoRepeat);
    QCOMPARE(KeyEventListener::handleKeyEvent(page_.get(), event), switched);
    QCOMPARE(state_.investigationMode(), switched);
    QCoreApplication::processEvents();
    QCOMPARE(snackBars(), switched ? 1 : 0);
    if (switched) {
      QCOMPARE(find<QLabel>(QStringLiteral("snackBarMessage"), page_.get())->text(),
               text(QStringLiteral("Moved to investigation mode."),
                    QString::fromUtf8("調査モードに入りました。")));
      // Handled again, without effect.
      QVERIFY(KeyEventListener::handleKeyEvent(page_.get(), event));
    }
  }

  void cameraEnteredByAddressOpensItsDeviceDialog_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 400;
  }

  // As a person does it: Add, then type at once (the field has the focus), Tab around the dialog
  // (the focus never leaves it), then Enter.
  void cameraEnteredByAddressOpensItsDeviceDialog() {
    QFETCH(int, width);
    page_->resize(width, 700);
    QApplication::setActiveWindow(page_.get());
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(test_support::click(QStringLiteral("addButton"), page_.get()));
    auto* dialog = find<WizardDialog>(QStringLiteral("wizardDialog"), page_.get());
    QVERIFY(dialog);
    QCOMPARE(find<ElidedLabel>(QStringLiteral("wizardTitle"), page_.get())->fullText(),
             text(QStringLiteral("Enter camera IP address for registration."),
                  QString::fromUtf8("登録カメラのIPアドレス入力")));
    const auto typeIntoFocus = [&](const QString& keys) {
      QTest::keyClicks(QApplication::focusWidget(), keys);
    };
    QCOMPARE(QApplication::focusWidget(), find(QStringLiteral("ipAddressEdit"), page_.get()));
    // Taken as typed; nothing answers at this address, which the device dialog shows.
    typeIntoFocus(QStringLiteral("127.0.0.9x"));
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab,
                              Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()),
               qPrintable(QApplication::focusWidget()->objectName()));
    }
    QVERIFY(test_support::waitUntil([&] {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      return QApplication::focusWidget() == find(QStringLiteral("ipAddressEdit"), page_.get());
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("localDeviceInformationDialog"), page_.get()); }));
    QCOMPARE(find<QLabel>(QStringLiteral("ipAddressValue"), page_.get())->text(),
             QStringLiteral("127.0.0.9"));
  }

  // A new snack bar replaces the old one and nothing else: the page's own frames (app bar,
  // destinations) stay, and the page keeps working after each snack bar.
  void snackBarsLeaveThePageWhole() {
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    QTest::keyClick(button("refreshButton"), Qt::Key_P, all);
    QTest::keyClick(button("refreshButton"), Qt::Key_I, Qt::AltModifier);
    QVERIFY(test_support::waitUntil([&] { return snackBars() == 1; }));
    QVERIFY(find(QStringLiteral("appBar"), page_.get()));
    state_.setSearching(true);
    QVERIFY(!button("refreshButton")->isEnabled());
    state_.setSearching(false);

    // A copy button in the device dialog, then Close: the page goes on.
    QVERIFY(test_support::click(QStringLiteral("addButton"), page_.get()));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get()),
                     QStringLiteral("127.0.0.9"));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get()), Qt::Key_Return);
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("ipAddressCopyButton"), page_.get()); }));
    QVERIFY(test_support::click(QStringLiteral("ipAddressCopyButton"), page_.get()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.9"));
    QVERIFY(test_support::click(QStringLiteral("closeButton"), page_.get()));
    QVERIFY(test_support::waitUntil(
        [&] { return !find(QStringLiteral("localDeviceInformationDialog"), page_.get()); }));
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(test_support::click(QStringLiteral("cloudDestination"), page_.get()));
    QVERIFY(test_support::click(QStringLiteral("localDestination"), page_.get()));
    QVERIFY(find(QStringLiteral("appBar"), page_.get()));
    QVERIFY(button("refreshButton"));
  }

  // The window closes while a discovery runs and a dialog is open over the page: the discovery
  // ends (clearing `searching`) while the dialog, which watches the state, is still whole.
  void closingWithADialogOpenDuringADiscovery() {
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(test_support::click(QStringLiteral("refreshButton"), page_.get()));
    QVERIFY(state_.searching());
    auto* dialog = new MessageDialog(QStringLiteral("Title"), QStringLiteral("Text"),
                                     QStringLiteral("Ok"), QSize(240, 80));
    dialog->open(page_.get());
    page_.reset();
    QVERIFY(!state_.searching());
  }

  void snackBarCloses() {
    showStandardSnackBar(page_.get(), QStringLiteral("hello"));
    auto* close = find<QPushButton>(QStringLiteral("snackBarCloseButton"), page_.get());
    QCOMPARE(close->text(), text(QStringLiteral("Close"), QString::fromUtf8("閉じる")));
    QCOMPARE(find(QStringLiteral("snackBar"), page_.get())->width(), 300);
    close->click();
    QVERIFY(test_support::waitUntil([&] { return snackBars() == 0; }));
  }
};

QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
