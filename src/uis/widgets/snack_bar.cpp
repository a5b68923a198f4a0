#include "uis/widgets/snack_bar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "uis/widgets/wizard_dialog.h"

using namespace std::chrono_literals;

namespace {

constexpr auto snackBarDuration = 4000ms;
constexpr int snackBarWidth = 300;

// Q_OBJECT gives the snack bar a type of its own: without it, findChildren<SnackBar*> would match
// every QFrame of the window.
class SnackBar : public QFrame {
  Q_OBJECT

 public:
  SnackBar(QWidget* window, const QString& message, WizardDialog* dialog)
      : QFrame(window), dialog_(dialog) {
    setObjectName(QStringLiteral("snackBar"));
    setStyleSheet(
        QStringLiteral("#snackBar { background: #323232; border-radius: 4px; }"
                       "QLabel { color: white; }"
                       "QPushButton { color: #d0bcff; border: none; padding: 6px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("snackBarMessage"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    auto* close = new QPushButton(QApplication::translate("SnackBar", "Close"), this);
    close->setObjectName(QStringLiteral("snackBarCloseButton"));
    close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QObject::deleteLater);
    QTimer::singleShot(snackBarDuration, this, &QObject::deleteLater);
    window->installEventFilter(this);
    place();
    show();
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) {
      place();
    }
    // The event is only observed; returning true would keep the resize from the window itself.
    return false;
  }

 private:
  // At the foot of the window, or of the dialog's card when a dialog shows it in its wide form.
  void place() {
    QWidget* window = parentWidget();
    QRect area = window->rect();
    // dialog_ turns null when the dialog is destroyed, and a closed one is hidden; either way
    // placement falls back to the window.
    if (dialog_ && dialog_->isVisible()) {
      const QRect card = dialog_->snackBarArea();
      area = QRect(dialog_->mapTo(window, card.topLeft()), card.size());
    }
    setFixedWidth(std::min(snackBarWidth, area.width() - 16));
    adjustSize();
    // QRect::bottom() is top + height - 1, hence the + 1. In an area 600 high starting at 0, a bar
    // 40 high lands at y = 544, leaving 16 below it.
    move(area.left() + (area.width() - width()) / 2, area.bottom() + 1 - height() - 16);
  }

  QPointer<WizardDialog> dialog_;
};

// The dialog `widget` belongs to, if any.
WizardDialog* dialogOf(QWidget* widget) {
  // The search starts with the widget itself, so a dialog passed in finds itself.
  for (; widget; widget = widget->parentWidget()) {
    if (auto* dialog = qobject_cast<WizardDialog*>(widget)) {
      return dialog;
    }
  }
  return nullptr;
}

}  // namespace

void showStandardSnackBar(QWidget* anyWidgetOfWindow, const QString& message) {
  static_assert(QtPrivate::HasQ_OBJECT_Macro<SnackBar>::Value,
                "findChildren needs the snack bar's own meta-object");
  QWidget* window = anyWidgetOfWindow->window();
  for (auto* old : window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly)) {
    // deleteLater() waits for the event loop, so hiding is what keeps the old bar from showing
    // together with the new one.
    old->hide();
    old->deleteLater();
  }
  new SnackBar(window, message, dialogOf(anyWidgetOfWindow));
}

FailureHandler snackBarOnFailure(QWidget* screen) {
  return [screen = QPointer<QWidget>(screen)](const Exception&) {
    if (screen) {
      showStandardSnackBar(screen, QApplication::translate("SnackBar", "An error occurred."));
    }
  };
}

#include "snack_bar.moc"
