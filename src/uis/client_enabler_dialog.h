#pragma once

#include "uis/agent_command_dialog.h"

// Switches the cloud client of a camera's Elvaro agent on or off, as soon as it is shown.
// Opened with (new ClientEnablerDialog(device, enable))->open(anyWidget); a click outside closes
// it, also while it waits for the agent, which after a silence also offers Cancel.
class ClientEnablerDialog : public AgentCommandDialog {
  Q_OBJECT

 public:
  // enable: true switches the client on, false off.
  ClientEnablerDialog(Device device, bool enable, QWidget* parent = nullptr);

 private:
  QCoro::Task<> command(TesmoApiCaller& agent) override;

  const bool enable_;
};
