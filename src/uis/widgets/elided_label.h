#pragma once

#include <QLabel>
#include <QString>

// A label whose text, where it does not fit, is cut with "…": on its one line, or after
// `maxLines` wrapped lines. text() is what is shown, fullText() the whole text. It asks for the
// room of its whole text but takes less, so that a long title never pushes buttons out.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QString text, int maxLines = 1, QWidget* parent = nullptr);

  const QString& fullText() const { return full_; }
  // Shows another whole text, cut as it needs.
  void setFullText(QString text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The whole text broken into the lines it takes at `width`.
  QStringList lines(int width) const;
  void elide();

  QString full_;
  int maxLines_;
};
