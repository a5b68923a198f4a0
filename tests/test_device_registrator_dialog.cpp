// The registration wizard end to end: the simulated cloud starts each registration and hands out
// its connection information, the wizard gives it to the simulated camera's agent, the agent tells
// the cloud, and the cloud puts the camera into the group, where the wizard's check finds it.
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "models/aes_encryption.h"
#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"
#include "support/test_support.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/device_registrator_dialog.h"

using test_support::find;
using test_support::text;
using Step = DeviceRegistratorDialog::Step;
using Json = LabCloud::Json;

namespace {

const QString user = QStringLiteral("installer@example.com");

const char* const seed = R"({"projects": [
  {"id": "p-main", "name": "Tokyo office",
   "camera_groups": [{"id": "g-1", "name": "Entrance"}, {"id": "g-2", "name": "Parking"},
                     {"id": "g-3", "name": "Lobby"}],
   "cameras": [
     {"id": "c-dup", "name": "Existing", "model_name": "IPC322", "serial_number": "DUP-1", "camera_group": "g-1"},
     {"id": "c-old", "name": "Old entrance", "model_name": "OLD-MODEL", "serial_number": "OLD-1", "camera_group": "g-2"}]},
  {"id": "p-none", "name": "New branch", "camera_groups": [], "cameras": []}
]})";

// This test's own hosts: 127.86.0.x in English and 127.87.0.x in Japanese.
QString host(int number) {
  return test_support::ownHost(loopback::deviceRegistratorDialog, 0, number);
}
QString cameraHost() {
  return host(1);
}
QString keeperHost() {  // takes the connection information, never registers
  return host(2);
}
QString silentHost() {  // reads a request and never answers
  return host(3);
}
QString nobodyHost() {  // no agent listens here
  return host(9);
}

const QString mask = QStringLiteral("********");

// The records of the wizard's log category, "LEVEL message", for as long as it lives; every record
// still goes on to the handler before it (the suite's log capture).
class WizardLog {
 public:
  WizardLog() {
    lines_.clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
          if (context.category && qstrcmp(context.category, "device_registrator_dialog") == 0) {
            const char* level = type == QtCriticalMsg  ? "SEVERE"
                                : type == QtWarningMsg ? "WARNING"
                                : type == QtInfoMsg    ? "INFO"
                                                       : "FINE";
            lines_ << QLatin1String(level) + QLatin1Char(' ') + message;
          }
          previous_(type, context, message);
        });
  }
  ~WizardLog() { qInstallMessageHandler(previous_); }
  const QStringList& lines() const { return lines_; }
  QStringList starting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : lines_) {
      if (line.startsWith(prefix)) {
        found << line;
      }
    }
    return found;
  }

 private:
  static inline QStringList lines_;
  static inline QtMessageHandler previous_ = nullptr;
};

CommonState& state() {
  return AppStates::commonStateProvider();
}

// A text member of the service's JSON, "<not text>" otherwise.
QString str(const LabCloud::Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>())
                           : QStringLiteral("<not text>");
}

QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

}  // namespace

class TestDeviceRegistratorDialog : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<LabCamera> cameras_;
  std::unique_ptr<CloudCamApiCaller> caller_;
  std::unique_ptr<QWidget> window_;
  int finishedCalls_ = 0;

  void showWindow(int width) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 700);
    window_->show();
  }

  DeviceRegistratorDialog* openWizard(const Device& device, const QString& project,
                                      bool adminPasswordNeeded = false, bool replacing = false) {
    auto* dialog = new DeviceRegistratorDialog(
        *caller_, device, project, adminPasswordNeeded, [this] { ++finishedCalls_; }, replacing);
    dialog->open(window_.get());
    return dialog;
  }

  // Waits for the step; false (with the step reached) when it does not come.
  static bool reach(DeviceRegistratorDialog* dialog, Step step, int timeoutMs = 10000) {
    QPointer<DeviceRegistratorDialog> guard(dialog);
    const bool reached =
        test_support::waitUntil([&] { return guard && guard->step() == step; }, timeoutMs);
    if (!reached) {
      qWarning("step reached: %s", guard ? qPrintable(guard->stepName()) : "<the wizard is gone>");
    }
    return reached;
  }

  // Types the camera name and presses Next (or Enter in the field).
  static void nameAndNext(DeviceRegistratorDialog* dialog, const QString& name, bool enter) {
    auto* field = find<QLineEdit>(QStringLiteral("cameraNameField"), dialog);
    QVERIFY(field);
    field->setText(name);
    if (enter) {
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    }
  }

  Json cloudState() { return cloud_->control("GET", QStringLiteral("/lab/state")); }

  // The registration request the cloud holds for the serial number's camera, or null.
  Json registrationFor(const QString& connectionInfo) {
    const Json state = cloudState();
    for (const Json& registration : state["registrations"]) {
      if (registration.value("connection_info", std::string()) == connectionInfo.toStdString()) {
        return registration;
      }
    }
    return Json();
  }

  // The cameras of a project on the service with this serial number.
  QList<Json> cloudCameras(const QString& project, const QString& serial) {
    QList<Json> found;
    const Json state = cloudState();
    for (const Json& each : state["projects"]) {
      if (each["id"] == project.toStdString()) {
        for (const Json& camera : each["cameras"]) {
          if (camera.value("serial_number", std::string()) == serial.toStdString()) {
            found << camera;
          }
        }
      }
    }
    return found;
  }

  // How many times the service was asked for a path; for a list, how many times it was read
  // from its first page (the client reads pages until one comes back empty).
  int requestsFor(const QString& method, const QString& path) {
    int count = 0;
    const Json requests = cloud_->requests();
    for (const Json& request : requests) {
      const std::string query = request.value("query", std::string());
      count += request["method"] == method.toStdString() && request["path"] == path.toStdString() &&
               (query.empty() || query.rfind("page=1&", 0) == 0);
    }
    return count;
  }

  QString connectionInfoOf(const QString& address) {
    return cameras_->camera(address).value(QStringLiteral("connectionInfo")).toString();
  }

  // The paths of the agent's requests, in order.
  QStringList agentPaths(const QString& address) {
    QStringList paths;
    for (const QByteArray& request : cameras_->requests(address)) {
      paths << QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
    }
    return paths;
  }

  // Nothing secret in the wizard's log: the connection information only as the mask.
  void noSecretIn(const WizardLog& log, const QString& connectionInfo) {
    QVERIFY(!connectionInfo.isEmpty());
    for (const QString& line : log.lines()) {
      QVERIFY2(!line.contains(connectionInfo), qPrintable(line));
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    // The program loads the agent key table as it starts: the admin credentials need it.
    test_support::run(AesEncryption::init());
    cloud_ = LabCloud::startSeeded(seed, user);
    QVERIFY(cloud_);
    // The cameras tell this cloud about the connection information they receive.
    cameras_ = LabCamera::start(
        QJsonArray{
            QJsonObject{{"address", cameraHost()}, {"model", "IPC-REG"}},
            QJsonObject{{"address", keeperHost()}, {"registers", false}},
            QJsonObject{{"address", silentHost()}, {"fault", "silent"}},
        },
        cloud_->cameraReporting());
    QVERIFY(cameras_);

    caller_ = test_support::run(cloud_->loggedInClient());
    QVERIFY(caller_);
  }

  void init() {
    state().reset();
    state().setLoggedIn(true);
    state().setCurrentProjectID(QStringLiteral("p-main"));
    cloud_->control("DELETE", QStringLiteral("/lab/faults"));
    cloud_->control("DELETE", QStringLiteral("/lab/requests"));
    for (const QString& address : {cameraHost(), keeperHost()}) {
      cameras_->clearRequests(address);
    }
    finishedCalls_ = 0;
    showWindow(900);
  }

  void cleanup() {
    window_.reset();
    // Work of wizards that went away ends on the next turns of the event loop.
    QTest::qWait(50);
  }

  // An ordinary registration: into the first group unless another is chosen, under the name as
  // typed (a lone space is a name), through Next or Enter. A camera with the same serial number in
  // another group does not stop it.
  void registers_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("choice");  // the group chosen, -1: none
    QTest::addColumn<bool>("byRadio");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("group");
    QTest::newRow("first group") << "REG-A" << -1 << false << "Front door" << false << "g-1";
    QTest::newRow("chosen group, Enter") << "REG-B" << 2 << false << "Lobby 2" << true << "g-3";
    QTest::newRow("chosen by its radio button, a lone space")
        << "REG-C" << 1 << true << " " << false << "g-2";
    QTest::newRow("same serial in another group")
        << "DUP-1" << 1 << false << "Again" << false << "g-2";
  }
  void registers() {
    QFETCH(QString, serial);
    QFETCH(int, choice);
    QFETCH(bool, byRadio);
    QFETCH(QString, name);
    QFETCH(bool, enter);
    QFETCH(QString, group);
    QVERIFY(cameras_->set(cameraHost(), {{"serial", serial}}));
    const WizardLog log;
    auto* dialog = openWizard(
        Device(cameraHost(), QStringLiteral("Cam"), QStringLiteral("IPC-REG"), serial), "p-main");
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.prepering"));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Prepering..."), QString::fromUtf8("準備中...")));
    QVERIFY(reach(dialog, Step::introducing));
    QCOMPARE(
        labelText("introductionText", dialog),
        text(QStringLiteral("Starting registration for network camera Cam (%1).").arg(cameraHost()),
             QString::fromUtf8("ネットワークカメラ Cam (%1)の登録を開始します。")
                 .arg(cameraHost())));
    QCOMPARE(labelText("selectedGroupName", dialog), QStringLiteral("Entrance"));
    // No name, no Next.
    QVERIFY(!find<QAbstractButton>(QStringLiteral("nextButton"), dialog)->isEnabled());

    if (choice >= 0) {
      QVERIFY(test_support::click(QStringLiteral("cameraGroupButton"), dialog));
      auto* chooser = find(QStringLiteral("cameraGroupChooserDialog"));
      QVERIFY(chooser);
      const auto rows = chooser->findChildren<QAbstractButton*>(QStringLiteral("cameraGroupRow"));
      QCOMPARE(rows.size(), 3);
      const auto radios = chooser->findChildren<QRadioButton*>(QStringLiteral("cameraGroupRadio"));
      QVERIFY(radios[0]->isChecked() && !radios[1]->isChecked() && !radios[2]->isChecked());
      byRadio ? radios[choice]->click() : rows[choice]->click();
      QVERIFY(test_support::waitUntil(
          [&] { return !find(QStringLiteral("cameraGroupChooserDialog")); }));
      QCOMPARE(dialog->selectedGroupIndex(), choice);
    }
    nameAndNext(dialog, name, enter);
    QVERIFY(reach(dialog, Step::finished));
    QCOMPARE(finishedCalls_, 1);
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Network camera registration is succeded!"),
                  QString::fromUtf8("ネットワークカメラの登録に成功しました!")));

    // The agent got what the service issued, and the service has the camera where it was asked.
    const QString info = connectionInfoOf(cameraHost());
    const Json registration = registrationFor(info);
    QVERIFY2(!registration.is_null(), qPrintable(info));
    QCOMPARE(str(registration["name"]), name);
    QCOMPARE(str(registration["camera_group"]), group);
    QVERIFY(registration["replacing_camera"].is_null());
    QVERIFY(registration["completed"].get<bool>());
    bool inGroup = false;
    for (const Json& camera : cloudCameras("p-main", serial)) {
      inGroup |=
          camera["camera_group"] == group.toStdString() && camera["name"] == name.toStdString();
    }
    QVERIFY(inGroup);
    // No admin credentials were asked for, so none were sent.
    QCOMPARE(agentPaths(cameraHost()), QStringList{QStringLiteral("/QR_coad")});

    QVERIFY(log.lines().contains(QStringLiteral("INFO _connectionInfo: ") + mask));
    QVERIFY(log.lines().contains(QStringLiteral("SEVERE Connection info sent. ") + mask));
    QVERIFY(log.lines().contains(QStringLiteral("INFO check count: 0")));
    QVERIFY(log.lines().contains(QStringLiteral("INFO serialNumber: %1 == %1").arg(serial)));
    QVERIFY(log.lines().contains(QStringLiteral("INFO cameraGroup: %1 == %1").arg(group)));
    noSecretIn(log, info);

    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(
        test_support::waitUntil([&] { return !find(QStringLiteral("deviceRegistratorDialog")); }));
  }

  // Failed camera-list reads during the check are logged and the check goes on.
  void checkGoesOnAfterFailedReads() {
    QVERIFY(cameras_->set(cameraHost(), {{"serial", "REG-D"}}));
    const WizardLog log;
    auto* dialog = openWizard(Device(cameraHost(), QStringLiteral("Cam"), {}, "REG-D"), "p-main");
    QVERIFY(reach(dialog, Step::introducing));
    cloud_->control(
        "POST", QStringLiteral("/lab/faults"),
        {{"path", "/api/v1/projects/p-main/cameras/"}, {"mode", "invalid-utf8"}, {"times", 2}});
    nameAndNext(dialog, QStringLiteral("Side door"), false);
    QVERIFY(reach(dialog, Step::finished));
    QCOMPARE(log.starting(QStringLiteral("SEVERE exception: ")).size(), 2);
    // The two failed reads were attempts 0 and 1; the check went on past them.
    QVERIFY(log.lines().contains(QStringLiteral("INFO check count: 2")));
    QVERIFY(log.lines().indexOf(QStringLiteral("INFO check count: 2")) >
            log.lines().lastIndexOf(log.starting(QStringLiteral("SEVERE exception: ")).last()));
  }

  // The pre-check and the start stop a registration that cannot be made, before the service is
  // asked for one.
  void refusals_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("same serial in the group")
        << "p-main"
        << "DUP-1"
        << "_Step.showingErrorCheck"
        << "The camera is already registered in the group. If you want to register again, please "
           "delete the registered camera."
        << QString::fromUtf8(
               "グループに登録済のカメラです。登録しなおす場合は登録カメラを削除して"
               "ください。");
    QTest::newRow("no camera group")
        << "p-none"
        << "REG-E"
        << "_Step.showingErrorNoCameraGroup"
        << "There is no camera group to register. Please create a camera group in the web app and "
           "try again."
        << QString::fromUtf8(
               "登録先のカメラグループがありません。ウェブアプリでカメラグループを"
               "作成してから再度お試しください。");
  }
  void refusals() {
    QFETCH(QString, project);
    QFETCH(QString, serial);
    QFETCH(QString, step);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    const WizardLog log;
    auto* dialog = openWizard(Device(cameraHost(), QStringLiteral("Cam"), {}, serial), project);
    QVERIFY(test_support::waitUntil(
        [&] { return dialog->step() == Step::introducing || dialog->stepName() == step; }));
    if (dialog->step() == Step::introducing) {
      nameAndNext(dialog, QStringLiteral("Twice"), false);
    }
    QCOMPARE(dialog->stepName(), step);
    QCOMPARE(labelText("errorText", dialog), text(english, japanese));
    QCOMPARE(requestsFor(
                 "POST",
                 QStringLiteral("/api/v1/projects/%1/cameraregistrationrequests_v2/").arg(project)),
             0);
    QVERIFY(agentPaths(cameraHost()).isEmpty());
    if (project == QLatin1String("p-main")) {
      QCOMPARE(log.starting(QStringLiteral("INFO serialNumber: ")),
               QStringList{QStringLiteral("INFO serialNumber: DUP-1 == DUP-1")});
      QCOMPARE(log.starting(QStringLiteral("INFO cameraGroup: ")),
               QStringList{QStringLiteral("INFO cameraGroup: g-1 == g-1")});
    }
    // Not in investigation mode: Exit only.
    QVERIFY(!find(QStringLiteral("copyExceptionButton"), dialog));
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QCOMPARE(finishedCalls_, 0);
  }

  // A replacement: the old camera is chosen in the Cloud tab's list, and the new camera takes its
  // place (its id, name and group) on the service.
  void replaces() {
    QVERIFY(cameras_->set(cameraHost(), {{"serial", "NEW-1"}}));
    const WizardLog log;
    auto* dialog = openWizard(Device(cameraHost(), QStringLiteral("New cam"), {}, "NEW-1"),
                              "p-main", false, true);
    QVERIFY(reach(dialog, Step::introducingWhenReplacing));
    QVERIFY(
        labelText("stepText", dialog)
            .startsWith(text(QStringLiteral("Starting registration for network camera New cam "
                                            "(%1) instead of an already registered one.")
                                 .arg(cameraHost()),
                             QString::fromUtf8("既に登録されている他のネットワークカメラの交換用"
                                               "として、ネットワークカメラ New cam (%1)の登録を"
                                               "開始します。")
                                 .arg(cameraHost()))));
    // A replacement needs no group list.
    QCOMPARE(requestsFor("GET", "/api/v1/projects/p-main/camera_groups/"), 0);

    // Next opens the chooser at once, over the whole window in either width.
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QCOMPARE(dialog->step(), Step::choosing);
    auto* chooser = find(QStringLiteral("cloudDeviceChooserDialog"));
    QVERIFY(chooser);
    QCOMPARE(labelText("wizardTitle", chooser), text(QStringLiteral("Choose a device to replace"),
                                                     QString::fromUtf8("交換元のデバイスの選択")));
    auto* closeIcon = find<QToolButton>(QStringLiteral("closeIconButton"), chooser);
    QVERIFY(closeIcon && closeIcon->isEnabled());
    QCOMPARE(closeIcon->toolTip(), text(QStringLiteral("Close"), QString::fromUtf8("閉じる")));
    // Closed without a choice: the step stays as it was.
    closeIcon->click();
    QVERIFY(
        test_support::waitUntil([&] { return !find(QStringLiteral("cloudDeviceChooserDialog")); }));
    QCOMPARE(dialog->step(), Step::choosing);
    QVERIFY(!dialog->replacedCamera());
    QVERIFY(!find<QAbstractButton>(QStringLiteral("nextButton"), dialog)->isEnabled());
    QCOMPARE(labelText("choosingText", dialog),
             text(QStringLiteral("Choose a network camera to replace."),
                  QString::fromUtf8("交換するネットワークカメラを選択してください。")));

    // Choose opens it again; the old camera's Choose closes both dialogs.
    QVERIFY(test_support::click(QStringLiteral("chooseReplacedButton"), dialog));
    chooser = find(QStringLiteral("cloudDeviceChooserDialog"));
    QVERIFY(chooser);
    QAbstractButton* row = nullptr;
    QVERIFY(test_support::waitUntil([&] {
      for (auto* each : chooser->findChildren<QAbstractButton*>(QStringLiteral("cameraRow"))) {
        if (each->property("cameraId").toString() == QLatin1String("c-old") && each->isVisible()) {
          row = each;
        }
      }
      return row != nullptr;
    }));
    row->click();
    auto* information =
        find<CloudDeviceInformationDialog>(QStringLiteral("cloudDeviceInformationDialog"));
    QVERIFY(information);
    QVERIFY(test_support::click(QStringLiteral("chooseButton"), information));
    QVERIFY(test_support::waitUntil([&] {
      return !find(QStringLiteral("cloudDeviceChooserDialog")) &&
             !find(QStringLiteral("cloudDeviceInformationDialog"));
    }));
    QVERIFY(dialog->replacedCamera());
    QCOMPARE(dialog->replacedCamera()->id, QStringLiteral("c-old"));
    QVERIFY(log.lines().contains(QStringLiteral("FINE Camera chosen. camera.id: c-old")));
    QCOMPARE(labelText("choosingText", dialog),
             text(QStringLiteral("Network camera Old entrance (model name OLD-MODEL) has been "
                                 "chosen as replacement source. If you want to register New cam "
                                 "(%1) isntead of that, press Next button.")
                      .arg(cameraHost()),
                  QString::fromUtf8("ネットワークカメラ Old entrance (モデル名 OLD-MODEL)が交換元と"
                                    "して選択されました。代わりにNew cam (%1)を登録してよければ、"
                                    "\"次へ\"ボタンを押してください。")
                      .arg(cameraHost())));

    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(reach(dialog, Step::finished));
    QCOMPARE(finishedCalls_, 1);
    const Json registration = registrationFor(connectionInfoOf(cameraHost()));
    QVERIFY(!registration.is_null());
    QCOMPARE(str(registration["name"]), QStringLiteral("Old entrance"));
    QCOMPARE(str(registration["camera_group"]), QStringLiteral("g-2"));
    QCOMPARE(str(registration["replacing_camera"]), QStringLiteral("c-old"));
    // The old camera now is the new one, in its group under its name; no camera was added.
    const QList<Json> replaced = cloudCameras("p-main", "NEW-1");
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(str(replaced[0]["id"]), QStringLiteral("c-old"));
    QCOMPARE(str(replaced[0]["name"]), QStringLiteral("Old entrance"));
    QCOMPARE(str(replaced[0]["camera_group"]), QStringLiteral("g-2"));
    QVERIFY(cloudCameras("p-main", "OLD-1").isEmpty());
    QVERIFY(log.lines().contains(QStringLiteral("INFO cameraGroup: g-2 == g-2")));
  }

  // A camera without serial number cannot be looked for: once the agent has the request, the
  // wizard says that it was sent but not confirmed, and claims no success (the device dialog is
  // not told that the agent stopped listening).
  void withoutSerialNumber() {
    QVERIFY(cameras_->set(cameraHost(), {{"serial", "NOSER-1"}}));
    const WizardLog log;
    auto* dialog = openWizard(Device(cameraHost(), {}, {}, {}), "p-main");
    QVERIFY(reach(dialog, Step::introducing));
    nameAndNext(dialog, QStringLiteral("By address"), false);
    QVERIFY(reach(dialog, Step::unconfirmed));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.unconfirmed"));
    QCOMPARE(
        labelText("stepText", dialog),
        text(QStringLiteral("The registration request was sent to the network camera, but it "
                            "could not be confirmed: the serial number of the network camera "
                            "is unknown. Check in the Cloud tab whether the camera has been "
                            "registered."),
             QString::fromUtf8("ネットワークカメラに登録要求を送信しましたが、ネットワークカメラ"
                               "のシリアルナンバーが不明なため、登録を確認できませんでした。"
                               "クラウドタブでカメラが登録されたか確認してください。")));
    QVERIFY(!find(QStringLiteral("finishedText"), dialog));
    QCOMPARE(finishedCalls_, 0);
    QVERIFY(log.starting(QStringLiteral("INFO check count: ")).isEmpty());
    QCOMPARE(requestsFor("GET", "/api/v1/projects/p-main/cameras/"), 1);
    QCOMPARE(agentPaths(cameraHost()), QStringList{QStringLiteral("/QR_coad")});
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(
        test_support::waitUntil([&] { return !find(QStringLiteral("deviceRegistratorDialog")); }));
  }

  // An agent that takes the connection information but never registers: fifteen checks, then the
  // error step.
  void agentNeverRegisters() {
    const WizardLog log;
    auto* dialog =
        openWizard(Device(keeperHost(), QStringLiteral("Keeper"), {}, "KEEP-1"), "p-main");
    QVERIFY(reach(dialog, Step::introducing));
    nameAndNext(dialog, QStringLiteral("Keeper"), false);
    QVERIFY(reach(dialog, Step::showingError, 20000));
    QStringList counts;
    for (int attempt = 0; attempt < 15; ++attempt) {
      counts << QStringLiteral("INFO check count: %1").arg(attempt);
    }
    QCOMPARE(log.starting(QStringLiteral("INFO check count: ")), counts);
    QCOMPARE(requestsFor("GET", "/api/v1/projects/p-main/cameras/"), 16);
    QVERIFY(!connectionInfoOf(keeperHost()).isEmpty());
    QCOMPARE(
        labelText("errorText", dialog),
        text(QStringLiteral("Registration error occured. Check network connection of the "
                            "network camera."),
             QString::fromUtf8("登録エラーが発生しました。ネットワークカメラのネットワーク接続を"
                               "確認してください。")));
    QCOMPARE(finishedCalls_, 0);
    noSecretIn(log, connectionInfoOf(keeperHost()));
  }

  // The admin password prompt: a verified password reaches the agent as its admin credentials
  // (before the connection information); a cancelled prompt sends an empty password and the
  // registration goes on.
  void adminPassword_data() {
    QTest::addColumn<bool>("given");
    QTest::addColumn<bool>("replacing");
    QTest::newRow("given") << true << false;
    QTest::newRow("cancelled") << false << false;
    QTest::newRow("given, replacing") << true << true;
  }
  void adminPassword() {
    QFETCH(bool, given);
    QFETCH(bool, replacing);
    const QString serial = QStringLiteral("ADM-%1%2").arg(int(given)).arg(int(replacing));
    QVERIFY(cameras_->set(cameraHost(), {{"serial", serial}, {"adminRightsHeld", false}}));
    auto* dialog = openWizard(Device(cameraHost(), QStringLiteral("Cam"), {}, serial), "p-main",
                              true, replacing);
    QVERIFY(reach(dialog, Step::enteringPassword));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Waiting for admin password..."),
                  QString::fromUtf8("adminパスワード入力待ち")));
    QWidget* prompt = nullptr;
    QVERIFY(test_support::waitUntil(
        [&] { return (prompt = find(QStringLiteral("adminPasswordInputterDialog"))) != nullptr; }));
    if (given) {
      find<QLineEdit>(QStringLiteral("passwordField"), prompt)
          ->setText(QStringLiteral("lab-admin"));
      QVERIFY(test_support::click(QStringLiteral("okButton"), prompt));
    } else {
      QVERIFY(test_support::click(QStringLiteral("cancelButton"), prompt));
    }
    if (replacing) {
      QVERIFY(reach(dialog, Step::introducingWhenReplacing));
      return;
    }
    QVERIFY(reach(dialog, Step::introducing));
    nameAndNext(dialog, QStringLiteral("Admin cam"), false);
    QVERIFY(reach(dialog, Step::finished));

    QCOMPARE(agentPaths(cameraHost()),
             (QStringList{QStringLiteral("/LogIn"), QStringLiteral("/QR_coad")}));
    const QByteArray request = cameras_->requests(cameraHost()).constFirst();
    const QJsonObject credentials =
        QJsonDocument::fromJson(
            cameras_->decrypt(QString::fromLatin1(request.mid(request.indexOf("\r\n\r\n") + 4)))
                .toUtf8())
            .object();
    QCOMPARE(credentials.value(QStringLiteral("User")).toString(), QStringLiteral("admin"));
    QCOMPARE(credentials.value(QStringLiteral("Password")).toString(),
             given ? QStringLiteral("lab-admin") : QString());
    QCOMPARE(cameras_->camera(cameraHost()).value(QStringLiteral("adminRightsHeld")).toBool(),
             given);
  }

  // Failures end in the error step, with the failure kept for "Copy exception": an agent that
  // cannot be reached (at once, without checking), and a broken answer of the service to the
  // start's reads or to the registration request. An error page instead of the registration's
  // answer gives no connection information: the empty one is still sent, and the check ends the
  // registration after its fifteen attempts, without an exception to copy.
  void failures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<QString>("faultMode");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<int>("checks");
    const QString cameras = QStringLiteral("/api/v1/projects/p-main/cameras/");
    const QString groups = QStringLiteral("/api/v1/projects/p-main/camera_groups/");
    const QString registrations =
        QStringLiteral("/api/v1/projects/p-main/cameraregistrationrequests_v2/");
    QTest::newRow("unreachable agent") << nobodyHost() << QString() << QString()
                                       << "TesmoApiException: Could not connect to device." << 0;
    QTest::newRow("camera list at the start") << cameraHost() << cameras << "invalid-utf8"
                                              << "FormatException: Invalid UTF-8" << 0;
    QTest::newRow("group list at the start") << cameraHost() << groups << "invalid-utf8"
                                             << "FormatException: Invalid UTF-8" << 0;
    QTest::newRow("registration request") << cameraHost() << registrations << "invalid-utf8"
                                          << "FormatException: Invalid UTF-8" << 0;
    QTest::newRow("registration answered by an error page")
        << cameraHost() << registrations << "html"
        << "Exception:\nnull" << 15;
  }
  void failures() {
    QFETCH(QString, address);
    QFETCH(QString, faultPath);
    QFETCH(QString, faultMode);
    QFETCH(QString, copied);
    QFETCH(int, checks);
    state().setInvestigationMode(true);
    if (!faultPath.isEmpty()) {
      cloud_->control(
          "POST", QStringLiteral("/lab/faults"),
          {{"path", faultPath.toStdString()}, {"mode", faultMode.toStdString()}, {"status", 503}});
    }
    const WizardLog log;
    auto* dialog = openWizard(Device(address, QStringLiteral("Cam"), {}, "FAIL-1"), "p-main");
    QVERIFY(test_support::waitUntil([&] {
      return dialog->step() == Step::introducing || dialog->step() == Step::showingError;
    }));
    if (dialog->step() == Step::introducing) {
      nameAndNext(dialog, QStringLiteral("Failing"), false);
      QVERIFY(reach(dialog, Step::showingError));
    }
    QCOMPARE(log.starting(QStringLiteral("INFO check count: ")).size(), checks);
    QCOMPARE(log.starting(QStringLiteral("SEVERE exception: ")).size(), checks > 0 ? 0 : 1);
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    QVERIFY2(QGuiApplication::clipboard()->text().contains(copied),
             qPrintable(QGuiApplication::clipboard()->text()));
    QCOMPARE(finishedCalls_, 0);
  }

  // The frames: the wide box has Cancel and Next and cannot be dismissed by a click outside; the
  // full-screen form has Next only and its close icon works only where the wizard may be left.
  // Each step that allows it closes the wizard.
  void closing_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("step");
    for (int width : {900, 400}) {
      const char* form = width > 500 ? "wide" : "narrow";
      for (const char* step : {"introducing", "introducingWhenReplacing", "choosing", "finished",
                               "showingErrorNoCameraGroup"}) {
        QTest::addRow("%s, %s", step, form) << width << QString::fromLatin1(step);
      }
    }
  }
  void closing() {
    QFETCH(int, width);
    QFETCH(QString, step);
    showWindow(width);
    const bool wide = width > 500;
    const bool replacing =
        step == QLatin1String("introducingWhenReplacing") || step == QLatin1String("choosing");
    const QString serial = QStringLiteral("CLOSE-%1-%2").arg(step).arg(width);
    QVERIFY(cameras_->set(cameraHost(), {{"serial", serial}}));
    auto* dialog = openWizard(
        Device(cameraHost(), QStringLiteral("Cam"), {}, serial),
        step == QLatin1String("showingErrorNoCameraGroup") ? "p-none" : "p-main", false, replacing);
    QPointer<DeviceRegistratorDialog> guard(dialog);
    const auto closeIcon = [&] {
      return find<QToolButton>(QStringLiteral("closeIconButton"), dialog);
    };
    if (!wide) {
      QVERIFY(closeIcon() && !closeIcon()->isEnabled());  // preparing
    }
    if (step == QLatin1String("finished")) {
      QVERIFY(reach(dialog, Step::introducing));
      nameAndNext(dialog, QStringLiteral("Closing"), false);
      QVERIFY(reach(dialog, Step::finished));
      QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    } else if (step == QLatin1String("showingErrorNoCameraGroup")) {
      QVERIFY(reach(dialog, Step::showingErrorNoCameraGroup));
      QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    } else {
      if (step == QLatin1String("introducing")) {
        QVERIFY(reach(dialog, Step::introducing));
      } else {
        QVERIFY(reach(dialog, Step::introducingWhenReplacing));
      }
      if (step == QLatin1String("choosing")) {
        QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
        auto* chooser = find(QStringLiteral("cloudDeviceChooserDialog"));
        QVERIFY(chooser);
        QVERIFY(test_support::click(QStringLiteral("closeIconButton"), chooser));
        QVERIFY(test_support::waitUntil(
            [&] { return !find(QStringLiteral("cloudDeviceChooserDialog")); }));
      }
      QVERIFY(find(QStringLiteral("nextButton"), dialog));
      if (wide) {
        // A click outside the box does nothing.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(guard && guard->isVisible());
        QVERIFY(test_support::click(QStringLiteral("cancelButton"), dialog));
      } else {
        QVERIFY(!find(QStringLiteral("cancelButton"), dialog));
        QVERIFY(closeIcon()->isEnabled());
        QCOMPARE(closeIcon()->toolTip(),
                 text(QStringLiteral("Cancel"), QString::fromUtf8("キャンセル")));
        closeIcon()->click();
      }
    }
    QVERIFY(test_support::waitUntil([&] { return !guard; }));
  }

  // An agent that never answers does not hold the user for ever: once it has been silent for
  // long, the sending step offers Cancel (the close icon in the full-screen form).
  void silentAgentOffersWayOut_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 400;
  }
  void silentAgentOffersWayOut() {
    QFETCH(int, width);
    showWindow(width);
    auto* dialog =
        openWizard(Device(silentHost(), QStringLiteral("Cam"), {}, "SILENT-1"), "p-main");
    QPointer<DeviceRegistratorDialog> guard(dialog);
    QVERIFY(reach(dialog, Step::introducing));
    nameAndNext(dialog, QStringLiteral("Silent"), false);
    QVERIFY(reach(dialog, Step::sending));
    const QString way =
        width > 500 ? QStringLiteral("cancelButton") : QStringLiteral("closeIconButton");
    QVERIFY(test_support::waitUntil([&] {
      auto* button = find<QAbstractButton>(way, dialog);
      return button && button->isEnabled();
    }));
    QCOMPARE(dialog->step(), Step::sending);
    find<QAbstractButton>(way, dialog)->click();
    QVERIFY(test_support::waitUntil([&] { return !guard; }));
    QTest::qWait(100);
    QCOMPARE(finishedCalls_, 0);
  }

  // Destroying the wizard (or its window) while it waits on a peer, a pause or a prompt never
  // crashes, and nothing it started calls back.
  void destroyedWhileWorking_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("slowPath");  // a cloud path held back
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("window");  // the whole window goes, not the wizard alone
    const QString cameras = QStringLiteral("/api/v1/projects/p-main/cameras/");
    const QString registrations =
        QStringLiteral("/api/v1/projects/p-main/cameraregistrationrequests_v2/");
    QTest::newRow("preparing") << cameraHost() << cameras << int(Step::prepering) << false << false
                               << false;
    QTest::newRow("preparing, window")
        << cameraHost() << cameras << int(Step::prepering) << false << false << true;
    QTest::newRow("entering password")
        << cameraHost() << QString() << int(Step::enteringPassword) << true << false << false;
    QTest::newRow("choosing, chooser open")
        << cameraHost() << QString() << int(Step::choosing) << false << true << false;
    QTest::newRow("choosing, window")
        << cameraHost() << QString() << int(Step::choosing) << false << true << true;
    QTest::newRow("receiving") << cameraHost() << registrations << int(Step::receiving) << false
                               << false << false;
    QTest::newRow("sending to a silent agent")
        << silentHost() << QString() << int(Step::sending) << false << false << false;
    QTest::newRow("sending, window")
        << silentHost() << QString() << int(Step::sending) << false << false << true;
    QTest::newRow("checking") << keeperHost() << QString() << int(Step::checking) << false << false
                              << false;
    QTest::newRow("checking, window")
        << keeperHost() << QString() << int(Step::checking) << false << false << true;
  }
  void destroyedWhileWorking() {
    QFETCH(QString, address);
    QFETCH(QString, slowPath);
    QFETCH(int, step);
    QFETCH(bool, admin);
    QFETCH(bool, replacing);
    QFETCH(bool, window);
    const auto slow = [&] {
      cloud_->control("POST", QStringLiteral("/lab/faults"),
                      {{"path", slowPath.toStdString()}, {"mode", "slow"}, {"delay_ms", 400}});
    };
    // Before the wizard starts: the control request runs the event loop, and the start with it.
    if (static_cast<Step>(step) == Step::prepering) {
      slow();
    }
    auto* dialog = openWizard(Device(address, QStringLiteral("Cam"), {}, "GONE-1"), "p-main", admin,
                              replacing);
    QPointer<DeviceRegistratorDialog> guard(dialog);
    if (static_cast<Step>(step) == Step::choosing) {
      QVERIFY(reach(dialog, Step::introducingWhenReplacing));
      QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
      auto* chooser = find(QStringLiteral("cloudDeviceChooserDialog"));
      QVERIFY(chooser);
      QAbstractButton* row = nullptr;
      QVERIFY(test_support::waitUntil([&] {
        row = find<QAbstractButton>(QStringLiteral("cameraRow"), chooser);
        return row != nullptr;
      }));
      row->click();  // the camera's information dialog opens over the chooser
      QVERIFY(find(QStringLiteral("cloudDeviceInformationDialog")));
    } else if (static_cast<Step>(step) != Step::enteringPassword &&
               static_cast<Step>(step) != Step::prepering) {
      QVERIFY(reach(dialog, Step::introducing));
      if (!slowPath.isEmpty()) {
        slow();
      }
      nameAndNext(dialog, QStringLiteral("Gone"), false);
    }
    QVERIFY(reach(dialog, static_cast<Step>(step)));
    if (window) {
      window_.reset();
    } else {
      delete dialog;
      // What belonged to the wizard went with it.
      QVERIFY(test_support::waitUntil([&] {
        return !find(QStringLiteral("cloudDeviceChooserDialog")) &&
               !find(QStringLiteral("cloudDeviceInformationDialog")) &&
               !find(QStringLiteral("adminPasswordInputterDialog"));
      }));
    }
    QVERIFY(!guard);
    QTest::qWait(600);
    QCOMPARE(finishedCalls_, 0);
  }
};

QTEST_MAIN(TestDeviceRegistratorDialog)
#include "test_device_registrator_dialog.moc"
