// Every dialog the device dialog offers, reached from the home page as a person reaches it (pro
// mode keys, Log in, Add camera with a typed address, the operation groups) and left by its own
// buttons, against a simulated camera and a simulated cloud.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "journeys/person.h"
#include "journeys/steps.h"
#include "models/app_states.h"
#include "support/lab_browser.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"

using test_support::text;

namespace {

// This test's own hosts: 127.90.2.x in English and 127.91.2.x in Japanese.
QString host(int number) {
  return test_support::ownHost(loopback::journeys, 2, number);
}
// Not registered, API version 3, admin rights held (so registering asks for no password).
QString freshCamera() {
  return host(1);
}
// Registered and disabled, with a registration file.
QString registeredCamera() {
  return host(2);
}

// The labels are functions so that text() chooses the language when a test runs. The result is
// matched against what the window shows, so it must follow the program's own wording.
QString cancel() {
  return text(QStringLiteral("Cancel"), QStringLiteral("キャンセル"));
}
QString next() {
  return text(QStringLiteral("Next"), QStringLiteral("次へ"));
}
QString finish() {
  return text(QStringLiteral("Finish"), QStringLiteral("完了"));
}
QString deviceInformation() {
  return text(QStringLiteral("Device information"), QStringLiteral("デバイス情報"));
}
QString close() {
  return text(QStringLiteral("Close"), QStringLiteral("閉じる"));
}
// A click on the button of `text` that stands near the text just seen (the snack bar's Close).
QString nearSeen(const QString& text) {
  // The "~" is a mark for the step loop of everyDialogLeftByItsOwnButtons, which strips it before
  // looking for the button. A label that itself began with "~" could not be told from a marked
  // one.
  return QStringLiteral("~") + text;
}

}  // namespace

// One simulated cloud and one set of simulated cameras, started in initTestCase, serve the whole
// run, while init puts the state of both cameras, the saved login and the page back before each
// test and each data row. A row may therefore change its camera without disturbing the next, as
// long as init sets every member it changes. The tests act through a Person on the window and then
// ask the cloud or the camera itself what came of it.
class JourneyDeviceDialogs : public QObject {
  Q_OBJECT

  QTemporaryFile seed_;
  // Declared before the cameras, which report to it: members are destroyed in reverse order, so
  // the cameras go first and the cloud after them.
  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<LabCamera> cameras_;
  LabBrowser browser_;
  // The encrypted registration file. init gives it to the registered camera as its "config", and
  // the "back up" row expects exactly these bytes in the saved file.
  QByteArray config_;
  QTemporaryDir folder_;
  std::unique_ptr<HomePage> page_;
  // Shared state that outlives each page, which is why init resets it before it makes a new one.
  CommonState& state_ = AppStates::commonStateProvider();

 private Q_SLOTS:
  // Runs once, before the first init. The order matters: the cloud needs the seed file, the
  // cameras need the cloud's reporting settings, and config_ needs a running camera. A failed
  // check here makes Qt Test skip all the tests.
  void initTestCase() {
    test_support::initApplication();
    // The temporary file has no name until it is opened, and the cloud is given that name below.
    QVERIFY(seed_.open());
    seed_.write(R"({"users": [{"email": "installer@example.com", "password": "pw"}],
                    "projects": [{"id": "p-1", "name": "Tokyo office",
                                  "camera_groups": [{"id": "g-1", "name": "Entrance"}],
                                  "cameras": []}]})");
    // Closing writes out what is buffered, so the cloud reads the whole text. The file itself
    // stays until seed_ is destroyed.
    seed_.close();
    // The address approved automatically has to be that of the seeded user, otherwise the
    // journeys' login would wait for an approval.
    cloud_ = LabCloud::start({QStringLiteral("--seed"), seed_.fileName(),
                              QStringLiteral("--auto-approve"),
                              QStringLiteral("installer@example.com")});
    QVERIFY(cloud_);
    // The program takes its cloud settings from the environment, so these are set before init
    // makes the first page. The simulated browser is handed the same CA file directly.
    qputenv("ELVARO_CLOUD_HOST", cloud_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", cloud_->caFile().toUtf8());
    browser_.caFile = cloud_->caFile();

    // The cameras tell the cloud about the connection information they receive, so that a
    // registration completes.
    cameras_ = LabCamera::start(QJsonArray{QJsonObject{{"address", freshCamera()},
                                                       {"name", "Porch"},
                                                       {"model", "IPC-J"},
                                                       {"serial", "JRN0001"}},
                                           QJsonObject{{"address", registeredCamera()}}},
                                cloud_->cameraReporting());
    QVERIFY(cameras_);
    // The lab encrypts the text itself, so no ciphertext has to be kept in this test. The serial
    // number is inside the encrypted text.
    const auto [status, encrypted] = cameras_->control(
        "POST", QStringLiteral("/cipher/encrypt"),
        {{"text", R"({"device":{"admin_pass":"","serial_num":"LAB0002"},"cloud":{}})"}});
    QCOMPARE(status, 200);
    config_ = encrypted.value("encrypted").toString().toUtf8();
    QVERIFY(folder_.isValid());
  }

  // Runs before each test function and, for the data-driven one, before each row. State, cameras,
  // saved login and file dialogs are all set before the page is made, because the page begins to
  // read them as it starts.
  void init() {
    state_.reset();
    QVERIFY(cameras_->set(freshCamera(), {{"apiVersion", 3},
                                          {"clientStatus", 0},
                                          {"adminRightsHeld", true},
                                          {"streamIntegration", false},
                                          {"customConfig", QJsonValue::Null}}));
    // Client status 1 is what the device dialog shows as disabled. The "enable" row starts from it
    // and expects 3 afterwards.
    QVERIFY(cameras_->set(
        registeredCamera(),
        {{"apiVersion", 3}, {"clientStatus", 1}, {"config", QString::fromUtf8(config_)}}));
    // A login saved by an earlier row would otherwise be found by the new page, and rows that do
    // not log in would start logged in.
    CloudCamApiCaller cleaner(cloud_->settings(), {});
    test_support::run(cleaner.removeSaved());
    // The one scripted answer has no suffix; the "back up" row looks for the file as backup.ini.
    ScriptedFileDialogs::install({folder_.filePath(QStringLiteral("backup"))});
    page_ = std::make_unique<HomePage>();
    new KeyEventListener(page_.get());
    page_->show();
    // Typed keys go to the focused widget of the active window, so the journey must not begin
    // earlier.
    QVERIFY(QTest::qWaitForWindowActive(page_.get()));
  }

  // The page goes first; the short wait then runs the event loop, so that deletions and events
  // still queued are dealt with before the next init.
  void cleanup() {
    page_.reset();
    QTest::qWait(20);
  }

  // The person registers the camera, entered by its address, in the project's only group: the
  // camera tells who it is, the wizard finds it on the service under its serial number, and the
  // device dialog's countdown ends.
  void registersTheCamera() {
    // The camera's answer to "who are you" takes a real round trip: a wait of 200 ms here.
    const test_support::DelayScale scale(0.1);
    Person me(page_.get());
    QVERIFY2(steps::logIn(me), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Add camera by specifying IP address"),
                           QStringLiteral("IPアドレス指定によるカメラ追加"))),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("192.168.0.1, for example"),
                           QStringLiteral("192.168.0.1 など"))),
             me.whyText());
    me.type(freshCamera());
    me.press(Qt::Key_Return);
    // These are the values given to LabCamera::start, so seeing them shows that the answer came
    // from the camera at the typed address.
    for (const char* known : {"Porch", "IPC-J", "JRN0001"}) {
      QVERIFY2(me.see(QLatin1String(known)), me.whyText());
    }
    QVERIFY2(me.see(text(QStringLiteral("Admin rights held, Not registered for Elvaro"),
                         QStringLiteral("admin権限あり, Elvaro未登録")),
                    10000),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Elvaro operations"), QStringLiteral("Elvaroの操作"))),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Register for Elvaro"), QStringLiteral("Elvaroに登録"))),
             me.whyText());
    // The name field has the focus once the groups are read.
    QVERIFY2(me.see(text(QStringLiteral("Enter the camera name"), QStringLiteral("カメラ名の入力")),
                    10000),
             me.whyText());
    me.type(QStringLiteral("Journey camera"));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(text(QStringLiteral("Network camera registration is succeded!"),
                         QStringLiteral("ネットワークカメラの登録に成功しました!")),
                    20000),
             me.whyText());
    QVERIFY2(me.click(finish()), me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Time expired."), QStringLiteral("待ち受け終了")), 3000),
             me.whyText());

    // The result is read from the cloud, not from the window, so a success message alone does not
    // pass the test.
    const LabCloud::Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    QStringList joined;
    for (const LabCloud::Json& project : state["projects"]) {
      for (const LabCloud::Json& camera : project["cameras"]) {
        // A missing member reads as an empty string instead of throwing. A camera without a group
        // would give "p-1//JRN0001" and fail the comparison with a readable difference.
        if (camera.value("name", std::string()) == "Journey camera") {
          joined << QString::fromStdString(project["id"].get<std::string>() + "/" +
                                           camera.value("camera_group", std::string()) + "/" +
                                           camera.value("serial_number", std::string()));
        }
      }
    }
    // Comparing the whole list also proves that the camera joined once: a second entry of that
    // name, in any project, would make the list longer.
    QCOMPARE(joined, QStringList{QStringLiteral("p-1/g-1/JRN0001")});
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // Qt Test calls this once and then runs the test function for each row. Column names and types
  // must agree with the QFETCH lines there.
  void everyDialogLeftByItsOwnButtons_data() {
    QTest::addColumn<QString>("camera");
    QTest::addColumn<bool>("logIn");
    QTest::addColumn<QString>("item");
    // Pairs: a text the dialog shows, then the button the person presses on seeing it.
    QTest::addColumn<QStringList>("steps");
    // A member of the camera's lab state and its value afterwards, when the dialog changes it.
    QTest::addColumn<QString>("member");
    // Rows that expect no change leave the member empty; the null value beside it is then not
    // looked at.
    QTest::addColumn<QJsonValue>("value");

    const auto t = [](const char* english, const char* japanese) {
      return text(QString::fromUtf8(english), QString::fromUtf8(japanese));
    };
    // The two register rows are the ones that log in first; all the others work with the camera
    // while logged out.
    QTest::newRow("register") << freshCamera() << true << t("Register for Elvaro", "Elvaroに登録")
                              << QStringList{t("Register the device", "デバイスの登録"), cancel()}
                              << QString() << QJsonValue();
    QTest::newRow("register to replace")
        << freshCamera() << true
        << t("Register for Elvaro to replace another", "交換用としてElvaroに登録")
        << QStringList{t("Register the device", "デバイスの登録"), cancel()} << QString()
        << QJsonValue();
    QTest::newRow("restore") << freshCamera() << false
                             << t("Restore Elvaro from registration file",
                                  "登録情報ファイルからElvaroを復旧")
                             << QStringList{t("Restore the device", "デバイスの復旧"), cancel()}
                             << QString() << QJsonValue();
    QTest::newRow("enable") << registeredCamera() << false << t("Enable Elvaro", "Elvaroを有効化")
                            << QStringList{t("Elvaro enabled!", "Elvaroを有効化しました!"),
                                           finish()}
                            << QStringLiteral("clientStatus") << QJsonValue(3);
    const QString backedUp =
        t("Registration file backed up!", "登録情報ファイルをバックアップしました!");
    // The test function compares this row's name to decide whether to read the saved file, so
    // renaming the row here alone would silently drop that check.
    QTest::newRow("back up") << registeredCamera() << false
                             << t("Back up registration file", "登録情報ファイルをバックアップ")
                             << QStringList{backedUp, nearSeen(close())} << QString()
                             << QJsonValue();
    // init sets streamIntegration to false, so finding true afterwards is the work of this dialog.
    QTest::newRow("stream integration")
        << freshCamera() << false << t("Enable stream integration", "ストリーム統合を有効化")
        << QStringList{t("Stream integration setteing has been updated. This camera will restart "
                         "soon.",
                         "ストリーム統合設定が更新されました。このカメラはまもなく再起動します。"),
                       finish()}
        << QStringLiteral("streamIntegration") << QJsonValue(true);
    QTest::newRow("admin login")
        << freshCamera() << false << t("Log in again as admin user", "adminユーザーの再ログイン")
        << QStringList{t("To gain admin rights, enter current admin password",
                         "admin権限を取得するには、現在のadminパスワードを入力してください。"),
                       cancel()}
        << QString() << QJsonValue();
    // Two pairs, so two turns of the loop: the explanation is answered with "OK", then the request
    // message with "Finish".
    QTest::newRow("recommended settings")
        << freshCamera() << false << t("Apply recommended settings", "推奨設定を適用する")
        << QStringList{t("This operation applies recommended settings to the camera. If your "
                         "camera has some problems after your change the settings, try this "
                         "operation. Do you want to continue?",
                         "この操作はカメラに推奨設定を適用します。もし設定を変更してからカメラの動"
                         "作に問題がある場合、この操作を試してください。続けますか?"),
                       QStringLiteral("OK"),
                       t("Applying settings has been requested. This camera will restart soon.",
                         "設定の適用を要求しました。このカメラはまもなく再起動します。"),
                       finish()}
        << QStringLiteral("videoSettingsRequests") << QJsonValue(1);
    QTest::newRow("agent logs")
        << freshCamera() << false << t("Receive Elvaro logs", "Elvaroのログを受信")
        << QStringList{t("Receiving Elvaro logs from network camera. To proceed this operation, "
                         "press \"Next\" button.",
                         "ネットワークカメラからElvaroのログを受信します。操作を続けるには\"次へ\""
                         "ボタンを押してください。"),
                       cancel()}
        << QString() << QJsonValue();
    QTest::newRow("send custom config")
        << freshCamera() << false << t("Send custom config", "カスタム設定を送信")
        << QStringList{t("Sending custom config to network camera. To proceed this operation, "
                         "press \"Next\" button.",
                         "ネットワークカメラにカスタム設定を送信します。操作を続けるには\"次へ\""
                         "ボタンを押してください。"),
                       cancel()}
        << QString() << QJsonValue();
    // The second message depends on init setting customConfig to null for this camera.
    QTest::newRow("receive custom config")
        << freshCamera() << false << t("Receive custom config", "カスタム設定を受信")
        << QStringList{t("Receiving custom config from network camera. To proceed this "
                         "operation, press \"Next\" button.",
                         "ネットワークカメラからカスタム設定を受信します。操作を続けるには\"次へ\""
                         "ボタンを押してください。"),
                       next(),
                       t("No custom config found for this network camera.",
                         "このネットワークカメラにはカスタム設定が見つかりません。"),
                       QStringLiteral("OK")}
        << QString() << QJsonValue();
    // Left with Cancel at the warning. No member is named, so this row checks the dialog and not
    // the camera.
    QTest::newRow("format SD card")
        << freshCamera() << false << t("Format a SD card", "SDカードをフォーマット")
        << QStringList{t("Formatting a SD card that is inserted into this network camera. If the "
                         "SD card contains some data, those will be lost. Press \"Next\" button "
                         "to proceed.",
                         "ネットワークカメラに挿入されているSDカードをフォーマットします。このSDカ"
                         "ード内にデータがある場合、そのデータは失われます。操作を続けるには\"次へ"
                         "\"ボタンを押してください。"),
                       cancel()}
        << QString() << QJsonValue();
    QTest::newRow("network settings")
        << freshCamera() << false << t("Configure network settings", "ネットワーク設定")
        << QStringList{t("Changing network setting. if you want to do this, press Next.",
                         "ネットワークの設定を変更します。よろしければ次へを押してください。"),
                       cancel()}
        << QString() << QJsonValue();
    QTest::newRow("camera logs")
        << freshCamera() << false << t("Retrieve logs", "ログを取得")
        << QStringList{t("Retrieving logs from this network camera. Press \"Next\" button to "
                         "proceed.",
                         "このネットワークカメラからログを取得します。操作を続けるには\"次へ\"ボ"
                         "タンを押してください。"),
                       cancel()}
        << QString() << QJsonValue();
  }

  void everyDialogLeftByItsOwnButtons() {
    QFETCH(QString, camera);
    QFETCH(bool, logIn);
    QFETCH(QString, item);
    QFETCH(QStringList, steps);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    Person me(page_.get());

    // Some of the operations are offered in pro mode only. Each row has a new page and a reset
    // state, so each enters the mode again.
    me.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY2(me.see(text(QStringLiteral("Moved to pro mode."),
                         QStringLiteral("プロモードに入りました。"))),
             me.whyText());
    if (logIn) {
      // The fetched variable named steps does not get in the way: before "::" the compiler looks
      // only for namespaces and types.
      QVERIFY2(steps::logIn(me), me.whyText());
      QVERIFY2(
          me.see(text(QStringLiteral("Account menu"), QStringLiteral("アカウントメニュー")), 10000),
          me.whyText());
    }

    // The camera, entered by its address (clicking into the field).
    QVERIFY2(me.click(text(QStringLiteral("Add camera by specifying IP address"),
                           QStringLiteral("IPアドレス指定によるカメラ追加"))),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("192.168.0.1, for example"),
                           QStringLiteral("192.168.0.1 など"))),
             me.whyText());
    me.type(camera);
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(deviceInformation()), me.whyText());
    // The agent has answered once its status shows.
    QVERIFY2(me.see(camera == freshCamera()
                        ? text(QStringLiteral("Admin rights held, Not registered for Elvaro"),
                               QStringLiteral("admin権限あり, Elvaro未登録"))
                        : text(QStringLiteral("Admin rights not held, Elvaro disabled"),
                               QStringLiteral("admin権限なし, Elvaro無効")),
                    10000),
             me.whyText());
    // Both groups are opened whichever one holds the row's item, so the table need not say where
    // an item stands.
    QVERIFY2(me.click(text(QStringLiteral("Elvaro operations"), QStringLiteral("Elvaroの操作"))),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Other operations"), QStringLiteral("その他の操作"))),
             me.whyText());

    QVERIFY2(me.click(item), me.whyText());
    // Each turn takes a text and its button: with four entries i is 0, then 2. An odd entry at the
    // end would be passed over.
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
      // A dialog opens at once; the later steps may wait on the camera.
      QVERIFY2(me.see(steps[i], i == 0 ? 3000 : 10000), me.whyText());
      // For "~Close" the mark is cut off and the Close nearest the text just seen is clicked. The
      // device dialog behind has a Close too, so the label alone would not say which is meant.
      if (steps[i + 1].startsWith(QLatin1Char('~'))) {
        QVERIFY2(me.click(me.near(steps[i], steps[i + 1].mid(1))), me.whyText());
      } else {
        QVERIFY2(me.click(steps[i + 1]), me.whyText());
      }
    }
    // The opening text must be gone. constFirst() needs a list that is not empty, so every row has
    // at least one pair.
    QVERIFY2(me.seesNo(steps.constFirst()), me.whyText());
    if (!member.isEmpty()) {
      QCOMPARE(cameras_->camera(camera).value(member), value);
    }
    // The tag is a plain C string; having a QByteArray on one side compares the characters and not
    // the pointers.
    if (QTest::currentDataTag() == QByteArrayLiteral("back up")) {
      QFile backup(folder_.filePath(QStringLiteral("backup.ini")));
      QVERIFY(backup.open(QIODevice::ReadOnly));
      // Byte for byte: the backup must hold the encrypted text as the camera was given it.
      QCOMPARE(backup.readAll(), config_);
    }

    // Back in the device dialog, which closes with its own Close.
    QVERIFY2(me.see(deviceInformation()), me.whyText());
    // Chosen by its nearness to the dialog's title, since a snack bar may still show a Close of
    // its own.
    QVERIFY2(me.click(me.near(deviceInformation(), close())), me.whyText());
    QVERIFY2(me.seesNo(deviceInformation()), me.whyText());
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }
};

// Makes the application before the test object, so state_ is bound when an application exists. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(JourneyDeviceDialogs)
#include "journey_device_dialogs.moc"
