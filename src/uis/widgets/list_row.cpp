#include "uis/widgets/list_row.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

#include "uis/widgets/elided_label.h"
#include "uis/widgets/theme.h"

ListRow::ListRow(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QSize ListRow::sizeHint() const {
  return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void ListRow::paintEvent(QPaintEvent*) {
  if (!underMouse() && !isDown() && !hasFocus()) {
    return;
  }
  QPainter painter(this);
  QColor highlight = CustomColors::onSurface();
  // A press wins over hover and focus, which share the weaker tint.
  highlight.setAlphaF(isDown() ? 0.12f : 0.08f);
  painter.fillRect(rect(), highlight);
}

void ListRow::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  if (!accessibleName().isEmpty() && accessibleName() != namedByLabels_) {
    return;  // named by its maker
  }
  QStringList texts;
  for (const QLabel* label : findChildren<QLabel*>()) {
    const auto* elided = qobject_cast<const ElidedLabel*>(label);
    const QString text = elided ? elided->fullText() : label->text();
    if (!text.isEmpty()) {
      texts.append(text);
    }
  }
  namedByLabels_ = texts.join(QStringLiteral(", "));
  setAccessibleName(namedByLabels_);
}

void ListRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // paintEvent() reads underMouse(), so crossing the edge has to request a repaint.
  update();
}

void ListRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}
