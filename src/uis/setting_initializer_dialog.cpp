#include "uis/setting_initializer_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lc, "setting_initializer_dialog")

// The agent sets no limit on how long it takes to answer. After this long the sending step
// offers Cancel, so that an agent which never answers does not hold the dialog for good.
}  // namespace

SettingInitializerDialog::SettingInitializerDialog(Device device, QWidget* parent)
    : WizardDialog({tr("Apply recommended settings"), QSize(400, 300), false, Transition::slideLeft,
                    Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("settingInitializerDialog"));
  // Bytes that still move keep the way out of a work step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

QString SettingInitializerDialog::stepName() const {
  static const char* const names[] = {"introducing", "sending", "finished", "showingError"};
  return textForm("_Step.", names, step_);
}

void SettingInitializerDialog::switchToStep(Step step, bool patienceOver) {
  stopPatience(patienceOver);
  step_ = step;
  render();
}

WizardStep SettingInitializerDialog::buildStep() {
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(
                  tr("This operation applies recommended settings to the camera. If your camera "
                     "has some problems after your change the settings, try this operation. Do "
                     "you want to continue?")),
              {cancelButton(), {tr("OK"), QStringLiteral("okButton"), [this] {
                                  startWork(send());
                                }}}};
    case Step::sending:
      return {progressColumn(tr("Sending information to device...")), patientButtons()};
    case Step::finished:
      return {finishedColumn(
                  tr("Applying settings has been requested. This camera will restart soon.")),
              {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Could not communicate properly with the network camera.")),
              errorButtons(tr("OK"))};
  }
  return {};
}

QCoro::Task<> SettingInitializerDialog::send() {
  QPointer<SettingInitializerDialog> self(this);
  switchToStep(Step::sending);
  startPatience();
  try {
    co_await tesmoApiCaller_.setVideoSettings();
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
