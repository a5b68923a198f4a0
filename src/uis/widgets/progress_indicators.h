#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator.
class CircularProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit CircularProgressIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

// An indeterminate linear progress indicator: a segment running along a light track.
class LinearProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit LinearProgressIndicator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int phase_ = 0;
};
