#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <memory>

#include "models/batch_registration.h"
#include "models/cloud_cam_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

class QLabel;
class QLineEdit;
class QTableWidget;

// Registers the cameras chosen in the Local tab into the current project in one go: the plan (a
// row a camera, names and groups editable in place or imported from a CSV file, rows that cannot
// start marked), the admin password once for the batch where the agents need it, the run (a
// state a row, counts, Cancel) and the report (outcomes with reasons, "Save report as CSV…",
// "Retry failed", a password of its own for a camera that refused the batch's one).
//
// Opened with (new BatchRegistrationDialog(caller, devices, projectId))->open(anyWidget); it
// reads the project's groups and cameras once shown and deletes itself when closed.
class BatchRegistrationDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step {
    prepering,
    planning,
    readingAgents,
    enteringPassword,
    running,
    finished,
    showingError,
    showingErrorNoCameraGroup,
  };
  Q_ENUM(Step)
  // The columns of the plan.
  enum PlanColumn { addressColumn, modelColumn, serialColumn, nameColumn, groupColumn, markColumn };

  BatchRegistrationDialog(CloudCamApiCaller& caller, QList<Device> devices, QString projectId,
                          QWidget* parent = nullptr);
  ~BatchRegistrationDialog() override;

  Step step() const { return step_; }
  QString stepName() const;
  const QList<BatchCamera>& planRows() const { return rows_; }
  const QList<PlanMark>& planMarks() const { return marks_; }
  const BatchRegistration* batch() const { return batch_.get(); }
  // What the last import of names said (one problem a line), empty when all was taken.
  const QString& importNotice() const { return importNotice_; }

  // The wording of a row's outcome and of its reason, as the run and the report show them.
  static QString stateText(const BatchCamera& camera);
  static QString reasonText(const BatchCamera& camera);
  static QString markText(PlanMark mark);

  // Shows a step without doing any work (the screen gallery): the plan of these groups and
  // cameras, and for the run and the report these rows as they are.
  void showOffline(Step step, QList<CameraGroup> groups, QList<Camera> cloudCameras,
                   QList<BatchCamera> runRows = {});

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override;

  void switchToStep(Step step);
  QCoro::Task<> start();
  void fillPlan();
  void updateMarks();
  QCoro::Task<> importNames();
  void switchToReadingAgentsStep();
  void switchToRunningStep();
  void fillRunTable();
  void updateRunRow(int row);
  QCoro::Task<> giveOwnPassword(int row);
  QCoro::Task<> saveReport();
  QString countsText() const;
  WizardStep planningStep();
  WizardStep passwordStep();
  WizardStep runningStep();
  WizardStep reportStep();
  void fail(const Exception& failure);

  CloudCamApiCaller& caller_;
  const QList<Device> devices_;
  const QString projectId_;
  Step step_ = Step::prepering;
  bool started_ = false;

  QList<CameraGroup> groups_;
  QList<Camera> cloudCameras_;
  QList<BatchCamera> rows_;
  QList<PlanMark> marks_;
  QString importNotice_;
  bool filling_ = false;
  bool importing_ = false;
  bool renderQueued_ = false;

  QPointer<QTableWidget> planTable_;
  QPointer<QTableWidget> runTable_;
  QPointer<QLineEdit> passwordField_;
  QPointer<QWidget> showPassword_;
  std::unique_ptr<BatchRegistration> batch_;
};
