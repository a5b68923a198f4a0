#include "uis/widgets/message_dialog.h"

#include "uis/widgets/elided_label.h"

MessageDialog::MessageDialog(const QString& title, QString text, QString buttonText, QSize size,
                             QWidget* parent)
    : WizardDialog({.title = title, .wideSize = size, .fullScreenWhenNarrow = false}, parent),
      text_(std::move(text)),
      buttonText_(std::move(buttonText)) {}

WizardStep MessageDialog::buildStep() {
  // At most three lines: a longer text is cut with "…".
  auto* label = new ElidedLabel(text_, 3);
  label->setObjectName(QStringLiteral("messageText"));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WizardButton close{buttonText_, QStringLiteral("messageButton"), [this] {
                       closeDialog();
                     }};
  close.closes = true;
  return {label, {close}};
}
