#pragma once

#include "uis/widgets/wizard_dialog.h"

// A dialog of one message (at most three lines) and one closing button; a click outside does not
// close it.
class MessageDialog : public WizardDialog {
  Q_OBJECT

 public:
  MessageDialog(const QString& title, QString text, QString buttonText, QSize size,
                QWidget* parent = nullptr);

 private:
  WizardStep buildStep() override;

  QString text_;
  QString buttonText_;
};
