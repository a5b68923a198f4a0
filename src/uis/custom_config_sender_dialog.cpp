#include "uis/custom_config_sender_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "extensions.h"
#include "models/local_files.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "custom_config_sender_dialog")
}  // namespace

CustomConfigSenderDialog::CustomConfigSenderDialog(Device device, QWidget* parent)
    : WizardDialog({tr("Send custom config"), QSize(400, 300), false, Transition::slideLeft,
                    Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("customConfigSenderDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

QString CustomConfigSenderDialog::stepName() const {
  static const char* const names[] = {"introducing", "choosing", "sending", "finished",
                                      "showingError"};
  return textForm("_Step.", names, step_);
}

QString CustomConfigSenderDialog::errorCodeName() const {
  static const char* const names[] = {"none", "loadingFailed", "sendingFailed",
                                      "operationCanceled"};
  return textForm("_ErrorCode.", names, errorCode_);
}

void CustomConfigSenderDialog::switchToStep(Step step, ErrorCode errorCode, bool patienceOver) {
  stopPatience(patienceOver);
  errorCode_ = errorCode;
  step_ = step;
  render();
}

void CustomConfigSenderDialog::fail(ErrorCode errorCode) {
  switchToStep(Step::showingError, errorCode);
}

WizardStep CustomConfigSenderDialog::buildStep() {
  const WizardButton disabledNext{tr("Next"), QStringLiteral("nextButton"), {}};
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("Sending custom config to network camera. To proceed this "
                                   "operation, press \"Next\" button.")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(run());
                                }}}};
    case Step::choosing:
      return {explanationColumn(tr("Choose a custom config file to send to the network camera.")),
              {disabledNext}};
    case Step::sending:
      return {progressColumn(tr("Sending custom config...")), patientButtons({disabledNext})};
    case Step::finished:
      return {finishedColumn(tr("Custom config is successfully sent!")), {finishButton()}};
    case Step::showingError: {
      QString message;
      switch (errorCode_) {
        case ErrorCode::loadingFailed:
          message = tr("Loading custom config from local storage failed.");
          break;
        case ErrorCode::sendingFailed:
          message = tr("Could not communicate properly with the network camera.");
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

QCoro::Task<> CustomConfigSenderDialog::run() {
  QPointer<CustomConfigSenderDialog> self(this);
  switchToStep(Step::choosing);
  const QString path = co_await FileDialogs::instance().openFile(
      this, tr("Choose a custom config file"), QStringLiteral("toml"));
  if (!self) {
    co_return;
  }
  if (path.isEmpty()) {
    fail(ErrorCode::operationCanceled);
    co_return;
  }
  try {
    text_ = decodeUtf8Strictly(readBytes(path));
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    storeException(failure);
    fail(ErrorCode::loadingFailed);
    co_return;
  }

  switchToStep(Step::sending);
  startPatience();
  try {
    co_await tesmoApiCaller_.setCustomConfig(text_);
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    if (self) {
      storeException(failure);
      fail(ErrorCode::sendingFailed);
    }
    co_return;
  }
  if (self) {
    switchToStep(Step::finished);
  }
}
