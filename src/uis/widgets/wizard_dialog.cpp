#include "uis/widgets/wizard_dialog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/app_states.h"
#include "models/delays.h"
#include "models/detached.h"
#include "uis/icons.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/copy_buttons.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/progress_indicators.h"
#include "uis/widgets/theme.h"

namespace {

// The least room a dialog keeps from the window's edges.
constexpr int dialogInset = 24;
// The barrier's dimming over the window.
const QColor dimmingColour(0, 0, 0, 138);

}  // namespace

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
  // Steps quote what peers sent (camera names, error texts): never read as markup.
  label->setTextFormat(Qt::PlainText);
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
  button->setEnabled(static_cast<bool>(definition.onPressed));
  // What Esc and Enter look for in the step's row.
  button->setProperty("wizardCancel", definition.isCancel);
  button->setProperty("wizardEscapes", definition.isCancel || definition.closes);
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
    accessibility::setIconButtonWords(button, definition.text);
  }
  if (onPrimary) {
    // In the app bar the title gives way (it is cut with "…"), never a button's text.
    button->setMinimumWidth(button->sizeHint().width());
  }
  if (definition.onPressed) {
    QObject::connect(button, &QPushButton::clicked, button, definition.onPressed);
  }
  return button;
}

}  // namespace

WizardDialog::WizardDialog(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("wizardDialog"));
  accessibility::installDialogPresentation();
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
  delete busy_;  // it stands over the window, not inside the dialog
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
  for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
    waiter.resume();
  }
}

bool WizardDialog::openOver(const QWidget* anyWidgetOfWindow) {
  const QWidget* window = anyWidgetOfWindow->window();
  for (const QObject* child : window->children()) {
    const auto* dialog = qobject_cast<const WizardDialog*>(child);
    if (dialog && dialog->shown_) {
      return true;
    }
  }
  return false;
}

void WizardDialog::open(QWidget* anyWidgetOfWindow) {
  QWidget* window = anyWidgetOfWindow->window();
  focusBefore_ = window->focusWidget();
  setParent(window);
  window->installEventFilter(this);
  fullScreen_ = fullScreenFor(window);
  shown_ = true;
  setGeometry(window->rect());
  show();
  raise();
  render();
  updateBarriers(window);
  if (fullScreen_ && card_) {
    options_.transition == Transition::slideUp ? TransitionBuilders::slideUp(card_)
                                               : TransitionBuilders::slideLeft(card_);
  }
}

bool WizardDialog::fullScreenFor(const QWidget* window) const {
  return options_.fullScreenAlways || (options_.fullScreenWhenNarrow && !largeScreen(window));
}

QCoro::Task<> WizardDialog::waitClosed() {
  co_await ClosedAwaiter{this};
}

void WizardDialog::closeDialog() {
  if (!shown_) {
    return;
  }
  shown_ = false;
  setBusy(false);
  hide();
  if (QWidget* window = parentWidget()) {
    window->removeEventFilter(this);
    updateBarriers(window);
    // The keyboard goes back where it was before: the widget that opened the dialog, or else the
    // dialog now on top, or else the page.
    WizardDialog* below = nullptr;
    for (QObject* child : window->children()) {
      if (auto* dialog = qobject_cast<WizardDialog*>(child); dialog && dialog->shown_) {
        below = dialog;
      }
    }
    if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() &&
        (!below || below->isAncestorOf(focusBefore_))) {
      focusBefore_->setFocus(Qt::OtherFocusReason);
    } else if (below && below->card_) {
      below->focusInCard();
    } else {
      window->setFocus(Qt::OtherFocusReason);
    }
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
  exception_ = exception.clone();
  stackTrace_ = exception.stackTrace().toString();
}

void WizardDialog::clearException() {
  exception_.reset();
  stackTrace_.clear();
}

QList<WizardButton> WizardDialog::errorButtons(const QString& closeText, const QString& closeName) {
  QList<WizardButton> buttons;
  if (AppStates::commonStateProvider().investigationMode()) {
    buttons.append({tr("Copy exception"), QStringLiteral("copyExceptionButton"), [this] {
                      static const QString null = QStringLiteral("null");
                      copyException(this, exception_ ? exception_->toString() : null,
                                    exception_ ? stackTrace_ : null);
                    }});
  }
  WizardButton close{closeText, closeName, [this] {
                       closeDialog();
                     }};
  close.closes = true;
  buttons.append(close);
  return buttons;
}

QString WizardDialog::closeIconToolTip() const {
  return tr("Cancel");
}

WizardButton WizardDialog::cancelButton() {
  return {tr("Cancel"), QStringLiteral("cancelButton"), [this] { closeDialog(); }, true};
}

QList<WizardButton> WizardDialog::patientButtons(const QList<WizardButton>& others) {
  QList<WizardButton> buttons;
  if (patienceOver_) {
    buttons.append(cancelButton());
  }
  return buttons + others;
}

WizardButton WizardDialog::finishButton() {
  WizardButton finish{tr("Finish"), QStringLiteral("finishButton"), [this] {
                        closeDialog();
                      }};
  finish.closes = true;
  return finish;
}

void WizardDialog::startPatience(std::chrono::milliseconds silence) {
  patienceOver_ = false;
  patience_.start(delays::scaled(silence));
}

void WizardDialog::progressed() {
  if (patience_.isActive()) {
    patience_.start();
  }
}

void WizardDialog::stopPatience(bool over) {
  patience_.stop();
  patienceOver_ = over;
}

void WizardDialog::startWork(QCoro::Task<> work) {
  startDetached(this, std::move(work), [this](const Exception& failure) {
    storeException(failure);
    stopPatience();
    setBusy(false);
    workFailed_ = true;
    render();
  });
}

void WizardDialog::setBusy(bool busy) {
  if (!busy) {
    delete busy_;
    return;
  }
  QWidget* window = parentWidget();
  if (busy_ || !window) {
    return;
  }
  busy_ = new QFrame(window);
  busy_->setObjectName(QStringLiteral("busyIndicator"));
  busy_->setStyleSheet(QStringLiteral("#busyIndicator { background: rgba(0, 0, 0, 90); }"));
  busy_->setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(busy_);
  layout->addWidget(new CircularProgressIndicator(busy_), 0, Qt::AlignCenter);
  busy_->setGeometry(window->rect());
  busy_->show();
  busy_->raise();
  busy_->setFocus(Qt::OtherFocusReason);
}

void WizardDialog::keepAcrossRenders(QWidget* widget) {
  kept_.append(widget);
}

void WizardDialog::render() {
  if (!shown_) {
    return;
  }
  const WizardStep step = workFailed_ ? WizardStep{errorColumn(tr("An error occurred.")),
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
      if (widget && card_->isAncestorOf(widget)) {
        widget->hide();
        widget->setParent(this);
      }
    }
    card_->hide();
    card_->deleteLater();
    if (shadowPlate_) {
      shadowPlate_->hide();
      shadowPlate_->deleteLater();
      shadowPlate_ = nullptr;
    }
  }
  card_ = fullScreen_ ? buildNarrowCard(step) : buildWideCard(step);
  card_->show();
  fitToWindow();
  focusInCard();
  restoreScrolling(scrolled);
  if (busy_) {
    busy_->raise();
    busy_->setFocus(Qt::OtherFocusReason);
  }
}

namespace {

// Moves the bar to `value` as soon as its range reaches it: a new area knows its range only
// once its content is laid out.
void scrollWhenReachable(QScrollBar* bar, int value) {
  if (value <= bar->maximum()) {
    bar->setValue(value);
    return;
  }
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

bool WizardDialog::coveredByAnotherDialog() const {
  const QWidget* window = parentWidget();
  if (!window) {
    return false;
  }
  // Dialogs are children of their window, the one opened (or raised) last on top.
  const QObjectList& stacked = window->children();
  for (qsizetype i = stacked.indexOf(this) + 1; i < stacked.size(); ++i) {
    const auto* other = qobject_cast<const WizardDialog*>(stacked[i]);
    if (other && other->isVisible()) {
      return true;
    }
  }
  return false;
}

void WizardDialog::focusInCard() {
  // A field of the new step that took the focus as it was shown keeps it. Otherwise the step's
  // first field gets it, or the dialog itself: keys never reach the page below, and Enter never
  // presses a button the user did not choose. (The window's focus widget is asked, not the
  // application's: the window may not be active yet.)
  const QWidget* focused = window()->focusWidget();
  if (focused && card_->isAncestorOf(focused) && focused->isVisible()) {
    return;
  }
  if (coveredByAnotherDialog()) {
    return;  // a step drawn below a prompt leaves the keyboard with the prompt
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
  auto* layout = static_cast<QBoxLayout*>(row->layout());
  layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  for (QPushButton* button : row->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    layout->setAlignment(button, stacked ? Qt::AlignRight : Qt::Alignment());
  }
}

}  // namespace

namespace {

// Blurs an alpha mask in place: three box blurs of `radius` along each axis, close to a
// Gaussian of about that size.
void blurAlpha(QImage& mask, int radius) {
  if (radius < 1) {
    return;
  }
  const int width = mask.width();
  const int height = mask.height();
  std::vector<int> line(std::max(width, height));
  const auto pass = [&](int count, int length, auto at) {
    for (int index = 0; index < count; ++index) {
      for (int i = 0; i < length; ++i) {
        line[i] = *at(index, i);
      }
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        sum += line[std::clamp(i, 0, length - 1)];
      }
      for (int i = 0; i < length; ++i) {
        *at(index, i) = uchar(sum / (2 * radius + 1));
        sum += line[std::min(i + radius + 1, length - 1)] - line[std::max(i - radius, 0)];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(height, width, [&](int y, int x) { return mask.scanLine(y) + x; });
    pass(width, height, [&](int x, int y) { return mask.scanLine(y) + x; });
  }
}

// The shadow of elevation 12 around a card of radius 24 that fills the plate less `spread` on
// each side: a wide, faint shadow all around and a nearer one cast downwards, both soft. The
// plate paints a picture it makes once per size: blurring at each repaint would cost too much
// under a progress indicator that repaints sixty times a second.
class ShadowPlate : public QWidget {
 public:
  static constexpr int spread = 32;

  explicit ShadowPlate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wizardCardShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // Stands around `card`, within the dialog: what would lie beyond the window is cut off.
  void follow(const QRect& card) {
    full_ = card.adjusted(-spread, -spread, spread, spread);
    setGeometry(full_ & parentWidget()->rect());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.deviceIndependentSize() != QSizeF(full_.size()) ||
        picture_.devicePixelRatio() != ratio) {
      picture_ = makePicture(full_.size(), ratio);
    }
    QPainter painter(this);
    painter.drawImage(full_.topLeft() - pos(), picture_);
  }

 private:
  static QImage makePicture(const QSize& size, qreal ratio) {
    // A shadow has no detail: it is made at a quarter of the size and drawn enlarged, smoothly.
    constexpr int reduction = 4;
    const QSize reduced = (QSizeF(size) * ratio / reduction).toSize().expandedTo(QSize(1, 1));
    const qreal scale = ratio / reduction;
    QImage picture(reduced, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const QRectF card =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(spread, spread, -spread, -spread);
    // ambient: all around, wide and faint; key: cast downwards, nearer and darker.
    const struct { qreal offset, blur, opacity; } layers[] = {{2, 10, 0.16}, {8, 14, 0.22}};
    for (const auto& layer : layers) {
      QImage mask(reduced, QImage::Format_Alpha8);
      mask.fill(0);
      QPainter shape(&mask);
      shape.setRenderHint(QPainter::Antialiasing);
      shape.scale(scale, scale);
      shape.setPen(Qt::NoPen);
      shape.setBrush(Qt::black);
      shape.drawRoundedRect(card.translated(0, layer.offset), 24, 24);
      shape.end();
      blurAlpha(mask, std::max(1, qRound(layer.blur * scale / 2)));
      QImage tinted(reduced, QImage::Format_ARGB32_Premultiplied);
      QColor colour = CustomColors::shadow();
      colour.setAlphaF(float(layer.opacity));
      tinted.fill(colour);
      QPainter tint(&tinted);
      tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      tint.drawImage(0, 0, mask);
      tint.end();
      QPainter over(&picture);
      over.drawImage(0, 0, tinted);
    }
    QImage enlarged = picture.scaled((QSizeF(size) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
    enlarged.setDevicePixelRatio(ratio);
    return enlarged;
  }

  QRect full_;
  QImage picture_;
};

}  // namespace

QWidget* WizardDialog::buildWideCard(const WizardStep& step) {
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("wizardCard"));
  card->setStyleSheet(QStringLiteral("#wizardCard { background: %1; border-radius: 24px; }")
                          .arg(CustomColors::surface().name()));
  // The shadow is a plate of its own under the card: a blur effect on the card would blur the
  // whole card again at every repaint of a child (a progress indicator, sixty times a second).
  auto* plate = new ShadowPlate(this);
  plate->show();
  shadowPlate_ = plate;
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  // The card is as wide as its content box: a longer title takes a second line, and is cut
  // after that; it never widens the card.
  auto* title = new ElidedLabel(options_.title, 2, card);
  title->setObjectName(QStringLiteral("wizardTitle"));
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
  contentBox_->setFixedSize(wideBoxSize());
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
  accessibility::setIconButtonWords(close, closeIconToolTip());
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
  // 56 units, and taller where a larger font needs it.
  appBar->setFixedHeight(std::max(scaledUnits(appBar, 56), title->sizeHint().height() + 16));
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
  const QSize box = wideBoxSize();
  const int boxWidth =
      std::max(0, std::min(box.width(), room.width() - padding.left() - padding.right()));
  stackButtons(buttons_, false);
  stackButtons(buttons_, buttons_->sizeHint().width() > boxWidth);
  contentBox_->setFixedSize(box);
  const int chromeHeight = card_->sizeHint().height() - box.height();
  contentBox_->setFixedSize(boxWidth,
                            std::max(0, std::min(box.height(), room.height() - chromeHeight)));
  card_->adjustSize();
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
  if (shadowPlate_) {
    static_cast<ShadowPlate*>(shadowPlate_.data())->follow(card_->geometry());
    shadowPlate_->stackUnder(card_);
  }
}

QRect WizardDialog::snackBarArea() const {
  if (fullScreen_ || !contentBox_ || !card_ || !card_->isAncestorOf(contentBox_)) {
    return rect();
  }
  return QRect(contentBox_->mapTo(this, QPoint(0, 0)), contentBox_->size());
}

bool WizardDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && shown_) {
    if (busy_) {
      busy_->setGeometry(parentWidget()->rect());
    }
    const bool fullScreen = fullScreenFor(parentWidget());
    if (fullScreen != fullScreen_) {
      fullScreen_ = fullScreen;
      render();
      updateBarriers(parentWidget());
    } else {
      fitToWindow();
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool WizardDialog::focusNextPrevChild(bool next) {
  // Tab moves the focus among the dialog's own widgets only: the page below is out of reach.
  // The window's focus widget: the window may not be the active one (a test's, say).
  QWidget* current = window()->focusWidget();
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
  return true;
}

QSize WizardDialog::wideBoxSize() const {
  const qreal scale = fontScale(this);
  // A box that may grow takes the room the window leaves, up to its largest (fitToWindow).
  const QSize size =
      wideLargest_.isValid() ? wideLargest_.expandedTo(options_.wideSize) : options_.wideSize;
  return QSize(qRound(size.width() * scale), qRound(size.height() * scale));
}

namespace {

QList<QAbstractButton*> rowButtons(const QWidget* card) {
  QList<QAbstractButton*> buttons;
  if (!card) {
    return buttons;
  }
  for (const QWidget* row : card->findChildren<QWidget*>(QStringLiteral("wizardButtons"))) {
    for (QPushButton* button : row->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
      if (button->isEnabled()) {
        buttons.append(button);
      }
    }
  }
  return buttons;
}

}  // namespace

QAbstractButton* WizardDialog::escapeButton() const {
  if (fullScreen_ && card_) {
    // The close icon stands for Cancel and Close in the full-window form.
    auto* close = card_->findChild<QToolButton*>(QStringLiteral("closeIconButton"));
    if (close && close->isEnabled()) {
      return close;
    }
  }
  for (QAbstractButton* button : rowButtons(card_)) {
    if (button->property("wizardEscapes").toBool()) {
      return button;
    }
  }
  return nullptr;
}

QAbstractButton* WizardDialog::defaultButton() const {
  const QList<QAbstractButton*> buttons = rowButtons(card_);
  for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
    if (!buttons[i]->property("wizardCancel").toBool()) {
      return buttons[i];
    }
  }
  return nullptr;
}

void WizardDialog::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (event->key() == Qt::Key_Escape && plain) {
    // Esc never reaches the page below; in a step without a way out it does nothing.
    event->accept();
    if (QAbstractButton* button = busy_ ? nullptr : escapeButton()) {
      button->click();
    }
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
    QWidget* focused = window()->focusWidget();
    if (focused && isAncestorOf(focused) && isInputField(focused)) {
      event->accept();
      if (!accessibility::submitsOnEnter(focused)) {
        if (QAbstractButton* button = busy_ ? nullptr : defaultButton()) {
          button->click();
        }
      }
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void WizardDialog::mousePressEvent(QMouseEvent* event) {
  // The barrier swallows every click; only a dismissible one closes the dialog.
  event->accept();
  if (options_.barrier == Barrier::dimmedDismissible && !fullScreen_ && card_ &&
      !card_->geometry().contains(event->position().toPoint())) {
    closeDialog();
  }
}

bool WizardDialog::wantsDimming() const {
  return shown_ && !fullScreen_ && options_.barrier != Barrier::transparent;
}

bool WizardDialog::paintsDimming() const {
  if (!wantsDimming()) {
    return false;
  }
  // One dimming over the window however many dialogs stand on it: the topmost dialog that dims
  // paints it, under itself and over the page and every dialog below.
  const QWidget* window = parentWidget();
  if (!window) {
    return true;
  }
  const QObjectList& stacked = window->children();
  for (qsizetype i = stacked.indexOf(this) + 1; i < stacked.size(); ++i) {
    const auto* other = qobject_cast<const WizardDialog*>(stacked[i]);
    if (other && other->isVisible() && other->wantsDimming()) {
      return false;
    }
  }
  return true;
}

void WizardDialog::updateBarriers(QWidget* window) {
  if (!window) {
    return;
  }
  for (QObject* child : window->children()) {
    if (auto* dialog = qobject_cast<WizardDialog*>(child)) {
      dialog->update();
    }
  }
}

void WizardDialog::paintEvent(QPaintEvent*) {
  if (!paintsDimming()) {
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), dimmingColour);
}

QWidget* WizardDialog::keptColumn(QWidget* kept) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(kept);
  kept->show();
  return column;
}
