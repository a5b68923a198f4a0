#pragma once

#include <QColor>
#include <QIcon>

// The program's icons, drawn from vector outlines in the colour the caller wants.
enum class Icon {
  add,
  checkCircle,
  close,
  cloud,
  contentCopy,
  more,
  person,
  personOff,
  refresh,
  videocam,
};

namespace icons {

QIcon get(Icon icon, const QColor& color);
QPixmap pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon application();

}  // namespace icons
