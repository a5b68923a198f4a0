// The batch registration: the Local tab with a selection and its button, and each step of the
// wizard, taken straight to it: it asks no peer.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "models/discovered_devices.h"
#include "uis/batch_registration_dialog.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/home_page.h"
#include "uis/local_devices_content.h"

// Builds six scenes around one fixed set of cameras, groups and cloud cameras, so that each
// picture and each check rests on the same data. Two scenes work on the page itself or on the
// cloud device dialog; the other four go through show(), which opens the wizard and puts it at a
// step, and wizard(), which finds it again for the check. The checks refer to cameras by position
// and address, so the order and the values of the sample data are part of what they test.
QList<GalleryScene> batchRegistrationScenes();

namespace {

using Step = BatchRegistrationDialog::Step;
using State = BatchCamera::State;
using Reason = BatchCamera::Reason;

CommonState& state() {
  return AppStates::commonStateProvider();
}

// Each entry has its case: index 1 has no name, index 2 shares the name "Front door" with a cloud
// camera, index 4 has no serial number. The planning check looks at indexes 2 and 4, and the
// address check expects that of UNV0011, so add new cameras at the end.
QList<Device> devices() {
  return {Device(QStringLiteral("192.168.0.11"), QString::fromUtf8("Entrance 入口"),
                 QStringLiteral("IPC322LB-SF28-A"), QStringLiteral("UNV0011")),
          Device(QStringLiteral("192.168.0.12"), QString(), QStringLiteral("IPC322LB-SF28-A"),
                 QStringLiteral("UNV0012")),
          Device(QStringLiteral("192.168.0.13"), QStringLiteral("Front door"),
                 QStringLiteral("IPC2124"), QStringLiteral("UNV0013")),
          Device(QStringLiteral("192.168.0.14"), QString::fromUtf8("Sales floor, aisle 3 売り場"),
                 QStringLiteral("IPC3612LB-ADF28K"), QStringLiteral("UNV0014")),
          Device(QStringLiteral("192.168.0.15"), QStringLiteral("Anonymous"),
                 QStringLiteral("FD9360"), QString(), QStringLiteral("Vivotek"))};
}

QList<CameraGroup> groups() {
  return {{QStringLiteral("grp-1"), QString::fromUtf8("Entrance 入口")},
          {QStringLiteral("grp-2"), QStringLiteral("Sales floor")}};
}

// It shares name and model with the third device but not the serial number (UNV0001 against
// UNV0013), so the clash is one of names, not the same camera registered twice.
QList<Camera> cloudCameras() {
  return {{QStringLiteral("cam-1"), QStringLiteral("Front door"), QStringLiteral("IPC2124"),
           QStringLiteral("UNV0001"), QStringLiteral("grp-1")}};
}

// The rows of a run half-way (`done` false) or at its end.
QList<BatchCamera> runRows(bool done) {
  QList<BatchCamera> rows;
  const QList<Device> all = devices();
  // Stops before the fifth device, the one without a serial number, which the plan marks with
  // noSerialNumber.
  for (int index = 0; index < 4; ++index) {
    rows.append(BatchCamera(all[index],
                            all[index].name.isEmpty() ? all[index].serialNumber : all[index].name,
                            QStringLiteral("grp-1")));
  }
  // The states cover the course of a run: half-way, the rows are registered, confirming, sending
  // and waiting; at the end, one is registered, one set aside for its password and two failed for
  // different reasons. The report's check expects the retry and own-password buttons to be enabled
  // with these rows.
  rows[0].state = State::registered;
  rows[1].state = done ? State::setAside : State::confirming;
  rows[1].reason = done ? Reason::passwordRefused : Reason::none;
  rows[2].state = done ? State::failed : State::sending;
  rows[2].reason = done ? Reason::serviceRefused : Reason::none;
  rows[2].detail = QStringLiteral("The service answered 400: name: This name is taken.");
  rows[3].state = done ? State::failed : State::waiting;
  rows[3].reason = done ? Reason::notConfirmed : Reason::none;
  return rows;
}

// Planning and the password step come before a run, so their scenes leave the rows empty.
BatchRegistrationDialog* show(HomePage& page, Step step, QList<BatchCamera> rows = {}) {
  auto* dialog =
      new BatchRegistrationDialog(page.cloud(), devices(), QStringLiteral("prj-gallery"));
  dialog->open(&page);
  // Groups and cloud cameras are handed over here, so the wizard has its data without asking the
  // cloud service.
  dialog->showOffline(step, groups(), cloudCameras(), std::move(rows));
  return dialog;
}

// Searches below the page, so it finds the dialog while that is a descendant of the page. The
// result is null when there is none; a caller that uses it must test it, as the planning check
// does.
BatchRegistrationDialog* wizard(SceneCheck& check, const char* step) {
  auto* dialog = check.page().findChild<BatchRegistrationDialog*>();
  check.that(dialog && dialog->stepName() == QLatin1String(step),
             QStringLiteral("the batch registration is not at ") + QLatin1String(step));
  return dialog;
}

}  // namespace

QList<GalleryScene> batchRegistrationScenes() {
  return {
      // Three of five cameras selected, logged in: the count and the button.
      {QStringLiteral("local_selection"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         // The tab is selected just when another one is current; the login state is set before
         // that.
         if (page.selectedTab() != HomePage::localTab) {
           page.selectTab(HomePage::localTab);
         }
         // The cast gives null when the tab holds other content. The scene then stops quietly, and
         // the check reports it, as it tests the same cast.
         auto* list = qobject_cast<LocalDevicesContent*>(page.tabContent());
         if (!list) {
           return;
         }
         // The rows must exist before they are selected: a model gives an invalid index for a row
         // it does not have.
         list->showOffline(devices(), cloudCameras());
         QAbstractItemView* view = list->view();
         for (int row : {0, 1, 3}) {
           // Select adds to the selection, so the three calls add up to three rows; a flag that
           // clears first would leave the last one alone. Rows extends each index to its whole
           // row.
           view->selectionModel()->select(view->model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
         }
       },
       [](SceneCheck& check) {
         auto* list = qobject_cast<LocalDevicesContent*>(check.page().tabContent());
         check.that(list && list->selectedDevices().size() == 3, QStringLiteral("3 not selected"));
         check.shown(QStringLiteral("selectionCount"));
         check.enabled(QStringLiteral("registerSelectedButton"));
       }},
      // A camera of the cloud that discovery found: its address on the LAN.
      {QStringLiteral("cloud_device_information_lan_address"),
       [](HomePage& page) {
         // Set before the dialog is made, so that it can find the camera with serial number
         // UNV0011 among the discovered ones, at 192.168.0.11. The list is program-wide, so it is
         // emptied again after opening, lest later scenes see these devices.
         discovered_devices::set(devices());
         (new CloudDeviceInformationDialog({QStringLiteral("cam-11"),
                                            QString::fromUtf8("Entrance 入口"),
                                            QStringLiteral("IPC322LB-SF28-A"),
                                            QStringLiteral("UNV0011"), QStringLiteral("grp-1")}))
             ->open(&page);
         discovered_devices::set({});
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("ipAddressValue"));
         check.text(QStringLiteral("ipAddressValue"), QStringLiteral("192.168.0.11"));
       }},
      {QStringLiteral("batch_registration_planning"),
       [](HomePage& page) { show(page, Step::planning); },
       [](SceneCheck& check) {
         BatchRegistrationDialog* dialog = wizard(check, "_Step.planning");
         check.shown(QStringLiteral("planTable"));
         check.enabled(QStringLiteral("importNamesButton"));
         check.enabled(QStringLiteral("nextButton"));
         // Index 2 is "Front door", whose name the cloud already has; index 4 is the device with
         // an empty serial number. The dialog is tested first because wizard() may return null.
         check.that(dialog && dialog->planMarks().value(2) == PlanMark::duplicateName &&
                        dialog->planMarks().value(4) == PlanMark::noSerialNumber,
                    QStringLiteral("the marks are not shown"));
       }},
      {QStringLiteral("batch_registration_password"),
       [](HomePage& page) { show(page, Step::enteringPassword); },
       [](SceneCheck& check) {
         wizard(check, "_Step.enteringPassword");
         check.enabled(QStringLiteral("batchPasswordField"));
         check.enabled(QStringLiteral("registerButton"));
       }},
      {QStringLiteral("batch_registration_running"),
       [](HomePage& page) { show(page, Step::running, runRows(false)); },
       [](SceneCheck& check) {
         // The name is the text form that WizardDialog::textForm() makes of the enumeration value,
         // so renaming a Step value means changing these strings too.
         wizard(check, "_Step.running");
         check.shown(QStringLiteral("runTable"));
         check.shown(QStringLiteral("countsText"));
         check.enabled(QStringLiteral("cancelRunButton"));
       }},
      {QStringLiteral("batch_registration_report"),
       [](HomePage& page) { show(page, Step::finished, runRows(true)); },
       [](SceneCheck& check) {
         wizard(check, "_Step.finished");
         check.shown(QStringLiteral("reportText"));
         check.enabled(QStringLiteral("saveReportButton"));
         check.enabled(QStringLiteral("retryFailedButton"));
         check.enabled(QStringLiteral("ownPasswordButton"));
       }},
  };
}
