// Scenes of the local device information dialog in its states: nothing known yet, counting down
// with every item, unregistered, time expired, a Vivotek camera, refreshing, the copy
// confirmation and the box of a backup that cannot be written. The dialog is shown offline: it
// never asks the agent at these addresses.
#include <QPushButton>
#include <QToolButton>

#include "gallery/scenes.h"
#include "uis/app_states.h"
#include "uis/home_page.h"
#include "uis/local_device_information_dialog.h"

QList<GalleryScene> deviceScenes();

namespace {

using AgentState = LocalDeviceInformationDialog::AgentState;

CommonState& state() {
  return AppStates::commonStateProvider();
}

Device uniview() {
  return Device(QStringLiteral("192.168.0.10"), QStringLiteral("Stairs"),
                QStringLiteral("IPC322LB-SF28-A"), QStringLiteral("UNV0010"));
}

Device vivotek() {
  return Device(QStringLiteral("10.0.0.20"), QStringLiteral("Gate"), QStringLiteral("FD9360-H"),
                QStringLiteral("VVT0020"), QStringLiteral("Vivotek"));
}

enum Expanded { none = 0, elvaro = 1, other = 2, both = 3 };

LocalDeviceInformationDialog* show(HomePage& page, const Device& device, const AgentState& agent,
                                   int expanded = none, bool refreshing = false) {
  auto* dialog = new LocalDeviceInformationDialog(device, page.cloud());
  dialog->showOffline(agent, refreshing);
  dialog->open(&page);
  if (expanded & elvaro) {
    dialog->findChild<QPushButton*>(QStringLiteral("elvaroOperationsHeader"))->click();
  }
  if (expanded & other) {
    dialog->findChild<QPushButton*>(QStringLiteral("otherOperationsHeader"))->click();
  }
  return dialog;
}

AgentState agent(qint64 apiVersion, std::optional<qint64> seconds, int clientStatus,
                 bool adminRightsHeld = false, bool streamIntegration = false) {
  AgentState result;
  result.apiVersion = apiVersion;
  result.listeningSeconds = seconds;
  result.registered = clientStatus == 1 || clientStatus == 3;
  result.enabled = clientStatus == 3;
  result.adminRightsHeld = adminRightsHeld;
  result.streamIntegration = streamIntegration;
  return result;
}

}  // namespace

QList<GalleryScene> deviceScenes() {
  return {
      {QStringLiteral("device_dialog_unknown"),
       [](HomePage& page) {
         show(page, uniview(), AgentState());
       }},
      {QStringLiteral("device_dialog_unknown_expanded"),
       [](HomePage& page) {
         show(page, uniview(), AgentState(), both);
       }},
      {QStringLiteral("device_dialog_enabled_pro_mode"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         state().setProMode(true);
         show(page, uniview(), agent(3, 125, 3, true, true), both);
       }},
      {QStringLiteral("device_dialog_unregistered_logged_in"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         show(page, uniview(), agent(2, 600, 0), elvaro);
       }},
      {QStringLiteral("device_dialog_time_expired"),
       [](HomePage& page) {
         show(page, uniview(), agent(1, -1, 1), both);
       }},
      {QStringLiteral("device_dialog_vivotek"),
       [](HomePage& page) {
         state().setProMode(true);
         show(page, vivotek(), agent(3, 42, 1), both);
       }},
      {QStringLiteral("device_dialog_refreshing"),
       [](HomePage& page) {
         show(page, uniview(), agent(3, 300, 3), none, true);
       }},
      {QStringLiteral("device_dialog_copied"),
       [](HomePage& page) {
         auto* dialog = show(page, uniview(), agent(3, 300, 3));
         dialog->findChild<QToolButton*>(QStringLiteral("ipAddressCopyButton"))->click();
       }},
      {QStringLiteral("device_dialog_unable_to_write"),
       [](HomePage& page) {
         show(page, uniview(), agent(3, 300, 1))->showUnableToWrite();
       }},
  };
}
