#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// Asks a camera's Elvaro agent to apply the recommended video settings, after a warning; the
// camera restarts afterwards. Opened with (new SettingInitializerDialog(device))->open(anyWidget);
// a click outside does not close it.
class SettingInitializerDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, sending, finished, showingError };

  explicit SettingInitializerDialog(Device device, QWidget* parent = nullptr);

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from
  // its OK button. `patienceOver` shows the way out that an agent which does not answer gets.
  void switchToStep(Step step, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> send();

  const Device device_;
  TesmoApiCaller tesmoApiCaller_;
  Step step_ = Step::introducing;
};
