#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

class QLineEdit;

// Registers a camera of the local network with the Elvaro cloud service, also as the replacement
// of a camera already registered: asks the service to start a registration for the project,
// hands the connection information (and, where the agent needs them, the admin credentials) to
// the camera's Elvaro agent, and reads the project's cameras until the camera shows up in its
// group.
//
// Opened with
//   (new DeviceRegistratorDialog(caller, device, projectId, adminPasswordNeeded, onFinished,
//                                replacing))->open(anyWidget);
// it starts on its own once created; a click outside does not close it. `onFinished` is called
// when the camera has been found registered (the finished step); await waitClosed() to know when
// the wizard is gone.
class DeviceRegistratorDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step {
    prepering,
    enteringPassword,
    introducing,
    introducingWhenReplacing,
    choosing,
    receiving,
    sending,
    checking,
    finished,
    // Sent, but a camera without a known serial number cannot be looked for: the end, which
    // claims no success.
    unconfirmed,
    showingError,
    showingErrorCheck,
    showingErrorNoCameraGroup,
  };
  Q_ENUM(Step)

  // The check reads the camera list at most this often, after this pause each time.
  static constexpr int checkAttempts = 15;
  static constexpr std::chrono::milliseconds checkPause{2000};
  // What the log shows in place of the connection information.
  static constexpr const char* connectionInfoMask = "********";

  // `caller` must outlive the wizard; `projectId` is the project the camera joins.
  DeviceRegistratorDialog(CloudCamApiCaller& caller, Device device, QString projectId,
                          bool adminPasswordNeeded, std::function<void()> onFinished,
                          bool replacing, QWidget* parent = nullptr);
  ~DeviceRegistratorDialog() override;

  Step step() const { return step_; }
  // "_Step." and the step's name.
  QString stepName() const;
  const QList<CameraGroup>& cameraGroups() const { return cameraGroups_; }
  int selectedGroupIndex() const { return selectedGroup_; }
  const std::optional<Camera>& replacedCamera() const { return replacedCamera_; }

  // Shows a step without doing any work (the screen gallery): the wizard does not start, and
  // shows these groups and this replaced camera. `patienceOver` shows the way out that a work
  // step offers once its peer has been silent for long.
  void showOffline(Step step, QList<CameraGroup> groups = {},
                   std::optional<Camera> replaced = std::nullopt, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override;

  void switchToStep(Step step);
  QCoro::Task<> start();
  QCoro::Task<> switchToEnteringPasswordStep();
  void switchToIntroducingStep();
  void switchToChoosingStep();
  void switchToReceivingStep();
  void switchToFinishedStep();
  QCoro::Task<> registration();
  QCoro::Task<> switchToSendingStep();
  bool checkConnectionInfoReceivable();
  void checkCameraName();
  void selectCameraGroup();
  void showCloudDeviceChooserDialog();
  void chosen(const Camera& camera);
  void closeDeviceChooser();
  // Keeps the failure for "Copy exception" and shows the error step.
  void fail(const Exception& failure);
  QString selectedGroupId() const;

  // A step that waits on a peer: its progress and, once the peer has been silent for long, Cancel.
  WizardStep workStep(const QString& message);
  WizardStep introducingStep();
  WizardStep choosingStep();

  CloudCamApiCaller& caller_;
  const Device device_;
  const QString projectId_;
  const bool adminPasswordNeeded_;
  const std::function<void()> onFinished_;
  const bool replacing_;
  TesmoApiCaller tesmoApiCaller_;

  Step step_ = Step::prepering;
  bool started_ = false;
  bool waitedLong_ = false;
  QPointer<QLineEdit> cameraName_;
  bool nameValid_ = false;
  QString adminPassword_;
  QList<CameraGroup> cameraGroups_;
  int selectedGroup_ = 0;
  QList<Camera> cameras_;
  QString connectionInfo_;
  std::optional<Camera> replacedCamera_;
  QPointer<WizardDialog> chooser_;
  QPointer<WizardDialog> groupChooser_;
};
