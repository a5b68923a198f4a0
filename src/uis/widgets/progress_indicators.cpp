/*
 * Runs a frame counter on a timer and paints a shape from it. The base class advances the counter
 * and requests the repaint; the two indicators turn frame() into an angle or a position. The timer
 * runs only between show and hide events, so a hidden indicator costs no repaints.
 */
#include "uis/widgets/progress_indicators.h"

#include <QPainter>

#include "uis/widgets/theme.h"

namespace {
constexpr int circularFrames = 45;  // 8 degrees a frame
constexpr int linearFrames = 120;
}  // namespace

ProgressAnimation::ProgressAnimation(int frames, QWidget* parent) : QWidget(parent) {
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this, frames] {
    // The remainder keeps frame_ from 0 to frames - 1, so frames must be above zero.
    frame_ = (frame_ + 1) % frames;
    update();
  });
}

void ProgressAnimation::showEvent(QShowEvent*) {
  timer_.start();
}

void ProgressAnimation::hideEvent(QHideEvent*) {
  // The frame is kept, so the next show goes on from it.
  timer_.stop();
}

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent)
    : ProgressAnimation(circularFrames, parent) {
  setObjectName(QStringLiteral("circularProgressIndicator"));
  setFixedSize(40, 40);
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(CustomColors::primary(), 4);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const int angle = frame() * 360 / circularFrames;
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
  // arc turn clockwise. Frame 1 starts it at -8 degrees. The inset of 4 keeps the thick pen inside
  // the widget.
  painter.drawArc(rect().adjusted(4, 4, -4, -4), -angle * 16, 270 * 16);
}

LinearProgressIndicator::LinearProgressIndicator(QWidget* parent)
    : ProgressAnimation(linearFrames, parent) {}

void LinearProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor track = CustomColors::primary();
  track.setAlphaF(0.24f);
  painter.fillRect(rect(), track);
  // The segment enters at the left, grows to 40 % of the width and leaves at the right.
  const double position = frame() / double(linearFrames);
  // At a width of 200 the segment is 80 wide: frame 0 puts it at -80, just out of sight, and frame
  // 60 at 60.
  const int left = static_cast<int>((position * 1.4 - 0.4) * width());
  painter.fillRect(QRect(left, 0, static_cast<int>(0.4 * width()), height()),
                   CustomColors::primary());
}
