#include "uis/admin_log_in_helper_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "uis/admin_password_inputter_dialog.h"

namespace {
Q_LOGGING_CATEGORY(lc, "admin_log_in_helper_dialog")
}  // namespace

AdminLogInHelperDialog::AdminLogInHelperDialog(Device device, QWidget* parent)
    : WizardDialog({.title = tr("Log in again as admin user"),
                    .wideSize = QSize(400, 300),
                    .barrier = Barrier::transparent},
                   parent),
      device_(std::move(device)),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("adminLogInHelperDialog"));
  // Bytes that still move keep the way out of the sending step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

QString AdminLogInHelperDialog::stepName() const {
  return textForm(step_);
}

void AdminLogInHelperDialog::showOffline(Step step, bool patienceOver) {
  stopPatience(patienceOver);
  step_ = step;
  render();
}

void AdminLogInHelperDialog::switchToStep(Step step) {
  stopPatience();
  step_ = step;
  if (step == Step::sending) {
    startPatience();
  }
  render();
}

WizardStep AdminLogInHelperDialog::buildStep() {
  // closeIconEnabled() reads this flag, so it is reset first: an error shown after a long wait
  // must not inherit the enabled close icon.
  waitedLong_ = false;
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("To gain admin rights, enter current admin password")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  // The prompt's barrier keeps a second press out while it is
                                  // open; the flag covers the turn before it shows.
                                  if (!asking_) {
                                    startWork(next());
                                  }
                                }}}};
    case Step::sending: {
      const QList<WizardButton> buttons = patientButtons();
      // Buttons appear once the agent has been silent long enough; the same moment enables the
      // close icon.
      waitedLong_ = !buttons.isEmpty();
      return {progressColumn(tr("Sending information to device...")), buttons};
    }
    case Step::finished:
      return {finishedColumn(tr("admin rights gained successfully.")), {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Could not communicate properly with the network camera.")),
              errorButtons(tr("Finish"), QStringLiteral("finishButton"))};
  }
  return {};
}

QCoro::Task<> AdminLogInHelperDialog::next() {
  QPointer<AdminLogInHelperDialog> self(this);
  asking_ = true;
  const std::optional<QString> password =
      co_await AdminPasswordInputterDialog::ask(this, device_.ipAddress, device_.vendor);
  if (!self) {
    co_return;
  }
  asking_ = false;
  if (!password) {
    // Cancelled: the user may press Next again.
    co_return;
  }
  password_ = *password;
  switchToStep(Step::sending);
  try {
    co_await tesmoApiCaller_.setLogInInfo(
        DeviceSpecification::fromVendor(device_.vendor).adminUserName, password_);
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << QStringLiteral("Exception(LogIn): ") + failure.toString();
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
