#include "uis/widgets/ip_address_field.h"

#include <QLabel>
#include <QVBoxLayout>

#include "uis/widgets/accessibility.h"
#include "uis/widgets/theme.h"

IpAddressField::IpAddressField(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new QLabel(tr("IP Address"), this);
  label->setObjectName(QStringLiteral("ipAddressLabel"));
  layout->addWidget(label);
  edit_->setObjectName(QStringLiteral("ipAddressEdit"));
  edit_->setPlaceholderText(tr("192.168.0.1, for example"));
  edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  edit_->setMinimumHeight(scaledUnits(edit_, 40));
  layout->addWidget(edit_);
  accessibility::labelField(label, edit_);
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    QString kept;
    int cursor = edit_->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
        kept.append(c);
      } else if (i < edit_->cursorPosition()) {
        --cursor;
      }
    }
    if (kept != text) {
      edit_->setText(kept);
      edit_->setCursorPosition(cursor);
    }
  });
  connect(edit_, &QLineEdit::returnPressed, this, &IpAddressField::submitted);
}

void IpAddressField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  edit_->setFocus();
}
