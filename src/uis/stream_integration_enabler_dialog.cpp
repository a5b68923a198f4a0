#include "uis/stream_integration_enabler_dialog.h"

StreamIntegrationEnablerDialog::StreamIntegrationEnablerDialog(Device device, bool enable,
                                                               QWidget* parent)
    : AgentCommandDialog(
          std::move(device),
          {.title = enable ? tr("Enable stream integration") : tr("Disable stream integration"),
           .wideSize = QSize(400, 300),
           .fullScreenWhenNarrow = false,
           .barrier = Barrier::transparent},
          QStringLiteral("streamIntegrationEnablerDialog"),
          {{},
           {},
           tr("Sending information to device..."),
           tr("Stream integration setteing has been updated. This camera will restart soon."),
           tr("Could not communicate properly with the network camera."),
           tr("OK")},
          parent),
      enable_(enable) {}

QCoro::Task<> StreamIntegrationEnablerDialog::command(TesmoApiCaller& agent) {
  co_await agent.setStreamIntegration(enable_);
}
