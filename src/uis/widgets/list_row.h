#pragma once

#include <QAbstractButton>

// A row of a list that the user taps: its own layout of labels, as tall as that layout asks,
// lit while the pointer is over it, while it is pressed and while it has the focus. Unless it is
// given a name, assistive technology reads it by its labels' texts, in their order.
class ListRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ListRow(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString namedByLabels_;  // the name it took from its labels, if it has no other
};
