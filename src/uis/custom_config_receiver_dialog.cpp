#include "uis/custom_config_receiver_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "models/local_files.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "custom_config_receiver_dialog")
}  // namespace

CustomConfigReceiverDialog::CustomConfigReceiverDialog(Device device, QWidget* parent)
    : WizardDialog({tr("Receive custom config"), QSize(400, 300), false, Transition::slideLeft,
                    Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("customConfigReceiverDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

QString CustomConfigReceiverDialog::stepName() const {
  static const char* const names[] = {"introducing", "receiving", "finished", "showingError"};
  return textForm("_Step.", names, step_);
}

QString CustomConfigReceiverDialog::errorCodeName() const {
  static const char* const names[] = {"none", "receivingFailed", "savingFailed",
                                      "operationCanceled", "notFound"};
  return textForm("_ErrorCode.", names, errorCode_);
}

void CustomConfigReceiverDialog::switchToStep(Step step, ErrorCode errorCode, bool patienceOver) {
  stopPatience(patienceOver);
  errorCode_ = errorCode;
  step_ = step;
  render();
}

void CustomConfigReceiverDialog::fail(ErrorCode errorCode) {
  switchToStep(Step::showingError, errorCode);
}

WizardStep CustomConfigReceiverDialog::buildStep() {
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("Receiving custom config from network camera. To proceed this "
                                   "operation, press \"Next\" button.")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(run());
                                }}}};
    case Step::receiving:
      return {progressColumn(tr("Receiving custom config...")),
              patientButtons({{tr("Next"), QStringLiteral("nextButton"), {}}})};
    case Step::finished:
      return {finishedColumn(tr("Custom config is successfully saved!")), {finishButton()}};
    case Step::showingError: {
      QString message;
      switch (errorCode_) {
        case ErrorCode::receivingFailed:
          message = tr("Could not communicate properly with the network camera.");
          break;
        case ErrorCode::savingFailed:
          message = tr("Saving custom config to local storage failed.");
          break;
        case ErrorCode::notFound:
          message = tr("No custom config found for this network camera.");
          break;
        case ErrorCode::operationCanceled:
        case ErrorCode::none:
          message = tr("Operation canceled.");
          break;
      }
      return {errorColumn(message), errorButtons(tr("OK"))};
    }
  }
  return {};
}

QCoro::Task<> CustomConfigReceiverDialog::run() {
  QPointer<CustomConfigReceiverDialog> self(this);
  switchToStep(Step::receiving);
  startPatience();
  std::optional<QString> text;
  try {
    text = co_await tesmoApiCaller_.getCustomConfig();
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    if (self) {
      storeException(failure);
      fail(ErrorCode::receivingFailed);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  if (!text) {
    fail(ErrorCode::notFound);
    co_return;
  }
  // The answer is in: there is nothing left to wait for but the user.
  stopPatience();

  QString path = co_await FileDialogs::instance().saveFile(
      this, tr("Enter file name to save a file"), QStringLiteral("toml"),
      QStringLiteral("custom.toml"));
  if (!self) {
    co_return;
  }
  if (path.isEmpty()) {
    fail(ErrorCode::operationCanceled);
    co_return;
  }
  if (!path.endsWith(QLatin1String(".toml"))) {
    path += QLatin1String(".toml");
  }
  qCInfo(lc).noquote() << QStringLiteral("pathname: ") + path;
  try {
    writeBytes(path, text->toUtf8());
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    storeException(failure);
    fail(ErrorCode::savingFailed);
    co_return;
  }
  switchToStep(Step::finished);
}
