#pragma once

#include <functional>

#include "models/cloud_cam_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// One cloud camera: its name, model name and serial number, each with a copy button. In chooser
// mode (an onChosen handler is given) it also offers Choose, which only calls the handler: closing
// this dialog and the chooser is the handler's business.
class CloudDeviceInformationDialog : public WizardDialog {
  Q_OBJECT

 public:
  using ChosenHandler = std::function<void(const Camera&)>;

  explicit CloudDeviceInformationDialog(Camera camera, ChosenHandler onChosen = {},
                                        QWidget* parent = nullptr);

  const Camera& camera() const { return camera_; }
  bool choosable() const { return static_cast<bool>(onChosen_); }

 private:
  WizardStep buildStep() override;
  // The full-screen form closes from its icon ("Close") in every state.
  bool closeIconEnabled() const override { return true; }
  QString closeIconToolTip() const override;
  QWidget* row(const char* name, const QIcon& icon, const QString& label, const QString& value);

  const Camera camera_;
  const ChosenHandler onChosen_;
  // The camera's address on the LAN when discovery found it; empty otherwise.
  QString lanAddress_;
};
