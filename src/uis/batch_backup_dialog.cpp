#include "uis/batch_backup_dialog.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "uis/file_dialogs.h"
#include "uis/widgets/progress_indicators.h"

BatchBackupDialog::BatchBackupDialog(QList<Device> devices, QWidget* parent)
    : WizardDialog({.title = tr("Back up all registration files"), .wideSize = QSize(440, 340)},
                   parent),
      devices_(std::move(devices)),
      fileNames_(BatchBackup::fileNames(devices_)) {
  setObjectName(QStringLiteral("batchBackupDialog"));
}

BatchBackupDialog::~BatchBackupDialog() = default;

QString BatchBackupDialog::stepName() const {
  return textForm(step_);
}

void BatchBackupDialog::showOffline() {
  backup_ = std::make_unique<BatchBackup>(devices_, folder_);
  switchToStep(Step::backingUp);
}

void BatchBackupDialog::switchToStep(Step step) {
  step_ = step;
  render();
}

WizardStep BatchBackupDialog::buildStep() {
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(
                  tr("Backs up the registration files of the %1 listed cameras into a folder you "
                     "choose, each file named by the camera's serial number. Cameras not "
                     "registered for Elvaro have no file and are skipped.")
                      .arg(devices_.size())),
              {cancelButton(), {tr("Choose folder"), QStringLiteral("chooseFolderButton"), [this] {
                                  startWork(chooseFolder());
                                }}}};
    case Step::confirmingReplace:
      return {explanationColumn(tr("These files in the folder would be replaced: %1")
                                    .arg(replaced_.join(QStringLiteral(", ")))),
              {cancelButton(), {tr("Replace"), QStringLiteral("replaceButton"), [this] {
                                  start();
                                }}}};
    case Step::backingUp:
      // Skipped cameras are not counted here, so the numbers need not add up: of 10 cameras, 6
      // saved, 1 failed and 3 skipped read "Backed up 6, failed 1, of 10".
      return {progressColumn(tr("Backed up %1, failed %2, of %3")
                                 .arg(backup_->count(BatchBackup::Outcome::Kind::saved))
                                 .arg(backup_->count(BatchBackup::Outcome::Kind::failed))
                                 .arg(devices_.size())),
              {{tr("Cancel"), QStringLiteral("cancelButton"), [this] {
                  // The step stays as it is; the summary comes when the backup signals finished.
                  backup_->cancel();
                }}}};
    case Step::finished:
      return {summaryColumn(), {finishButton()}};
  }
  return {};
}

QCoro::Task<> BatchBackupDialog::chooseFolder() {
  if (choosing_) {
    co_return;
  }
  QPointer<BatchBackupDialog> self(this);
  choosing_ = true;
  const QString folder =
      co_await FileDialogs::instance().chooseFolder(this, tr("Choose a folder for the files"));
  if (!self) {
    co_return;
  }
  choosing_ = false;
  if (folder.isEmpty()) {
    co_return;
  }
  folder_ = folder;
  const QDir dir(folder_);
  replaced_.clear();
  for (const QString& name : fileNames_) {
    if (dir.exists(name)) {
      replaced_.append(name);
    }
  }
  replaced_.isEmpty() ? start() : switchToStep(Step::confirmingReplace);
}

void BatchBackupDialog::start() {
  backup_ = std::make_unique<BatchBackup>(devices_, folder_);
  connect(backup_.get(), &BatchBackup::progressed, this, [this] {
    if (step_ == Step::backingUp) {
      render();
    }
  });
  connect(backup_.get(), &BatchBackup::finished, this, [this] { switchToStep(Step::finished); });
  // Closing the dialog drops the requests still in flight.
  connect(this, &WizardDialog::closed, backup_.get(), &BatchBackup::cancel);
  switchToStep(Step::backingUp);
  backup_->start();
}

QWidget* BatchBackupDialog::summaryColumn() {
  using Kind = BatchBackup::Outcome::Kind;
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  QString headline = tr("Backed up: %1, skipped (not registered): %2, failed: %3")
                         .arg(backup_->count(Kind::saved))
                         .arg(backup_->count(Kind::skipped))
                         .arg(backup_->count(Kind::failed));
  if (backup_->cancelled()) {
    headline = tr("Cancelled. %1 cameras were not asked.").arg(backup_->count(Kind::pending)) +
               QLatin1Char('\n') + headline;
  }
  auto* text = new QLabel(headline, column);
  text->setObjectName(QStringLiteral("summaryText"));
  text->setWordWrap(true);
  layout->addWidget(text);
  QStringList failures;
  for (const BatchBackup::Outcome& outcome : backup_->outcomes()) {
    if (outcome.kind == Kind::failed) {
      failures.append(
          QStringLiteral("%1 (%2): %3")
              .arg(outcome.device.ipAddress, outcome.device.serialNumber, outcome.reason));
    }
  }
  if (!failures.isEmpty()) {
    auto* list = new QPlainTextEdit(failures.join(QLatin1Char('\n')), column);
    list->setObjectName(QStringLiteral("failureList"));
    list->setAccessibleName(tr("Cameras not backed up"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(list, 1);
  } else {
    layout->addStretch(1);
  }
  return column;
}
