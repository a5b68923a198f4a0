#pragma once

#include "uis/agent_transfer_dialog.h"

enum class CustomConfigSenderStep { introducing, choosing, sending, finished, showingError };
enum class CustomConfigSenderErrorCode { none, loadingFailed, sendingFailed, operationCanceled };

// Sends a custom configuration file (.toml) from the user's computer to a camera's Elvaro agent.
// Opened with (new CustomConfigSenderDialog(device))->open(anyWidget); a click outside does not
// close it.
class CustomConfigSenderDialog
    : public AgentTransferSteps<CustomConfigSenderStep, CustomConfigSenderErrorCode> {
  Q_OBJECT

 public:
  explicit CustomConfigSenderDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  void showWorking() override { switchToStep(Step::sending); }
  void showFinished() override { switchToStep(Step::finished); }
  void showFailure(Failure failure) override;
  QString text_;
};
