#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// Switches the cloud client of a camera's Elvaro agent on or off, as soon as it is shown.
// Opened with (new ClientEnablerDialog(device, enable))->open(anyWidget); a click outside closes
// it, also while it waits for the agent, which after a silence also offers Cancel.
class ClientEnablerDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { sending, finished, showingError };

  // enable: true switches the client on, false off.
  ClientEnablerDialog(Device device, bool enable, QWidget* parent = nullptr);

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the command is then not sent.
  // patienceOver shows the way out of the sending step at once.
  void switchToStep(Step step, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> send();

  const Device device_;
  const bool enable_;
  TesmoApiCaller tesmoApiCaller_;
  Step step_ = Step::sending;
  bool started_ = false;
};
