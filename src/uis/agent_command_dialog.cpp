#include "uis/agent_command_dialog.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "agent_command_dialog")
}  // namespace

// texts_ must stay declared before step_: members initialise in declaration order, and step_ reads
// texts_ after the parameter has been moved from.
AgentCommandDialog::AgentCommandDialog(Device device, Options options, const QString& objectName,
                                       Texts texts, QWidget* parent)
    : WizardDialog(std::move(options), parent),
      device_(std::move(device)),
      texts_(std::move(texts)),
      tesmoApiCaller_(device_.ipAddress),
      step_(texts_.introduction.isEmpty() ? Step::sending : Step::introducing) {
  setObjectName(objectName);
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
  // command() is virtual and the derived part does not exist yet during this constructor, so the
  // call waits for the event loop.
  if (step_ == Step::sending) {
    QTimer::singleShot(0, this, [this] {
      if (!started_) {
        startWork(send());
      }
    });
  }
}

QString AgentCommandDialog::stepName() const {
  return textForm(step_);
}

void AgentCommandDialog::showOffline(Step step, bool patienceOver) {
  started_ = true;
  switchToStep(step, patienceOver);
}

void AgentCommandDialog::switchToStep(Step step, bool patienceOver) {
  stopPatience(patienceOver);
  step_ = step;
  render();
}

WizardStep AgentCommandDialog::buildStep() {
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(texts_.introduction),
              {cancelButton(), {texts_.ok, QStringLiteral("okButton"), [this] {
                                  startWork(send());
                                }}}};
    case Step::sending:
      return {progressColumn(texts_.sending), patientButtons()};
    case Step::finished:
      return {finishedColumn(texts_.finished), {finishButton()}};
    case Step::showingError:
      return {errorColumn(texts_.error), errorButtons(texts_.errorButton)};
  }
  return {};
}

QCoro::Task<> AgentCommandDialog::send() {
  QPointer<AgentCommandDialog> self(this);
  // switchToStep() stops patience, so the wait has to start after it.
  switchToStep(Step::sending);
  startPatience();
  try {
    co_await command(tesmoApiCaller_);
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << objectName() + QStringLiteral(": ") + failure.toString();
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
