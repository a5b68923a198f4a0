/*
 * Turns small SVG outlines into pixmaps and icons in a colour chosen at run time. A built-in icon
 * is looked up as path elements, wrapped into an SVG document and painted on a transparent pixmap;
 * an icon collects several such pixmaps. Outlines supplied by a caller join the same route after
 * the lookup. Nothing is cached here, so each call parses and paints again.
 */
#include "uis/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace icons {
namespace {

// Outlines on a 24 × 24 grid.
const char* outline(Icon icon) {
  switch (icon) {
    case Icon::add:
      return R"(<path d="M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"/>)";
    case Icon::checkCircle:
      return R"(<path d="M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15l-5-5 1.41-1.41L10 14.17l7.59-7.59L19 8l-9 9z"/>)";
    case Icon::close:
      return R"(<path d="M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z"/>)";
    case Icon::cloud:
      return R"(<path d="M19.35 10.04C18.67 6.59 15.64 4 12 4 9.11 4 6.6 5.64 5.35 8.04 2.34 8.36 0 10.91 0 14c0 3.31 2.69 6 6 6h13c2.76 0 5-2.24 5-5 0-2.64-2.05-4.78-4.65-4.96z"/>)";
    case Icon::contentCopy:
      return R"(<path d="M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 0 2-.9 2-2V7c0-1.1-.9-2-2-2zm0 16H8V7h11v14z"/>)";
    case Icon::more:
      return R"(<path d="M6 10c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm12 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm-6 0c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z"/>)";
    case Icon::person:
      return R"(<path d="M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"/>)";
    case Icon::personOff:
      // Later elements paint over earlier ones: the wide white stroke first cuts a gap through the
      // figure, then the thinner line in the icon's colour is drawn beside and over it.
      return R"(<path d="M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"/><path d="M3.3 2.3 L21.7 20.7" stroke="white" stroke-width="3.4"/><path d="M3 3 L21 21" stroke="currentColor" stroke-width="1.8"/>)";
    case Icon::refresh:
      return R"(<path d="M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 6.84-2.55 7.73-6h-2.08c-.82 2.33-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35z"/>)";
    case Icon::videocam:
      return R"(<path d="M17 10.5V7c0-.55-.45-1-1-1H4c-.55 0-1 .45-1 1v10c0 .55.45 1 1 1h12c.55 0 1-.45 1-1v-3.5l4 4v-11l-4 4z"/>)";
  }
  return "";
}

}  // namespace

QPixmap outlinePixmap(const QByteArray& paths, const QColor& color, int size,
                      qreal devicePixelRatio) {
  // HexRgb leaves the alpha out, so it travels separately as fill-opacity.
  const QByteArray name = color.name(QColor::HexRgb).toLatin1();
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"" +
                         name + "\" fill-opacity=\"" + QByteArray::number(color.alphaF()) + "\">" +
                         QByteArray(paths).replace("currentColor", name) + "</svg>";
  QSvgRenderer renderer(svg);
  // Allocated in physical pixels: size 24 at ratio 2 gives 48 × 48.
  QPixmap result(QSize(size, size) * devicePixelRatio);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  renderer.render(&painter);
  painter.end();
  // Set after painting, so that the drawing fills the physical pixels; the 48-pixel example then
  // counts as 24 logical pixels.
  result.setDevicePixelRatio(devicePixelRatio);
  return result;
}

QIcon outlineIcon(const QByteArray& paths, const QColor& color) {
  // Disabled: the same outline at 38 % of the colour's opacity, so that it plainly looks off.
  QColor disabled = color;
  disabled.setAlphaF(color.alphaF() * 0.38f);
  QIcon result;
  // Several sizes let QIcon pick a near one instead of scaling a single pixmap far. An opaque
  // colour has alpha 0.38 in the disabled set.
  for (int size : {16, 24, 32, 48, 100}) {
    result.addPixmap(outlinePixmap(paths, color, size), QIcon::Normal);
    result.addPixmap(outlinePixmap(paths, disabled, size), QIcon::Disabled);
  }
  return result;
}

QPixmap pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio) {
  return outlinePixmap(outline(icon), color, size, devicePixelRatio);
}

QIcon get(Icon icon, const QColor& color) {
  return outlineIcon(outline(icon), color);
}

QIcon application() {
  return QIcon(QStringLiteral(":/images/about_icon.svg"));
}

}  // namespace icons
