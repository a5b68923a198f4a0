// Journeys from the home page through the hidden modes and the camera entered by its address, made
// with key presses and clicks on what the window shows, against a simulated camera.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "journeys/person.h"
#include "journeys/steps.h"
#include "models/address_ranges.h"
#include "models/app_states.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"

using test_support::text;

namespace {

// This test's own hosts: 127.90.1.x in English and 127.91.1.x in Japanese.
QString host(int number) {
  return test_support::ownHost(loopback::journeys, 1, number);
}

QString addCamera() {
  return text(QStringLiteral("Add camera by specifying IP address"),
              QStringLiteral("IPアドレス指定によるカメラ追加"));
}
QString addressTitle() {
  return text(QStringLiteral("Enter camera IP address for registration."),
              QStringLiteral("登録カメラのIPアドレス入力"));
}
QString deviceInformation() {
  return text(QStringLiteral("Device information"), QStringLiteral("デバイス情報"));
}
QString close() {
  return text(QStringLiteral("Close"), QStringLiteral("閉じる"));
}
QString copy() {
  return text(QStringLiteral("Copy"), QStringLiteral("コピー"));
}
QString ipAddressLabel() {
  return text(QStringLiteral("IP address"), QStringLiteral("IPアドレス"));
}
QString addressCopied() {
  return text(QStringLiteral("IP address copied!"), QStringLiteral("IPアドレスをコピーしました!"));
}
// The status line shown once the camera's agent has answered.
QString noAdminRights() {
  return text(QStringLiteral("Admin rights not held, Not registered for Elvaro"),
              QStringLiteral("admin権限なし, Elvaro未登録"));
}

}  // namespace

class JourneyHomePage : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;
  std::unique_ptr<HomePage> page_;
  CommonState& state_ = AppStates::commonStateProvider();
  QList<bool> searching_;  // `searching` at every change of the state

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    lab_ = LabCamera::start(QJsonArray{QJsonObject{{"address", host(1)}, {"name", "Cam A"}}});
    QVERIFY(lab_);
    connect(&state_, &CommonState::changed, this,
            [this] { searching_.append(state_.searching()); });
  }

  // The window as the program opens it.
  void init() {
    state_.reset();
    page_ = std::make_unique<HomePage>();
    new KeyEventListener(page_.get());
    page_->show();
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
  }

  void cleanup() {
    page_.reset();
    QTest::qWait(20);
  }

  // Both hidden modes, each with its snack bar replacing the one before; then a copy button and
  // its snack bar's own Close; then Refresh: the page stays whole and keeps working throughout.
  void hiddenModesCopyAndRefresh() {
    Person me(page_.get());
    me.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const QString proMode =
        text(QStringLiteral("Moved to pro mode."), QStringLiteral("プロモードに入りました。"));
    QVERIFY2(me.see(proMode), me.whyText());
    me.press(Qt::Key_I, Qt::AltModifier);
    QVERIFY2(me.see(text(QStringLiteral("Moved to investigation mode."),
                         QStringLiteral("調査モードに入りました。"))),
             me.whyText());
    QVERIFY2(me.seesNo(proMode, 0), me.whyText());
    for (const QString& shown :
         {QStringLiteral("Elvaro Assistant"),
          text(QStringLiteral("Local"), QStringLiteral("ローカル")),
          text(QStringLiteral("Cloud"), QStringLiteral("クラウド")),
          text(QStringLiteral("More"), QStringLiteral("その他")), addCamera()}) {
      QVERIFY2(me.see(shown), me.whyText());
    }

    // A copy button: in the device dialog of a camera entered by its address, clicking into the
    // address field first.
    QVERIFY2(me.click(addCamera()), me.whyText());
    QVERIFY2(me.see(addressTitle()), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("192.168.0.1, for example"),
                           QStringLiteral("192.168.0.1 など"))),
             me.whyText());
    me.type(host(1));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(deviceInformation()), me.whyText());
    QVERIFY2(me.see(noAdminRights(), 10000), me.whyText());
    // Pro mode is on: its items are offered.
    QVERIFY2(me.click(text(QStringLiteral("Elvaro operations"), QStringLiteral("Elvaroの操作"))),
             me.whyText());
    QVERIFY2(
        me.see(text(QStringLiteral("Receive Elvaro logs"), QStringLiteral("Elvaroのログを受信"))),
        me.whyText());

    QVERIFY2(me.click(me.near(ipAddressLabel(), copy())), me.whyText());
    QCOMPARE(QGuiApplication::clipboard()->text(), host(1));
    QVERIFY2(me.click(me.near(addressCopied(), close())), me.whyText());
    QVERIFY2(me.seesNo(addressCopied()), me.whyText());

    QVERIFY2(me.click(close()), me.whyText());
    QVERIFY2(me.seesNo(deviceInformation()), me.whyText());

    // Refresh, once the discovery that closing the dialog started has ended.
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    searching_.clear();
    QVERIFY2(me.click(text(QStringLiteral("Refresh"), QStringLiteral("更新"))), me.whyText());
    QVERIFY(test_support::waitUntil([&] { return !state_.searching(); }));
    QVERIFY2(searching_.contains(true), "Refresh started no discovery");
    QVERIFY2(me.see(addCamera()), me.whyText());
    QVERIFY2(me.see(QStringLiteral("Elvaro Assistant")), me.whyText());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // Add camera, then the address typed at once (the field has the focus) and Enter: the device
  // dialog opens for the camera at that address; a row is copied; Close returns to the page.
  void addCameraByTypingItsAddress() {
    Person me(page_.get());
    QVERIFY2(me.click(addCamera()), me.whyText());
    QVERIFY2(me.see(addressTitle()), me.whyText());
    me.type(host(1));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(deviceInformation()), me.whyText());
    QVERIFY2(me.see(host(1)), me.whyText());
    QVERIFY2(me.see(noAdminRights(), 10000), me.whyText());

    QVERIFY2(me.click(me.near(ipAddressLabel(), copy())), me.whyText());
    QCOMPARE(QGuiApplication::clipboard()->text(), host(1));
    QVERIFY2(me.see(addressCopied()), me.whyText());

    // The dialog's own Close, not the snack bar's.
    QVERIFY2(me.click(me.near(deviceInformation(), close())), me.whyText());
    QVERIFY2(me.seesNo(deviceInformation()), me.whyText());
    QVERIFY2(me.click(addCamera()), me.whyText());
    QVERIFY2(me.see(addressTitle()), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Cancel"), QStringLiteral("キャンセル"))), me.whyText());
    QVERIFY2(me.seesNo(addressTitle()), me.whyText());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // The Local tab's menu leads to the address ranges: a range that is too large is refused with
  // its reason, a good one is listed, kept for the next search, and removed again.
  void addressRangesKeptForTheSearch() {
    Person me(page_.get());
    QVERIFY2(me.click(text(QStringLiteral("More actions"), QString::fromUtf8("その他の操作"))),
             me.whyText());
    QVERIFY2(me.chooseInMenu(
                 text(QStringLiteral("Address ranges..."), QString::fromUtf8("アドレス範囲..."))),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("10.0.1.0/24, 10.0.1.10-10.0.1.200 or 10.0.1.5"),
                           QString::fromUtf8("10.0.1.0/24、10.0.1.10-10.0.1.200、10.0.1.5 など"))),
             me.whyText());
    me.type(QStringLiteral("10.0.0.0/19"));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(text(QStringLiteral("\"10.0.0.0/19\" is larger than a /20 (4,096 addresses): a "
                                        "search could not ask them all within its five seconds."),
                         QString::fromUtf8("\"10.0.0.0/19\" は/20(4,096アドレス)より大きいため、"
                                           "検索の5秒間にすべてを問い合わせることができません。"))),
             me.whyText());
    // The refused text stays in the field to be mended.
    for (int i = 0; i < 2; ++i) {
      me.press(Qt::Key_Backspace);
    }
    me.type(QStringLiteral("24"));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(QStringLiteral("10.0.0.0/24")), me.whyText());
    QCOMPARE(loadAddressRanges(), QStringList{QStringLiteral("10.0.0.0/24")});
    QVERIFY2(me.click(text(QStringLiteral("Remove"), QString::fromUtf8("削除"))), me.whyText());
    QVERIFY2(me.seesNo(QStringLiteral("10.0.0.0/24")), me.whyText());
    QCOMPARE(loadAddressRanges(), QStringList());
    QVERIFY2(
        me.click(me.near(text(QStringLiteral("Address ranges"), QString::fromUtf8("アドレス範囲")),
                         text(QStringLiteral("Close"), QString::fromUtf8("閉じる")))),
        me.whyText());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // The empty Local list by keys alone: it says that no camera answered and leads on, by its own
  // buttons, to the address prompt and to the address ranges.
  void emptyStatesLeadOnByKeys() {
    Person me(page_.get());
    QVERIFY2(me.see(text(QStringLiteral("No cameras found"),
                         QString::fromUtf8("カメラが見つかりません")),
                    10000),
             me.whyText());
    QVERIFY2(steps::tabToWhenReady(
                 me, text(QStringLiteral("Add camera"), QString::fromUtf8("カメラを追加")), 5000),
             qPrintable(steps::focusName()));
    me.press(Qt::Key_Space);
    QVERIFY2(me.see(addressTitle()), me.whyText());
    me.press(Qt::Key_Escape);
    QVERIFY2(me.seesNo(addressTitle()), me.whyText());

    QVERIFY2(
        steps::tabToWhenReady(
            me, text(QStringLiteral("Address ranges..."), QString::fromUtf8("アドレス範囲...")),
            5000),
        qPrintable(steps::focusName()));
    me.press(Qt::Key_Space);
    const QString rangesTitle =
        text(QStringLiteral("Address ranges"), QString::fromUtf8("アドレス範囲"));
    QVERIFY2(me.see(rangesTitle), me.whyText());
    me.press(Qt::Key_Escape);
    QVERIFY2(me.seesNo(rangesTitle), me.whyText());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // The Local tab's search and its menu as the person uses them: typing narrows the count, the
  // list is exported through the save dialog, and in pro mode the batch backup waits for a
  // listed camera.
  void searchExportAndBatchBackupEntry() {
    QTemporaryDir folder;
    ScriptedFileDialogs& dialogs =
        ScriptedFileDialogs::install({folder.filePath(QStringLiteral("site"))});
    Person me(page_.get());
    QVERIFY2(me.click(text(QStringLiteral("Search"), QString::fromUtf8("検索"))), me.whyText());
    me.type(QStringLiteral("lobby"));
    QVERIFY2(me.see(QStringLiteral("lobby")), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("0 of 0"), QString::fromUtf8("0件中 0件"))), me.whyText());

    QVERIFY2(me.click(text(QStringLiteral("More actions"), QString::fromUtf8("その他の操作"))),
             me.whyText());
    QVERIFY2(me.chooseInMenu(text(QStringLiteral("Export list as CSV..."),
                                  QString::fromUtf8("リストをCSVでエクスポート..."))),
             me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Camera list exported."),
                         QString::fromUtf8("カメラリストをエクスポートしました。"))),
             me.whyText());
    QCOMPARE(dialogs.requests.size(), 1);
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("site.csv"))));

    me.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY2(me.click(text(QStringLiteral("More actions"), QString::fromUtf8("その他の操作"))),
             me.whyText());
    QAction* backUp = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
      return (backUp = me.menuEntry(
                  text(QStringLiteral("Back up all registration files..."),
                       QString::fromUtf8("すべての登録情報ファイルをバックアップ...")))) != nullptr;
    }));
    QVERIFY(!backUp->isEnabled());  // nothing is listed to back up
    me.press(Qt::Key_Escape);
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }
};

QTEST_MAIN(JourneyHomePage)
#include "journey_home_page.moc"
