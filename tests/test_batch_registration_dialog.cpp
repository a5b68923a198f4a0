// The batch registration wizard against the simulated cloud and cameras, driven as a person does:
// the plan with its marks, names imported from a file and edited in place, the admin password
// once, the run, the report with a camera set aside, its own password, "Retry failed" and the
// report saved as CSV. And the Local list's selection that opens it.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "models/discovered_devices.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/batch_registration_dialog.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/local_devices_content.h"

using test_support::find;
using test_support::text;
using Step = BatchRegistrationDialog::Step;
using State = BatchCamera::State;
using Json = LabCloud::Json;

namespace {

const QString user = QStringLiteral("installer@example.com");

const char* const seed = R"({"projects": [
  {"id": "p-main", "name": "Tokyo office",
   "camera_groups": [{"id": "g-1", "name": "Entrance"}, {"id": "g-2", "name": "Parking"}],
   "cameras": [{"id": "c-1", "name": "Back door", "model_name": "IPC322",
                "serial_number": "OTHER-1", "camera_group": "g-1"}]}
]})";

// This test's own hosts: 127.112.0.x in English and 127.113.0.x in Japanese.
QString host(int number) {
  return test_support::ownHost(loopback::batchRegistrationDialog, 0, number);
}
QString serial(int number) {
  return QStringLiteral("BD%1-%2").arg(test_support::language()).arg(number);
}
const QString otherPassword = QStringLiteral("its-own-one");

QList<Device> devices() {
  return {Device(host(1), QStringLiteral("Door"), QStringLiteral("IPC-BD"), serial(1)),
          Device(host(2), QString(), QStringLiteral("IPC-BD"), serial(2)),
          Device(host(3), QStringLiteral("Back door"), QStringLiteral("IPC-BD"), serial(3)),
          Device(host(4), QStringLiteral("Hall"), QStringLiteral("IPC-BD"), serial(4))};
}

CommonState& state() {
  return AppStates::commonStateProvider();
}

}  // namespace

class TestBatchRegistrationDialog : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<LabCamera> cameras_;
  std::unique_ptr<CloudCamApiCaller> caller_;
  std::unique_ptr<QWidget> window_;

  static bool reach(BatchRegistrationDialog* dialog, Step step, int timeoutMs = 20000) {
    QPointer<BatchRegistrationDialog> guard(dialog);
    const bool reached =
        test_support::waitUntil([&] { return guard && guard->step() == step; }, timeoutMs);
    if (!reached) {
      qWarning("step reached: %s", guard ? qPrintable(guard->stepName()) : "<gone>");
    }
    return reached;
  }

  QStringList cloudCameras(const QString& serialNumber) {
    QStringList found;
    const Json lab = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const Json& project : lab["projects"]) {
      for (const Json& camera : project["cameras"]) {
        if (camera.value("serial_number", std::string()) == serialNumber.toStdString()) {
          found << QString::fromStdString(camera.value("camera_group", std::string()) + "/" +
                                          camera.value("name", std::string()));
        }
      }
    }
    return found;
  }

  static QString cell(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    return item ? item->text() : QStringLiteral("<none>");
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    test_support::run(AesEncryption::init());
    cloud_ = LabCloud::startSeeded(seed, user);
    QVERIFY(cloud_);
    QJsonArray cameras;
    for (int number = 1; number <= 5; ++number) {
      QJsonObject camera{{"address", host(number)}, {"serial", serial(number)}};
      if (number == 3) {
        camera["password"] = otherPassword;
      } else if (number == 5) {
        // Needs no admin password, takes the connection information and is never confirmed.
        camera["apiVersion"] = 0;
        camera["registers"] = false;
      }
      cameras.append(camera);
    }
    cameras_ = LabCamera::start(cameras, cloud_->cameraReporting());
    QVERIFY(cameras_);
    caller_ = test_support::run(cloud_->loggedInClient());
    QVERIFY(caller_);
  }

  void init() {
    state().reset();
    state().setLoggedIn(true);
    state().setCurrentProjectID(QStringLiteral("p-main"));
    window_ = std::make_unique<QWidget>();
    window_->resize(1000, 720);
    window_->show();
  }

  void cleanup() {
    window_.reset();
    QTest::qWait(50);
  }

  void planImportRunReport() {
    auto* dialog = new BatchRegistrationDialog(*caller_, devices(), QStringLiteral("p-main"));
    dialog->open(window_.get());
    QVERIFY(reach(dialog, Step::planning));

    // Names start from the cameras' own, else the serial number; a name the group has on the
    // service is marked, and that row does not start.
    auto* plan = find<QTableWidget>(QStringLiteral("planTable"), dialog);
    QVERIFY(plan);
    QCOMPARE(plan->rowCount(), 4);
    using Column = BatchRegistrationDialog::PlanColumn;
    QCOMPARE(cell(plan, 0, Column::nameColumn), QStringLiteral("Door"));
    QCOMPARE(cell(plan, 1, Column::nameColumn), serial(2));
    QCOMPARE(cell(plan, 2, Column::markColumn),
             text("Name used twice in the group", "グループ内で名前が重複しています"));
    QCOMPARE(cell(plan, 0, Column::markColumn), text("Ready", "登録可能"));

    // Names and groups from a file: semicolons, BOM, a header, a serial the plan lacks.
    const QString names =
        folder_.filePath(QStringLiteral("names-%1.csv").arg(test_support::language()));
    QFile file(names);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFserial;name;group\r\n" + serial(2).toUtf8() + ";Lobby;Parking\r\n" +
               serial(3).toUtf8() + ";\"Back door; east\"\r\n<b>NOPE-9</b>;Ghost\r\n");
    file.close();
    ScriptedFileDialogs& dialogs = ScriptedFileDialogs::install({names});
    QVERIFY(test_support::click(QStringLiteral("importNamesButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return dialog->planRows()[1].name == "Lobby"; }));
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialog->planRows()[1].groupId, QStringLiteral("g-2"));
    QCOMPARE(dialog->planRows()[2].name, QStringLiteral("Back door; east"));
    QCOMPARE(dialog->planMarks()[2], PlanMark::none);
    QVERIFY2(dialog->importNotice().contains(QStringLiteral("NOPE-9")),
             qPrintable(dialog->importNotice()));
    auto* notice = find<QLabel>(QStringLiteral("importNotice"), dialog);
    // The file's text as it is: "<b>" is no markup.
    QVERIFY(notice && notice->text().contains(QStringLiteral("4")) &&
            notice->text().contains(QStringLiteral("<b>NOPE-9</b>")) &&
            notice->textFormat() == Qt::PlainText);
    QCOMPARE(cell(plan, 1, Column::groupColumn), QStringLiteral("Parking"));

    // A name edited in place, by typing on its row.
    plan = find<QTableWidget>(QStringLiteral("planTable"), dialog);
    plan->setFocus();
    plan->setCurrentCell(3, Column::nameColumn);
    // The first key opens the cell's editor with it; the rest go to the editor.
    QTest::keyClick(plan, 'H');
    auto* editor = plan->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("all 2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on a later turn of the event loop.
    QVERIFY(test_support::waitUntil([&] { return dialog->planRows()[3].name == "Hall 2"; }));

    // The agents need the admin password: asked once, then the run, then the report.
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(reach(dialog, Step::enteringPassword));
    auto* password = find<QLineEdit>(QStringLiteral("batchPasswordField"), dialog);
    QVERIFY(password && password->echoMode() == QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral("lab-admin"));
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(reach(dialog, Step::finished, 60000));
    QVERIFY(password->text().isEmpty());
    QCOMPARE(dialog->batch()->count(State::registered), 3);
    QCOMPARE(dialog->batch()->cameras()[2].state, State::setAside);
    auto* run = find<QTableWidget>(QStringLiteral("runTable"), dialog);
    QVERIFY(run);
    QCOMPARE(cell(run, 2, 3),
             text("Needs its own password: The camera refused the admin password.",
                  "個別のパスワードが必要: カメラがadminパスワードを受け付けませんでした。"));
    QCOMPARE(cloudCameras(serial(2)), QStringList{QStringLiteral("g-2/Lobby")});
    QCOMPARE(cloudCameras(serial(4)), QStringList{QStringLiteral("g-1/Hall 2")});
    auto* retry = find<QPushButton>(QStringLiteral("retryFailedButton"), dialog);
    QVERIFY(retry && !retry->isEnabled());

    // Its own password for the camera set aside, checked by the camera; then Retry failed.
    QVERIFY(test_support::click(QStringLiteral("ownPasswordButton"), run));
    QLineEdit* own = nullptr;
    QVERIFY(test_support::waitUntil([&] {
      own = find<QLineEdit>(QStringLiteral("passwordField"));
      return own != nullptr;
    }));
    QTest::keyClicks(own, otherPassword);
    QTest::keyClick(own, Qt::Key_Return);
    QVERIFY(test_support::waitUntil(
        [&] { return !dialog->batch()->cameras()[2].ownPassword.isEmpty(); }, 10000));
    QVERIFY(test_support::click(QStringLiteral("retryFailedButton"), dialog));
    QVERIFY(test_support::waitUntil(
        [&] { return dialog->batch()->cameras()[2].state == State::registered; }, 30000));
    QVERIFY(reach(dialog, Step::finished));
    QCOMPARE(cloudCameras(serial(3)), QStringList{QStringLiteral("g-1/Back door; east")});
    QCOMPARE(cloudCameras(serial(1)).size(), 1);

    // The report as CSV, in the user's language.
    const QString report =
        folder_.filePath(QStringLiteral("report-%1").arg(test_support::language()));
    ScriptedFileDialogs::install({report});
    QVERIFY(test_support::click(QStringLiteral("saveReportButton"), dialog));
    QFile saved(report + QStringLiteral(".csv"));
    QVERIFY(test_support::waitUntil([&] { return saved.exists(); }));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QCOMPARE(lines.size(), 6);  // the header, four cameras, and the end of the last line
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF"));
    QVERIFY2(lines[3].contains(serial(3).toUtf8()) &&
                 lines[3].contains(text("Registered", "登録済").toUtf8()),
             lines[3].constData());
  }

  // Closing the wizard while cameras are being registered leaves nothing waiting on it.
  void closedDuringTheRun() {
    QList<Device> fresh{
        Device(host(5), QStringLiteral("Spare"), QStringLiteral("IPC-BD"), serial(5))};
    auto* dialog = new BatchRegistrationDialog(*caller_, fresh, QStringLiteral("p-main"));
    QPointer<BatchRegistrationDialog> guard(dialog);
    dialog->open(window_.get());
    QVERIFY(reach(dialog, Step::planning));
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    // No agent listens at this address: its reading fails, and the run has nothing to start.
    QVERIFY(test_support::waitUntil([&] { return guard && guard->step() != Step::readingAgents; },
                                    20000));
    QVERIFY(guard);
    guard->closeDialog();
    QVERIFY(test_support::waitUntil([&] { return !guard; }));
    QTest::qWait(200);
  }

  // The Local list's selection: Ctrl-click, Space and Ctrl+A, its count, kept while the cameras
  // stay listed; the button for the batch only while logged in with an unregistered camera
  // selected.
  void localListSelection() {
    state().setLoggedIn(false);
    LocalDevicesContent list(*caller_, window_.get());
    list.resize(900, 600);
    list.show();
    const QList<Device> cameras = devices();
    const QList<Camera> cloud{{"c-1", "Door", "IPC-BD", serial(1), "g-1"}};
    list.showOffline(cameras, cloud);
    QAbstractItemView* view = list.view();
    QVERIFY(view && view->isVisible());
    const auto rowRect = [&](int row) {
      return view->visualRect(view->model()->index(row, 0));
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(0).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(2).center());
    QCOMPARE(list.selectedDevices().size(), 2);
    auto* count = find<QLabel>(QStringLiteral("selectionCount"), &list);
    QVERIFY(count);
    QCOMPARE(count->text(), text("2 selected", "2台選択中"));
    // Not logged in: no registration.
    QVERIFY(!find<QPushButton>(QStringLiteral("registerSelectedButton"), &list));
    state().setLoggedIn(true);
    QVERIFY(find<QPushButton>(QStringLiteral("registerSelectedButton"), &list));

    // Space on the focused row takes it out again, and adds another.
    view->setFocus();
    // The focus on the third row, as the arrow keys leave it, the selection unchanged.
    view->selectionModel()->setCurrentIndex(view->model()->index(2, 0),
                                            QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(list.selectedDevices().size(), 1);
    QCOMPARE(list.selectedDevices()[0].serialNumber, serial(1));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(list.selectedDevices().size(), 2);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list.selectedDevices().size(), 4);

    // Only the registered camera selected: nothing to register.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(1).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(2).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(3).center());
    QCOMPARE(list.selectedDevices().size(), 1);
    QCOMPARE(list.selectedDevices()[0].serialNumber, serial(1));
    QVERIFY(!list.canRegisterSelected());

    // Rebuilt with a camera gone: the others keep their selection.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    list.showOffline(cameras.mid(1), cloud);
    QCOMPARE(list.selectedDevices().size(), 3);
    list.showOffline(cameras, cloud);
    QCOMPARE(list.selectedDevices().size(), 3);
    QCOMPARE(count->text(), text("3 selected", "3台選択中"));
  }

  // A camera of the cloud that discovery found on the LAN shows its address there; one it did
  // not find shows none.
  void cloudCameraShowsItsLanAddress() {
    discovered_devices::set(devices());
    auto* found = new CloudDeviceInformationDialog({"c-9", "Door", "IPC-BD", serial(1), "g-1"});
    found->open(window_.get());
    auto* value = find<QLabel>(QStringLiteral("ipAddressValue"), found);
    QVERIFY(value);
    QCOMPARE(value->text(), host(1));
    found->closeDialog();
    auto* elsewhere = new CloudDeviceInformationDialog(
        {"c-8", "Far", "IPC-BD", QStringLiteral("NOT-HERE"), "g-1"});
    elsewhere->open(window_.get());
    QVERIFY(find<QLabel>(QStringLiteral("serialNumberValue"), elsewhere));
    QVERIFY(!find<QLabel>(QStringLiteral("ipAddressValue"), elsewhere));
    discovered_devices::set({});
  }

  // Without a Ctrl key at hand (a narrow window on a touch screen): a long press selects a row
  // and starts the selection mode, where a tap adds a row or takes it out; nothing selected ends
  // it, and a tap opens a camera again.
  void longPressSelects() {
    state().setLoggedIn(true);
    window_->resize(420, 760);
    LocalDevicesContent list(*caller_, window_.get());
    list.resize(400, 700);
    list.show();
    list.showOffline(devices(), {});
    QAbstractItemView* view = list.view();
    QVERIFY(view && view->isVisible());
    const auto at = [&](int row) {
      return view->visualRect(view->model()->index(row, 0)).center();
    };
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(1));
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(1));
    QCOMPARE(list.selectedDevices().size(), 1);
    QCOMPARE(list.selectedDevices()[0].serialNumber, serial(2));
    QVERIFY(!find<WizardDialog>(QStringLiteral("localDeviceInformationDialog")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(3));
    QCOMPARE(list.selectedDevices().size(), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(3));
    QCOMPARE(list.selectedDevices().size(), 0);
    // The mode is over: a tap opens the camera's dialog.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(0));
    QVERIFY(test_support::waitUntil(
        [] { return find<QWidget>(QStringLiteral("localDeviceInformationDialog")) != nullptr; }));
  }
};

QTEST_MAIN(TestBatchRegistrationDialog)
#include "test_batch_registration_dialog.moc"
