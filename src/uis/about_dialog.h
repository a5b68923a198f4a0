#pragma once

#include "uis/widgets/wizard_dialog.h"

// The About box: application icon, name, version and legal line, with the licences of the
// libraries the program uses one step away.
class AboutDialog : public WizardDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QString version, QWidget* parent = nullptr);

 private:
  enum class Step { about, licenses };

  WizardStep buildStep() override;
  QWidget* aboutColumn() const;
  static QWidget* licensesColumn();

  Step step_ = Step::about;
  QString version_;
};
