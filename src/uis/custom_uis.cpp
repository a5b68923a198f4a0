/*
 * Supplies the shared parts of the user interface: theme and colours, snack bars, labels that cut
 * long text, an IP address field, progress indicators and the frame for step-by-step dialogs. A
 * WizardDialog is a child widget laid over its window. open() shows it, render() asks buildStep()
 * for the current body and buttons and swaps in a fresh card, and closeDialog() removes it and
 * resumes the coroutines suspended in waitClosed(). Window resizes, state changes and the patience
 * timer lead back to render() or fitToWindow(), so a step must be buildable any number of times.
 */
#include "uis/custom_uis.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/delays.h"
#include "uis/app_states.h"
#include "uis/icons.h"

using namespace std::chrono_literals;

void applyTheme(QApplication& application) {
  application.setStyle(QStringLiteral("Fusion"));
  QPalette palette = application.palette();
  palette.setColor(QPalette::Window, CustomColors::surface());
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, CustomColors::onSurface());
  palette.setColor(QPalette::Text, CustomColors::onSurface());
  palette.setColor(QPalette::ButtonText, CustomColors::onSurface());
  palette.setColor(QPalette::Highlight, CustomColors::primary());
  palette.setColor(QPalette::HighlightedText, CustomColors::onPrimary());
  palette.setColor(QPalette::PlaceholderText, CustomColors::outline());
  application.setPalette(palette);
  application.setWindowIcon(icons::application());
}

// Exactly 500 pixels still counts as narrow, 501 as large. WizardDialog asks again when its window
// is resized, to choose between the card and the full-screen form.
bool largeScreen(const QWidget* anyWidgetOfWindow) {
  return anyWidgetOfWindow->window()->width() > 500;
}

// ---------------------------------------------------------------------------------------------
// Snack bar

namespace {

constexpr auto snackBarDuration = 4000ms;
// The least room a dialog keeps from the window's edges.
constexpr int dialogInset = 24;
constexpr int snackBarWidth = 300;

// Q_OBJECT gives the snack bar a type of its own: without it, findChildren<SnackBar*> would match
// every QFrame of the window.
class SnackBar : public QFrame {
  Q_OBJECT

 public:
  // Owned by the window and removed by the Close button or the timer, whichever comes first; with
  // the bar as its context object, the timer does nothing once the bar is gone. The layout is
  // complete before place(), which measures it, and raise() lifts the bar above an open dialog.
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
    auto* close = new QPushButton(QApplication::translate("CustomUis", "Close"), this);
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
    return false;
  }

 private:
  // At the foot of the window, or of the dialog's card when a dialog shows it in its wide form.
  void place() {
    QWidget* window = parentWidget();
    QRect area = window->rect();
    // dialog_ may be closed or deleted while the bar is still up; the bar then falls back to the
    // whole window the next time it is placed.
    if (dialog_ && dialog_->isVisible()) {
      const QRect card = dialog_->snackBarArea();
      area = QRect(dialog_->mapTo(window, card.topLeft()), card.size());
    }
    // The width is fixed first because adjustSize() derives the height of the wrapped text from
    // it. In an 800x600 window a bar 40 pixels high gets x = (800 - 300) / 2 = 250 and y = 599 + 1
    // - 40 - 16 = 544, leaving 16 pixels below. The + 1 is there because QRect::bottom() is the
    // last row inside the rectangle.
    setFixedWidth(std::min(snackBarWidth, area.width() - 16));
    adjustSize();
    move(area.left() + (area.width() - width()) / 2, area.bottom() + 1 - height() - 16);
  }

  QPointer<WizardDialog> dialog_;
};

// The dialog `widget` belongs to, if any.
WizardDialog* dialogOf(QWidget* widget) {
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
  // One bar per window: older ones are hidden at once, because deleteLater() acts only when
  // control returns to the event loop and the bars would overlap until then.
  for (auto* old : window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  new SnackBar(window, message, dialogOf(anyWidgetOfWindow));
}

FailureHandler snackBarOnFailure(QWidget* screen) {
  // The handler may be called after the screen is gone, hence the QPointer. The exception itself
  // is not shown, only a general message.
  return [screen = QPointer<QWidget>(screen)](const Exception&) {
    if (screen) {
      showStandardSnackBar(screen, QApplication::translate("CustomUis", "An error occurred."));
    }
  };
}

void copyException(QWidget* context, const QString& exceptionText, const QString& stackTraceText) {
  QGuiApplication::clipboard()->setText(QStringLiteral("Exception:\n") + exceptionText +
                                        QStringLiteral("\n\nStack trace:\n") + stackTraceText);
  showStandardSnackBar(context, QApplication::translate("CustomUis", "Exception is copied!"));
}

void copyWithConfirmation(QWidget* context, const QString& value, const QString& label) {
  QGuiApplication::clipboard()->setText(value);
  //: The label comes first: "<label> copied!"
  showStandardSnackBar(context, QApplication::translate("CustomUis", "%1 copied!").arg(label));
}

// ---------------------------------------------------------------------------------------------
// Colours, icons, paddings, transitions

QColor CustomColors::primary() {
  return QColor(0x1f, 0x5f, 0xa8);
}
QColor CustomColors::onPrimary() {
  return Qt::white;
}
QColor CustomColors::secondary() {
  return QColor(0x00, 0x86, 0x7a);
}
QColor CustomColors::surface() {
  return QColor(0xfd, 0xfc, 0xff);
}
QColor CustomColors::onSurface() {
  return QColor(0x1a, 0x1c, 0x1e);
}
QColor CustomColors::onSurfaceVariant() {
  return QColor(0x43, 0x47, 0x4e);
}
QColor CustomColors::outline() {
  return QColor(0x73, 0x77, 0x7f);
}
QColor CustomColors::shadow() {
  return Qt::black;
}

QColor CustomColors::copyIcon() {
  QColor color = onSurfaceVariant();
  color.setAlphaF(0.6f);
  return color;
}

QWidget* CustomIcons::finished(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("finishedIcon"));
  label->setPixmap(
      icons::pixmap(Icon::checkCircle, CustomColors::secondary(), 100, label->devicePixelRatioF()));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QWidget* Paddings::fullScreenDialog(QWidget* content) {
  auto* padded = new QWidget;
  auto* layout = new QVBoxLayout(padded);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(content);
  return padded;
}

namespace {

QAbstractAnimation* slideFrom(QWidget* page, QPoint offset) {
  // The page must already stand at its final position, which is read here as the end of the slide.
  // It is moved out to the start at once so that it is not painted in place first; a page at x = 0
  // and 400 wide begins at x = 400 for slideLeft(). The animation deletes itself when it stops, so
  // the returned pointer must not be used beyond that.
  auto* animation = new QPropertyAnimation(page, "pos", page);
  animation->setDuration(static_cast<int>(delays::scaled(300ms).count()));
  animation->setStartValue(page->pos() + offset);
  animation->setEndValue(page->pos());
  animation->setEasingCurve(QEasingCurve::OutQuad);
  page->move(page->pos() + offset);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

}  // namespace

QAbstractAnimation* TransitionBuilders::slideLeft(QWidget* page) {
  return slideFrom(page, QPoint(page->width(), 0));
}

QAbstractAnimation* TransitionBuilders::slideUp(QWidget* page) {
  return slideFrom(page, QPoint(0, page->height()));
}

QToolButton* makeCopyButton(const QString& objectName, std::function<QString()> value,
                            const QString& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(icons::get(Icon::contentCopy, CustomColors::copyIcon()));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  // `value` is called at each click, so the button copies what is current then, not what was
  // current when the button was made.
  QObject::connect(
      button, &QToolButton::clicked, button,
      [button, value = std::move(value), label] { copyWithConfirmation(button, value(), label); });
  return button;
}

// ---------------------------------------------------------------------------------------------
// Elided label

ElidedLabel::ElidedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), maxLines_(std::max(1, maxLines)) {
  // full_ stays the complete text for measuring and for the tool tip, while QLabel's own text is
  // only what elide() last decided to show. A maxLines below 1 has been raised to 1.
  setWordWrap(maxLines_ > 1);
  setToolTip(full_);
  QLabel::setText(full_);
}

// Splits full_ the way it wraps at `width`. The pieces joined in order give the text back, which
// elide() relies on; breaking anywhere is the fallback for words wider than the line.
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
  // Measured from full_, not from the shown text: after one cut the label would otherwise ask for
  // the shortened width only and would not grow back when room returns.
  if (maxLines_ == 1) {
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
  // A text that wraps to five lines in a label with maxLines_ 2 is given two line spacings; at
  // least one is reserved in any case.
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
      // With five wrapped lines and maxLines_ 3, `rest` holds lines three to five and the first
      // two are kept whole. simplified() below turns line breaks and runs of blanks in the rest
      // into single blanks, so that it stays one line.
      all = all.first(maxLines_ - 1);
      for (QString& line : all) {
        line = line.trimmed();
      }
      all.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, width));
      shown = all.join(QLatin1Char('\n'));
    }
  }
  // Setting the text can trigger a new layout and with it another resizeEvent(); skipping an
  // unchanged text ends that circle.
  if (shown != text()) {
    QLabel::setText(shown);
  }
}

// ---------------------------------------------------------------------------------------------
// IP address field

IpAddressField::IpAddressField(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new QLabel(tr("IP Address"), this);
  label->setObjectName(QStringLiteral("ipAddressLabel"));
  layout->addWidget(label);
  edit_->setObjectName(QStringLiteral("ipAddressEdit"));
  edit_->setPlaceholderText(tr("192.168.0.1, for example"));
  edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  edit_->setMinimumHeight(40);
  layout->addWidget(edit_);
  // textEdited fires for the user's edits but not for setText(), so the correction below does not
  // call this again. Only single characters are filtered: pasting "1a2" with the cursor at 3 gives
  // "12" with the cursor at 2, while "1..2" passes.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    QString kept;
    int cursor = edit_->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      // ASCII digits are compared directly because QChar::isDigit() would also let digits of other
      // scripts through.
      if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
        kept.append(c);
      } else if (i < edit_->cursorPosition()) {
        --cursor;
      }
    }
    if (kept != text) {
      edit_->setText(kept);
      edit_->setCursorPosition(cursor);
    }
  });
  connect(edit_, &QLineEdit::returnPressed, this, &IpAddressField::submitted);
}

void IpAddressField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  edit_->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Wizard frame

namespace {

QWidget* centredColumn(std::initializer_list<QWidget*> widgets) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addStretch(1);
  for (QWidget* widget : widgets) {
    // Texts take the whole width so that they wrap (Japanese has no blanks to break at).
    const auto* label = qobject_cast<QLabel*>(widget);
    if (label && label->pixmap().isNull()) {
      layout->addWidget(widget);
    } else {
      layout->addWidget(widget, 0, Qt::AlignHCenter);
    }
  }
  layout->addStretch(1);
  return column;
}

QLabel* stepText(const QString& text, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(objectName));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QPushButton* textButton(const WizardButton& definition, QWidget* parent, bool onPrimary) {
  auto* button = new QPushButton(definition.text, parent);
  button->setObjectName(definition.objectName);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // A button without a callback is shown greyed out; steps use that to keep a button's place while
  // it cannot be pressed.
  button->setEnabled(static_cast<bool>(definition.onPressed));
  const QColor color = onPrimary ? CustomColors::onPrimary() : CustomColors::primary();
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px;"
                                       " font-weight: 600; }"
                                       "QPushButton:disabled { color: rgba(%2, %3, %4, 97); }")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
  if (onPrimary && !definition.narrowIcon.isNull()) {
    button->setText(QString());
    button->setIcon(definition.narrowIcon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(definition.text);
  }
  if (definition.onPressed) {
    QObject::connect(button, &QPushButton::clicked, button, definition.onPressed);
  }
  return button;
}

}  // namespace

// Starts hidden and without a card: buildStep() is virtual, so the first render waits for open(),
// when the derived object is complete. Strong focus lets the dialog itself hold the keyboard when
// a step has no input field.
WizardDialog::WizardDialog(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("wizardDialog"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground, false);
  hide();
  patience_.setSingleShot(true);
  connect(&patience_, &QTimer::timeout, this, [this] {
    patienceOver_ = true;
    render();
  });
  connect(&AppStates::commonStateProvider(), &CommonState::changed, this, [this] {
    if (shown_) {
      render();
    }
  });
}

WizardDialog::~WizardDialog() {
  shown_ = false;
  // Destroyed with its window: the openers resume once the window is gone, so that their
  // QPointer checks see it gone instead of a window half way through its destruction.
  QTimer::singleShot(0, QCoreApplication::instance(), [waiters = std::exchange(waiters_, {})] {
    for (std::coroutine_handle<> waiter : waiters) {
      waiter.resume();
    }
  });
}

// Resumes the openers waiting for the dialog: when it closes, and also when it is destroyed
// with its window, so that no opener waits forever.
struct WizardDialog::ClosedAwaiter {
  WizardDialog* dialog;
  bool await_ready() const noexcept { return !dialog->shown_; }
  void await_suspend(std::coroutine_handle<> waiter) { dialog->waiters_.push_back(waiter); }
  void await_resume() const noexcept {}
};

void WizardDialog::resumeWaiters() {
  // The list is emptied before the first resume, so code that runs in a waiter can close or wait
  // again without disturbing this loop.
  for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
    waiter.resume();
  }
}

// The order matters: setParent() hides a widget, so show() follows it; shown_ must be set before
// render(), which otherwise returns at once; and the transition comes after render() because it
// needs the card in its final place. Only the full-screen form slides in.
void WizardDialog::open(QWidget* anyWidgetOfWindow) {
  QWidget* window = anyWidgetOfWindow->window();
  setParent(window);
  window->installEventFilter(this);
  fullScreen_ = options_.fullScreenWhenNarrow && !largeScreen(window);
  shown_ = true;
  setGeometry(window->rect());
  show();
  raise();
  render();
  if (fullScreen_ && card_) {
    options_.transition == Transition::slideUp ? TransitionBuilders::slideUp(card_)
                                               : TransitionBuilders::slideLeft(card_);
  }
}

// Call it after open(): before that, or once the dialog is closed, it completes without waiting.
// Several callers may wait at the same time.
QCoro::Task<> WizardDialog::waitClosed() {
  co_await ClosedAwaiter{this};
}

void WizardDialog::closeDialog() {
  // Closing twice, say by a click and then by finished work, does nothing the second time, so
  // closed() is emitted once.
  if (!shown_) {
    return;
  }
  // Cleared before the signal and the waiters: a render() they cause returns early, and a new wait
  // does not suspend. deleteLater() keeps the object alive while they run and while the handler of
  // the clicked button returns.
  shown_ = false;
  hide();
  if (QWidget* window = parentWidget()) {
    window->removeEventFilter(this);
  }
  deleteLater();
  Q_EMIT closed();
  resumeWaiters();
}

QWidget* WizardDialog::explanationColumn(const QString& text) {
  return centredColumn({stepText(text, "stepText")});
}

QWidget* WizardDialog::progressColumn(const QString& message) {
  return centredColumn({new CircularProgressIndicator, stepText(message, "progressText")});
}

QWidget* WizardDialog::finishedColumn(const QString& message) {
  return centredColumn({CustomIcons::finished(), stepText(message, "finishedText")});
}

QWidget* WizardDialog::errorColumn(const QString& message) {
  return centredColumn({stepText(message, "errorText")});
}

void WizardDialog::storeException(const Exception& exception) {
  // The caught object ends with its handler, so a clone and the trace as text are kept for the
  // copy button.
  exception_ = exception.clone();
  stackTrace_ = exception.stackTrace().toString();
}

void WizardDialog::clearException() {
  exception_.reset();
  stackTrace_.clear();
}

QList<WizardButton> WizardDialog::errorButtons(const QString& closeText, const QString& closeName) {
  QList<WizardButton> buttons;
  // Copying is offered in investigation mode only. The lambda reads exception_ when pressed, and
  // copies "null" for both parts if nothing is stored.
  if (AppStates::commonStateProvider().investigationMode()) {
    buttons.append({QApplication::translate("CustomUis", "Copy exception"),
                    QStringLiteral("copyExceptionButton"), [this] {
                      static const QString null = QStringLiteral("null");
                      copyException(this, exception_ ? exception_->toString() : null,
                                    exception_ ? stackTrace_ : null);
                    }});
  }
  buttons.append({closeText, closeName, [this] {
                    closeDialog();
                  }});
  return buttons;
}

QString WizardDialog::closeIconToolTip() const {
  return QApplication::translate("CustomUis", "Cancel");
}

WizardButton WizardDialog::cancelButton() {
  // The last field marks this as the cancel button, which buttonRow() leaves out of the app bar:
  // the close icon there does the same.
  return {QApplication::translate("CustomUis", "Cancel"), QStringLiteral("cancelButton"),
          [this] { closeDialog(); }, true};
}

QList<WizardButton> WizardDialog::patientButtons(const QList<WizardButton>& others) {
  QList<WizardButton> buttons;
  // Cancel appears only after the patience timer has run out; its timeout renders the step again,
  // which brings the button in.
  if (patienceOver_) {
    buttons.append(cancelButton());
  }
  return buttons + others;
}

WizardButton WizardDialog::finishButton() {
  return {QApplication::translate("CustomUis", "Finish"), QStringLiteral("finishButton"), [this] {
            closeDialog();
          }};
}

void WizardDialog::startPatience(std::chrono::milliseconds silence) {
  patienceOver_ = false;
  patience_.start(delays::scaled(silence));
}

void WizardDialog::progressed() {
  // Restarts the running timer with its current interval: with 10 s of silence allowed, progress
  // after 8 s moves the timeout to 18 s. Once the timer has fired, progress no longer takes Cancel
  // away.
  if (patience_.isActive()) {
    patience_.start();
  }
}

// `over` decides whether later renders offer Cancel; nothing is redrawn here.
void WizardDialog::stopPatience(bool over) {
  patience_.stop();
  patienceOver_ = over;
}

void WizardDialog::startWork(QCoro::Task<> work) {
  startDetached(this, std::move(work), [this](const Exception& failure) {
    storeException(failure);
    stopPatience();
    // From here on render() shows the error step in place of buildStep(), whatever step the dialog
    // was in.
    workFailed_ = true;
    render();
  });
}

void WizardDialog::keepAcrossRenders(QWidget* widget) {
  kept_.append(widget);
}

void WizardDialog::render() {
  if (!shown_) {
    return;
  }
  // Built while the old card still exists, so buildStep() can move kept input widgets from it into
  // the new body. Those it leaves behind are rescued below.
  const WizardStep step =
      workFailed_
          ? WizardStep{errorColumn(QApplication::translate("CustomUis", "An error occurred.")),
                       errorButtons(QStringLiteral("OK"))}
          : buildStep();
  // Where the user had scrolled to: a new card of the same step keeps it (a change of the
  // application's state redraws the dialog while the user reads it).
  QHash<QString, QPoint> scrolled;
  if (card_) {
    for (const QAbstractScrollArea* area : card_->findChildren<QAbstractScrollArea*>()) {
      if (!area->objectName().isEmpty()) {
        scrolled.insert(area->objectName(), QPoint(area->horizontalScrollBar()->value(),
                                                   area->verticalScrollBar()->value()));
      }
    }
  }
  if (card_) {
    // Input widgets the new step did not take stay with the dialog for a later step.
    for (const QPointer<QWidget>& widget : std::as_const(kept_)) {
      // Without the move the widget would be deleted with the card, together with what the user
      // typed.
      if (widget && card_->isAncestorOf(widget)) {
        widget->hide();
        widget->setParent(this);
      }
    }
    // render() may run inside the click of a button on this very card, so the card is only hidden
    // now and deleted later from the event loop.
    card_->hide();
    card_->deleteLater();
  }
  card_ = fullScreen_ ? buildNarrowCard(step) : buildWideCard(step);
  // The card must be visible before focusInCard(), which skips hidden fields, and is sized before
  // the scroll positions are restored, as their range depends on it.
  card_->show();
  fitToWindow();
  focusInCard();
  restoreScrolling(scrolled);
}

namespace {

// Moves the bar to `value` as soon as its range reaches it: a new area knows its range only
// once its content is laid out.
void scrollWhenReachable(QScrollBar* bar, int value) {
  // With 300 saved and a maximum still at 0, the bar waits and jumps to 300 once the maximum
  // becomes, say, 500. If the new content stays too short for the value, the bar is left alone.
  if (value <= bar->maximum()) {
    bar->setValue(value);
    return;
  }
  // The first lambda has to disconnect itself, but its connection is known only after connect()
  // returns; shared ownership lets both lambdas read it then.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                                 [bar, value, connection](int, int maximum) {
                                   if (value <= maximum) {
                                     QObject::disconnect(*connection);
                                     bar->setValue(value);
                                   }
                                 });
  // The user scrolling first has the last word.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar,
                   [connection] { QObject::disconnect(*connection); });
}

}  // namespace

void WizardDialog::restoreScrolling(const QHash<QString, QPoint>& scrolled) {
  for (QAbstractScrollArea* area : card_->findChildren<QAbstractScrollArea*>()) {
    // Matched by name alone: two steps whose areas share an object name also share the position.
    const auto found = scrolled.constFind(area->objectName());
    if (found != scrolled.constEnd()) {
      scrollWhenReachable(area->horizontalScrollBar(), found->x());
      scrollWhenReachable(area->verticalScrollBar(), found->y());
    }
  }
}

namespace {

bool isInputField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         (qobject_cast<const QTextEdit*>(widget) &&
          !static_cast<const QTextEdit*>(widget)->isReadOnly());
}

}  // namespace

void WizardDialog::focusInCard() {
  // A field of the new step that took the focus as it was shown keeps it. Otherwise the step's
  // first field gets it, or the dialog itself: keys never reach the page below, and Enter never
  // presses a button the user did not choose. (The window's focus widget is asked, not the
  // application's: the window may not be active yet.)
  const QWidget* focused = window()->focusWidget();
  if (focused && card_->isAncestorOf(focused) && focused->isVisible()) {
    return;
  }
  for (QWidget* child : card_->findChildren<QWidget*>()) {
    if (isInputField(child) && child->isVisible() && child->isEnabled()) {
      child->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  setFocus(Qt::OtherFocusReason);
}

QWidget* WizardDialog::buttonRow(const QList<WizardButton>& buttons, bool narrow) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("wizardButtons"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (!narrow) {
    layout->addStretch(1);
    // A step without buttons keeps their room: the card keeps its height across the steps.
    row->setMinimumHeight(
        textButton({QStringLiteral("X"), {}, {}}, row, false)->sizeHint().height());
    // The measuring button is a child of the row without being in its layout; left there, it would
    // be shown with the row and stackButtons() would find it.
    qDeleteAll(row->findChildren<QPushButton*>());
  }
  for (const WizardButton& button : buttons) {
    if (narrow && button.isCancel) {
      continue;
    }
    layout->addWidget(textButton(button, row, narrow));
  }
  return row;
}

namespace {

// Buttons side by side, or one above the other, right-aligned, where a row does not fit.
void stackButtons(QWidget* row, bool stacked) {
  // Works only on rows made by buttonRow(), whose QHBoxLayout is a QBoxLayout and can change its
  // direction in place.
  auto* layout = static_cast<QBoxLayout*>(row->layout());
  layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  for (QPushButton* button : row->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    layout->setAlignment(button, stacked ? Qt::AlignRight : Qt::Alignment());
  }
}

}  // namespace

QWidget* WizardDialog::buildWideCard(const WizardStep& step) {
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("wizardCard"));
  card->setStyleSheet(QStringLiteral("#wizardCard { background: %1; border-radius: 24px; }")
                          .arg(CustomColors::surface().name()));
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(24);  // elevation 12
  shadow->setOffset(0, 6);
  QColor shadowColor = CustomColors::shadow();
  shadowColor.setAlphaF(0.4f);
  shadow->setColor(shadowColor);
  card->setGraphicsEffect(shadow);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  // The card is as wide as its content box: a longer title takes a second line, and is cut
  // after that; it never widens the card.
  auto* title = new ElidedLabel(options_.title, 2, card);
  title->setObjectName(QStringLiteral("wizardTitle"));
  // Ignored keeps the title's width out of the card's; the height-for-width flag makes the layout
  // ask ElidedLabel::heightForWidth(), so that a second line gets its room.
  QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titlePolicy.setHeightForWidth(true);
  title->setSizePolicy(titlePolicy);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  title->setFont(titleFont);
  if (QWidget* action = buildTitleAction()) {
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("titleRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(title, 1);
    rowLayout->addWidget(action, 0, Qt::AlignTop);
    layout->addWidget(row);
  } else {
    layout->addWidget(title);
  }
  contentBox_ = new QWidget(card);
  contentBox_->setObjectName(QStringLiteral("wizardContent"));
  // A starting size only: fitToWindow() sets the final one, and measures the rest of the card with
  // the help of this box.
  contentBox_->setFixedSize(options_.wideSize);
  auto* boxLayout = new QVBoxLayout(contentBox_);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->addWidget(step.body);
  layout->addWidget(contentBox_);
  buttons_ = buttonRow(step.buttons, false);
  layout->addWidget(buttons_);
  return card;
}

QWidget* WizardDialog::buildNarrowCard(const WizardStep& step) {
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("wizardCard"));
  card->setStyleSheet(
      QStringLiteral("#wizardCard { background: %1; }").arg(CustomColors::surface().name()));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* appBar = new QFrame(card);
  appBar->setObjectName(QStringLiteral("wizardAppBar"));
  appBar->setFixedHeight(56);
  appBar->setStyleSheet(
      QStringLiteral("#wizardAppBar { background: %1; } #wizardTitle { color: %2; }")
          .arg(CustomColors::primary().name(), CustomColors::onPrimary().name()));
  auto* barLayout = new QHBoxLayout(appBar);
  barLayout->setContentsMargins(4, 0, 8, 0);
  auto* close = new QToolButton(appBar);
  close->setObjectName(QStringLiteral("closeIconButton"));
  close->setIcon(icons::get(Icon::close, CustomColors::onPrimary()));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setToolTip(closeIconToolTip());
  // After failed work the icon is enabled even if the step forbids closing, so the user can leave
  // the error.
  close->setEnabled(workFailed_ || closeIconEnabled());
  connect(close, &QToolButton::clicked, this, &WizardDialog::closeDialog);
  barLayout->addWidget(close);
  auto* title = new ElidedLabel(options_.title, 1, appBar);
  title->setObjectName(QStringLiteral("wizardTitle"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  title->setFont(titleFont);
  barLayout->addWidget(title, 1);
  barLayout->addWidget(buttonRow(step.buttons, true));
  layout->addWidget(appBar);
  layout->addWidget(Paddings::fullScreenDialog(step.body), 1);
  return card;
}

void WizardDialog::fitToWindow() {
  if (QWidget* window = parentWidget()) {
    setGeometry(window->rect());
  }
  if (!card_) {
    return;
  }
  if (fullScreen_) {
    card_->setGeometry(rect());
    return;
  }
  // The content box has the dialog's size where the window has room for it (with the margins
  // a dialog keeps from the window's edges), and shrinks to the room where it has not.
  const QSize room = size().shrunkBy(QMargins(dialogInset, dialogInset, dialogInset, dialogInset));
  const QMargins padding = card_->layout()->contentsMargins();
  // The inset takes 24 pixels on each side and the card's padding 24 more: a window 600 wide
  // leaves 552 for the card and 504 for the content box. The outer max() keeps a tiny window from
  // giving a negative size.
  const int boxWidth = std::max(
      0, std::min(options_.wideSize.width(), room.width() - padding.left() - padding.right()));
  // Laid side by side first, since a stacked row would report the width of its column and the
  // choice could not return to one row.
  stackButtons(buttons_, false);
  stackButtons(buttons_, buttons_->sizeHint().width() > boxWidth);
  // With the box at its full size, the card's hint minus the box gives the height of title,
  // paddings and buttons. If these take 120, a wide size 480 high in 552 of room gets min(480,
  // 432) = 432.
  contentBox_->setFixedSize(options_.wideSize);
  const int chromeHeight = card_->sizeHint().height() - options_.wideSize.height();
  contentBox_->setFixedSize(
      boxWidth, std::max(0, std::min(options_.wideSize.height(), room.height() - chromeHeight)));
  card_->adjustSize();
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

QRect WizardDialog::snackBarArea() const {
  // contentBox_ may still belong to a replaced card, so its place in the current one is checked.
  // The result is in the dialog's own coordinates; SnackBar::place() maps it to the window.
  if (fullScreen_ || !contentBox_ || !card_ || !card_->isAncestorOf(contentBox_)) {
    return rect();
  }
  return QRect(contentBox_->mapTo(this, QPoint(0, 0)), contentBox_->size());
}

bool WizardDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && shown_) {
    const bool fullScreen = options_.fullScreenWhenNarrow && !largeScreen(parentWidget());
    // Crossing the 500-pixel limit needs the other kind of card, for example from 520 to 480;
    // other resizes only refit the present one.
    if (fullScreen != fullScreen_) {
      fullScreen_ = fullScreen;
      render();
    } else {
      fitToWindow();
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool WizardDialog::focusNextPrevChild(bool next) {
  // Tab moves the focus among the dialog's own widgets only: the page below is out of reach.
  QWidget* current = QApplication::focusWidget();
  // The focus chain runs in a circle through the whole window, so widgets outside the dialog are
  // stepped over. With no focused widget there is no start to come back to, and the guard ends a
  // walk that finds nothing.
  QWidget* candidate = current ? current : this;
  for (int guard = 0; guard < 1000; ++guard) {
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate == current || candidate == nullptr) {
      break;
    }
    if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
        (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // True even if nothing was found: false would pass the key on to the parent widget and so out of
  // the dialog.
  return true;
}

void WizardDialog::mousePressEvent(QMouseEvent* event) {
  // The barrier swallows every click; only a dismissible one closes the dialog.
  event->accept();
  // A click on an empty part of the card can arrive here as well, hence the geometry check.
  if (options_.barrier == Barrier::dimmedDismissible && !fullScreen_ && card_ &&
      !card_->geometry().contains(event->position().toPoint())) {
    closeDialog();
  }
}

void WizardDialog::paintEvent(QPaintEvent*) {
  // A full-screen card covers everything, and a transparent barrier takes the clicks without being
  // seen. Otherwise black at alpha 138 of 255, about 54 %, dims the page.
  if (fullScreen_ || options_.barrier == Barrier::transparent) {
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

// ---------------------------------------------------------------------------------------------
// Circular progress indicator

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("circularProgressIndicator"));
  setFixedSize(40, 40);
  // Eight degrees every 16 ms make a full turn in 45 steps, about 0.72 s.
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
  // drawArc() counts in sixteenths of a degree, positive being counter-clockwise: the negative
  // start turns the three-quarter arc clockwise. The inset keeps the 4-pixel pen inside the
  // widget.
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
  // At a width of 200, phase 0 puts the 80-pixel segment at -80, just outside, and phase 119 puts
  // it at 197, almost gone.
  const int left = static_cast<int>((position * 1.4 - 0.4) * width());
  painter.fillRect(QRect(left, 0, static_cast<int>(0.4 * width()), height()),
                   CustomColors::primary());
}

// Not full screen in narrow windows, so it remains a card and the transition goes unused; the
// dimmed barrier does not close it on a click.
MessageDialog::MessageDialog(const QString& title, QString text, QString buttonText, QSize size,
                             QWidget* parent)
    : WizardDialog({title, size, false, Transition::slideLeft, Barrier::dimmed}, parent),
      text_(std::move(text)),
      buttonText_(std::move(buttonText)) {}

WizardStep MessageDialog::buildStep() {
  // At most three lines: a longer text is cut with "…".
  auto* label = new ElidedLabel(text_, 3);
  label->setObjectName(QStringLiteral("messageText"));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return {label, {{buttonText_, QStringLiteral("messageButton"), [this] {
                     closeDialog();
                   }}}};
}

#include "custom_uis.moc"
