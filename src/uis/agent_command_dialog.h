#pragma once

#include <qcoro/qcorotask.h>

#include "models/commons.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// The shape of the dialogs that send one command to a camera's Elvaro agent: an optional
// introduction with Cancel and OK, the sending step (which offers Cancel once the agent has been
// silent for a while), the finished step and the error step. A dialog gives its texts and its
// command. Without an introduction the command goes out once the dialog is up, not while it is
// being made.
class AgentCommandDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, sending, finished, showingError };
  Q_ENUM(Step)

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the command is then not sent.
  // patienceOver shows the way out of the sending step at once.
  void showOffline(Step step, bool patienceOver = false);

 protected:
  struct Texts {
    QString introduction;  // none: the command goes out at once
    QString ok;            // the introduction's forward button
    QString sending;
    QString finished;
    QString error;
    QString errorButton;
  };

  AgentCommandDialog(Device device, Options options, const QString& objectName, Texts texts,
                     QWidget* parent);

  // The command, on the dialog's agent client.
  virtual QCoro::Task<> command(TesmoApiCaller& agent) = 0;

 private:
  WizardStep buildStep() override;
  void switchToStep(Step step, bool patienceOver = false);
  QCoro::Task<> send();

  const Device device_;
  const Texts texts_;
  TesmoApiCaller tesmoApiCaller_;
  Step step_;
  bool started_ = false;
};
