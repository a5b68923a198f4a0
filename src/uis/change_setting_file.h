#pragma once

#include <qcoro/qcorotask.h>

#include "uis/widgets/wizard_dialog.h"

// Converts a registration file on the user's computer between its encrypted form (.ini) and its
// JSON form (.json), without any camera.
class ChangeSettingFileDialog : public WizardDialog {
  Q_OBJECT

 public:
  // encode: true turns a JSON file into the encrypted form, false the other way.
  explicit ChangeSettingFileDialog(bool encode, QWidget* parent = nullptr);

  enum class Step {
    selectInputFile,
    fileWaiting,
    waiting,
    selectOutputFile,
    finished,
    showingErrorNotSelectFile,
    showingErrorEncodeDecode,
    showingErrorFileWrite,
  };
  Q_ENUM(Step)

  QString stepName() const;
  // Shows a step without doing its work (the screen gallery); the dialog's own flow runs from
  // its Next button.
  void showOffline(Step step);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override { return step_ == Step::selectInputFile; }
  void switchToStep(Step step);
  QCoro::Task<> convert();
  QCoro::Task<QString> convertedText(const QString& inputPath);
  QString openTitle() const;
  QString saveTitle() const;

  const bool encode_;
  Step step_ = Step::selectInputFile;
};
