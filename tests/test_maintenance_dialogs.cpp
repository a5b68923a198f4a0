// The three camera maintenance wizards (network settings, SD card formatting, camera logs) against
// the simulated firmware: what each shows at its steps, what it writes to the camera, its error
// steps, and closing it at any step or while a request, a wait or a timer runs.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "models/app_states.h"
#include "models/local_device_connector.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/logs_receiver_dialog.h"
#include "uis/network_setting_dialog.h"
#include "uis/sd_card_formatter_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// This test's own cameras, each with the simulated firmware at port 80: 127.141.0.x in English
// and 127.142.0.x in Japanese, so that both runs can go on at once.
QString host(int number) {
  return test_support::ownHost(loopback::maintenanceDialogs, 0, number);
}
// The camera nearly all tests work on and the one init() puts back into its starting state. Hosts
// 2 and 3 serve the two SD card rows of pollingWithoutEndCanBeLeft, which leave their camera away
// for a day.
QString camera() {
  return host(1);
}

// Given to the three cameras at start and written back to the first by init(), so a test may
// change that camera's password without harm to the next one.
const QString kPassword = QStringLiteral("Maint#Pw 1");
// initTestCase() casts the connector made for this vendor to UniviewLocalDeviceConnector, so
// another vendor here needs another warm-up there.
const QString kVendor = QStringLiteral("Uniview");
// Shown for a password refused at the login as well as for one refused by a later probe; the tests
// tell the two apart by the copied exception.
const QString kCommunication =
    QStringLiteral("Could not communicate properly with the network camera.");
const QString kCommunicationJa = QStringLiteral("ネットワークカメラと正しく通信できませんでした。");
// Serves both as the path at which the simulated firmware is told to fail and as the prefix that
// count() looks for in its request log.
const QString kLoginPath = QStringLiteral("/LAPI/V1.0/System/Security/Login");
const QString kQuotaPath = QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota");

// A missing label gives a readable placeholder instead of a null access: without an errorText
// label the result is "<no errorText>", and the failing QCOMPARE names the widget that was not
// there.
QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// Null when the widget is not there. Tests that use the result directly must have reached the step
// that shows the field first.
QLineEdit* field(const char* objectName, QWidget* root) {
  return find<QLineEdit>(QLatin1String(objectName), root);
}

// Same placeholder as labelText(), so a field that is missing cannot be mistaken for one that is
// empty.
QString fieldText(const char* objectName, QWidget* root) {
  QLineEdit* found = field(objectName, root);
  return found ? found->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// False for a disabled widget and for a missing one alike. A check that a button is not enabled
// therefore says nothing about whether it exists; where that matters, the tests call find()
// themselves.
bool enabled(const char* objectName, QWidget* root) {
  auto* widget = find(QLatin1String(objectName), root);
  return widget && widget->isEnabled();
}

// Waits until the dialog shows the step (or has gone); returns the step it shows.
template <typename Dialog>
QString reach(Dialog* dialog, const QString& step, int timeoutMs = 10000) {
  // The wait runs the event loop, in which the dialog may be deleted, so it is watched through a
  // QPointer and not read through the raw pointer. On a timeout the step actually shown is
  // returned, and the caller's QCOMPARE then prints where the wizard got stuck.
  QPointer<Dialog> guard(dialog);
  test_support::waitUntil([&] { return !guard || guard->stepName() == step; }, timeoutMs);
  return guard ? guard->stepName() : QStringLiteral("<closed>");
}

// Waits for either end of a wizard's work, success or error, so a run that fails unexpectedly is
// reported at once and not after the whole timeout. The caller compares the returned name with the
// end it wants.
template <typename Dialog>
QString settled(Dialog* dialog, int timeoutMs = 10000) {
  QPointer<Dialog> guard(dialog);
  test_support::waitUntil(
      [&] {
        return !guard || guard->stepName() == QLatin1String("_Step.finished") ||
               guard->stepName() == QLatin1String("_Step.showingError");
      },
      timeoutMs);
  return guard ? guard->stepName() : QStringLiteral("<closed>");
}

// Text that is no JSON, or JSON that is no object, gives an empty object, which then differs from
// the expected body in the comparison.
QJsonObject jsonObject(const QByteArray& text) {
  return QJsonDocument::fromJson(text).object();
}

// The bodies of the requests with this method and path, oldest first.
QList<QJsonObject> bodies(const QList<QByteArray>& requests, const QByteArray& method,
                          const QString& path) {
  // The result keeps the order of the request log, which lets a test check the order of two writes
  // to the same path.
  QList<QJsonObject> result;
  for (const QByteArray& request : requests) {
    // Matches the start of the request line, method and path together. Requests without
    // credentials are left out: with HTTP authentication the same request may go out first bare
    // and then again with an Authorization header, and would be found twice.
    if (request.startsWith(method + ' ' + path.toUtf8()) && request.contains("Authorization:")) {
      // The body starts after the blank line that ends the headers; the 4 skips the two line
      // breaks themselves.
      result.append(jsonObject(request.mid(request.indexOf("\r\n\r\n") + 4)));
    }
  }
  return result;
}

// Counts requests of whatever method whose path begins with the text, so a query behind it does
// not matter: ".../FileStream" also finds ".../FileStream?FilePath=/tmp/log.tgz". The space put in
// front ties the text to the start of the path, and requests without credentials are skipped as in
// bodies().
int count(const QList<QByteArray>& requests, const QString& pathStart) {
  int found = 0;
  for (const QByteArray& request : requests) {
    if (request.contains(' ' + pathStart.toUtf8()) && request.contains("Authorization:")) {
      ++found;
    }
  }
  return found;
}

// The body a quota write must have, with sizes in MB while the wizard's fields show GB: 9 GB of
// video is 9216 here. QJsonObject compares by names and values, so the order of the members plays
// no part.
QJsonObject quotaBody(qint64 total, qint64 record, qint64 picture, qint64 ai) {
  return {{"StoreCapacityUnit", 1},     {"RecordUsedCapability", 0}, {"PictureUsedCapability", 0},
          {"AIPictureUsedCapacity", 0}, {"UsedCapacity", 0},         {"TotalCapability", total},
          {"RecordQuota", record},      {"PictureQuota", picture},   {"AIPictureQuota", ai}};
}

// What the log lines of this process said, for the waits no request log can show.
QStringList& logLines() {
  // Filled by recordLine() and emptied by init(), so a test or data row counts only lines logged
  // since its own start.
  static QStringList lines;
  return lines;
}
// The handler that was in place before initTestCase() installed recordLine().
QtMessageHandler previousHandler = nullptr;
// Keeps the bare message, without level or category, and hands the record on. Without the
// hand-over the earlier handler, QTest's among them, would no longer see what the tests log.
void recordLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  logLines().append(message);
  if (previousHandler) {
    previousHandler(type, context, message);
  }
}

// The wired settings the camera starts with. VendorExtra stands for members the wizard has no
// field for: wiredApply() compares the whole object afterwards, so dropping one while writing back
// shows up.
const QJsonObject kWiredInterface{
    {"ID", 1},
    {"Name", "eth0"},
    {"MACAddress", "48:EA:63:00:00:01"},
    {"MTU", 1500},
    {"IPv4", QJsonObject{{"IPGetType", 0},
                         {"AddressList", QJsonArray{QJsonObject{{"Address", "192.0.2.10"},
                                                                {"Netmask", "255.255.255.0"},
                                                                {"Gateway", "192.0.2.1"}}}},
                         {"DNSServerList", QJsonArray{QJsonObject{{"Address", "192.0.2.1"}}}}}},
    {"IPv6", QJsonObject{{"Enabled", 0}, {"IPGetType", 0}}},
    {"VendorExtra", QJsonObject{{"Kept", true}}},
};

// The Wi-Fi settings the camera starts with. EncryptType 3 and AuthMode 1 appear on the connection
// page as TKIP and SHARED. Enabled 1 with Mode 0 is also the state the wizard must reach when it
// finds the Wi-Fi off.
const QJsonObject kWifiConfiguration{
    {"Enabled", 1},
    {"Mode", 0},
    {"NormalCfg",
     QJsonObject{
         {"SSID", "Lobby"}, {"EncryptType", 3}, {"AuthMode", 1}, {"Key", ""}, {"KeyIndex", 1}}},
    {"APCfg", QJsonObject{{"SSID", "IPC-AP"}, {"Channel", 6}}},
    {"Band", 0},
};

// Flat, unlike the wired interface, whose address lies in a list inside its IPv4 member.
// applyRefused() has to look for the written address in a different place for this reason.
const QJsonObject kWifiIpv4{{"IPGetType", 0},
                            {"Address", "198.51.100.20"},
                            {"Netmask", "255.255.255.0"},
                            {"Gateway", "198.51.100.1"},
                            {"MTU", 1500},
                            {"DNSServer", "198.51.100.1"}};

QJsonObject linkStatus(int connected, int percent) {
  return {{"Connected", connected},
          {"SSID", connected ? "Office-5F" : ""},
          {"BSSID", ""},
          {"Address", connected ? "198.51.100.20" : "0.0.0.0"},
          {"Netmask", "255.255.255.0"},
          {"Gateway", "198.51.100.1"},
          {"SignalOnPCT", percent},
          {"Channel", 6},
          {"Speed", 72}};
}

}  // namespace

// The simulated cameras live as long as the class; the window and the folder are made anew by
// init() for every test and data row. Dialogs belong to the window and go with it, so tests keep
// no owner of their own, only a QPointer where a dialog may vanish.
class TestMaintenanceDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;
  // Parent of the dialogs under test. The confirmation box, the busy indicator and the snack bar
  // are looked up here too, because they are found under the window and not under the dialog.
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<QTemporaryDir> folder_;

  // Opens a freshly made dialog in the test's window and returns the same pointer with its own
  // type, so that making and opening fit in one expression. The window deletes the dialog; callers
  // must not.
  template <typename Dialog>
  Dialog* open(Dialog* dialog) {
    dialog->open(window_.get());
    return dialog;
  }

  // Enters the credentials on the password step and presses Next.
  bool logIn(WizardDialog* dialog, const QString& password = kPassword) {
    // Only presses the button and does not wait for the camera's answer: true means the click was
    // made, not that the login was accepted. False when the wizard is not at its password step.
    QLineEdit* user = field("userNameField", dialog);
    QLineEdit* secret = field("passwordField", dialog);
    if (!user || !secret) {
      return false;
    }
    // setText() replaces what is there, so a second call after a refusal enters the credentials
    // afresh.
    user->setText(QStringLiteral("admin"));
    secret->setText(password);
    return test_support::click(QStringLiteral("nextButton"), dialog);
  }

  // From the first step to the password step, through the confirmation box where there is one.
  bool toPasswordStep(WizardDialog* dialog) {
    // Returns true only once the password field exists, so logIn() can follow directly.
    if (!test_support::click(QStringLiteral("nextButton"), dialog)) {
      return false;
    }
    // The SD card wizard alone asks before it goes on. Its box is searched from the window, and
    // may come up some turns of the event loop after the click, so it is waited for before OK is
    // pressed.
    if (qobject_cast<SDCardFormatterDialog*>(dialog)) {
      if (!test_support::waitUntil(
              [&] { return find(QStringLiteral("confirmationOkButton"), window_.get()); }) ||
          !test_support::click(QStringLiteral("confirmationOkButton"), window_.get())) {
        return false;
      }
    }
    return test_support::waitUntil([&] { return field("passwordField", dialog); });
  }

  SDCardFormatterDialog* sdCardAtQuotas() {
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    if (!toPasswordStep(dialog) || !logIn(dialog)) {
      return nullptr;
    }
    return reach(dialog, QStringLiteral("_Step.inputtingQuotas")) ==
                   QLatin1String("_Step.inputtingQuotas")
               ? dialog
               : nullptr;
  }

  // Walks from the first step through the login and the choice of setting. It returns right after
  // the last Next, before the setting step has to be there; callers wait for that with reach().
  // Null when a stage was not reached, while the dialog itself stays with the window.
  NetworkSettingDialog* networkAt(bool wifi) {
    auto* dialog = open(new NetworkSettingDialog(camera(), kVendor));
    if (!toPasswordStep(dialog) || !logIn(dialog) ||
        reach(dialog, QStringLiteral("_Step.selectSetting")) !=
            QLatin1String("_Step.selectSetting")) {
      return nullptr;
    }
    // Nothing is chosen for the wired setting: the wizard offers it preselected, and wiredApply()
    // relies on that.
    if (wifi) {
      find<QRadioButton>(QStringLiteral("wifiRadioButton"), dialog)->setChecked(true);
    }
    if (!test_support::click(QStringLiteral("nextButton"), dialog)) {
      return nullptr;
    }
    return dialog;
  }

  // The wired or Wi-Fi setting step, once the Wi-Fi step has read the camera's settings.
  NetworkSettingDialog* atSettingStep(bool wifi) {
    // For tests that make the camera fail afterwards. A fault set before this returns could hit
    // the reading of the settings instead of the apply the test is about.
    NetworkSettingDialog* dialog = networkAt(wifi);
    const QString step =
        wifi ? QStringLiteral("_Step.wifiSetting") : QStringLiteral("_Step.ethSetting");
    // The Wi-Fi step shows before its settings have been read; the running refresh timer is the
    // sign that the reading is over. The wired step needs no such second wait.
    if (!dialog || reach(dialog, step) != step ||
        (wifi && !test_support::waitUntil([&] { return dialog->refreshTimerActive(); }))) {
      return nullptr;
    }
    return dialog;
  }

  // Names a file in the folder made for this test alone, so equal names in different tests do not
  // meet.
  QString path(const QString& name) const { return folder_->filePath(name); }

  // How often the camera's card has been formatted since the lab started.
  int formats(const QString& address = camera()) {
    // init() does not set this counter back, so tests take its value first and compare with that,
    // never with a fixed number.
    return lab_->camera(address).value("sdCardFormats").toInt();
  }

 private Q_SLOTS:
  void initTestCase() {
    // Comes before anything else that uses the application.
    test_support::initApplication();
    // Installed once for the whole class; init() only empties the list it fills.
    previousHandler = qInstallMessageHandler(recordLine);
    // Three cameras with one password: the first for the tests in general, the others for tests
    // that leave a camera unusable for the rest of the run.
    lab_ = LabCamera::start(QJsonArray{QJsonObject{{"address", camera()}, {"password", kPassword}},
                                       QJsonObject{{"address", host(2)}, {"password", kPassword}},
                                       QJsonObject{{"address", host(3)}, {"password", kPassword}}});
    QVERIFY(lab_);
    // The simulated firmware makes its RSA key on first use, which can take longer than a
    // request may stay silent on a busy machine: made here, before any wizard asks for it.
    auto warmUp = LocalDeviceConnector::fromVendor(kVendor);
    // The warm-up talks to the camera through a connector directly, with no wizard in between. Its
    // address and password have to be set before the first request.
    warmUp->ipAddress = camera();
    warmUp->password = kPassword;
    QString failed;
    // Up to ten tries. A success empties the text and leaves the loop; after ten failures it still
    // holds the last one, which the check below then prints.
    for (int attempt = 0; attempt < 10; ++attempt) {
      try {
        // The key itself is thrown away: what counts is that the camera has made it by the time
        // the call returns.
        static_cast<void>(
            test_support::run(static_cast<UniviewLocalDeviceConnector&>(*warmUp).getPublicKey()));
        failed.clear();
        break;
      } catch (const Exception& failure) {
        failed = failure.toString();  // still making it: asked again
      }
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
  }

  // QTest runs this before every test and before every data row, so a row starts from the same
  // camera, window and folder as the first one.
  void init() {
    // The reset comes first, so that the mode set after it is the one the test runs with.
    AppStates::commonStateProvider().reset();
    AppStates::commonStateProvider().setInvestigationMode(true);
    // No answers are scripted here; a test that expects a file dialog installs its own before it
    // opens the wizard.
    ScriptedFileDialogs::install();
    logLines().clear();
    // Names the settings that tests change on this camera. A test that starts to change another
    // one has to add it here, or the change stays for the tests after it. Cameras 2 and 3 are not
    // put back.
    QVERIFY(lab_->set(camera(), {{"password", kPassword},
                                 {"firmwareFault", "none"},
                                 {"firmwareFaultPaths", QJsonArray()},
                                 {"sdCardPresent", true},
                                 {"sdCardLostOnFormat", false},
                                 {"sdCardCapacityMB", 30436},
                                 {"formatSeconds", 0},
                                 {"logsPackSeconds", 0},
                                 {"firmwareLogsSize", 65536},
                                 {"networkInterface", kWiredInterface},
                                 {"wifiConfiguration", kWifiConfiguration},
                                 {"wifiIpv4", kWifiIpv4},
                                 {"wifiLinkStatus", linkStatus(0, 0)}}));
    // After the settings are in place, so the request log begins with what the test's own wizard
    // sends.
    lab_->clearFirmwareRequests(camera());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    window_ = std::make_unique<QWidget>();
    // Wide enough for the wizards to show as a box. Tests of the full-window form shrink the
    // window to 400 by 760 themselves.
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() {
    // Takes the dialogs with it, also those a test left open because one of its checks failed half
    // way.
    window_.reset();
    // Requests and waits of dialogs that went away end on the next turns of the event loop.
    QTest::qWait(30);
  }

  // --- SD card ---------------------------------------------------------------------------------

  // 30436 MB: total 29 GB, Elvaro 14, video 9, snapshot and smart snapshot 3 each; the first write
  // gives the Elvaro quota to the AI picture area with the smart snapshot quota, the second takes
  // it back.
  void sdCardQuotaExample() {
    const int formatsBefore = formats();
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Format a SD card"), QStringLiteral("SDカードをフォーマット")));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    // Both steps are waited for in turn: formatting has to be seen first, since the wizard leaves
    // it by itself once the camera answers again.
    QCOMPARE(reach(dialog, QStringLiteral("_Step.formatting")), QStringLiteral("_Step.formatting"));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Formatting a SD card..."),
                  QStringLiteral("SDカードをフォーマット中です...")));
    QVERIFY(find(QStringLiteral("formatProgressBar"), dialog));
    // There is no way forward while the card is being formatted.
    QVERIFY(!enabled("nextButton", dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.inputtingQuotas")),
             QStringLiteral("_Step.inputtingQuotas"));
    // Exactly one format, even though the wizard has asked the camera several things since the
    // login.
    QCOMPARE(formats(), formatsBefore + 1);
    QCOMPARE(labelText("quotaText", dialog),
             text(QStringLiteral("This SD card has $29 GB of free space. Input a quota that is "
                                 "used by Elvaro."),
                  QStringLiteral("このSDカードには29GBの空き容量があります。Elvaroへの割り当て"
                                 "領域を入力してください。")));
    // The proposal uses up the whole card: 14 + 9 + 3 + 3 = 29. The 29 is 30436 MB in whole GB, as
    // 30436 / 1024 is 29.7 and the fraction is dropped.
    QCOMPARE(fieldText("elvaroQuotaField", dialog), QStringLiteral("14"));
    QCOMPARE(fieldText("videoQuotaField", dialog), QStringLiteral("9"));
    QCOMPARE(fieldText("snapshotQuotaField", dialog), QStringLiteral("3"));
    QCOMPARE(fieldText("smartSnapshotQuotaField", dialog), QStringLiteral("3"));
    // Cuts off the requests of the login, the format and the probes, so the log read below starts
    // with the click on Next.
    lab_->clearFirmwareRequests(camera());
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    // Compared straight after the click, without reach(): the step must change with the click
    // itself and not only when the camera has answered.
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.settingQuotasFirst"));
    QCOMPARE(
        labelText("progressText", dialog),
        text(QStringLiteral("Setting quotas..."), QStringLiteral("割り当て領域を設定中です...")));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("This SD card is successfully formatted!"),
                  QStringLiteral("このSDカードを正常にフォーマットしました!")));
    const QList<QJsonObject> writes = bodies(lab_->firmwareRequests(camera()), "PUT", kQuotaPath);
    // In GB times 1024: 29 is 29696, 9 is 9216, 3 is 3072. The first write gives the AI area 14 +
    // 3 = 17 GB, 17408 MB, and so fills the card; the second leaves it 3072, which frees 14336 MB,
    // the 14 GB of Elvaro. The order is part of the check.
    QCOMPARE(writes, (QList<QJsonObject>{quotaBody(29696, 9216, 3072, 17408),
                                         quotaBody(29696, 9216, 3072, 3072)}));
    // What the camera holds at the end must be the second write, not the first.
    const QJsonObject state = lab_->camera(camera());
    QCOMPARE(state.value("recordQuotaMB").toInt(), 9216);
    QCOMPARE(state.value("pictureQuotaMB").toInt(), 3072);
    QCOMPARE(state.value("aiPictureQuotaMB").toInt(), 3072);
    // Taken before the click, because the finish button deletes the dialog and the raw pointer is
    // then no longer usable.
    QPointer<SDCardFormatterDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  void sdCardInvalidEntries_data() {
    QTest::addColumn<QStringList>("typed");  // one after the other
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QList<qint64>>("shown");  // elvaro kept, video, snapshot, smart snapshot
    // The card has 29 GB in these rows. An invalid entry sets the other three areas to 0.
    QTest::newRow("zero") << QStringList{"0"} << true << QList<qint64>{0, 0, 0, 0};
    // The emptied field is invalid, yet the amount kept for Elvaro stays the last one that could
    // be read, 25.
    QTest::newRow("empty after 25") << QStringList{"25", ""} << true << QList<qint64>{25, 0, 0, 0};
    QTest::newRow("above total") << QStringList{"30"} << true << QList<qint64>{30, 0, 0, 0};
    // 29 - 26 leaves 3 GB for the three other areas, which is refused; one more is the least that
    // is accepted.
    QTest::newRow("rest 3") << QStringList{"26"} << true << QList<qint64>{26, 0, 0, 0};
    // 29 - 25 = 4, shared out as 2 + 1 + 1.
    QTest::newRow("rest 4") << QStringList{"25"} << false << QList<qint64>{25, 2, 1, 1};
    // 29 - 24 = 5: the additional GB goes to the video area, 3 + 1 + 1.
    QTest::newRow("all but the rest 5") << QStringList{"24"} << false << QList<qint64>{24, 3, 1, 1};
    // An invalid entry must leave nothing behind: after 0, the 14 gives the same split as the
    // wizard's own proposal.
    QTest::newRow("valid again") << QStringList{"0", "14"} << false << QList<qint64>{14, 9, 3, 3};
  }

  void sdCardInvalidEntries() {
    QFETCH(QStringList, typed);
    QFETCH(bool, invalid);
    QFETCH(QList<qint64>, shown);
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    // Puts the wizard straight at the quota step with the capacity of the usual card in MB,
    // without a login or a format, so the rows need no camera.
    dialog->showOffline(SDCardFormatterDialog::Step::inputtingQuotas,
                        SDCardFormatterDialog::ErrorCode::none, 0.0, 30436);
    QLineEdit* elvaro = field("elvaroQuotaField", dialog);
    QVERIFY(elvaro);
    for (const QString& entry : typed) {
      // The old text is deleted on its own before typing. Typing over a selection would do for a
      // number, but for the empty entry no key is pressed and the old text would stay.
      elvaro->selectAll();
      QTest::keyClick(elvaro, Qt::Key_Backspace);
      QTest::keyClicks(elvaro, entry);
    }
    QCOMPARE(dialog->quotaInvalid(), invalid);
    QCOMPARE(dialog->quotas().elvaro, shown[0]);
    QCOMPARE(fieldText("videoQuotaField", dialog), QString::number(shown[1]));
    QCOMPARE(fieldText("snapshotQuotaField", dialog), QString::number(shown[2]));
    QCOMPARE(fieldText("smartSnapshotQuotaField", dialog), QString::number(shown[3]));
    // Next follows the validity exactly, in both directions.
    QCOMPARE(enabled("nextButton", dialog), !invalid);
    // The error label must be absent for valid entries, not merely empty.
    QCOMPARE(find(QStringLiteral("elvaroQuotaError"), dialog) != nullptr, invalid);
    if (invalid) {
      QCOMPARE(
          labelText("elvaroQuotaError", dialog),
          text(QStringLiteral("Elvaro quota is invalid"), QStringLiteral("Elvaro領域が不正です")));
    }
    // The user goes on typing in the field while Next comes and goes.
    QCOMPARE(window_->focusWidget(), elvaro);
    // Only digits get in.
    QTest::keyClicks(elvaro, QStringLiteral("-x"));
    // Letters are kept out by the field itself; what this does to the quotas is not looked at.
    QVERIFY(!elvaro->text().contains(QLatin1Char('x')));
  }

  void sdCardFormattingFails_data() {
    QTest::addColumn<QJsonObject>("settings");
    // The format is accepted here and the card is found missing only afterwards; in the next row
    // the format request already fails. Both have to end with the same error code.
    QTest::newRow("card gone after formatting: TotalCapability 0")
        << QJsonObject{{"sdCardLostOnFormat", true}};
    QTest::newRow("no card: the format is refused") << QJsonObject{{"sdCardPresent", false}};
  }

  void sdCardFormattingFails() {
    QFETCH(QJsonObject, settings);
    // Set before the wizard opens, because the format starts directly after the login and leaves
    // no moment to change the camera in between.
    QVERIFY(lab_->set(camera(), settings));
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), QStringLiteral("_ErrorCode.formattingFailed"));
    QCOMPARE(labelText("errorText", dialog),
             text(QStringLiteral("Formatting failed. Please try again later."),
                  QStringLiteral("フォーマットに失敗しました。後ほど再度お試しください。")));
  }

  // The camera is away longer than the fixed wait: the probes fail, then it answers.
  void sdCardProbeFailsThenAnswers() {
    // Longer than the wizard's fixed wait, so at least the first probes meet a camera that does
    // not answer; short enough for reach() to see the end of it.
    QVERIFY(lab_->set(camera(), {{"formatSeconds", 1.6}}));
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.formatting")), QStringLiteral("_Step.formatting"));
    // After the fixed wait the bar runs without a value while the probes go on.
    QVERIFY(test_support::waitUntil([&] {
      // The second condition ends the wait early if the wizard has already moved on. The check
      // after it then fails with the step's name and does not sit out the timeout first.
      return find(QStringLiteral("linearProgressIndicator"), dialog) ||
             dialog->stepName() != QLatin1String("_Step.formatting");
    }));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.formatting"));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.inputtingQuotas")),
             QStringLiteral("_Step.inputtingQuotas"));
    // Taken from the log lines, because a camera that is away cannot record the probes it never
    // received. Two failures show that the wizard tried again after the first.
    QVERIFY(logLines().filter(QStringLiteral("Getting system time failed.")).size() >= 2);
    // After the failed probes the quotas are still worked out from the card's real capacity.
    QCOMPARE(fieldText("elvaroQuotaField", dialog), QStringLiteral("14"));
  }

  // A probe that fails otherwise than by the camera not answering ends in the error step with
  // the failure kept, instead of leaving the wizard where it was.
  // A 401 that cannot be answered is no camera that is still away: probing it again would never
  // end.
  void sdCardProbeRefusedPassword_data() {
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("failure");
    // The new password is one the wizard does not have, so its next request is refused although
    // the login had been accepted.
    QTest::newRow("password changed meanwhile")
        << QJsonObject{{"password", QStringLiteral("changed meanwhile")}}
        << QStringLiteral("AuthenticationException: Password error.");
    // Here the password is right, but the answer lacks the header that says how to authenticate.
    QTest::newRow("401 without a challenge")
        << QJsonObject{{"firmwareFault", QStringLiteral("noChallengeHeader")}}
        << QStringLiteral("AuthenticationException: The camera answered 401 without a challenge.");
  }

  void sdCardProbeRefusedPassword() {
    QFETCH(QJsonObject, change);
    QFETCH(QString, failure);
    const int formatsBefore = formats();
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    // The change has to fall between the format and the probes. Made earlier it would hit the
    // login or the format and test a different failure; the counter shows that the format is
    // through.
    QVERIFY(test_support::waitUntil([&] { return formats() == formatsBefore + 1; }));
    QVERIFY(lab_->set(camera(), change));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), QStringLiteral("_ErrorCode.communicationFailed"));
    QCOMPARE(labelText("errorText", dialog), text(kCommunication, kCommunicationJa));
    // The message on the screen is the same for both rows; only the copied text shows which
    // failure was kept.
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    QVERIFY(
        QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Exception:\n") + failure));
  }

  void sdCardConfirmation() {
    // Compared at the end: neither refusing twice nor agreeing without a login may format the
    // card.
    const int formatsBefore = formats();
    auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    // The box is looked up under the window, and comes up only after the click has been worked
    // off.
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("confirmationCancelButton"), window_.get()); }));
    auto* box = find(QStringLiteral("formatConfirmationBox"), window_.get());
    QVERIFY(box);
    QCOMPARE(labelText("wizardTitle", box),
             text(QStringLiteral("Do you really want to format?"),
                  QStringLiteral("本当にフォーマットしてよいですか?")));
    QCOMPARE(labelText("stepText", box),
             text(QStringLiteral("This operation will erase all contents of this SD card. If you "
                                 "do not want to lose them, cancel here."),
                  QStringLiteral("この操作はSDカード内のすべての情報を消去します。消えてはいけない"
                                 "情報がある場合、ここでキャンセルしてください。")));
    QVERIFY(test_support::click(QStringLiteral("confirmationCancelButton"), window_.get()));
    // Gives the answer time to reach the wizard. Without the wait the step would be unchanged
    // simply because nothing had happened yet.
    QTest::qWait(30);
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    // A click outside the box answers no as well.
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("formatConfirmationBox"), window_.get()); }));
    // The widget with this name is larger than the box one sees, so a point three pixels from its
    // corner is already outside the box.
    QTest::mouseClick(find(QStringLiteral("formatConfirmationBox"), window_.get()), Qt::LeftButton,
                      {}, QPoint(3, 3));
    QTest::qWait(30);
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    // After two refusals the wizard must still be usable: it asks again, and OK leads on to the
    // password.
    QVERIFY(toPasswordStep(dialog));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.enteringPassword"));
    QCOMPARE(formats(), formatsBefore);
  }

  // --- All three: the login ---------------------------------------------------------------------

  void loginRefusedThenAccepted_data() {
    // The rows are also used by wrongPasswordIsAnError_data(); a new wizard added here is tested
    // there as well and needs its branch in both tests.
    QTest::addColumn<QString>("wizard");
    QTest::newRow("network") << "network";
    QTest::newRow("sd card") << "sd";
    QTest::newRow("logs") << "logs";
  }

  void loginRefusedThenAccepted() {
    QFETCH(QString, wizard);
    // The casts bring the branches to the common base class, since the conditional operator finds
    // no common type for pointers to sibling classes.
    WizardDialog* dialog =
        wizard == QLatin1String("network")
            ? static_cast<WizardDialog*>(new NetworkSettingDialog(camera(), kVendor))
        : wizard == QLatin1String("sd")
            ? static_cast<WizardDialog*>(new SDCardFormatterDialog(camera(), kVendor))
            : new LogsReceiverDialog(camera(), kVendor);
    open(dialog);
    // In the SD card row a refused login must not have started a format; in the other rows the
    // number stays as it is anyway.
    const int formatsBefore = formats();
    QVERIFY(toPasswordStep(dialog));
    QCOMPARE(labelText("logInText", dialog),
             text(QStringLiteral("Enter user name and password to proceed."),
                  QStringLiteral("操作を続けるには、ユーザー名とパスワードを入力してください。")));
    QCOMPARE(window_->focusWidget(), field("userNameField", dialog));
    QCOMPARE(field("passwordField", dialog)->echoMode(), QLineEdit::Password);
    // The switch shows the typed password in the clear, which is visible from outside as the
    // field's echo mode.
    find<QAbstractButton>(QStringLiteral("showPasswordSwitch"), dialog)->click();
    QCOMPARE(field("passwordField", dialog)->echoMode(), QLineEdit::Normal);

    // The camera answers the login with a failing code: refused, the step stays.
    QVERIFY(lab_->set(camera(), {{"firmwareFault", "lapiFailure"},
                                 {"firmwareFaultPaths", QJsonArray{kLoginPath}}}));
    QVERIFY(logIn(dialog));
    // The refusal arrives as an answer with a failing code, so it is told next to the field and
    // the user can go on. A password refused by the transport takes the other way, see
    // wrongPasswordIsAnError().
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("passwordError"), dialog); }));
    QCOMPARE(labelText("passwordError", dialog),
             text(QStringLiteral("Password is not correct"),
                  QStringLiteral("パスワードが正しくありません")));
    QVERIFY(find(QStringLiteral("passwordField"), dialog));
    QCOMPARE(formats(), formatsBefore);

    // Enter in the password field tries again, with a new login.
    QVERIFY(lab_->set(camera(), {{"firmwareFault", "none"}}));
    // Emptied so that the count below holds the second attempt alone.
    lab_->clearFirmwareRequests(camera());
    // Nothing is typed again: the entries of the refused attempt must still be in the fields.
    QTest::keyClick(field("passwordField", dialog), Qt::Key_Return);
    // The field disappears when the wizard leaves the password step, whichever step comes next in
    // the three wizards.
    QVERIFY(
        test_support::waitUntil([&] { return !find(QStringLiteral("passwordField"), dialog); }));
    // One request with credentials: pressing Enter must not start the login twice.
    QVERIFY(count(lab_->firmwareRequests(camera()), kLoginPath) == 1);
  }

  // A password the camera refuses twice is the transport's AuthenticationException: an error.
  void wrongPasswordIsAnError_data() { loginRefusedThenAccepted_data(); }

  void wrongPasswordIsAnError() {
    QFETCH(QString, wizard);
    // Made as in loginRefusedThenAccepted().
    WizardDialog* dialog =
        wizard == QLatin1String("network")
            ? static_cast<WizardDialog*>(new NetworkSettingDialog(camera(), kVendor))
        : wizard == QLatin1String("sd")
            ? static_cast<WizardDialog*>(new SDCardFormatterDialog(camera(), kVendor))
            : new LogsReceiverDialog(camera(), kVendor);
    open(dialog);
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog, QStringLiteral("wrong")));
    // Found by its label and not by the step name, because the dialog is held here as the base
    // class that the three wizards share.
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("errorText"), dialog); }));
    QCOMPARE(labelText("errorText", dialog), text(kCommunication, kCommunicationJa));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Exception:\nAuthenticationException: Password error.")));
  }

  // A line break in the entries (pasted with a password) is refused in the form, with its reason,
  // before anything is sent to the camera.
  void controlCharactersInTheLogInAreRefused() {
    auto* dialog = open(new NetworkSettingDialog(camera(), kVendor));
    QVERIFY(toPasswordStep(dialog));
    // Taken at the password step, so whatever the wizard sends before it is already included. An
    // equal number afterwards shows that the entry was refused before a request was made.
    const auto sentBefore = lab_->firmwareRequests(camera()).size();
    QVERIFY(logIn(dialog, QStringLiteral("pw\r\nX-Injected: 1")));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("passwordError"), dialog); }));
    QCOMPARE(labelText("passwordError", dialog),
             text(QStringLiteral("The user name and password cannot hold control characters."),
                  QString::fromUtf8("ユーザー名とパスワードに制御文字は使えません。")));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.enteringPassword"));
    QCOMPARE(lab_->firmwareRequests(camera()).size(), sentBefore);
    // Corrected, the login goes on.
    QVERIFY(logIn(dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.selectSetting")),
             QStringLiteral("_Step.selectSetting"));
  }

  // --- Network ---------------------------------------------------------------------------------

  void wiredApply_data() {
    QTest::addColumn<bool>("dhcp");
    // With DHCP on, the address list is written back as it was read; only the type changes.
    QTest::newRow("DHCP on: the fields as they stand, type 2") << true;
    QTest::newRow("DHCP off: the new address, type 0") << false;
  }

  void wiredApply() {
    QFETCH(bool, dhcp);
    NetworkSettingDialog* dialog = networkAt(false);
    QVERIFY(dialog);
    QCOMPARE(reach(dialog, QStringLiteral("_Step.ethSetting")), QStringLiteral("_Step.ethSetting"));
    QCOMPARE(labelText("settingHeading", dialog), text(QStringLiteral("Wired LAN network setting"),
                                                       QStringLiteral("有線LANネットワーク設定")));
    // The values come from kWiredInterface, read from the camera before the step's fields are
    // filled.
    QCOMPARE(fieldText("ipAddressField", dialog), QStringLiteral("192.0.2.10"));
    QCOMPARE(fieldText("netmaskField", dialog), QStringLiteral("255.255.255.0"));
    QCOMPARE(fieldText("gatewayField", dialog), QStringLiteral("192.0.2.1"));
    // The box says whether DHCP is on: its words stay when it is clicked.
    const QString dhcpWords = text(QStringLiteral("DHCP enabled"), QStringLiteral("DHCP で取得"));
    auto* dhcpSwitch = find<QAbstractButton>(QStringLiteral("dhcpSwitch"), dialog);
    QCOMPARE(dhcpSwitch->text(), dhcpWords);
    QVERIFY(!dhcpSwitch->isChecked());
    // Nothing has been changed yet, so there is nothing to apply.
    QVERIFY(!enabled("applyButton", dialog));
    if (dhcp) {
      dhcpSwitch->click();
      // Looked up again after the click, so the test also holds if the click has the page built
      // anew.
      dhcpSwitch = find<QAbstractButton>(QStringLiteral("dhcpSwitch"), dialog);
      QVERIFY(dhcpSwitch->isChecked());
      QCOMPARE(dhcpSwitch->text(), dhcpWords);
      // With DHCP the address is not the user's to enter, so the field is locked.
      QVERIFY(!field("ipAddressField", dialog)->isEnabled());
    } else {
      QLineEdit* address = field("ipAddressField", dialog);
      address->setFocus();
      // With the text selected, the first key replaces the old address and does not add to it.
      address->selectAll();
      QTest::keyClicks(address, QStringLiteral("192.0.2.77"));
      // Apply comes at once, and the field keeps the focus.
      QCOMPARE(window_->focusWidget(), address);
      QTest::keyClicks(field("gatewayField", dialog), QStringLiteral("0"));
    }
    QVERIFY(enabled("applyButton", dialog));
    QVERIFY(test_support::click(QStringLiteral("applyButton"), dialog));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Network setting is completed."),
                  QStringLiteral("ネットワーク設定を完了しました。")));
    // Built from the original settings with just the members the user touched, so the comparison
    // also covers what must stay: DNS servers, IPv6, MTU and VendorExtra.
    QJsonObject expected = kWiredInterface;
    QJsonObject v4 = expected.value("IPv4").toObject();
    v4["IPGetType"] = dhcp ? 2 : 0;
    if (!dhcp) {
      v4["AddressList"] = QJsonArray{QJsonObject{
          {"Address", "192.0.2.77"}, {"Netmask", "255.255.255.0"}, {"Gateway", "192.0.2.10"}}};
    }
    expected["IPv4"] = v4;
    // Read from the camera's state and not from the request, so it shows what the write led to.
    QCOMPARE(lab_->camera(camera()).value("networkInterface").toObject(), expected);
  }

  // A scan the camera refuses (its Wi-Fi is off) switches the Wi-Fi on in mode 0, keeping the rest
  // of its configuration; the networks come with a later refresh.
  void wifiScanFailingSwitchesWifiOn() {
    // Only these two members differ from the usual configuration, and both have to be back
    // afterwards.
    QJsonObject off = kWifiConfiguration;
    off["Enabled"] = 0;
    off["Mode"] = 1;
    // Set before the wizard opens: the Wi-Fi step reads the configuration as soon as it shows.
    QVERIFY(lab_->set(camera(), {{"wifiConfiguration", off}}));
    NetworkSettingDialog* dialog = networkAt(true);
    QVERIFY(dialog);
    QCOMPARE(reach(dialog, QStringLiteral("_Step.wifiSetting")),
             QStringLiteral("_Step.wifiSetting"));
    // Until the first tick: nothing known of the link.
    for (const char* name : {"linkStatusValue", "linkedSsidValue", "linkedAddressValue",
                             "linkedNetmaskValue", "linkedGatewayValue"}) {
      // Must be read before the test waits for anything else, as the first refresh replaces the
      // dashes.
      QCOMPARE(labelText(name, dialog), QStringLiteral("--------"));
    }
    QCOMPARE(labelText("signalPercentValue", dialog), QStringLiteral("0"));
    // The timer starts when the reading is through, and by then the Wi-Fi has been switched on as
    // well.
    QVERIFY(test_support::waitUntil([&] { return dialog->refreshTimerActive(); }));
    // The whole configuration is compared, so switching on must leave the network and the access
    // point settings as they were.
    QJsonObject on = kWifiConfiguration;
    QCOMPARE(lab_->camera(camera()).value("wifiConfiguration").toObject(), on);
    dialog->showWifiPage(NetworkSettingDialog::WifiSettingPage::connection);
    QVERIFY(test_support::waitUntil([&] {
      // Looked up anew in every round and tested for null, as the list may not be there yet; it is
      // filled by a refresh after the Wi-Fi came on.
      auto* scan = find<QComboBox>(QStringLiteral("scanChoice"), dialog);
      return scan && scan->isEnabled() && scan->count() == 3;
    }));
    // The camera's configuration fills the connection page.
    QCOMPARE(fieldText("ssidField", dialog), QStringLiteral("Lobby"));
    // These names stand for EncryptType 3 and AuthMode 1 of kWifiConfiguration.
    QCOMPARE(find<QComboBox>(QStringLiteral("encryptionChoice"), dialog)->currentText(),
             QStringLiteral("TKIP"));
    QCOMPARE(find<QComboBox>(QStringLiteral("authenticationChoice"), dialog)->currentText(),
             QStringLiteral("SHARED"));
    // Filling the fields from the camera is not a change by the user and must not offer Apply.
    QVERIFY(!dialog->changed());
  }

  // The link as the camera reports it, while the step shows: status, values and the signal icon.
  void wifiLinkWhileShown() {
    NetworkSettingDialog* dialog = networkAt(true);
    QVERIFY(dialog);
    QCOMPARE(reach(dialog, QStringLiteral("_Step.wifiSetting")),
             QStringLiteral("_Step.wifiSetting"));
    QCOMPARE(labelText("settingHeading", dialog),
             text(QStringLiteral("Wi-Fi network setting"), QStringLiteral("WiFiネットワーク設定")));
    // Compared without text(): the link status is shown in the same words in the English and the
    // Japanese run.
    QVERIFY(
        test_support::waitUntil([&] { return labelText("linkStatusValue", dialog) == "切断"; }));
    using Icon = NetworkSettingDialog::SignalIcon;
    // Both sides of the limits at 20, 40, 60 and 80 percent: 19 shows no bar and 20 shows one, 79
    // shows three and 80 the full icon.
    const QList<std::pair<int, Icon>> thresholds{
        {19, Icon::none},    {20, Icon::oneBar},    {39, Icon::oneBar},    {40, Icon::twoBars},
        {59, Icon::twoBars}, {60, Icon::threeBars}, {79, Icon::threeBars}, {80, Icon::full}};
    for (const auto& [percent, icon] : thresholds) {
      QVERIFY(lab_->set(camera(), {{"wifiLinkStatus", linkStatus(1, percent)}}));
      // Neighbouring values differ, so the new number on the screen proves that a fresh report has
      // arrived. Only then does the icon belong to this percentage.
      QVERIFY2(test_support::waitUntil([&] {
                 return labelText("signalPercentValue", dialog) == QString::number(percent);
               }),
               qPrintable(QString::number(percent)));
      QCOMPARE(dialog->signalIcon(), icon);
    }
    QCOMPARE(labelText("linkStatusValue", dialog), QStringLiteral("接続"));
    QCOMPARE(labelText("linkedSsidValue", dialog), QStringLiteral("Office-5F"));
    QCOMPARE(labelText("linkedAddressValue", dialog), QStringLiteral("198.51.100.20"));
    QCOMPARE(labelText("linkedGatewayValue", dialog), QStringLiteral("198.51.100.1"));
    QVERIFY(lab_->set(camera(), {{"wifiLinkStatus", linkStatus(0, 0)}}));
    QVERIFY(
        test_support::waitUntil([&] { return labelText("linkStatusValue", dialog) == "切断"; }));
    QCOMPARE(dialog->signalIcon(), Icon::none);

    // Close ends the timer: the camera hears no more link reads.
    QPointer<NetworkSettingDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    // A read that was on its way when the dialog closed may still arrive. It has to be in the
    // first count, or the second would differ for no reason.
    QTest::qWait(50);
    const int reads = count(lab_->firmwareRequests(camera()), "/LAPI/V1.0/NetWork/WiFi/LinkStatus");
    // Long enough for further refreshes to show up if the timer were still running.
    QTest::qWait(200);
    QCOMPARE(count(lab_->firmwareRequests(camera()), "/LAPI/V1.0/NetWork/WiFi/LinkStatus"), reads);
  }

  void wifiApplyWritesTheChosenNetwork() {
    NetworkSettingDialog* dialog = networkAt(true);
    QVERIFY(dialog);
    QCOMPARE(reach(dialog, QStringLiteral("_Step.wifiSetting")),
             QStringLiteral("_Step.wifiSetting"));
    // The step shows while the camera's settings are still being read: the user starts after.
    QVERIFY(test_support::waitUntil([&] { return dialog->refreshTimerActive(); }));
    QVERIFY(test_support::click(QStringLiteral("connectionPageButton"), dialog));
    auto* scan = find<QComboBox>(QStringLiteral("scanChoice"), dialog);
    QVERIFY(test_support::waitUntil([&] { return scan->isEnabled() && scan->count() == 3; }));
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user.
    // The signal is therefore sent by hand; without it the wizard would not take over the network.
    scan->setCurrentIndex(1);
    Q_EMIT scan->activated(1);
    QCOMPARE(fieldText("ssidField", dialog), QString::fromUtf8("倉庫-AP"));
    // The chosen network brings its own encryption and authentication along; they are found below
    // as the numbers 4 and 2.
    QCOMPARE(find<QComboBox>(QStringLiteral("encryptionChoice"), dialog)->currentText(),
             QStringLiteral("CCMP-TKIP"));
    QCOMPARE(find<QComboBox>(QStringLiteral("authenticationChoice"), dialog)->currentText(),
             QStringLiteral("WPA-PSK WPA2-PSK"));
    QTest::keyClicks(field("wifiPasswordField", dialog), QStringLiteral("wifi secret"));
    QVERIFY(test_support::click(QStringLiteral("ipAddressPageButton"), dialog));
    find<QAbstractButton>(QStringLiteral("dhcpSwitch"), dialog)->click();
    QVERIFY(test_support::click(QStringLiteral("applyButton"), dialog));
    // An apply is over when the wizard regards the fields as unchanged again. The longer limit
    // leaves time for the several reads and writes it takes.
    QVERIFY(test_support::waitUntil([&] { return !dialog->changed(); }, 10000));
    QVERIFY(!find(QStringLiteral("busyIndicator"), window_.get()));
    // Unlike the wired setting, which ends in the finished step, the Wi-Fi step stays open and
    // tells its success in the snack bar.
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.wifiSetting"));
    QVERIFY(!enabled("applyButton", dialog));
    QCOMPARE(find<QLabel>(QStringLiteral("snackBarMessage"), window_.get())->text(),
             text(QStringLiteral("Wi-Fi settings applied."),
                  QString::fromUtf8("Wi-Fiの設定を適用しました。")));
    const QJsonObject state = lab_->camera(camera());
    const QJsonObject written = state.value("wifiConfiguration").toObject();
    QCOMPARE(written.value("NormalCfg").toObject().value("SSID").toString(),
             QString::fromUtf8("倉庫-AP"));
    // 4 and 2 are the numbers behind CCMP-TKIP and WPA-PSK WPA2-PSK. KeyIndex has no part in the
    // choice and keeps its 1.
    QCOMPARE(written.value("NormalCfg").toObject().value("EncryptType").toInt(), 4);
    QCOMPARE(written.value("NormalCfg").toObject().value("AuthMode").toInt(), 2);
    QCOMPARE(written.value("NormalCfg").toObject().value("KeyIndex").toInt(), 1);
    QCOMPARE(written.value("APCfg").toObject(), kWifiConfiguration.value("APCfg").toObject());
    // The simulated camera gives out a hash of the key it was sent and not the key, so the hash of
    // the typed password is compared.
    QCOMPARE(state.value("wifiKeySha256").toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash("wifi secret", QCryptographicHash::Sha256).toHex()));
    // Switching DHCP on changes the type from 0 to 2 and leaves the address, netmask and gateway
    // as they were.
    QJsonObject ipv4 = kWifiIpv4;
    ipv4["IPGetType"] = 2;
    QCOMPARE(state.value("wifiIpv4").toObject(), ipv4);
  }

  // Every answer of an apply is looked at: a refusal ends in the error step with the camera's
  // answer for "Copy exception", never in "completed" or a silent stay. A Wi-Fi configuration
  // that cannot be read keeps the IPv4 settings from nothing: they are written all the same, and
  // the failure is told after.
  void applyRefused_data() {
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<QString>("refusedPath");
    QTest::addColumn<bool>("addressWritten");
    // The method in front of the path limits the fault to it: the read can be refused while the
    // write would pass, and the other way round.
    QTest::newRow("wired read") << false << "GET /LAPI/V1.0/Network/Interfaces/1" << false;
    QTest::newRow("wired write") << false << "PUT /LAPI/V1.0/Network/Interfaces/1" << false;
    QTest::newRow("Wi-Fi configuration read")
        << true << "GET /LAPI/V1.0/NetWork/WiFi/Configuration" << true;
    // With the configuration write refused the address is not written either: the configuration
    // goes first, and its refusal ends the apply.
    QTest::newRow("Wi-Fi configuration write")
        << true << "PUT /LAPI/V1.0/NetWork/WiFi/Configuration" << false;
    QTest::newRow("Wi-Fi IPv4 read")
        << true << "GET /LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4" << false;
    QTest::newRow("Wi-Fi IPv4 write")
        << true << "PUT /LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4" << false;
  }

  void applyRefused() {
    QFETCH(bool, wifi);
    QFETCH(QString, refusedPath);
    QFETCH(bool, addressWritten);
    AppStates::commonStateProvider().setInvestigationMode(true);
    // The settings are read while the camera still works; the fault comes after, so it can only
    // hit the apply.
    NetworkSettingDialog* dialog = atSettingStep(wifi);
    QVERIFY(dialog);
    if (wifi) {
      QVERIFY(test_support::click(QStringLiteral("ipAddressPageButton"), dialog));
    }
    // A failure of this kind comes as an ordinary HTTP answer whose body carries the failing code,
    // so the wizard has to look into the body to notice it.
    QVERIFY(lab_->set(camera(), {{"firmwareFault", "lapiFailure"},
                                 {"firmwareFaultPaths", QJsonArray{refusedPath}}}));
    QLineEdit* address = field("ipAddressField", dialog);
    // Typing over the old address is the change that makes Apply available.
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("198.51.100.33"));
    QVERIFY(test_support::click(QStringLiteral("applyButton"), dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.showingError")),
             QStringLiteral("_Step.showingError"));
    // Without its removal the window would stay locked behind the error step.
    QVERIFY(!find(QStringLiteral("busyIndicator"), window_.get()));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    const QString copied = QGuiApplication::clipboard()->text();
    // The copied text must hold the status and the body of the answer: 200 alone would look like a
    // success, and ResponseCode shows that the body is there too.
    QVERIFY2(copied.contains(QStringLiteral("The camera answered HTTP 200: ")), qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("ResponseCode")));
    const QJsonObject state = lab_->camera(camera());
    // The same typed address is looked for at two depths, directly in the Wi-Fi settings and in
    // the first entry of the wired address list.
    const QString written = wifi ? state.value("wifiIpv4").toObject().value("Address").toString()
                                 : state.value("networkInterface")
                                       .toObject()
                                       .value("IPv4")
                                       .toObject()
                                       .value("AddressList")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("Address")
                                       .toString();
    // Checks both directions: the address has to be there in the row that expects it and must be
    // missing in the others.
    QCOMPARE(written == QStringLiteral("198.51.100.33"), addressWritten);
  }

  // Members of the wrong type in any answer the wizard changes and writes back end in the error
  // step, never in a window locked under the busy indicator.
  void wronglyTypedAnswersAreFailures_data() {
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("json");
    // The rows are valid JSON with a single member of the wrong kind, so parsing succeeds and the
    // failure has to be noticed when the member is used.
    QTest::newRow("NormalCfg a text") << true << "wifiConfiguration"
                                      << R"({"Enabled":1,"Mode":0,"NormalCfg":"x"})";
    QTest::newRow("NormalCfg a list") << true << "wifiConfiguration"
                                      << R"({"Enabled":1,"Mode":0,"NormalCfg":[1]})";
    QTest::newRow("NormalCfg a number") << true << "wifiConfiguration"
                                        << R"({"Enabled":1,"Mode":0,"NormalCfg":7})";
    QTest::newRow("IPv4 a text") << false << "networkInterface"
                                 << R"({"ID":1,"IPv4":"x"})";
    QTest::newRow("AddressList an object")
        << false << "networkInterface"
        << R"({"ID":1,"IPv4":{"IPGetType":0,"AddressList":{"Address":"x"}}})";
    // The list is a list here, but its entry is no object that an address could be written into.
    QTest::newRow("AddressList of texts")
        << false << "networkInterface"
        << R"({"ID":1,"IPv4":{"IPGetType":0,"AddressList":["x"]}})";
    // The type is right but there is no first entry to change.
    QTest::newRow("AddressList empty") << false << "networkInterface"
                                       << R"({"ID":1,"IPv4":{"IPGetType":0,"AddressList":[]}})";
  }

  void wronglyTypedAnswersAreFailures() {
    QFETCH(bool, wifi);
    QFETCH(QString, member);
    QFETCH(QString, json);
    // Reached with proper settings. The malformed ones are set afterwards, so it is the apply,
    // which reads the settings again before it writes, that meets them.
    NetworkSettingDialog* dialog = atSettingStep(wifi);
    QVERIFY(dialog);
    QVERIFY(lab_->set(camera(), {{member, QJsonDocument::fromJson(json.toUtf8()).object()}}));
    if (wifi) {
      QVERIFY(test_support::click(QStringLiteral("ipAddressPageButton"), dialog));
    }
    QLineEdit* address = field("ipAddressField", dialog);
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("198.51.100.34"));
    QVERIFY(test_support::click(QStringLiteral("applyButton"), dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.showingError")),
             QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), QStringLiteral("_ErrorCode.communicationFailed"));
    QVERIFY(!find(QStringLiteral("busyIndicator"), window_.get()));
    // The error step must also be one the user can leave.
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
  }

  // --- Logs ------------------------------------------------------------------------------------

  void logsFilePath_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");  // "-": none
    QTest::newRow("query") << "/LAPI/V1.0/System/FileDownload/FileStream?FilePath=/tmp/log.tgz"
                           << "/tmp/log.tgz";
    // The path starts after the first "=", and later ones belong to it: "/x?FilePath=/a=b=c" gives
    // "/a=b=c".
    QTest::newRow("further = kept") << "/x?FilePath=/a=b=c"
                                    << "/a=b=c";
    QTest::newRow("no =") << "/LAPI/V1.0/System/FileDownload/FileStream"
                          << "-";
    // An empty path counts as none, the same as an address without "=".
    QTest::newRow("= last") << "/x?FilePath="
                            << "-";
  }

  void logsFilePath() {
    QFETCH(QString, url);
    QFETCH(QString, path);
    const std::optional<QString> found = LogsReceiverDialog::filePathOf(url);
    // A missing path is mapped to "-", so that rows with and without one share a single
    // comparison.
    QCOMPARE(found.value_or(QStringLiteral("-")), path);
  }

  // The pack status stays 1 for a while: the wizard polls until it is 2, then downloads the
  // archive and writes it whole under the name the rule gives.
  void logsRetrieved_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // The ending is added unless the name already has it in small letters with something in front.
    QTest::newRow("camlogs") << "camlogs"
                             << "camlogs.tgz";
    QTest::newRow("camlogs.TGZ: case counts") << "camlogs.TGZ"
                                              << "camlogs.TGZ.tgz";
    // The name consists of the ending alone, which does not count as having one.
    QTest::newRow(".tgz alone") << ".tgz"
                                << ".tgz.tgz";
    QTest::newRow("a.tgz") << "a.tgz"
                           << "a.tgz";
  }

  void logsRetrieved() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // Packing takes longer than one poll, so the wizard has to ask at least twice. The size is
    // unlike the usual 65536, so the archive can only be the one asked for here.
    QVERIFY(lab_->set(camera(), {{"logsPackSeconds", 1.2}, {"firmwareLogsSize", 200000}}));
    // Something is already stored under the final name. The size check at the end shows that it
    // was replaced and not added to.
    QVERIFY(writeFile(path(written), "an older file"));
    // Installed before the wizard opens; the reference gives access to the requests the wizard
    // makes of the file dialog.
    ScriptedFileDialogs& dialogs = ScriptedFileDialogs::install({path(chosen)});
    auto* dialog = open(new LogsReceiverDialog(camera(), kVendor));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Retrieve logs"), QStringLiteral("ログを取得")));
    QCOMPARE(labelText("stepText", dialog),
             text(QStringLiteral("Retrieving logs from this network camera. Press \"Next\" button "
                                 "to proceed."),
                  QStringLiteral("このネットワークカメラからログを取得します。操作を続けるには"
                                 "\"次へ\"ボタンを押してください。")));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    QCOMPARE(reach(dialog, QStringLiteral("_Step.prepering")), QStringLiteral("_Step.prepering"));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Prepering..."), QStringLiteral("準備中...")));
    QVERIFY(!enabled("nextButton", dialog));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog), text(QStringLiteral("Logs are retrieved!"),
                                                     QStringLiteral("ログの取得が完了しました!")));
    // Shows that the wizard really went through the waiting and did not find the archive ready at
    // the first question.
    QVERIFY(count(lab_->firmwareRequests(camera()), "/LAPI/V1.0/System/Diagnosis/PackStatus") >= 2);
    // One question to the user for one archive, however often the camera was polled.
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].title,
             text(QStringLiteral("Enter a file name for logs archive"),
                  QStringLiteral("ログアーカイブのファイル名を入力してください")));
    QCOMPARE(dialogs.requests[0].extension, QStringLiteral("tgz"));
    QCOMPARE(dialogs.requests[0].suggestedName, QStringLiteral("logs.tgz"));
    const QByteArray archive = readFile(path(written));
    // The full length: an archive cut off on the way or while writing would be shorter.
    QCOMPARE(archive.size(), 200000);
    QVERIFY(archive.startsWith("\x1f\x8b"));  // gzip
    QVERIFY(logLines().contains(QStringLiteral("Packing finished. Receiving...")));
    QVERIFY(logLines().contains(QStringLiteral("200000 bytes received.")));
  }

  void logsNotSaved_data() {
    QTest::addColumn<QString>("answer");  // "" cancels; otherwise under the test's folder
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << ""
                               << "_ErrorCode.operationCanceled"
                               << text(QStringLiteral("Operation canceled."),
                                       QStringLiteral("操作がキャンセルされました。"));
    // The folder in this path is an ordinary file, so nothing can be created below it, whatever
    // rights the test runs with.
    QTest::newRow("unwritable folder") << "plain-file/logs.tgz"
                                       << "_ErrorCode.savingFailed"
                                       << text(QStringLiteral("The logs archive could not be "
                                                              "written to the chosen file."),
                                               QStringLiteral("ログアーカイブを選択したファイルに"
                                                              "書き込めませんでした。"));
  }

  void logsNotSaved() {
    QFETCH(QString, answer);
    QFETCH(QString, errorCode);
    QFETCH(QString, message);
    // Present in both rows, so the folder listing at the end can be the same for both.
    QVERIFY(writeFile(path(QStringLiteral("plain-file")), "a file, not a folder"));
    // A null name stands for the user cancelling the file dialog.
    ScriptedFileDialogs::install({answer.isEmpty() ? QString() : path(answer)});
    auto* dialog = open(new LogsReceiverDialog(camera(), kVendor));
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), errorCode);
    QCOMPARE(labelText("errorText", dialog), message);
    // Neither a cancelled nor a failed save may leave a partly written archive or a helper file
    // behind.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("plain-file")});
    // Cancelling is the user's own decision, so only the failed write is checked for a copied
    // exception.
    if (!answer.isEmpty()) {
      QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
      QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("FileSystemException")));
    }
  }

  // --- Waits without end, and closing ------------------------------------------------------

  // A camera that never finishes: after a while without progress the polling step offers a way
  // out (Cancel in the box, the close icon full-window), and leaving ends the polling at once.
  void pollingWithoutEndCanBeLeft_data() {
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("camera");  // a formatted camera stays away: one of its own each
    QTest::newRow("logs, box") << "logs" << false << 1;
    QTest::newRow("logs, full window") << "logs" << true << 1;
    QTest::newRow("sd card probes, box") << "sd" << false << 2;
    QTest::newRow("sd card probes, full window") << "sd" << true << 3;
  }

  void pollingWithoutEndCanBeLeft() {
    QFETCH(QString, wizard);
    QFETCH(bool, narrow);
    QFETCH(int, camera);
    const QString address = host(camera);
    if (narrow) {
      window_->resize(400, 760);
    }
    // 86400 seconds are a day, so neither the packing nor the format comes to an end during the
    // test. Both are set at once, as only the one belonging to the wizard has an effect.
    QVERIFY(lab_->set(address, {{"logsPackSeconds", 86400}, {"formatSeconds", 86400}}));
    const bool logs = wizard == QLatin1String("logs");
    WizardDialog* dialog =
        logs ? static_cast<WizardDialog*>(new LogsReceiverDialog(address, kVendor))
             : new SDCardFormatterDialog(address, kVendor);
    open(dialog);
    QPointer<WizardDialog> guard(dialog);
    QVERIFY(toPasswordStep(dialog));
    QVERIFY(logIn(dialog));
    const QString way = narrow ? QStringLiteral("closeIconButton") : QStringLiteral("cancelButton");
    if (logs) {
      QCOMPARE(reach(static_cast<LogsReceiverDialog*>(dialog), QStringLiteral("_Step.prepering")),
               QStringLiteral("_Step.prepering"));
    } else {
      // The indicator without a value appears after the fixed wait, when the probing begins. Until
      // then the wizard would not be polling at all.
      QVERIFY(test_support::waitUntil(
          [&] { return find(QStringLiteral("linearProgressIndicator"), dialog); }));
    }
    // At first there must be no way out. The two forms show that differently: the close icon is
    // there but disabled, while the Cancel button does not exist yet.
    if (narrow) {
      QVERIFY(!enabled("closeIconButton", dialog));
    } else {
      QVERIFY(!find(QStringLiteral("cancelButton"), dialog));
    }
    QVERIFY(test_support::waitUntil([&] { return enabled(qPrintable(way), dialog); }));
    // What the camera hears of the polling: pack status reads, or probes (refused while the
    // camera is away, so counted by the log lines of their failures).
    const auto polls = [&] {
      return logs ? count(lab_->firmwareRequests(address),
                          QStringLiteral("/LAPI/V1.0/System/Diagnosis/PackStatus"))
                  : int(logLines().filter(QStringLiteral("Getting system time failed.")).size());
    };
    // Without a first poll the silence checked below would prove nothing.
    QVERIFY(test_support::waitUntil([&] { return polls() > 0; }));
    QVERIFY(test_support::click(way, dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    QTest::qWait(30);
    // Taken a moment after the dialog has gone, so a poll that was still under way is already
    // counted.
    const int before = polls();
    QTest::qWait(200);
    QCOMPARE(polls(), before);
  }

  // Closing by every way a step offers, in both forms; the dialog goes and nothing is left running.
  void closeAtEveryStep_data() {
    QTest::addColumn<bool>("narrow");
    QTest::newRow("box") << false;
    QTest::newRow("full window") << true;
  }

  void closeAtEveryStep() {
    QFETCH(bool, narrow);
    if (narrow) {
      window_->resize(400, 760);
    }
    // closeBy() takes the first of these that is there and enabled, so the order decides where a
    // step offers more than one.
    const QStringList ways{QStringLiteral("cancelButton"), QStringLiteral("closeButton"),
                           QStringLiteral("finishButton"), QStringLiteral("closeIconButton")};
    const auto closeBy = [&](WizardDialog* dialog, const QString& what) {
      QPointer<WizardDialog> guard(dialog);
      for (const QString& way : ways) {
        // enabled() is false for a missing button as well, so the list can hold buttons that a
        // step does not have.
        if (enabled(qPrintable(way), dialog)) {
          test_support::click(way, dialog);
          break;
        }
      }
      // The comma expression is there for the failure case: it logs the step's name and then
      // yields false, since QVERIFY alone would not say which step of the loop stayed open.
      return test_support::waitUntil([&] { return guard.isNull(); }, 2000) ||
             (qWarning("%s did not close", qPrintable(what)), false);
    };
    using Network = NetworkSettingDialog::Step;
    // Steps at which the wizard waits for the user. Leaving while it is at work is covered by
    // pollingWithoutEndCanBeLeft() and destroyedWhileWorking().
    for (Network step : {Network::introducing, Network::enteringPassword, Network::ethSetting,
                         Network::wifiSetting, Network::finished, Network::showingError}) {
      auto* dialog = open(new NetworkSettingDialog(camera(), kVendor));
      // Jumps to the step without talking to the camera, so the loop needs no login for each of
      // them.
      dialog->showOffline(step);
      QVERIFY(closeBy(dialog, dialog->stepName()));
    }
    using Sd = SDCardFormatterDialog::Step;
    for (Sd step : {Sd::introducing, Sd::enteringPassword, Sd::finished, Sd::showingError}) {
      auto* dialog = open(new SDCardFormatterDialog(camera(), kVendor));
      dialog->showOffline(step);
      QVERIFY(closeBy(dialog, dialog->stepName()));
    }
    using Logs = LogsReceiverDialog::Step;
    for (Logs step :
         {Logs::introducing, Logs::enteringPassword, Logs::finished, Logs::showingError}) {
      auto* dialog = open(new LogsReceiverDialog(camera(), kVendor));
      dialog->showOffline(step);
      QVERIFY(closeBy(dialog, dialog->stepName()));
    }
  }

  // The window goes away while a request, a wait or the refresh timer runs: nothing crashes (the
  // sanitizer build runs this too) and the camera hears no more from the dialog.
  void destroyedWhileWorking_data() {
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<QString>("moment");
    QTest::newRow("network, login in flight") << "network"
                                              << "login";
    QTest::newRow("network, refresh timer") << "network"
                                            << "timer";
    QTest::newRow("network, wifi apply in flight") << "network"
                                                   << "apply";
    QTest::newRow("sd card, login in flight") << "sd"
                                              << "login";
    QTest::newRow("sd card, fixed wait") << "sd"
                                         << "wait";
    QTest::newRow("sd card, probe in flight") << "sd"
                                              << "probe";
    QTest::newRow("logs, pack status wait") << "logs"
                                            << "wait";
    QTest::newRow("logs, download in flight") << "logs"
                                              << "download";
    QTest::newRow("logs, save dialog open") << "logs"
                                            << "save";
  }

  void destroyedWhileWorking() {
    QFETCH(QString, wizard);
    QFETCH(QString, moment);
    // The file dialog answers 300 ms late. In the row with the open save dialog its answer
    // therefore comes when the wizard is long gone.
    ScriptedFileDialogs::install({path(QStringLiteral("late.tgz"))}).answerDelayMs = 300;
    QPointer<WizardDialog> dialog;
    // Makes the camera leave requests to one path unanswered, which holds the wizard at that
    // request for as long as the test needs.
    const auto silent = [&](const QString& path) {
      return lab_->set(camera(),
                       {{"firmwareFault", "silent"}, {"firmwareFaultPaths", QJsonArray{path}}});
    };
    // The login fault has to be in place before the wizard gets there; the other moments need a
    // login that works.
    if (moment == QLatin1String("login")) {
      QVERIFY(silent(kLoginPath));
    }
    if (wizard == QLatin1String("network")) {
      if (moment == QLatin1String("login")) {
        dialog = open(new NetworkSettingDialog(camera(), kVendor));
        QVERIFY(toPasswordStep(dialog));
        QVERIFY(logIn(dialog));
      } else {
        auto* network = networkAt(true);
        // Assigned before the check, so the QPointer follows the dialog from the start.
        dialog = network;
        QVERIFY(network);
        QVERIFY(test_support::waitUntil([&] { return network->refreshTimerActive(); }));
        if (moment == QLatin1String("apply")) {
          // Set after the settings have been read, since the same path is read when the step opens
          // and would hold it up there.
          QVERIFY(silent(QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4")));
          QVERIFY(test_support::click(QStringLiteral("ipAddressPageButton"), network));
          find<QAbstractButton>(QStringLiteral("dhcpSwitch"), network)->click();
          QVERIFY(test_support::click(QStringLiteral("applyButton"), network));
          // The busy indicator shows that the apply has begun and is now waiting for the silent
          // answer.
          QVERIFY(test_support::waitUntil(
              [&] { return find(QStringLiteral("busyIndicator"), window_.get()); }));
        }
      }
    } else if (wizard == QLatin1String("sd")) {
      const int formatsBefore = formats();
      // Before the wizard opens, so that the very first probe after the format gets no answer.
      if (moment == QLatin1String("probe")) {
        QVERIFY(silent(QStringLiteral("/LAPI/V1.0/System/Time")));
      }
      dialog = open(new SDCardFormatterDialog(camera(), kVendor));
      QVERIFY(toPasswordStep(dialog));
      QVERIFY(logIn(dialog));
      if (moment == QLatin1String("probe")) {
        // The camera has the probe in its log but does not answer it, so it is in flight from here
        // on.
        QVERIFY(test_support::waitUntil(
            [&] { return count(lab_->firmwareRequests(camera()), "/LAPI/V1.0/System/Time") > 0; }));
      } else if (moment == QLatin1String("wait")) {
        // The card has been formatted and the wizard is now in the wait before its first probe.
        QVERIFY(test_support::waitUntil([&] { return formats() == formatsBefore + 1; }));
      }
    } else {
      // A day of packing keeps the wizard polling; with 0 it goes straight on to the download.
      QVERIFY(
          lab_->set(camera(), {{"logsPackSeconds", moment == QLatin1String("wait") ? 86400 : 0}}));
      if (moment == QLatin1String("download")) {
        QVERIFY(silent(QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream")));
      }
      dialog = open(new LogsReceiverDialog(camera(), kVendor));
      QVERIFY(toPasswordStep(dialog));
      QVERIFY(logIn(dialog));
      if (moment == QLatin1String("save")) {
        QVERIFY(test_support::waitUntil([&] {
          // The dialog could vanish during the wait, so the QPointer is tested before it is used.
          // The download request together with the receiving step places the wizard at the end of
          // its work, where the file name is asked for.
          return dialog &&
                 static_cast<LogsReceiverDialog*>(dialog.data())->stepName() ==
                     QLatin1String("_Step.receiving") &&
                 count(lab_->firmwareRequests(camera()),
                       "/LAPI/V1.0/System/FileDownload/FileStream") > 0;
        }));
      } else {
        QTest::qWait(60);
      }
    }
    QTest::qWait(20);
    // The dialog must still be alive here, or the destruction below would test nothing.
    QVERIFY(dialog);
    window_.reset();
    // Checked without a turn of the event loop: the dialog is deleted together with the window and
    // not some time later.
    QVERIFY(dialog.isNull());
    // Lets requests already sent arrive, so that they are part of the number taken next.
    QTest::qWait(30);
    const int heard = lab_->firmwareRequests(camera()).size();
    // Longer than the 300 ms the file dialog takes to answer, so a late answer has come by now and
    // would have written late.tgz if something were still listening.
    QTest::qWait(400);
    QCOMPARE(lab_->firmwareRequests(camera()).size(), heard);
    QVERIFY(!QFile::exists(path(QStringLiteral("late.tgz"))));
  }

 private:
  // True only if all bytes were taken. The parameter hides the method path(), so callers pass the
  // finished path.
  static bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
  }
  // An unreadable file gives a marker text and not an empty array, so it cannot pass for an empty
  // file.
  static QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
};

// Makes the application object the widgets need and runs the private slots in the order they are
// declared, with init() and cleanup() around every row.
QTEST_MAIN(TestMaintenanceDialogs)
#include "test_maintenance_dialogs.moc"
