#include "uis/agent_transfer_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "models/local_files.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "agent_transfer_dialog")
}  // namespace

AgentTransferDialog::AgentTransferDialog(Device device, const QString& title,
                                         const QString& objectName, QWidget* parent)
    : WizardDialog({.title = title,
                    .wideSize = QSize(400, 300),
                    .fullScreenWhenNarrow = false,
                    .barrier = Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(objectName);
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

WizardStep AgentTransferDialog::introductionStep(const QString& text, const QString& next) {
  return {explanationColumn(text), {cancelButton(), {next, QStringLiteral("nextButton"), [this] {
                                                       startWork(run());
                                                     }}}};
}

WizardStep AgentTransferDialog::workStep(const QString& message, const QString& next) {
  // The next button has an empty handler here, so it starts nothing while the work is running.
  return {progressColumn(message), patientButtons({{next, QStringLiteral("nextButton"), {}}})};
}

WizardStep AgentTransferDialog::errorStep(const QString& message, const QString& ok) {
  return {errorColumn(message), errorButtons(ok)};
}

void AgentTransferDialog::keepFailure(const Exception& failure) {
  qCInfo(lc).noquote() << objectName() + QStringLiteral(": ") + failure.toString();
  storeException(failure);
}

// Serves dialogs that do not receive; if receiveAndSave() ran with it, the outcome would be
// Failure::notFound.
QCoro::Task<std::optional<QByteArray>> AgentTransferDialog::receive() {
  co_return std::nullopt;
}

QCoro::Task<> AgentTransferDialog::receiveAndSave(SaveAs saveAs) {
  QPointer<AgentTransferDialog> self(this);
  showWorking();
  startPatience();
  std::optional<QByteArray> received;
  try {
    received = co_await receive();
  } catch (const Exception& failure) {
    if (self) {
      keepFailure(failure);
      fail(Failure::transfer);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  if (!received) {
    fail(Failure::notFound);
    co_return;
  }
  // The answer is in: there is nothing left to wait for but the user.
  stopPatience();

  QString path = co_await FileDialogs::instance().saveFile(this, saveAs.title, saveAs.extension,
                                                           saveAs.suggestedName);
  if (!self) {
    co_return;
  }
  if (path.isEmpty()) {
    fail(Failure::canceled);
    co_return;
  }
  if (!path.endsWith(QLatin1Char('.') + saveAs.extension)) {
    path += QLatin1Char('.') + saveAs.extension;
  }
  qCInfo(lc).noquote() << QStringLiteral("pathname: ") + path;
  try {
    writeBytes(path, *received);
  } catch (const Exception& failure) {
    keepFailure(failure);
    fail(Failure::file);
    co_return;
  }
  showFinished();
}
