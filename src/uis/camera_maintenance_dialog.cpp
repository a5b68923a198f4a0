/*
 * Runs one login at a time for a wizard and keeps the credentials the camera accepted. logIn()
 * takes the form's entries, waits on connector_ and passes the answer back to the form; a close
 * may arrive during that wait, so the state is checked again after it. acceptedConnector() has
 * credentials to use only after logIn() has answered true.
 */
#include "uis/camera_maintenance_dialog.h"

#include <QPointer>

#include "uis/camera_log_in_form.h"

CameraMaintenanceDialog::CameraMaintenanceDialog(Options options, QString ipAddress, QString vendor,
                                                 QWidget* parent)
    : WizardDialog(std::move(options), parent),
      ipAddress_(std::move(ipAddress)),
      vendor_(std::move(vendor)),
      form_(new CameraLogInForm(this)) {
  form_->hide();
  keepAcrossRenders(form_);
  connect(this, &WizardDialog::closed, this, [this] {
    closed_ = true;
    pause_.stop();
    connector_.reset();
  });
}

QCoro::Task<bool> CameraMaintenanceDialog::logIn() {
  if (loggingIn_ || !form_->checkEntries()) {
    co_return false;
  }
  QPointer<CameraMaintenanceDialog> self(this);
  loggingIn_ = true;
  // Copied before the wait, so the credentials kept below are the ones sent, even if the fields
  // are edited meanwhile.
  const QString userName = form_->userName();
  const QString password = form_->password();
  connector_ = LocalDeviceConnector::forCamera(vendor_, ipAddress_, userName, password);
  bool accepted = false;
  try {
    accepted = co_await connector_->logIn();
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      // Cleared before the handler runs, so that logInFailed() may start another attempt.
      loggingIn_ = false;
      logInFailed(failure);
    }
    co_return false;
  }
  if (!self || self->closed_) {
    co_return false;
  }
  loggingIn_ = false;
  form_->setRefused(!accepted);
  if (accepted) {
    acceptedUserName_ = userName;
    acceptedPassword_ = password;
  }
  co_return accepted;
}

std::unique_ptr<LocalDeviceConnector> CameraMaintenanceDialog::acceptedConnector() const {
  return LocalDeviceConnector::forCamera(vendor_, ipAddress_, acceptedUserName_, acceptedPassword_);
}
