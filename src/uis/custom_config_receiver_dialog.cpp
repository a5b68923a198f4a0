/*
 * Supplies the texts, the error mapping and the agent call for receiving a custom config; the
 * order of the transfer comes from the base class. run() starts the base's receiveAndSave() with
 * the file name to propose, receive() delivers the bytes, and a failure passes through fail() into
 * an error code that buildStep() turns into a sentence.
 */
#include "uis/custom_config_receiver_dialog.h"

CustomConfigReceiverDialog::CustomConfigReceiverDialog(Device device, QWidget* parent)
    : AgentTransferSteps(std::move(device), tr("Receive custom config"),
                         QStringLiteral("customConfigReceiverDialog"), parent) {}

// Each kind of failure has an error code of its own here, so a camera without a custom config is
// told apart from a broken connection.
void CustomConfigReceiverDialog::fail(Failure failure) {
  switch (failure) {
    case Failure::transfer:
      return switchToStep(Step::showingError, ErrorCode::receivingFailed);
    case Failure::file:
      return switchToStep(Step::showingError, ErrorCode::savingFailed);
    case Failure::notFound:
      return switchToStep(Step::showingError, ErrorCode::notFound);
    case Failure::canceled:
      return switchToStep(Step::showingError, ErrorCode::operationCanceled);
  }
}

WizardStep CustomConfigReceiverDialog::buildStep() {
  switch (step()) {
    case Step::introducing:
      return introductionStep(tr("Receiving custom config from network camera. To proceed this "
                                 "operation, press \"Next\" button."),
                              tr("Next"));
    case Step::receiving:
      return workStep(tr("Receiving custom config..."), tr("Next"));
    case Step::finished:
      return {finishedColumn(tr("Custom config is successfully saved!")), {finishButton()}};
    case Step::showingError:
      switch (errorCode()) {
        case ErrorCode::receivingFailed:
          return errorStep(tr("Could not communicate properly with the network camera."), tr("OK"));
        case ErrorCode::savingFailed:
          return errorStep(tr("Saving custom config to local storage failed."), tr("OK"));
        case ErrorCode::notFound:
          return errorStep(tr("No custom config found for this network camera."), tr("OK"));
        // `none` shares the text of a canceled operation, so the error step has a sentence for
        // every code.
        case ErrorCode::operationCanceled:
        case ErrorCode::none:
          return errorStep(tr("Operation canceled."), tr("OK"));
      }
  }
  return {};
}

QCoro::Task<> CustomConfigReceiverDialog::run() {
  return receiveAndSave({tr("Enter file name to save a file"), QStringLiteral("toml"),
                         QStringLiteral("custom.toml")});
}

// A missing config is returned as an empty optional. A config that exists but has no text is a
// different result: an empty byte array.
QCoro::Task<std::optional<QByteArray>> CustomConfigReceiverDialog::receive() {
  const std::optional<QString> text = co_await agent().getCustomConfig();
  if (!text) {
    co_return std::nullopt;
  }
  co_return text->toUtf8();
}
