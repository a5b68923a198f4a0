#pragma once

#include "uis/agent_transfer_dialog.h"

enum class CustomConfigReceiverStep { introducing, receiving, finished, showingError };
enum class CustomConfigReceiverErrorCode {
  none,
  receivingFailed,
  savingFailed,
  operationCanceled,
  notFound
};

// Fetches the custom configuration of a camera's Elvaro agent and saves it as a .toml file.
// Opened with (new CustomConfigReceiverDialog(device))->open(anyWidget); a click outside does not
// close it.
class CustomConfigReceiverDialog
    : public AgentTransferSteps<CustomConfigReceiverStep, CustomConfigReceiverErrorCode> {
  Q_OBJECT

 public:
  explicit CustomConfigReceiverDialog(Device device, QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run() override;
  QCoro::Task<std::optional<QByteArray>> receive() override;
  void showWorking() override { switchToStep(Step::receiving); }
  void showFinished() override { switchToStep(Step::finished); }
  void showFailure(Failure failure) override;
};
