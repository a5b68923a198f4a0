/*
 * Sets up the general agent command dialog for switching stream integration on or off; the same
 * class serves both directions, and enable_ decides the title and the value sent.
 */
#include "uis/stream_integration_enabler_dialog.h"

// The first two texts, the question and its button, are left empty because this command asks
// nothing beforehand.
StreamIntegrationEnablerDialog::StreamIntegrationEnablerDialog(Device device, bool enable,
                                                               QWidget* parent)
    : AgentCommandDialog(
          std::move(device),
          {enable ? tr("Enable stream integration") : tr("Disable stream integration"),
           QSize(400, 300), false, Transition::slideLeft, Barrier::transparent},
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
