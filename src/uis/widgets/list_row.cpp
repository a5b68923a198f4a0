/*
 * Acts as a button whose look comes from the layout placed in it, painting just a translucent
 * highlight behind those children according to its state.
 */
#include "uis/widgets/list_row.h"

#include <QLayout>
#include <QPainter>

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

void ListRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // paintEvent() reads underMouse(), so crossing the edge has to request a repaint.
  update();
}

void ListRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}
