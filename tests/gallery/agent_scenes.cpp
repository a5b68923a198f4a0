// Every step of the dialogs that act on a camera's Elvaro agent. The dialogs are taken straight
// to a step, so none of them talks to an agent.
#include "gallery/scenes.h"
#include "uis/app_states.h"
#include "uis/client_enabler_dialog.h"
#include "uis/custom_config_receiver_dialog.h"
#include "uis/custom_config_sender_dialog.h"
#include "uis/home_page.h"
#include "uis/setting_initializer_dialog.h"
#include "uis/stream_integration_enabler_dialog.h"
#include "uis/tesmo_logs_receiver_dialog.h"

namespace {

Device camera() {
  return Device(QStringLiteral("127.0.0.1"), QStringLiteral("Entrance"), QStringLiteral("IPC322"),
                QStringLiteral("UNV0001"));
}

// Error steps show "Copy exception" as they do in investigation mode.
void setUpState() {
  AppStates::commonStateProvider().setProMode(true);
  AppStates::commonStateProvider().setInvestigationMode(true);
}

template <typename Dialog, typename... Arguments>
GalleryScene scene(const QString& name, std::function<Dialog*()> make, Arguments... arguments) {
  return {name, [make, arguments...](HomePage& page) {
            setUpState();
            Dialog* dialog = make();
            dialog->open(&page);
            dialog->switchToStep(arguments...);
          }};
}

}  // namespace

QList<GalleryScene> agentScenes() {
  QList<GalleryScene> scenes;

  using ClientStep = ClientEnablerDialog::Step;
  for (bool enable : {true, false}) {
    const QString prefix = enable ? QStringLiteral("client_enabler_enable_")
                                  : QStringLiteral("client_enabler_disable_");
    const std::function<ClientEnablerDialog*()> make = [enable] {
      return new ClientEnablerDialog(camera(), enable);
    };
    scenes.append(scene(prefix + QStringLiteral("sending"), make, ClientStep::sending));
    scenes.append(scene(prefix + QStringLiteral("finished"), make, ClientStep::finished));
    scenes.append(scene(prefix + QStringLiteral("error"), make, ClientStep::showingError));
  }

  using StreamStep = StreamIntegrationEnablerDialog::Step;
  for (bool enable : {true, false}) {
    const QString prefix = enable ? QStringLiteral("stream_integration_enable_")
                                  : QStringLiteral("stream_integration_disable_");
    const std::function<StreamIntegrationEnablerDialog*()> make = [enable] {
      return new StreamIntegrationEnablerDialog(camera(), enable);
    };
    scenes.append(scene(prefix + QStringLiteral("sending"), make, StreamStep::sending, false));
    scenes.append(
        scene(prefix + QStringLiteral("sending_waited_long"), make, StreamStep::sending, true));
    scenes.append(scene(prefix + QStringLiteral("finished"), make, StreamStep::finished, false));
    scenes.append(scene(prefix + QStringLiteral("error"), make, StreamStep::showingError, false));
  }

  using SettingStep = SettingInitializerDialog::Step;
  const std::function<SettingInitializerDialog*()> makeSetting = [] {
    return new SettingInitializerDialog(camera());
  };
  scenes.append(scene(QStringLiteral("setting_initializer_introducing"), makeSetting,
                      SettingStep::introducing, false));
  scenes.append(scene(QStringLiteral("setting_initializer_sending"), makeSetting,
                      SettingStep::sending, false));
  scenes.append(scene(QStringLiteral("setting_initializer_sending_waited_long"), makeSetting,
                      SettingStep::sending, true));
  scenes.append(scene(QStringLiteral("setting_initializer_finished"), makeSetting,
                      SettingStep::finished, false));
  scenes.append(scene(QStringLiteral("setting_initializer_error"), makeSetting,
                      SettingStep::showingError, false));

  using SenderStep = CustomConfigSenderDialog::Step;
  using SenderError = CustomConfigSenderDialog::ErrorCode;
  const std::function<CustomConfigSenderDialog*()> makeSender = [] {
    return new CustomConfigSenderDialog(camera());
  };
  const std::pair<const char*, SenderStep> senderSteps[] = {
      {"introducing", SenderStep::introducing},
      {"choosing", SenderStep::choosing},
      {"sending", SenderStep::sending},
      {"finished", SenderStep::finished}};
  for (const auto& [name, step] : senderSteps) {
    scenes.append(scene(QStringLiteral("custom_config_sender_") + QLatin1String(name), makeSender,
                        step, SenderError::none, false));
  }
  scenes.append(scene(QStringLiteral("custom_config_sender_sending_waited_long"), makeSender,
                      SenderStep::sending, SenderError::none, true));
  const std::pair<const char*, SenderError> senderErrors[] = {
      {"loading_failed", SenderError::loadingFailed},
      {"sending_failed", SenderError::sendingFailed},
      {"operation_canceled", SenderError::operationCanceled}};
  for (const auto& [name, code] : senderErrors) {
    scenes.append(scene(QStringLiteral("custom_config_sender_error_") + QLatin1String(name),
                        makeSender, SenderStep::showingError, code, false));
  }

  using ReceiverStep = CustomConfigReceiverDialog::Step;
  using ReceiverError = CustomConfigReceiverDialog::ErrorCode;
  const std::function<CustomConfigReceiverDialog*()> makeReceiver = [] {
    return new CustomConfigReceiverDialog(camera());
  };
  const std::pair<const char*, ReceiverStep> receiverSteps[] = {
      {"introducing", ReceiverStep::introducing},
      {"receiving", ReceiverStep::receiving},
      {"finished", ReceiverStep::finished}};
  for (const auto& [name, step] : receiverSteps) {
    scenes.append(scene(QStringLiteral("custom_config_receiver_") + QLatin1String(name),
                        makeReceiver, step, ReceiverError::none, false));
  }
  scenes.append(scene(QStringLiteral("custom_config_receiver_receiving_waited_long"), makeReceiver,
                      ReceiverStep::receiving, ReceiverError::none, true));
  const std::pair<const char*, ReceiverError> receiverErrors[] = {
      {"receiving_failed", ReceiverError::receivingFailed},
      {"saving_failed", ReceiverError::savingFailed},
      {"operation_canceled", ReceiverError::operationCanceled},
      {"not_found", ReceiverError::notFound}};
  for (const auto& [name, code] : receiverErrors) {
    scenes.append(scene(QStringLiteral("custom_config_receiver_error_") + QLatin1String(name),
                        makeReceiver, ReceiverStep::showingError, code, false));
  }

  using LogsStep = TesmoLogsReceiverDialog::Step;
  using LogsError = TesmoLogsReceiverDialog::ErrorCode;
  const std::function<TesmoLogsReceiverDialog*()> makeLogs = [] {
    return new TesmoLogsReceiverDialog(camera());
  };
  const std::pair<const char*, LogsStep> logsSteps[] = {{"introducing", LogsStep::introducing},
                                                        {"receiving", LogsStep::receiving},
                                                        {"finished", LogsStep::finished}};
  for (const auto& [name, step] : logsSteps) {
    scenes.append(scene(QStringLiteral("tesmo_logs_receiver_") + QLatin1String(name), makeLogs,
                        step, LogsError::none, false));
  }
  scenes.append(scene(QStringLiteral("tesmo_logs_receiver_receiving_waited_long"), makeLogs,
                      LogsStep::receiving, LogsError::none, true));
  const std::pair<const char*, LogsError> logsErrors[] = {
      {"receiving_failed", LogsError::receivingFailed},
      {"saving_failed", LogsError::savingFailed},
      {"operation_canceled", LogsError::operationCanceled}};
  for (const auto& [name, code] : logsErrors) {
    scenes.append(scene(QStringLiteral("tesmo_logs_receiver_error_") + QLatin1String(name),
                        makeLogs, LogsStep::showingError, code, false));
  }
  return scenes;
}
