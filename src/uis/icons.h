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

// An outline of our own on the same 24 × 24 grid: SVG <path> elements ("currentColor" stands for
// the colour), drawn in the colour; the icon also has its disabled look.
QPixmap outlinePixmap(const QByteArray& paths, const QColor& color, int size,
                      qreal devicePixelRatio = 1.0);
QIcon outlineIcon(const QByteArray& paths, const QColor& color);

}  // namespace icons
