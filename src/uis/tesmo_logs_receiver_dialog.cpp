#include "uis/tesmo_logs_receiver_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "models/local_files.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "tesmo_logs_receiver_dialog")
}  // namespace

TesmoLogsReceiverDialog::TesmoLogsReceiverDialog(Device device, QWidget* parent)
    : WizardDialog({tr("Receive Elvaro logs"), QSize(400, 300), false, Transition::slideLeft,
                    Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("tesmoLogsReceiverDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

QString TesmoLogsReceiverDialog::stepName() const {
  static const char* const names[] = {"introducing", "receiving", "finished", "showingError"};
  return textForm("_Step.", names, step_);
}

QString TesmoLogsReceiverDialog::errorCodeName() const {
  static const char* const names[] = {"none", "receivingFailed", "savingFailed",
                                      "operationCanceled"};
  return textForm("_ErrorCode.", names, errorCode_);
}

void TesmoLogsReceiverDialog::switchToStep(Step step, ErrorCode errorCode, bool patienceOver) {
  stopPatience(patienceOver);
  errorCode_ = errorCode;
  step_ = step;
  render();
}

void TesmoLogsReceiverDialog::fail(ErrorCode errorCode) {
  switchToStep(Step::showingError, errorCode);
}

WizardStep TesmoLogsReceiverDialog::buildStep() {
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("Receiving Elvaro logs from network camera. To proceed this "
                                   "operation, press \"Next\" button.")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(run());
                                }}}};
    case Step::receiving:
      return {progressColumn(tr("Receiving logs...")),
              patientButtons({{tr("Next"), QStringLiteral("nextButton"), {}}})};
    case Step::finished:
      return {finishedColumn(tr("Logs are successfully saved!")), {finishButton()}};
    case Step::showingError: {
      QString message;
      switch (errorCode_) {
        case ErrorCode::receivingFailed:
          message = tr("Could not communicate properly with the network camera.");
          break;
        case ErrorCode::savingFailed:
          message = tr("Saving logs to local storage failed.");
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

QCoro::Task<> TesmoLogsReceiverDialog::run() {
  QPointer<TesmoLogsReceiverDialog> self(this);
  switchToStep(Step::receiving);
  startPatience();
  QByteArray archive;
  try {
    archive = co_await tesmoApiCaller_.getLogs();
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
  // The answer is in: there is nothing left to wait for but the user.
  stopPatience();

  QString path =
      co_await FileDialogs::instance().saveFile(this, tr("Enter file name to save a file"),
                                                QStringLiteral("zip"), QStringLiteral("logs.zip"));
  if (!self) {
    co_return;
  }
  if (path.isEmpty()) {
    fail(ErrorCode::operationCanceled);
    co_return;
  }
  if (!path.endsWith(QLatin1String(".zip"))) {
    path += QLatin1String(".zip");
  }
  qCInfo(lc).noquote() << QStringLiteral("pathname: ") + path;
  try {
    writeBytes(path, archive);
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    storeException(failure);
    fail(ErrorCode::savingFailed);
    co_return;
  }
  switchToStep(Step::finished);
}
