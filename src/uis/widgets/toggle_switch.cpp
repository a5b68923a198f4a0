#include "uis/widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "uis/widgets/theme.h"

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
}

QSize ToggleSwitch::sizeHint() const {
  return {scaledUnits(this, 44), scaledUnits(this, 24)};
}

void ToggleSwitch::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The focus ring follows the track's round ends.
  setCornerRadius(this, height() / 2.0);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const qreal inset = height() / 8.0;
  const QRectF track = QRectF(rect()).adjusted(1, inset, -1, -inset);
  QColor trackColor = on ? CustomColors::primary() : CustomColors::outline();
  if (!on) {
    trackColor.setAlpha(underMouse() ? 150 : 120);
  }
  if (!isEnabled()) {
    trackColor.setAlphaF(0.3f);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(trackColor);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal diameter = height() - 2;
  const qreal x = on ? width() - diameter - 1 : 1;
  const QRectF thumb(x, 1, diameter, diameter);
  painter.setBrush(on ? CustomColors::onPrimary() : CustomColors::surface());
  painter.drawEllipse(thumb);
  painter.setPen(QPen(on ? CustomColors::primary() : CustomColors::outline(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
}

namespace {

// The text of a switch's row: a click on it is a click on the switch.
class SwitchLabel : public QLabel {
 public:
  SwitchLabel(const QString& text, ToggleSwitch* toggle, QWidget* parent)
      : QLabel(text, parent), toggle_(toggle) {
    setCursor(Qt::PointingHandCursor);
    setBuddy(toggle);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        toggle_->isEnabled()) {
      toggle_->click();
    }
  }

 private:
  ToggleSwitch* toggle_;
};

}  // namespace

ToggleSwitch* switchRow(const QString& text, const QString& switchName, QWidget* parent,
                        const QString& labelName) {
  auto* row = new QWidget(parent);
  row->setObjectName(switchName + QStringLiteral("Row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* toggle = new ToggleSwitch(row);
  toggle->setObjectName(switchName);
  // Not painted: the row's label shows it; the switch still knows what it stands for.
  toggle->setText(text);
  toggle->setAccessibleName(text);
  auto* label = new SwitchLabel(text, toggle, row);
  label->setObjectName(labelName.isEmpty() ? switchName + QStringLiteral("Label") : labelName);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  layout->addWidget(toggle);
  return toggle;
}

QWidget* showPasswordRow(QLineEdit* field, const QString& text, const QString& switchName,
                         QWidget* parent) {
  ToggleSwitch* toggle = switchRow(text, switchName, parent, QStringLiteral("showPasswordLabel"));
  QObject::connect(toggle, &QAbstractButton::toggled, field, [field](bool shown) {
    field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  return toggle->parentWidget();
}
