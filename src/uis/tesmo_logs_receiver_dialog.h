#pragma once

#include "uis/agent_transfer_dialog.h"

// The dialog's steps and error codes, in a namespace of their own so that Q_ENUM_NS gives their
// names.
namespace tesmo_logs_receiver {
Q_NAMESPACE
enum class Step { introducing, receiving, finished, showingError };
Q_ENUM_NS(Step)
enum class ErrorCode { none, receivingFailed, savingFailed, operationCanceled };
Q_ENUM_NS(ErrorCode)
}  // namespace tesmo_logs_receiver

// Fetches the logs of a camera's Elvaro agent, a zip archive, and saves it as a .zip file.
// Opened with (new TesmoLogsReceiverDialog(device))->open(anyWidget); a click outside does not
// close it.
class TesmoLogsReceiverDialog
    : public AgentTransferSteps<tesmo_logs_receiver::Step, tesmo_logs_receiver::ErrorCode> {
  Q_OBJECT

 public:
  explicit TesmoLogsReceiverDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  QCoro::Task<std::optional<QByteArray>> receive() override;
  void showWorking() override { switchToStep(Step::receiving); }
  void showFinished() override { switchToStep(Step::finished); }
  void fail(Failure failure) override;
};
