#include "uis/tesmo_logs_receiver_dialog.h"

TesmoLogsReceiverDialog::TesmoLogsReceiverDialog(Device device, QWidget* parent)
    : AgentTransferSteps(std::move(device), tr("Receive Elvaro logs"),
                         QStringLiteral("tesmoLogsReceiverDialog"), parent) {}

void TesmoLogsReceiverDialog::fail(Failure failure) {
  // The agent always has logs to give, so there is no "not found".
  switchToStep(Step::showingError, failure == Failure::transfer ? ErrorCode::receivingFailed
                                   : failure == Failure::file   ? ErrorCode::savingFailed
                                                                : ErrorCode::operationCanceled);
}

WizardStep TesmoLogsReceiverDialog::buildStep() {
  switch (step()) {
    case Step::introducing:
      return introductionStep(tr("Receiving Elvaro logs from network camera. To proceed this "
                                 "operation, press \"Next\" button."),
                              tr("Next"));
    case Step::receiving:
      return workStep(tr("Receiving logs..."), tr("Next"));
    case Step::finished:
      return {finishedColumn(tr("Logs are successfully saved!")), {finishButton()}};
    case Step::showingError:
      switch (errorCode()) {
        case ErrorCode::receivingFailed:
          return errorStep(tr("Could not communicate properly with the network camera."), tr("OK"));
        case ErrorCode::savingFailed:
          return errorStep(tr("Saving logs to local storage failed."), tr("OK"));
        case ErrorCode::operationCanceled:
        // No failure sets this code together with the error step; it shares the canceled text so
        // that the switch covers every code.
        case ErrorCode::none:
          return errorStep(tr("Operation canceled."), tr("OK"));
      }
  }
  return {};
}

// Not a coroutine itself: it passes on the task of receiveAndSave(), along with the prompt, the
// extension and the suggested file name.
QCoro::Task<> TesmoLogsReceiverDialog::run() {
  return receiveAndSave(
      {tr("Enter file name to save a file"), QStringLiteral("zip"), QStringLiteral("logs.zip")});
}

QCoro::Task<std::optional<QByteArray>> TesmoLogsReceiverDialog::receive() {
  co_return co_await agent().getLogs();
}
