/*
 * Lets the user pick a .toml file, reads it and sends its text to the camera's agent. run() holds
 * the whole sequence: choose, load, send, finish. Each way out of it ends in a step that
 * buildStep() draws, with fail() translating the kind of failure into the error code shown there.
 */
#include "uis/custom_config_sender_dialog.h"

#include <QPointer>

#include "models/extensions.h"
#include "models/local_files.h"
#include "uis/file_dialogs.h"

CustomConfigSenderDialog::CustomConfigSenderDialog(Device device, QWidget* parent)
    : AgentTransferSteps(std::move(device), tr("Send custom config"),
                         QStringLiteral("customConfigSenderDialog"), parent) {}

// Whatever is neither a transfer nor a file failure counts as canceled.
void CustomConfigSenderDialog::fail(Failure failure) {
  switchToStep(Step::showingError, failure == Failure::transfer ? ErrorCode::sendingFailed
                                   : failure == Failure::file   ? ErrorCode::loadingFailed
                                                                : ErrorCode::operationCanceled);
}

WizardStep CustomConfigSenderDialog::buildStep() {
  switch (step()) {
    case Step::introducing:
      return introductionStep(tr("Sending custom config to network camera. To proceed this "
                                 "operation, press \"Next\" button."),
                              tr("Next"));
    case Step::choosing:
      // This step stands behind the file dialog that run() opens, so Next has no handler: the
      // choice of a file moves the dialog on.
      return {explanationColumn(tr("Choose a custom config file to send to the network camera.")),
              {{tr("Next"), QStringLiteral("nextButton"), {}}}};
    case Step::sending:
      return workStep(tr("Sending custom config..."), tr("Next"));
    case Step::finished:
      return {finishedColumn(tr("Custom config is successfully sent!")), {finishButton()}};
    case Step::showingError:
      switch (errorCode()) {
        case ErrorCode::loadingFailed:
          return errorStep(tr("Loading custom config from local storage failed."), tr("OK"));
        case ErrorCode::sendingFailed:
          return errorStep(tr("Could not communicate properly with the network camera."), tr("OK"));
        case ErrorCode::operationCanceled:
        case ErrorCode::none:
          return errorStep(tr("Operation canceled."), tr("OK"));
      }
  }
  return {};
}

QCoro::Task<> CustomConfigSenderDialog::run() {
  // The dialog can be destroyed during either co_await; self tells whether its members may still
  // be touched.
  QPointer<CustomConfigSenderDialog> self(this);
  switchToStep(Step::choosing);
  const QString path = co_await FileDialogs::instance().openFile(
      this, tr("Choose a custom config file"), QStringLiteral("toml"));
  if (!self) {
    co_return;
  }
  // An empty path means that no file was chosen.
  if (path.isEmpty()) {
    fail(Failure::canceled);
    co_return;
  }
  // The file is read and decoded completely before the agent is called, so a file that fails here
  // sends nothing. There is no co_await in this block, so self needs no new test.
  try {
    text_ = decodeUtf8Strictly(readBytes(path));
  } catch (const Exception& failure) {
    keepFailure(failure);
    fail(Failure::file);
    co_return;
  }

  showWorking();
  startPatience();
  try {
    co_await agent().setCustomConfig(text_);
  } catch (const Exception& failure) {
    if (self) {
      keepFailure(failure);
      fail(Failure::transfer);
    }
    co_return;
  }
  // Nothing is left to show once the dialog is gone, though the config has been sent.
  if (self) {
    showFinished();
  }
}
