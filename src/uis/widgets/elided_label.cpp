/*
 * Cuts a label's text to its current width while keeping the whole text in full_, from which the
 * cut is made afresh. A resize, a font change or a new text leads to elide(), which measures and
 * hands the result to QLabel. One line is cut by the font metrics alone; several are first broken
 * by lines(), which heightForWidth() also uses, so the height and the cut follow the same way of
 * breaking.
 */
#include "uis/widgets/elided_label.h"

#include <QTextLayout>

ElidedLabel::ElidedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), maxLines_(std::max(1, maxLines)) {
  setWordWrap(maxLines_ > 1);
  setToolTip(full_);
  QLabel::setText(full_);
}

QStringList ElidedLabel::lines(int width) const {
  QTextLayout layout(full_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList result;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    result.append(full_.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return result;
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  if (maxLines_ == 1) {
    // Measured from full_, not from the shown text: a cut text would ask for less room and the
    // label could not grow back.
    return QSize(metrics.horizontalAdvance(full_), metrics.height()) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  }
  return QLabel::sizeHint();
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  return QSize(metrics.horizontalAdvance(QStringLiteral("…")) * 3, metrics.height()) +
         QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int ElidedLabel::heightForWidth(int width) const {
  if (maxLines_ == 1) {
    return sizeHint().height();
  }
  const QMargins margins = contentsMargins();
  const auto count =
      std::min<qsizetype>(lines(width - margins.left() - margins.right()).size(), maxLines_);
  return static_cast<int>(std::max<qsizetype>(count, 1)) * QFontMetrics(font()).lineSpacing() +
         margins.top() + margins.bottom();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    elide();
  }
}

void ElidedLabel::elide() {
  const int width = contentsRect().width();
  const QFontMetrics metrics(font());
  QString shown;
  if (maxLines_ == 1) {
    shown = metrics.elidedText(full_, Qt::ElideRight, width);
  } else {
    QStringList all = lines(width);
    if (all.size() <= maxLines_) {
      shown = full_;
    } else {
      // The last line shown takes the rest of the text, cut to the width.
      const QString rest = QStringList(all.mid(maxLines_ - 1)).join(QString());
      all = all.first(maxLines_ - 1);
      for (QString& line : all) {
        line = line.trimmed();
      }
      all.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, width));
      shown = all.join(QLatin1Char('\n'));
    }
  }
  // Setting a text makes QLabel ask for a new layout, which can resize it and come back here; an
  // equal text ends that round.
  if (shown != text()) {
    QLabel::setText(shown);
  }
}

void ElidedLabel::setFullText(QString text) {
  if (text == full_) {
    return;
  }
  full_ = std::move(text);
  updateGeometry();
  elide();
}
