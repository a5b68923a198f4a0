#pragma once

#include "uis/agent_transfer_dialog.h"

enum class TesmoLogsReceiverStep { introducing, receiving, finished, showingError };
enum class TesmoLogsReceiverErrorCode { none, receivingFailed, savingFailed, operationCanceled };

// Fetches the logs of a camera's Elvaro agent, a zip archive, and saves it as a .zip file.
// Opened with (new TesmoLogsReceiverDialog(device))->open(anyWidget); a click outside does not
// close it.
class TesmoLogsReceiverDialog
    : public AgentTransferSteps<TesmoLogsReceiverStep, TesmoLogsReceiverErrorCode> {
  Q_OBJECT

 public:
  explicit TesmoLogsReceiverDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  QCoro::Task<std::optional<QByteArray>> receive() override;
  void showWorking() override { switchToStep(Step::receiving); }
  void showFinished() override { switchToStep(Step::finished); }
  void showFailure(Failure failure) override;
};
