#include "uis/device_restorer_dialog.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include "models/configuration.h"
#include "models/local_device_connector.h"
#include "models/local_files.h"
#include "uis/admin_password_inputter_dialog.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "device_restorer_dialog")
}  // namespace

DeviceRestorerDialog::DeviceRestorerDialog(Device device, bool adminPasswordNeeded, QWidget* parent)
    : WizardDialog({.title = tr("Restore the device"),
                    .wideSize = QSize(400, 300),
                    .barrier = Barrier::transparent},
                   parent),
      device_(std::move(device)),
      adminPasswordNeeded_(adminPasswordNeeded),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("deviceRestorerDialog"));
  // Bytes that still move keep the way out of the sending step hidden.
  tesmoApiCaller_.setOnProgress([this] { progressed(); });
}

// Defaulted here and not in the header, where LocalDeviceConnector is only declared: destroying
// the unique_ptr needs the complete type.
DeviceRestorerDialog::~DeviceRestorerDialog() = default;

QString DeviceRestorerDialog::stepName() const {
  return textForm(step_);
}

void DeviceRestorerDialog::showOffline(Step step, bool patienceOver) {
  started_ = true;
  stopPatience(patienceOver);
  step_ = step;
  render();
}

void DeviceRestorerDialog::switchToStep(Step step) {
  stopPatience();
  step_ = step;
  if (step == Step::sending) {
    startPatience();
  }
  render();
}

WizardStep DeviceRestorerDialog::buildStep() {
  // Cleared on each build and set again only by the sending step, so the close icon, which reads
  // it, cannot stay enabled from an earlier step.
  waitedLong_ = false;
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(
                  tr("Restoring Elvaro into %1 (%2). Press \"Next\" button and choose a coonfig "
                     "file.\n\nIf you delete the registration on the cloud side, it cannot be "
                     "restored using this function. Please re-register with Elvaro.")
                      .arg(device_.name, device_.ipAddress)),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  // A second press before the next step is on show must not start
                                  // a second restoration. Nothing resets the flag, so a dialog
                                  // restores at most once.
                                  if (!started_) {
                                    started_ = true;
                                    startWork(restore());
                                  }
                                }}}};
    case Step::enteringPassword:
      return {progressColumn(tr("Waiting for admin password...")), {}};
    case Step::waitingFile:
      return {progressColumn(tr("waiting for ini file")), {}};
    case Step::sending: {
      // The buttons are empty until the patience is over; the close icon then becomes available
      // together with them.
      const QList<WizardButton> buttons = patientButtons();
      waitedLong_ = !buttons.isEmpty();
      return {progressColumn(tr("Sending information to device...")), buttons};
    }
    case Step::finished:
      return {finishedColumn(tr("Restoration finished!")), {finishButton()}};
    case Step::showingErrorNotSelectFile:
      return {errorColumn(tr("No file selected.")), errorButtons(tr("Exit"))};
    case Step::showingErrorAdmin:
      return {errorColumn(tr("Admin password not set")), errorButtons(tr("Exit"))};
    case Step::showingErrorSocket:
      return {errorColumn(tr("There was a problem sending the file")), errorButtons(tr("Exit"))};
    case Step::showingErrorNotIniFile:
      return {errorColumn(tr("It is not an elvaro configuration file.")), errorButtons(tr("Exit"))};
  }
  // Not reached for a value of Step. The switch has no default, which lets the compiler warn about
  // a step that is not handled.
  return {};
}

QCoro::Task<> DeviceRestorerDialog::restore() {
  QPointer<DeviceRestorerDialog> self(this);
  static_cast<void>(adminPasswordNeeded_);  // the password is asked for in every case

  switchToStep(Step::enteringPassword);
  const std::optional<QString> password =
      co_await AdminPasswordInputterDialog::ask(this, device_.ipAddress, device_.vendor);
  if (!self) {
    co_return;
  }
  if (!password) {
    switchToStep(Step::showingErrorAdmin);
    co_return;
  }
  adminPassword_ = *password;

  switchToStep(Step::waitingFile);
  const QString path = co_await FileDialogs::instance().openFile(
      this, tr("Choose a file to use for restoration."), QStringLiteral("ini"));
  if (!self) {
    co_return;
  }
  if (path.isEmpty()) {
    switchToStep(Step::showingErrorNotSelectFile);
    co_return;
  }

  switchToStep(Step::sending);
  Configuration configuration;
  bool userUpdated = false;
  try {
    if (QFileInfo(path).size() > maxFileBytes) {
      qCInfo(lc).noquote()
          << QStringLiteral("file too large: %1 bytes").arg(QFileInfo(path).size());
      switchToStep(Step::showingErrorNotIniFile);
      co_return;
    }
    co_await configuration.loadEncrypted(readBytes(path));
    if (!self) {
      co_return;
    }
    if (configuration.decrypted().isEmpty() || !configuration.user() ||
        !configuration.userPassword()) {
      switchToStep(Step::showingErrorNotIniFile);
      co_return;
    }
    configuration.adminPassword = adminPassword_;
    userUpdated = co_await updateUser(*configuration.user(), *configuration.userPassword());
  } catch (const Exception& failure) {
    // The file unreadable, the camera unreachable, refusing the admin credentials or without its
    // key: no step of its own, the nearest is the sending error.
    qCInfo(lc).noquote() << QStringLiteral("Exception(UserInfo): ") + failure.toString();
    if (self) {
      storeException(failure);
      switchToStep(Step::showingErrorSocket);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  if (!userUpdated) {
    qCInfo(lc).noquote() << QStringLiteral("Exception(UserInfo)");
    clearException();
    switchToStep(Step::showingErrorSocket);
    co_return;
  }

  try {
    co_await configuration.update();
    if (!self) {
      co_return;
    }
    co_await tesmoApiCaller_.setIniFileValues(configuration.encrypted().toUtf8());
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << QStringLiteral("Exception(SendIni): ") + failure.toString();
    if (self) {
      storeException(failure);
      switchToStep(Step::showingErrorSocket);
    }
    co_return;
  }
  if (self) {
    switchToStep(Step::finished);
  }
}

// Gives the result of the last call to the camera: setUserPermission() for a new user,
// setUserPassword() for a known one. The parameters are taken by value because they must last
// through the waits.
QCoro::Task<bool> DeviceRestorerDialog::updateUser(QString user, QString userPassword) {
  QPointer<DeviceRestorerDialog> self(this);
  // Kept in a member, not in this coroutine, so that its life ends with the dialog's.
  connector_ = LocalDeviceConnector::forCamera(
      device_.vendor, device_.ipAddress,
      DeviceSpecification::fromVendor(device_.vendor).adminUserName, adminPassword_);
  // Destroying the dialog destroys the connector, which ends each wait below with ClientClosed.
  LocalDeviceConnector& connector = *connector_;

  const QList<User> users = co_await connector.getUsers();
  if (!self) {
    co_return false;
  }
  // The comparison is exact, case included: "Agent" does not match "agent" and would lead to a new
  // user.
  const auto found = std::find_if(users.cbegin(), users.cend(),
                                  [&user](const User& each) { return each.userName == user; });
  if (found == users.cend()) {
    qCInfo(lc) << "user not found on the camera: creating it";
    static_cast<void>(co_await connector.addUser(user, userPassword, 1));
    if (!self) {
      co_return false;
    }
    co_return co_await connector.setUserPermission(user, userBasePermission);
  }
  qCInfo(lc) << "user found on the camera: changing its password";
  // The id and level go back as the camera reported them, written as decimal text: an id of 3 is
  // passed as "3".
  co_return co_await connector.setUserPassword(QString::number(found->id), user, userPassword,
                                               QString::number(found->level));
}
