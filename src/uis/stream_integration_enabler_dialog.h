#pragma once

#include "uis/agent_command_dialog.h"

// Switches the stream integration of a camera's Elvaro agent on or off, as soon as it is shown;
// the camera restarts afterwards. Opened with
// (new StreamIntegrationEnablerDialog(device, enable))->open(anyWidget); a click outside does not
// close it.
class StreamIntegrationEnablerDialog : public AgentCommandDialog {
  Q_OBJECT

 public:
  // enable: true switches stream integration on, false off.
  StreamIntegrationEnablerDialog(Device device, bool enable, QWidget* parent = nullptr);

 private:
  QCoro::Task<> command(TesmoApiCaller& agent) override;

  const bool enable_;
};
