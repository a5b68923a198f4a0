#include "uis/setting_initializer_dialog.h"

SettingInitializerDialog::SettingInitializerDialog(Device device, QWidget* parent)
    : AgentCommandDialog(
          std::move(device),
          {.title = tr("Apply recommended settings"),
           .wideSize = QSize(400, 300),
           .fullScreenWhenNarrow = false,
           .barrier = Barrier::transparent},
          QStringLiteral("settingInitializerDialog"),
          {tr("This operation applies recommended settings to the camera. If your camera has some "
              "problems after your change the settings, try this operation. Do you want to "
              "continue?"),
           tr("OK"), tr("Sending information to device..."),
           tr("Applying settings has been requested. This camera will restart soon."),
           tr("Could not communicate properly with the network camera."), tr("OK")},
          parent) {}

// Nothing is caught here: an exception from the call passes through the task to whoever awaits it.
QCoro::Task<> SettingInitializerDialog::command(TesmoApiCaller& agent) {
  co_await agent.setVideoSettings();
}
