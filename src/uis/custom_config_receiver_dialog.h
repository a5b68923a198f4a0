#pragma once

#include "uis/agent_transfer_dialog.h"

// The dialog's steps and error codes, in a namespace of their own so that Q_ENUM_NS gives their
// names.
namespace custom_config_receiver {
Q_NAMESPACE
enum class Step { introducing, receiving, finished, showingError };
Q_ENUM_NS(Step)
enum class ErrorCode { none, receivingFailed, savingFailed, operationCanceled, notFound };
Q_ENUM_NS(ErrorCode)
}  // namespace custom_config_receiver

// Fetches the custom configuration of a camera's Elvaro agent and saves it as a .toml file.
// Opened with (new CustomConfigReceiverDialog(device))->open(anyWidget); a click outside does not
// close it.
class CustomConfigReceiverDialog
    : public AgentTransferSteps<custom_config_receiver::Step, custom_config_receiver::ErrorCode> {
  Q_OBJECT

 public:
  explicit CustomConfigReceiverDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  QCoro::Task<std::optional<QByteArray>> receive() override;
  void showWorking() override { switchToStep(Step::receiving); }
  void showFinished() override { switchToStep(Step::finished); }
  void fail(Failure failure) override;
};
