#include "uis/widgets/progress_indicators.h"

#include <QPainter>

#include "uis/widgets/theme.h"

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("circularProgressIndicator"));
  setFixedSize(40, 40);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void CircularProgressIndicator::showEvent(QShowEvent*) {
  timer_.start();
}
void CircularProgressIndicator::hideEvent(QHideEvent*) {
  timer_.stop();
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(CustomColors::primary(), 4);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

LinearProgressIndicator::LinearProgressIndicator(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 120;
    update();
  });
}

void LinearProgressIndicator::showEvent(QShowEvent*) {
  timer_.start();
}
void LinearProgressIndicator::hideEvent(QHideEvent*) {
  timer_.stop();
}

void LinearProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor track = CustomColors::primary();
  track.setAlphaF(0.24f);
  painter.fillRect(rect(), track);
  // The segment enters at the left, grows to 40 % of the width and leaves at the right.
  const double position = phase_ / 120.0;
  const int left = static_cast<int>((position * 1.4 - 0.4) * width());
  painter.fillRect(QRect(left, 0, static_cast<int>(0.4 * width()), height()),
                   CustomColors::primary());
}
