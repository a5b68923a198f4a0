#pragma once

#include "uis/agent_transfer_dialog.h"

// The dialog's steps and error codes, in a namespace of their own so that Q_ENUM_NS gives their
// names.
namespace custom_config_sender {
Q_NAMESPACE
enum class Step { introducing, choosing, sending, finished, showingError };
Q_ENUM_NS(Step)
enum class ErrorCode { none, loadingFailed, sendingFailed, operationCanceled };
Q_ENUM_NS(ErrorCode)
}  // namespace custom_config_sender

// Sends a custom configuration file (.toml) from the user's computer to a camera's Elvaro agent.
// Opened with (new CustomConfigSenderDialog(device))->open(anyWidget); a click outside does not
// close it.
class CustomConfigSenderDialog
    : public AgentTransferSteps<custom_config_sender::Step, custom_config_sender::ErrorCode> {
  Q_OBJECT

 public:
  explicit CustomConfigSenderDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  void showWorking() override { switchToStep(Step::sending); }
  void showFinished() override { switchToStep(Step::finished); }
  void fail(Failure failure) override;
  QString text_;
};
