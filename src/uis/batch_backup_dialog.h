#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <memory>

#include "models/batch_backup.h"
#include "uis/widgets/wizard_dialog.h"

// Backs up the registration files of the listed cameras into a folder the user chooses, one
// file per camera named by its serial number: the introduction, the folder, a question before
// any file in it is replaced, the progress (done, failed, of all; cancellable) and a summary that
// lists each failure with its reason.
//
// Opened with (new BatchBackupDialog(devices))->open(anyWidget); it deletes itself when closed.
class BatchBackupDialog : public WizardDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, confirmingReplace, backingUp, finished };
  Q_ENUM(Step)

  explicit BatchBackupDialog(QList<Device> devices, QWidget* parent = nullptr);
  ~BatchBackupDialog() override;

  QString stepName() const;
  // Shows the progress step without asking any agent (the screen gallery).
  void showOffline();
  const BatchBackup* backup() const { return backup_.get(); }
  // The files in the chosen folder that the backup would replace.
  const QStringList& replaced() const { return replaced_; }

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override { return step_ != Step::backingUp; }
  void switchToStep(Step step);
  QCoro::Task<> chooseFolder();
  void start();
  QWidget* summaryColumn();

  const QList<Device> devices_;
  const QStringList fileNames_;
  Step step_ = Step::introducing;
  QString folder_;
  QStringList replaced_;
  std::unique_ptr<BatchBackup> backup_;
  bool choosing_ = false;
};
