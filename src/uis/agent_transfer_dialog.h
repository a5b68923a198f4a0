#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// The shape of the dialogs that move a file between the user's computer and a camera's Elvaro
// agent: an introduction with Cancel and Next, a work step that waits on the agent (and offers
// Cancel once it has been silent for a while), a finished step and one error step whose message
// depends on what failed. A dialog keeps its own steps and error codes and tells the frame here
// how to show each outcome; the work starts from Next.
class AgentTransferDialog : public WizardDialog {
  Q_OBJECT

 protected:
  // What can go wrong; each dialog has its own code and message for each.
  enum class Failure { transfer, file, canceled, notFound };

  // Where a received file is saved: the save dialog's title, the extension that a name without
  // it gets, and the name suggested.
  struct SaveAs {
    QString title;
    QString extension;
    QString suggestedName;
  };

  AgentTransferDialog(Device device, const QString& title, const QString& objectName,
                      QWidget* parent);

  TesmoApiCaller& agent() { return tesmoApiCaller_; }

  // The steps' columns and buttons.
  WizardStep introductionStep(const QString& text, const QString& next);
  WizardStep workStep(const QString& message, const QString& next);
  WizardStep errorStep(const QString& message, const QString& ok);

  // The work that Next starts.
  virtual QCoro::Task<> run() = 0;
  virtual void showWorking() = 0;
  virtual void showFinished() = 0;
  virtual void fail(Failure failure) = 0;
  // Logs a failure and keeps it for "Copy exception".
  void keepFailure(const Exception& failure);

  // The receiving dialogs' work: the work step while receive() runs, then the save dialog and
  // the file, each outcome shown.
  QCoro::Task<> receiveAndSave(SaveAs saveAs);
  // What a receiving dialog fetches from the agent; nothing when the agent has nothing to give.
  virtual QCoro::Task<std::optional<QByteArray>> receive();

 private:
  const Device device_;
  TesmoApiCaller tesmoApiCaller_;
};

// A transfer dialog's own steps and error codes, their text forms ("_Step." and "_ErrorCode."
// with the value's name, from their Q_ENUM_NS) and the switch between steps. Each enumeration
// starts with `introducing` and `none`; the steps have `showingError`.
template <typename StepType, typename ErrorCodeType>
class AgentTransferSteps : public AgentTransferDialog {
 public:
  using Step = StepType;
  using ErrorCode = ErrorCodeType;

  QString stepName() const { return textForm(step_); }
  QString errorCodeName() const { return textForm(errorCode_); }
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from
  // its Next button. `patienceOver` shows the way out that an agent which does not answer gets.
  void showOffline(Step step, ErrorCode errorCode = ErrorCode::none, bool patienceOver = false) {
    switchToStep(step, errorCode, patienceOver);
  }

 protected:
  AgentTransferSteps(Device device, const QString& title, const QString& objectName,
                     QWidget* parent)
      : AgentTransferDialog(std::move(device), title, objectName, parent) {}

  void switchToStep(Step step, ErrorCode errorCode = ErrorCode::none, bool patienceOver = false) {
    stopPatience(patienceOver);
    errorCode_ = errorCode;
    step_ = step;
    render();
  }
  Step step() const { return step_; }
  ErrorCode errorCode() const { return errorCode_; }

 private:
  Step step_ = Step::introducing;
  ErrorCode errorCode_ = ErrorCode::none;
};
