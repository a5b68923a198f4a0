#include "uis/client_enabler_dialog.h"

ClientEnablerDialog::ClientEnablerDialog(Device device, bool enable, QWidget* parent)
    : AgentCommandDialog(std::move(device),
                         {.title = enable ? tr("Enable Elvaro") : tr("Disable Elvaro"),
                          .wideSize = QSize(400, 300),
                          .fullScreenWhenNarrow = false,
                          .barrier = Barrier::dimmedDismissible},
                         QStringLiteral("clientEnablerDialog"),
                         {{},
                          {},
                          tr("Sending information to device..."),
                          enable ? tr("Elvaro enabled!") : tr("Elvaro disabled!"),
                          tr("Could not communicate properly with the network camera."),
                          tr("OK")},
                         parent),
      enable_(enable) {}

QCoro::Task<> ClientEnablerDialog::command(TesmoApiCaller& agent) {
  co_await agent.setClientEnabled(enable_);
}
