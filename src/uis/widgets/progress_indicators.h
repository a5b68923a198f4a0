#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: it draws frame() of its animation's `frames`, and moves
// on about sixty times a second while it is shown.
class ProgressAnimation : public QWidget {
  Q_OBJECT

 protected:
  ProgressAnimation(int frames, QWidget* parent);
  int frame() const { return frame_; }

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
};

// A circular one: an arc going round.
class CircularProgressIndicator : public ProgressAnimation {
  Q_OBJECT

 public:
  explicit CircularProgressIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A linear one: a segment running along a light track.
class LinearProgressIndicator : public ProgressAnimation {
  Q_OBJECT

 public:
  explicit LinearProgressIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
