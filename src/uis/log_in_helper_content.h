#pragma once

#include <qcoro/qcorotask.h>

#include "models/cloud_cam_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

// The login panel and its dialog ("Logging in", 300 × 200, not dismissed by a click outside).
// Once shown it starts the browser login, shows its progress and ends in a finished or an error
// step; its buttons close it. The caller is shared and must outlive the panel.
class LogInHelperContent : public WizardDialog {
  Q_OBJECT

 public:
  explicit LogInHelperContent(CloudCamApiCaller& caller, QWidget* parent = nullptr);

  enum class Step { authorizing, receiving, finished, showingError };
  Q_ENUM(Step)

  Step step() const { return step_; }
  QString stepName() const;
  // Shows a step without doing any work (the screen gallery). Called before the login has
  // started, it also keeps the login from starting. patienceOver shows the way out at once.
  void showOffline(Step step, bool patienceOver = false);
  // Shows the error step of a login the service refused, `refusalError` as it named the reason
  // (the screen gallery).
  void showOffline(const QString& refusalError);

 Q_SIGNALS:
  void stepChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  WizardStep buildStep() override;
  void switchToStep(Step step, bool patienceOver = false);
  void fail(const Exception& failure);
  // The second line of the error step when the service gave no tokens.
  QString refusalReason() const;
  QCoro::Task<> authorize();
  QCoro::Task<> receive();

  CloudCamApiCaller& caller_;
  Step step_ = Step::authorizing;
  bool loginStarted_ = false;
  bool refused_ = false;
  QString refusalError_;  // the reason of the refusal as the peer named it
};
