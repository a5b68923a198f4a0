#include "uis/stream_integration_enabler_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "stream_integration_enabler_dialog")

// The agent sets no limit on how long it takes to answer. After this long the sending step
// offers Cancel, so that an agent which never answers does not hold the dialog for good.
}  // namespace

StreamIntegrationEnablerDialog::StreamIntegrationEnablerDialog(Device device, bool enable,
                                                               QWidget* parent)
    : WizardDialog({enable ? tr("Enable stream integration") : tr("Disable stream integration"),
                    QSize(400, 300), false, Transition::slideLeft, Barrier::transparent},
                   parent),
      device_(std::move(device)),
      enable_(enable),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("streamIntegrationEnablerDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
  // The command goes out once the dialog is up, not while it is being made.
  QTimer::singleShot(0, this, [this] {
    if (!started_) {
      startWork(send());
    }
  });
}

QString StreamIntegrationEnablerDialog::stepName() const {
  static const char* const names[] = {"sending", "finished", "showingError"};
  return textForm("_Step.", names, step_);
}

void StreamIntegrationEnablerDialog::switchToStep(Step step, bool patienceOver) {
  started_ = true;
  stopPatience(patienceOver);
  step_ = step;
  render();
}

WizardStep StreamIntegrationEnablerDialog::buildStep() {
  switch (step_) {
    case Step::sending:
      return {progressColumn(tr("Sending information to device...")), patientButtons()};
    case Step::finished:
      return {finishedColumn(tr("Stream integration setteing has been updated. This camera will "
                                "restart soon.")),
              {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Could not communicate properly with the network camera.")),
              errorButtons(tr("OK"))};
  }
  return {};
}

QCoro::Task<> StreamIntegrationEnablerDialog::send() {
  QPointer<StreamIntegrationEnablerDialog> self(this);
  switchToStep(Step::sending);
  startPatience();
  try {
    co_await tesmoApiCaller_.setStreamIntegration(enable_);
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
