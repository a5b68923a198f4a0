#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// Gives a camera's Elvaro agent the admin credentials again, so that it regains admin rights on
// the camera: asks for the current admin password (verified by the camera), then sends the admin
// user name and that password to the agent.
//
// Opened with (new AdminLogInHelperDialog(device))->open(anyWidget); a click outside does not
// close it. It returns no result; await waitClosed() to know when it is gone.
class AdminLogInHelperDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, sending, finished, showingError };
  Q_ENUM(Step)

  explicit AdminLogInHelperDialog(Device device, QWidget* parent = nullptr);

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from its
  // Next button. `patienceOver` shows the way out that an agent which does not answer gets.
  void showOffline(Step step, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override { return step_ == Step::introducing || waitedLong_; }
  void switchToStep(Step step);
  QCoro::Task<> next();

  const Device device_;
  TesmoApiCaller tesmoApiCaller_;
  Step step_ = Step::introducing;
  // The verified admin password, once the prompt has returned it.
  QString password_;
  bool asking_ = false;
  bool waitedLong_ = false;
};
