#include "uis/widgets/accessibility.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>

#include "uis/widgets/theme.h"
#include "uis/widgets/wizard_dialog.h"

namespace accessibility {

void setIconButtonWords(QAbstractButton* button, const QString& words) {
  button->setToolTip(words);
  button->setAccessibleName(words);
}

void nameSearchField(QLineEdit* field, const QString& name, const QString& clearWords) {
  field->setAccessibleName(name);
  if (auto* clear = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
    clear->setText(clearWords);
    clear->setToolTip(clearWords);
  }
}

void labelField(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  static const QRegularExpression trailingColon(QStringLiteral("\\s*[:：]\\s*$"));
  QString name = label->text();
  name.remove(trailingColon);
  // Named also where the label is not the field's sibling (a field in a row with its unit).
  field->setAccessibleName(name);
}

void addLabelledRow(QFormLayout* form, QLabel* label, QWidget* row, QWidget* field) {
  form->addRow(label, row);
  labelField(label, field ? field : row);
}

void setSubmitsOnEnter(QWidget* field) {
  field->setProperty("submitsOnEnter", true);
}

bool submitsOnEnter(const QWidget* field) {
  return field->property("submitsOnEnter").toBool();
}

namespace {

// A dialog of the frame: the dialog role, its title as its name, modal.
class DialogInterface : public QAccessibleWidget {
 public:
  explicit DialogInterface(WizardDialog* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return static_cast<const WizardDialog*>(widget())->options().title;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = true;
    return state;
  }
};

// A window whose dialogs stand over its page as children of the window: while one is open, the
// window shows assistive technology the topmost dialog and what stands above it (its busy
// indicator, a snack bar) only, never the page below.
class WindowInterface : public QAccessibleWidget {
 public:
  explicit WindowInterface(QWidget* window) : QAccessibleWidget(window) {}

  int childCount() const override { return static_cast<int>(reachable().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = reachable();
    if (index < 0 || index >= children.size()) {
      return nullptr;
    }
    return QAccessible::queryAccessibleInterface(children.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) {
      return -1;
    }
    return static_cast<int>(reachable().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> reachable() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      // As Qt lists a widget's children: no windows, focus frames or menus.
      if (child && !child->isWindow() && !qobject_cast<QFocusFrame*>(child) &&
          !qobject_cast<QMenu*>(child)) {
        children.append(child);
      }
    }
    // Children stand in the order they were raised: the last open dialog is the topmost.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
      if (qobject_cast<WizardDialog*>(children.at(i)) && children.at(i)->isVisible()) {
        return children.mid(i);
      }
    }
    return children;
  }
};

QAccessibleInterface* interfaceFor(const QString& key, QObject* object) {
  if (!object || !object->isWidgetType()) {
    return nullptr;
  }
  if (key == QLatin1String("WizardDialog")) {
    return new DialogInterface(static_cast<WizardDialog*>(object));
  }
  auto* widget = static_cast<QWidget*>(object);
  if (key == QLatin1String("QWidget") && widget->isWindow()) {
    return new WindowInterface(widget);
  }
  return nullptr;
}

// The ring stands over its widget, not under it: a list or a field that fills its parent would
// hide a ring drawn around it.
class RingStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_FocusFrame_AboveWidget) {
      return 1;
    }
    // Only the band the ring is drawn in: the widget stays visible and reachable through it.
    if (hint == SH_FocusFrame_Mask && option) {
      if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned)) {
        const int band = pixelMetric(PM_FocusFrameHMargin) + 3;
        mask->region = QRegion(option->rect) - option->rect.adjusted(band, band, -band, -band);
      }
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// A ring of 2 units in the primary colour along the inner edge of the widget it follows, with the
// widget's rounding.
class FocusRing : public QFocusFrame {
 public:
  FocusRing() {
    setObjectName(QStringLiteral("focusRing"));
    style_ = new RingStyle;
    style_->setParent(this);
    setStyle(style_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CustomColors::primary(), 2));
    painter.setBrush(Qt::NoBrush);
    const qreal margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    // Rounded as the widget is: a square ring inside a rounded field or pill reads as a second
    // box.
    const qreal radius = widget() ? std::max<qreal>(2, cornerRadius(widget()) - 1) : 4;
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(margin + 1, margin + 1, -margin - 1, -margin - 1), radius, radius);
  }

 private:
  RingStyle* style_ = nullptr;
};

bool showsOwnFocus(const QWidget* widget) {
  return (qobject_cast<const QLineEdit*>(widget) &&
          static_cast<const QLineEdit*>(widget)->hasFrame() &&
          !static_cast<const QLineEdit*>(widget)->isReadOnly()) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Moves the ring to each widget that takes the focus other than by a click.
class FocusRingMover : public QObject {
 public:
  explicit FocusRingMover(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) {
      return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A page or a dialog that holds the focus itself covers the window: it has no ring. Menus
    // and popups draw their own current entry.
    // Fields show the focus in their own outline.
    const bool ringed = reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
                        !widget->isWindow() && widget->size() != widget->window()->size() &&
                        widget->window()->windowType() != Qt::Popup && !showsOwnFocus(widget);
    if (!ringed) {
      if (ring_) {
        ring_->setWidget(nullptr);
        ring_->hide();
      }
      return false;
    }
    if (!ring_) {
      ring_ = new FocusRing;
    }
    ring_->setWidget(widget);
    ring_->show();
    return false;
  }

 private:
  QPointer<FocusRing> ring_;
};

}  // namespace

void installDialogPresentation() {
  static bool installed = false;
  if (!std::exchange(installed, true)) {
    QAccessible::installFactory(&interfaceFor);
  }
}

void installFocusRing() {
  static QPointer<FocusRingMover> mover;
  if (!mover && qApp) {
    mover = new FocusRingMover(qApp);
    qApp->installEventFilter(mover);
  }
}

}  // namespace accessibility
