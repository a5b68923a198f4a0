#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// Switches the stream integration of a camera's Elvaro agent on or off, as soon as it is shown;
// the camera restarts afterwards. Opened with
// (new StreamIntegrationEnablerDialog(device, enable))->open(anyWidget); a click outside does not
// close it.
class StreamIntegrationEnablerDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { sending, finished, showingError };

  // enable: true switches stream integration on, false off.
  StreamIntegrationEnablerDialog(Device device, bool enable, QWidget* parent = nullptr);

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the command is then not sent.
  // `patienceOver` shows the way out that an agent which does not answer gets.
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
