#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "models/local_device_connector.h"
#include "models/pause.h"
#include "uis/widgets/wizard_dialog.h"

class CameraLogInForm;

// The frame of a wizard that maintains a camera through its maker's firmware: the camera's
// address and vendor, the login form kept across the wizard's renders, the login with what the
// camera accepted kept for later connectors, and a close that ends the wizard's waits and drops
// its camera request there and then.
class CameraMaintenanceDialog : public WizardDialog {
  Q_OBJECT

 protected:
  CameraMaintenanceDialog(Options options, QString ipAddress, QString vendor,
                          QWidget* parent = nullptr);

  // Logs in with the form's entries through connector_ and tells whether the camera accepted
  // them; a refusal shows in the form. One attempt at a time: a press meanwhile is not a second
  // login and answers false. A camera that cannot be reached goes to logInFailed(). False too
  // when the wizard closed or went away meanwhile.
  QCoro::Task<bool> logIn();
  virtual void logInFailed(const Exception& failure) = 0;
  // A connector with the address and the credentials the camera accepted.
  std::unique_ptr<LocalDeviceConnector> acceptedConnector() const;

  const QString ipAddress_;
  const QString vendor_;
  CameraLogInForm* form_;
  QString acceptedUserName_;
  QString acceptedPassword_;
  std::unique_ptr<LocalDeviceConnector> connector_;
  Pause pause_;
  bool closed_ = false;

 private:
  bool loggingIn_ = false;
};
