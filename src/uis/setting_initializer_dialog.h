#pragma once

#include "uis/agent_command_dialog.h"

// Asks a camera's Elvaro agent to apply the recommended video settings, after a warning; the
// camera restarts afterwards. Opened with (new SettingInitializerDialog(device))->open(anyWidget);
// a click outside does not close it.
class SettingInitializerDialog : public AgentCommandDialog {
  Q_OBJECT

 public:
  explicit SettingInitializerDialog(Device device, QWidget* parent = nullptr);

 private:
  QCoro::Task<> command(TesmoApiCaller& agent) override;
};
