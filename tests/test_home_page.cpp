/*
 * Drives a real home page with clicks and keys, against simulated cameras on loopback addresses,
 * and checks the widgets, the application state and the probes that reach the cameras. The cameras
 * start once and serve the whole run, while the page is built anew before each case and data row
 * and destroyed after it. The state object outlives the pages: a case either lets the page change
 * it or sets it directly to see the page follow. A page starts a discovery as it opens, so a case
 * that depends on the search being idle first waits for `searching` to clear. Widgets are looked
 * up by object name at the time of use, because tabs and dialogs come and go.
 */
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "models/app_states.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/test_support.h"
#include "uis/cloud_devices_content.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/local_device_information_dialog.h"
#include "uis/local_devices_content.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/message_dialog.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/wizard_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// This test's own hosts: 127.102.0.x in English and 127.103.0.x in Japanese.
QString host(int number) {
  // The same function gives the address a camera is started with and the one a case types, so
  // host(3) is the same camera in both places.
  return test_support::ownHost(loopback::homePage, 0, number);
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration; a slot whose name ends in
// `_data` fills the table for the slot named without that ending, which then runs once per row.
class TestHomePage : public QObject {
  Q_OBJECT

  std::unique_ptr<HomePage> page_;
  // Shared by the whole run, so what the cameras have recorded carries over from one case to the
  // next unless a case clears it.
  std::unique_ptr<LabCamera> cameras_;
  // Bound once, when the test object is made, and used across the pages; init() therefore resets
  // the state in place instead of taking a new one.
  CommonState& state_ = AppStates::commonStateProvider();

  // Null means that the page has no such button now, which several cases test for. Don't keep the
  // result across a change of tab or login, as the button may have been taken away.
  QToolButton* button(const char* name) {
    return find<QToolButton>(QLatin1String(name), page_.get());
  }
  // Counts children by name at any depth and without regard to visibility, so a replaced snack bar
  // counts until it is really gone.
  int snackBars() { return page_->findChildren<QWidget*>(QStringLiteral("snackBar")).size(); }

  // Add camera, with the discovery that the page started at its opening over.
  QLineEdit* openAddCamera() {
    // The add button is disabled while a search runs, so a click before its end would open
    // nothing. A wait that runs out, a failed click and a missing field all end in null, and the
    // callers need only one check.
    if (!test_support::waitUntil([&] { return !state_.searching(); }) ||
        !test_support::click(QStringLiteral("addButton"), page_.get())) {
      return nullptr;
    }
    return find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get());
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    // The cases refer to these four by number: 1 names no vendor and is expected to be reported as
    // Uniview, 2 is a Vivotek, 3 does not answer discovery, and 4 answers without a serial number.
    cameras_ = LabCamera::start(
        QJsonArray{
            QJsonObject{{"address", host(1)},
                        {"name", "Lobby"},
                        {"model", "IPC322"},
                        {"serial", "UNV0001"}},
            QJsonObject{{"address", host(2)},
                        {"vendor", "Vivotek"},
                        {"name", "Gate"},
                        {"model", "FD9360"},
                        {"serial", "VVT0002"}},
            QJsonObject{{"address", host(3)}, {"discovery", false}},
            QJsonObject{{"address", host(4)}, {"name", "Anonymous"}, {"discoverySerial", false}},
        },
        {QStringLiteral("--firmware-port"), QStringLiteral("0")});
    // A failure in initTestCase() makes Qt Test skip the cases, so none of them has to check for
    // missing cameras.
    QVERIFY(cameras_);
  }

  // Runs before each case and before each data row, so no row sees the page or the modes that an
  // earlier one left.
  void init() {
    // Before the page is built, which would otherwise start from the login, search and mode flags
    // of the case before.
    state_.reset();
    page_ = std::make_unique<HomePage>();
    new KeyEventListener(page_.get());
    // 900 is above the limit of 500 between the narrow and the wide layout: a case starts wide
    // unless it resizes the page itself.
    page_->resize(900, 600);
    page_->show();
    // Without a keychain the restore at start fails quickly and leaves the user logged out.
    QVERIFY(test_support::waitUntil([&] { return page_->initialized(); }));
  }

  // Runs after a failed case too. A case may already have destroyed the page; a second reset of
  // the empty pointer does nothing.
  void cleanup() { page_.reset(); }

  // A run that finds no camera says so, and its two actions open what they name: the app bar's
  // camera entry by address and the menu's address ranges. The Cloud tab's empty project leads
  // back to the Local tab.
  void emptyStatesOfferTheirNextActions() {
    // The empty state under test is the result of a finished run, so the run started at opening
    // must end first.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    auto* local = qobject_cast<LocalDevicesContent*>(page_->tabContent());
    QVERIFY(local);
    QCOMPARE(local->emptyState(), LocalDevicesContent::EmptyState::noCameras);
    QCOMPARE(find<QLabel>(QStringLiteral("emptyStateTitle"), page_.get())->text(),
             text(QStringLiteral("No cameras found"), QString::fromUtf8("カメラが見つかりません")));
    QVERIFY(!find<QWidget>(QStringLiteral("localDevicesTable"), page_.get()));

    QVERIFY(test_support::click(QStringLiteral("emptyAddCameraButton"), page_.get()));
    auto* field = find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get());
    QVERIFY(field);
    QTest::keyClick(field, Qt::Key_Escape);
    // The dialog may outlast the key press by some turns of the event loop; the next button is
    // clicked only once it has left the page.
    QVERIFY(test_support::waitUntil(
        [&] { return !find<QWidget>(QStringLiteral("ipAddressEdit"), page_.get()); }));

    QVERIFY(test_support::click(QStringLiteral("emptyAddressRangesButton"), page_.get()));
    QWidget* ranges = find<QWidget>(QStringLiteral("addressRangesDialog"), page_.get());
    QVERIFY(ranges);
    QVERIFY(find<QLineEdit>(QStringLiteral("rangeField"), ranges));
    QTest::keyClick(ranges, Qt::Key_Escape);
    QVERIFY(test_support::waitUntil(
        [&] { return !find<QWidget>(QStringLiteral("addressRangesDialog"), page_.get()); }));

    QVERIFY(test_support::click(QStringLiteral("cloudDestination"), page_.get()));
    auto* cloud = qobject_cast<CloudDevicesContent*>(page_->tabContent());
    QVERIFY(cloud);
    // The page was left logged out by init(). Login is only a flag of the state here and the empty
    // list is handed straight to the content, so the case needs no cloud project.
    state_.setLoggedIn(true);
    cloud->setItems({});
    QCOMPARE(find<QLabel>(QStringLiteral("cloudEmptyStateTitle"), page_.get())->text(),
             text(QStringLiteral("No cameras in this project"),
                  QString::fromUtf8("このプロジェクトにはカメラがありません")));
    QVERIFY(test_support::click(QStringLiteral("showLocalCamerasButton"), page_.get()));
    QVERIFY(test_support::waitUntil([&] { return page_->selectedTab() == HomePage::localTab; }));
  }

  // text() takes the English and the Japanese wording and gives the one for the language of the
  // run, so the same checks serve both. The title is equal in both languages and is compared
  // directly.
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
    // Has to follow the check of the log-in button: login replaces that button by the account
    // button, and does so before setLoggedIn() returns, as no wait is needed here.
    state_.setLoggedIn(true);
    QCOMPARE(button("accountButton")->toolTip(),
             text(QStringLiteral("Account menu"), QString::fromUtf8("アカウントメニュー")));
  }

  void railWhenWiderThan500_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rail");
    // The two sides of the limit: 500 still has the bar at the bottom, 501 is the first width with
    // the rail.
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
    // QRect::right() is the last column inside, left + width - 1. A rail 80 wide at x 0 has
    // right() 79, so content that starts directly beside it at 80 passes the strict comparison;
    // bottom() works the same way for the bar under the content.
    const auto laidOut = [&] {
      return rail ? destinations->x() == 0 && content->x() > destinations->geometry().right() &&
                        destinations->height() > destinations->width()
                  : destinations->y() > content->geometry().bottom() &&
                        destinations->width() == width;
    };
    // The new size reaches the children through the event loop, so the geometry is polled instead
    // of read once after resize().
    QVERIFY(test_support::waitUntil(laidOut));
  }

  // Tab goes as one reads: the app bar, then the rail and the content beside it (wide), or the
  // content and then the bar under it (narrow).
  void tabFollowsTheReadingOrder_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 400;
  }

  void tabFollowsTheReadingOrder() {
    QFETCH(int, width);
    page_->resize(width, 600);
    // The layout must have switched before the chain is read. For 400 the page first has to leave
    // the wide layout of init(); for 900 the condition can hold at once.
    QVERIFY(test_support::waitUntil([&] { return largeScreen(page_.get()) == (width > 500); }));
    QStringList order;
    // The focus chain is a ring through all widgets of the window, so the walk ends when it is
    // back at the page.
    for (QWidget* w = page_->nextInFocusChain(); w && w != page_.get(); w = w->nextInFocusChain()) {
      // The chain also holds widgets that Tab skips. The bit test keeps Qt::StrongFocus, which
      // contains Qt::TabFocus, and drops Qt::ClickFocus; unnamed widgets are left out because the
      // order is judged by name.
      if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) {
        order.append(w->objectName());
      }
    }
    const qsizetype bar = order.indexOf(QStringLiteral("localMenuButton"));
    const qsizetype rail = order.indexOf(QStringLiteral("localDestination"));
    const qsizetype search = order.indexOf(QStringLiteral("searchField"));
    // indexOf() gives -1 for a missing name, and -1 would pass a less-than below as if the widget
    // came first. The message lists the order that was found.
    QVERIFY2(bar >= 0 && rail >= 0 && search >= 0, qPrintable(order.join(u' ')));
    QVERIFY2(order.indexOf(QStringLiteral("addButton")) < bar, qPrintable(order.join(u' ')));
    if (width > 500) {
      QVERIFY2(bar < rail && rail < search, qPrintable(order.join(u' ')));
    } else {
      QVERIFY2(bar < search && search < rail, qPrintable(order.join(u' ')));
    }
  }

  // F5 refreshes the tab's list as Refresh does, but not from a dialog over the page, where Esc
  // closes the dialog instead.
  void keysOfThePage() {
    // Otherwise the search started at opening could be taken for the one that F5 starts.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QTest::keyClick(page_.get(), Qt::Key_F5);
    // Read without a wait: the refresh sets the flag while the key is still being handled.
    QVERIFY(state_.searching());
    // Needed twice over: the add button is disabled during a search, and the later check that F5
    // in the dialog starts none means something only from an idle state.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    test_support::click(QStringLiteral("addButton"), page_.get());
    QWidget* field = find(QStringLiteral("ipAddressEdit"), page_.get());
    QVERIFY(field && page_->focusWidget() == field);
    QTest::keyClick(field, Qt::Key_F5);
    QVERIFY(!state_.searching());
    QTest::keyClick(field, Qt::Key_Escape);
    // The page gets its keys back only when no dialog is over it, so Ctrl+F, which moves the focus
    // to the search field, waits for that.
    QVERIFY(test_support::waitUntil([&] { return !WizardDialog::openOver(page_.get()); }));
    QTest::keyClick(page_.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(page_->focusWidget(), find(QStringLiteral("searchField"), page_.get()));
  }

  void actionsFollowTheTabAndTheState() {
    // The Local tab starts with a discovery run (on no interface here); wait for its end.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(button("addButton") && button("refreshButton") && button("logInButton"));
    QVERIFY(!button("accountButton"));
    QVERIFY(button("logInButton")->isEnabled());
    QVERIFY(!find(QStringLiteral("progressStrip"), page_.get()));

    // Set by hand, with no discovery behind it, so the flag stays until the case clears it. The
    // checks that follow read the widgets at once: the page follows the state without a turn of
    // the event loop.
    state_.setSearching(true);
    QVERIFY(find(QStringLiteral("progressStrip"), page_.get()));
    QVERIFY(!button("addButton")->isEnabled());
    QVERIFY(!button("refreshButton")->isEnabled());

    // The tab is changed while `searching` is still set: the cloud tab's refresh button must come
    // up disabled, not only react to a later change.
    test_support::click(QStringLiteral("cloudDestination"), page_.get());
    // The cast gives both sides of QCOMPARE the same type, which it requires.
    QCOMPARE(page_->selectedTab(), int(HomePage::cloudTab));
    QVERIFY(!button("addButton"));
    QVERIFY(!button("refreshButton")->isEnabled());
    state_.setSearching(false);
    QVERIFY(button("refreshButton")->isEnabled());
    state_.setLoggedIn(true);
    QVERIFY(button("accountButton") && !button("logInButton"));

    test_support::click(QStringLiteral("moreDestination"), page_.get());
    // The user is still logged in here, so this shows that the More tab has no account button even
    // then. The name is passed as the message to tell which button failed.
    for (const char* name : {"addButton", "refreshButton", "accountButton", "logInButton"}) {
      QVERIFY2(!button(name), name);
    }
  }

  void tabContentIsMadeAnewOnEachSelection() {
    // A QPointer turns null when its widget is destroyed. The old and the new content have the
    // same object name, so only this tells a rebuilt tab from one that was hidden and shown again.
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
    // The incomplete combinations come first, while the mode is still off; once it is on, a wrong
    // reaction to them could not be seen in the flag.
    QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_P);
    QVERIFY(!state_.proMode());
    QCOMPARE(snackBars(), 0);

    QTest::keyClick(target, Qt::Key_P, all);
    QVERIFY(state_.proMode());
    // Lets queued work run before the snack bars are counted.
    QCoreApplication::processEvents();
    QCOMPARE(snackBars(), 1);
    QWidget* shown = find(QStringLiteral("snackBar"), page_.get());
    QCOMPARE(
        find<QLabel>(QStringLiteral("snackBarMessage"), shown)->text(),
        text(QStringLiteral("Moved to pro mode."), QString::fromUtf8("プロモードに入りました。")));
    // A second press must have no effect at all: the same counter shows that no change of state
    // was announced, and the same widget pointer that the message was not replaced by an equal
    // one.
    const int counter = state_.changeCounter();
    QTest::keyClick(target, Qt::Key_P, all);
    QCoreApplication::processEvents();
    QCOMPARE(snackBars(), 1);
    QCOMPARE(find(QStringLiteral("snackBar"), page_.get()), shown);
    QCOMPARE(state_.changeCounter(), counter);
  }

  // Alt is what counts: Shift or Ctrl held as well does no harm, but Ctrl alone is not enough.
  // Only the first press switches, not its auto-repeat and not the release.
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
    // Built by hand and given to the handler directly: QTest::keyClick() sends a press and a
    // release together, whereas a row needs a lone release or a repeat, and the return value is
    // tested too.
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
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // steps below send their keys to it.
    QApplication::setActiveWindow(page_.get());
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(test_support::click(QStringLiteral("addButton"), page_.get()));
    auto* dialog = find<WizardDialog>(QStringLiteral("wizardDialog"), page_.get());
    QVERIFY(dialog);
    QCOMPARE(find<ElidedLabel>(QStringLiteral("wizardTitle"), page_.get())->fullText(),
             text(QStringLiteral("Enter camera IP address for registration."),
                  QString::fromUtf8("登録カメラのIPアドレス入力")));
    // Asks for the focus at each call, so the keys land where a person's would, not in a widget
    // chosen by the test.
    const auto typeIntoFocus = [&](const QString& keys) {
      QTest::keyClicks(QApplication::focusWidget(), keys);
    };
    // Checked before typing: a field that had to be clicked first would fail here.
    QCOMPARE(QApplication::focusWidget(), find(QStringLiteral("ipAddressEdit"), page_.get()));
    // The letter does not survive; nothing answers at this address, which the device dialog
    // shows.
    typeIntoFocus(QStringLiteral("127.0.0.9x"));
    // Three steps forward and four back pass the starting field by one, so the focus also has to
    // wrap round at the dialog's edge.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab,
                              Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()),
               qPrintable(QApplication::focusWidget()->objectName()));
    }
    // The condition itself presses Tab on each poll and then looks, which brings the focus back to
    // the field however many stops the dialog has.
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

  // Add camera acts only on the address of one host: for any other text OK stays disabled and
  // Enter does nothing, and the dialog stays for a correction.
  void addCameraActsOnlyOnACameraAddress_data() {
    QTest::addColumn<QString>("typed");
    // Differs from `typed` only for the letters, which the field refuses. Digits and dots stay
    // even where they form no usable address, so it is the disabled OK that stops those rows.
    QTest::addColumn<QString>("shown");  // what the field keeps of it
    QTest::newRow("nothing") << QString() << QString();
    QTest::newRow("letters") << "abc" << QString();
    QTest::newRow("three parts") << "10.0.0"
                                 << "10.0.0";
    QTest::newRow("a part above 255") << "300.1.1.1"
                                      << "300.1.1.1";
    QTest::newRow("five parts") << "10.0.0.1.2"
                                << "10.0.0.1.2";
    QTest::newRow("a dot at the end") << "10.0.0.1."
                                      << "10.0.0.1.";
    QTest::newRow("a leading zero, octal to some") << "10.0.0.010"
                                                   << "10.0.0.010";
    QTest::newRow("this network") << "0.0.0.0"
                                  << "0.0.0.0";
    QTest::newRow("broadcast") << "255.255.255.255"
                               << "255.255.255.255";
    QTest::newRow("multicast") << "239.255.255.250"
                               << "239.255.255.250";
  }
  void addCameraActsOnlyOnACameraAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit* edit = openAddCamera();
    QVERIFY(edit);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    auto* ok = find<QAbstractButton>(QStringLiteral("okButton"), page_.get());
    QVERIFY(ok && !ok->isEnabled());
    // Both ways to confirm are tried. QAbstractButton::click() does nothing on a disabled button,
    // so neither may have an effect.
    QTest::keyClick(edit, Qt::Key_Return);
    ok->click();
    // That nothing happens cannot be waited for, so a wrong reaction gets 100 ms to appear.
    QTest::qWait(100);
    QVERIFY(find(QStringLiteral("wizardDialog"), page_.get()));
    QVERIFY(!find(QStringLiteral("progressText"), page_.get()));
    QVERIFY(!find(QStringLiteral("localDeviceInformationDialog"), page_.get()));
    QCOMPARE(edit->text(), shown);

    // Corrected, it goes on.
    edit->clear();
    // The same dialog must recover: OK becomes enabled again and leads on to the device dialog.
    QTest::keyClicks(edit, QStringLiteral("127.0.0.9"));
    QVERIFY(find<QAbstractButton>(QStringLiteral("okButton"), page_.get())->isEnabled());
    QVERIFY(test_support::click(QStringLiteral("okButton"), page_.get()));
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("localDeviceInformationDialog"), page_.get()); }));
  }

  // A camera entered by its address is asked who it is, by the two probes sent to it alone: the
  // device dialog has its name, model, serial number and vendor as if it had been discovered. One
  // that does not answer in time, or answers without a serial number, opens with its address
  // alone, after the dialog has shown that it asks.
  void cameraEnteredByAddressIsAskedWhoItIs_data() {
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("vendor");
    QTest::newRow("Uniview") << 1 << "Lobby"
                             << "IPC322"
                             << "UNV0001"
                             << "Uniview";
    QTest::newRow("Vivotek") << 2 << "Gate"
                             << "FD9360"
                             << "VVT0002"
                             << "Vivotek";
    // With no answer the texts stay empty, but the vendor is still set, to Uniview.
    QTest::newRow("silent") << 3 << QString() << QString() << QString() << "Uniview";
    // This camera does send the name "Anonymous", yet an empty name is expected: an answer without
    // a serial number is dropped as a whole, not used in part.
    QTest::newRow("no serial number") << 4 << QString() << QString() << QString() << "Uniview";
  }
  void cameraEnteredByAddressIsAskedWhoItIs() {
    QFETCH(int, camera);
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QString, vendor);
    // The camera's answer takes a real round trip: the wait for it is 500 ms here.
    const test_support::DelayScale scale(0.25);
    const QString address = host(camera);
    // Clears what the camera recorded in earlier cases, before this row sends anything, so that
    // the count of probes at the end belongs to this row alone.
    cameras_->control("DELETE", QStringLiteral("/cameras/%1/probes").arg(address));
    QLineEdit* edit = openAddCamera();
    QVERIFY(edit);
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
    // Checked only where no usable answer comes, so the dialog asks for the full wait. A camera
    // that answers could end the asking before the text is read.
    if (serial.isEmpty()) {
      QCOMPARE(find<QLabel>(QStringLiteral("progressText"), page_.get())->text(),
               text(QStringLiteral("Asking the camera for its name and serial number..."),
                    QString::fromUtf8("カメラに名前とシリアルナンバーを問い合わせ中です...")));
      QVERIFY(find<QAbstractButton>(QStringLiteral("cancelButton"), page_.get())->isEnabled());
    }
    QVERIFY(
        test_support::waitUntil([&] { return page_->findChild<LocalDeviceInformationDialog*>(); }));
    auto* dialog = page_->findChild<LocalDeviceInformationDialog*>();
    // Refers into the open dialog, so it may be read only as long as the dialog is there.
    const Device& device = dialog->device();
    QCOMPARE(device.ipAddress, address);
    QCOMPARE(device.name, name);
    QCOMPARE(device.modelName, model);
    QCOMPARE(device.serialNumber, serial);
    QCOMPARE(device.vendor, vendor);
    QCOMPARE(find<QLabel>(QStringLiteral("serialNumberValue"), page_.get())->text(), serial);
    QCOMPARE(find<QLabel>(QStringLiteral("modelNameValue"), page_.get())->text(), model);

    // Both probes, sent to the camera's own address, and nothing else.
    QStringList kinds;
    for (const QJsonValue& probe :
         cameras_->control("GET", QStringLiteral("/cameras/%1/probes").arg(address))
             .second.value(QStringLiteral("probes"))
             .toArray()) {
      // A broadcast probe would mean that the camera was found by a discovery, not asked by its
      // address.
      QVERIFY(!probe[QStringLiteral("broadcast")].toBool());
      kinds << probe[QStringLiteral("kind")].toString();
    }
    // The two probes may be recorded in either order. Comparing the whole sorted list also catches
    // a repeated or additional probe.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{QStringLiteral("Probe"), QStringLiteral("UniviewProbe")}));
  }

  // Cancel while the camera is asked: nothing opens, also when the wait ends.
  void cancelWhileAsking() {
    const test_support::DelayScale scale(0.25);
    QLineEdit* edit = openAddCamera();
    QVERIFY(edit);
    // The silent camera: no answer can end the asking before Cancel is pressed.
    QTest::keyClicks(edit, host(3));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(find(QStringLiteral("progressText"), page_.get()));
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), page_.get()));
    QVERIFY(test_support::waitUntil(
        [&] { return !find(QStringLiteral("wizardDialog"), page_.get()); }));
    // Longer than the scaled wait of 500 ms, so a dialog opened when that wait runs out would be
    // there by now.
    QTest::qWait(700);
    QVERIFY(!page_->findChild<LocalDeviceInformationDialog*>());
  }

  // A new snack bar replaces the old one and nothing else: the page's own frames (app bar,
  // destinations) stay, and the page keeps working after each snack bar.
  void snackBarsLeaveThePageWhole() {
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // Two messages in quick succession, pro mode and then investigation mode, so the second has to
    // replace the first while it is still shown.
    QTest::keyClick(button("refreshButton"), Qt::Key_P, all);
    QTest::keyClick(button("refreshButton"), Qt::Key_I, Qt::AltModifier);
    QVERIFY(test_support::waitUntil([&] { return snackBars() == 1; }));
    QVERIFY(find(QStringLiteral("appBar"), page_.get()));
    // Turning the flag on and off shows that the page still follows the state after the
    // replacement, beyond merely having its widgets.
    state_.setSearching(true);
    QVERIFY(!button("refreshButton")->isEnabled());
    state_.setSearching(false);

    // A copy button in the device dialog, then Close: the page goes on.
    QVERIFY(test_support::click(QStringLiteral("addButton"), page_.get()));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get()),
                     QStringLiteral("127.0.0.9"));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("ipAddressEdit"), page_.get()), Qt::Key_Return);
    // Nothing answers at this address, so the device dialog opens only after the wait for an
    // answer has run out.
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("ipAddressCopyButton"), page_.get()); }));
    QVERIFY(test_support::click(QStringLiteral("ipAddressCopyButton"), page_.get()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.9"));
    QVERIFY(test_support::click(QStringLiteral("closeButton"), page_.get()));
    QVERIFY(test_support::waitUntil(
        [&] { return !find(QStringLiteral("localDeviceInformationDialog"), page_.get()); }));
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY(test_support::click(QStringLiteral("cloudDestination"), page_.get()));
    // Going to the other tab and back builds the content anew, a further proof that the page still
    // works.
    QVERIFY(test_support::click(QStringLiteral("localDestination"), page_.get()));
    QVERIFY(find(QStringLiteral("appBar"), page_.get()));
    QVERIFY(button("refreshButton"));
  }

  // The window closes while a discovery runs and a dialog is open over the page: the discovery
  // ends (clearing `searching`) while the dialog, which watches the state, is still whole.
  void closingWithADialogOpenDuringADiscovery() {
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    // The click works only from an idle state, hence the wait before it; the next check makes sure
    // that a discovery is really under way when the page goes.
    QVERIFY(test_support::click(QStringLiteral("refreshButton"), page_.get()));
    QVERIFY(state_.searching());
    auto* dialog = new MessageDialog(QStringLiteral("Title"), QStringLiteral("Text"),
                                     QStringLiteral("Ok"), QSize(240, 80));
    dialog->open(page_.get());
    // Destroys the page with the dialog still open over it. The state object is not part of the
    // page, so the flag can be read afterwards.
    page_.reset();
    QVERIFY(!state_.searching());
  }

  void snackBarCloses() {
    // Shown directly, without a change of mode, so only the snack bar itself is under test.
    showStandardSnackBar(page_.get(), QStringLiteral("hello"));
    auto* close = find<QPushButton>(QStringLiteral("snackBarCloseButton"), page_.get());
    QCOMPARE(close->text(), text(QStringLiteral("Close"), QString::fromUtf8("閉じる")));
    QCOMPARE(find(QStringLiteral("snackBar"), page_.get())->width(), 300);
    close->click();
    // The bar may leave some time after the click, so its end is polled.
    QVERIFY(test_support::waitUntil([&] { return snackBars() == 0; }));
  }
};

// Makes the QApplication before the test object and runs its slots. The moc output is included
// below because a class with Q_OBJECT that is defined in a .cpp file needs it in the same
// translation unit.
QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
