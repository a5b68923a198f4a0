#include "uis/client_enabler_dialog.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "client_enabler_dialog")
}  // namespace

ClientEnablerDialog::ClientEnablerDialog(Device device, bool enable, QWidget* parent)
    : WizardDialog({enable ? tr("Enable Elvaro") : tr("Disable Elvaro"), QSize(400, 300), false,
                    Transition::slideLeft, Barrier::dimmedDismissible},
                   parent),
      device_(std::move(device)),
      enable_(enable),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("clientEnablerDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
  // The command goes out once the dialog is up, not while it is being made.
  QTimer::singleShot(0, this, [this] {
    if (!started_) {
      startWork(send());
    }
  });
}

QString ClientEnablerDialog::stepName() const {
  static const char* const names[] = {"sending", "finished", "showingError"};
  return textForm("_Step.", names, step_);
}

void ClientEnablerDialog::switchToStep(Step step, bool patienceOver) {
  started_ = true;
  stopPatience(patienceOver);
  step_ = step;
  render();
}

WizardStep ClientEnablerDialog::buildStep() {
  switch (step_) {
    case Step::sending:
      return {progressColumn(tr("Sending information to device...")), patientButtons()};
    case Step::finished:
      return {finishedColumn(enable_ ? tr("Elvaro enabled!") : tr("Elvaro disabled!")),
              {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Could not communicate properly with the network camera.")),
              errorButtons(tr("OK"))};
  }
  return {};
}

QCoro::Task<> ClientEnablerDialog::send() {
  QPointer<ClientEnablerDialog> self(this);
  started_ = true;
  step_ = Step::sending;
  render();
  startPatience();
  try {
    co_await tesmoApiCaller_.setClientEnabled(enable_);
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << failure.toString();
    if (self) {
      storeException(failure);
      switchToStep(Step::showingError);
    }
    co_return;
  }
  if (self) {
    switchToStep(Step::finished);
  }
}
