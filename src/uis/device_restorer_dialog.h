#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

class LocalDeviceConnector;

// Puts a backed-up registration file back onto a camera: asks for the camera's current admin
// password (verified by the camera), lets the user choose the encrypted file, makes sure the
// camera user account the file names exists on the camera with the file's password, writes the
// admin password into the file and sends the file, encrypted anew, to the Elvaro agent.
//
// Opened with (new DeviceRestorerDialog(device))->open(anyWidget); a click outside does not close
// it. It returns no result; await waitClosed() to know when it is gone.
class DeviceRestorerDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step {
    introducing,
    enteringPassword,
    waitingFile,
    sending,
    finished,
    showingErrorNotSelectFile,
    showingErrorAdmin,
    showingErrorSocket,
    showingErrorNotIniFile,
  };
  Q_ENUM(Step)

  // The camera user account the agent works with gets this base permission when it is created.
  static constexpr qint64 userBasePermission = 4071;
  // A registration file is a few KiB; a larger choice is no registration file.
  static constexpr qint64 maxFileBytes = TesmoApiCaller::maxFileBytes;

  // `adminPasswordNeeded` is kept for the device dialog's rule; the admin password is asked for in
  // every case.
  explicit DeviceRestorerDialog(Device device, bool adminPasswordNeeded = true,
                                QWidget* parent = nullptr);
  ~DeviceRestorerDialog() override;

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from its
  // Next button. `patienceOver` shows the way out that a camera or agent which does not answer
  // gets.
  void showOffline(Step step, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override { return step_ == Step::introducing || waitedLong_; }
  void switchToStep(Step step);
  QCoro::Task<> restore();
  // Steps 8 and 9 of a restoration: the file's user on the camera, with the file's password.
  QCoro::Task<bool> updateUser(QString user, QString userPassword);

  const Device device_;
  const bool adminPasswordNeeded_;
  TesmoApiCaller tesmoApiCaller_;
  std::unique_ptr<LocalDeviceConnector> connector_;
  Step step_ = Step::introducing;
  QString adminPassword_;
  bool started_ = false;
  bool waitedLong_ = false;
};
