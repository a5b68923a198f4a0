#include "uis/widgets/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "models/delays.h"
#include "uis/icons.h"
#include "uis/widgets/house_style.h"

using namespace std::chrono_literals;

void applyTheme(QApplication& application) {
  application.setStyle(new HouseStyle);
  QPalette palette = application.palette();
  palette.setColor(QPalette::Window, CustomColors::surface());
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, CustomColors::onSurface());
  palette.setColor(QPalette::Text, CustomColors::onSurface());
  palette.setColor(QPalette::ButtonText, CustomColors::onSurface());
  palette.setColor(QPalette::Highlight, CustomColors::primary());
  palette.setColor(QPalette::HighlightedText, CustomColors::onPrimary());
  palette.setColor(QPalette::PlaceholderText, CustomColors::outline());
  palette.setColor(QPalette::ToolTipBase, CustomColors::inverseSurface());
  palette.setColor(QPalette::ToolTipText, CustomColors::inverseOnSurface());
  application.setPalette(palette);
  QToolTip::setPalette(palette);
  application.setWindowIcon(icons::application());
}

bool largeScreen(const QWidget* anyWidgetOfWindow) {
  // The top-level window is measured, so a small widget in a wide window still counts as large.
  return anyWidgetOfWindow->window()->width() > 500;
}

qreal fontScale(const QWidget* widget) {
  constexpr qreal referencePixels = 12;
  return std::max<qreal>(1, QFontInfo(widget->font()).pixelSize() / referencePixels);
}

int scaledUnits(const QWidget* widget, int units) {
  return qRound(units * fontScale(widget));
}

QColor CustomColors::primary() {
  return QColor(0x1f, 0x5f, 0xa8);
}
QColor CustomColors::onPrimary() {
  return Qt::white;
}
QColor CustomColors::secondary() {
  return QColor(0x00, 0x86, 0x7a);
}
QColor CustomColors::surface() {
  return QColor(0xfd, 0xfc, 0xff);
}
QColor CustomColors::onSurface() {
  return QColor(0x1a, 0x1c, 0x1e);
}
QColor CustomColors::onSurfaceVariant() {
  return QColor(0x43, 0x47, 0x4e);
}
QColor CustomColors::outline() {
  return QColor(0x73, 0x77, 0x7f);
}
QColor CustomColors::outlineVariant() {
  return QColor(0xc3, 0xc6, 0xcf);
}
QColor CustomColors::surfaceContainer() {
  return QColor(0xf1, 0xf2, 0xf7);
}
QColor CustomColors::inverseSurface() {
  return QColor(0x2f, 0x30, 0x33);
}
QColor CustomColors::inverseOnSurface() {
  return QColor(0xf1, 0xf0, 0xf4);
}
QColor CustomColors::secondaryContainer() {
  return QColor(0xcc, 0xe8, 0xe4);
}
QColor CustomColors::error() {
  return QColor(0xb3, 0x26, 0x1e);
}
QColor CustomColors::shadow() {
  return Qt::black;
}

QColor CustomColors::rowHover() {
  QColor color = onSurface();
  color.setAlphaF(0.06f);
  return color;
}

QColor CustomColors::rowSelected() {
  QColor color = primary();
  color.setAlphaF(0.16f);
  return color;
}

QColor CustomColors::rowFocus() {
  QColor color = primary();
  color.setAlphaF(0.10f);
  return color;
}

QColor CustomColors::copyIcon() {
  QColor color = onSurfaceVariant();
  color.setAlphaF(0.6f);
  return color;
}

QWidget* CustomIcons::finished(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("finishedIcon"));
  label->setPixmap(
      icons::pixmap(Icon::checkCircle, CustomColors::secondary(), 100, label->devicePixelRatioF()));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void setCornerRadius(QWidget* widget, qreal radius) {
  widget->setProperty("cornerRadius", radius);
}

qreal cornerRadius(const QWidget* widget) {
  bool known = false;
  const qreal radius = widget->property("cornerRadius").toReal(&known);
  if (known) {
    return radius;
  }
  // Icon buttons are marked by a round patch (the house's style).
  if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->autoRaise()) {
    return std::min(widget->width(), widget->height()) / 2.0;
  }
  // Plain push buttons are pills.
  if (const auto* button = qobject_cast<const QPushButton*>(widget);
      button && !button->isFlat() && button->styleSheet().isEmpty()) {
    return std::min(widget->width(), widget->height()) / 2.0;
  }
  return 4;
}

void styleSegment(QPushButton* button, int index, int count) {
  constexpr int radius = 12;
  const int left = index == 0 ? radius : 0;
  const int right = index == count - 1 ? radius : 0;
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: 1px solid %1; border-left-width: %2px;"
                     " border-top-left-radius: %3px; border-bottom-left-radius: %3px;"
                     " border-top-right-radius: %4px; border-bottom-right-radius: %4px;"
                     " background: transparent; color: %5; padding: 6px 4px; }"
                     "QPushButton:hover { background: %6; }"
                     "QPushButton:checked { background: %7; font-weight: 600; }")
          .arg(CustomColors::outline().name())
          .arg(index == 0 ? 1 : 0)
          .arg(left)
          .arg(right)
          .arg(CustomColors::onSurface().name(), CustomColors::surfaceContainer().name(),
               CustomColors::secondaryContainer().name()));
  setCornerRadius(button, std::max(left, right) > 0 ? radius : 2);
}

QWidget* Paddings::fullScreenDialog(QWidget* content) {
  // The wrapper starts without a parent, so the caller has to place it; the layout makes content a
  // child of it.
  auto* padded = new QWidget;
  auto* layout = new QVBoxLayout(padded);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(content);
  return padded;
}

namespace {

// The page must already have its final position and size: its current place is taken as the end of
// the slide. The page owns the animation, so destroying the page ends it too.
QAbstractAnimation* slideFrom(QWidget* page, QPoint offset) {
  auto* animation = new QPropertyAnimation(page, "pos", page);
  animation->setDuration(static_cast<int>(delays::scaled(300ms).count()));
  animation->setStartValue(page->pos() + offset);
  animation->setEndValue(page->pos());
  animation->setEasingCurve(QEasingCurve::OutQuad);
  // This comes after both values are set because it changes pos(). A page 400 wide at x = 0 slides
  // from 400 to 0; moved first, it would run from 800 to 400.
  page->move(page->pos() + offset);
  // The animation deletes itself when it ends, so the returned pointer must not be used after that
  // without a guard.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

}  // namespace

QAbstractAnimation* TransitionBuilders::slideLeft(QWidget* page) {
  return slideFrom(page, QPoint(page->width(), 0));
}

QAbstractAnimation* TransitionBuilders::slideUp(QWidget* page) {
  return slideFrom(page, QPoint(0, page->height()));
}
