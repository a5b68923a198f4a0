#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// Fetches the logs of a camera's Elvaro agent, a zip archive, and saves it as a .zip file.
// Opened with (new TesmoLogsReceiverDialog(device))->open(anyWidget); a click outside does not
// close it.
class TesmoLogsReceiverDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, receiving, finished, showingError };
  enum class ErrorCode { none, receivingFailed, savingFailed, operationCanceled };

  explicit TesmoLogsReceiverDialog(Device device, QWidget* parent = nullptr);

  QString stepName() const;
  QString errorCodeName() const;
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from
  // its Next button. `patienceOver` shows the way out that an agent which does not answer gets.
  void switchToStep(Step step, ErrorCode errorCode = ErrorCode::none, bool patienceOver = false);

 private:
  WizardStep buildStep() override;
  QCoro::Task<> run();
  void fail(ErrorCode errorCode);

  const Device device_;
  TesmoApiCaller tesmoApiCaller_;
  Step step_ = Step::introducing;
  ErrorCode errorCode_ = ErrorCode::none;
};
