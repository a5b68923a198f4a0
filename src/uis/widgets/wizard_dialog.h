#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaEnum>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include "models/commons.h"

class QAbstractButton;

// One button of a wizard step.
struct WizardButton {
  QString text;
  QString objectName;
  std::function<void()> onPressed;  // empty: shown disabled
  bool isCancel = false;            // the narrow form leaves it out: its close icon does the job
  QIcon narrowIcon{};   // the narrow form's app bar shows this icon, with the text as its tooltip
  bool closes = false;  // it only closes the dialog (Finish, Exit): Esc presses it
};

// What a step shows: its column and its buttons, left to right.
struct WizardStep {
  QWidget* body = nullptr;
  QList<WizardButton> buttons;
};

// The frame of every dialog of the program. A dialog keeps its own Step enumeration (with
// Q_ENUM, for textForm), and builds the current step in buildStep(). It says the same things by
// the same names: switchToStep(step) (or a switchTo…Step of its own for a step that does more)
// stores the step and calls render(); fail(…) keeps the failure, if any, for "Copy exception" and
// switches to the error step; showOffline(…), public, shows a step without doing its work (the
// screen gallery). The frame shows the step in a modal box of a fixed size over the window (wide
// window) or filling the window under an app bar (narrow window, for dialogs with a full-screen
// form), and keeps it in step with the window's width and with CommonState.
class WizardDialog : public QWidget {
  Q_OBJECT

 public:
  enum class Barrier { dimmed, dimmedDismissible, transparent };
  enum class Transition { slideLeft, slideUp };
  // How long a peer may stay silent before a work step offers a way out (see startPatience).
  static constexpr std::chrono::milliseconds defaultPatience{15000};

  struct Options {
    QString title;
    QSize wideSize{400, 300};
    bool fullScreenWhenNarrow = true;
    Transition transition = Transition::slideLeft;
    Barrier barrier = Barrier::dimmed;
    // The full-screen form in every width (a page that takes the window, such as a chooser).
    bool fullScreenAlways = false;
  };

  // Whether a dialog is open over the window of `anyWidgetOfWindow`: the page's own keys are off.
  static bool openOver(const QWidget* anyWidgetOfWindow);

  // Shows the dialog over the window of `anyWidgetOfWindow`.
  void open(QWidget* anyWidgetOfWindow);
  // Resumes when the dialog has closed.
  QCoro::Task<> waitClosed();
  bool isFullScreenForm() const { return fullScreen_; }
  // Where the dialog's snack bars stand, in its own coordinates: over the foot of its content
  // box in the wide form, of the whole window in the full-screen form.
  QRect snackBarArea() const;
  const Options& options() const { return options_; }

  // Closes the dialog; the code that opened it resumes.
  void closeDialog();

  // A modal busy indicator over the whole window, above the dialog: it takes every click and key
  // until it is closed, by the work that showed it, by a failure of the work, or by the dialog's
  // close.
  void setBusy(bool busy);
  bool isBusy() const { return busy_ != nullptr; }

  // The text form of a step or an error code: "_", the enumeration's name ("Step", "ErrorCode"),
  // "." and the value's name ("_Step.finished"), as the enumeration's Q_ENUM (or Q_ENUM_NS)
  // declares them, so that no list of names can fall out of step with the enumeration.
  template <typename Value>
  static QString textForm(Value value) {
    const QMetaEnum enumeration = QMetaEnum::fromType<Value>();
    const char* name = enumeration.valueToKey(static_cast<int>(value));
    return QStringLiteral("_%1.%2").arg(QLatin1String(enumeration.name()),
                                        QLatin1String(name ? name : "?"));
  }

  // Step columns, centred vertically.
  static QWidget* explanationColumn(const QString& text);
  static QWidget* progressColumn(const QString& message);
  static QWidget* finishedColumn(const QString& message);
  static QWidget* errorColumn(const QString& message);

 Q_SIGNALS:
  void closed();

 protected:
  WizardDialog(Options options, QWidget* parent = nullptr);
  ~WizardDialog() override;

  virtual WizardStep buildStep() = 0;
  // Whether the close icon of the narrow form is enabled in the current step.
  virtual bool closeIconEnabled() const { return false; }
  // The close icon's tooltip in the narrow form: "Cancel" unless the dialog says otherwise.
  virtual QString closeIconToolTip() const;
  // A widget the wide form shows at the right of its title (a Refresh button, say), made anew for
  // each card, which takes it; none by default.
  virtual QWidget* buildTitleAction() { return nullptr; }

  void render();
  // A dialog whose box is larger on one step sets the box's size before it renders that step.
  void setWideSize(const QSize& size) { options_.wideSize = size; }
  // A dialog whose content gains from room (a longer list, wider columns) lets its box grow with
  // the window beyond its size, up to `largest` (in units, grown with the font like the size).
  void setWideGrowth(const QSize& largest) { wideLargest_ = largest; }

  // The failure that led to the error step. A step reached without one keeps none.
  void storeException(const Exception& exception);
  void clearException();
  bool hasException() const { return exception_ != nullptr; }
  // "Copy exception" (in investigation mode only) followed by the closing button.
  QList<WizardButton> errorButtons(const QString& closeText,
                                   const QString& closeName = QStringLiteral("closeButton"));
  WizardButton cancelButton();
  WizardButton finishButton();

  // A work step that waits on a peer offers a way out once the peer has been silent for 15 s
  // (scaled) or the given time: the dialog starts the wait with startPatience(), tells each sign
  // of life with progressed() (bytes came in or went out, a part of the work is done), and
  // gives the step patientButtons(). A transfer that still moves never offers it.
  void startPatience(std::chrono::milliseconds silence = defaultPatience);
  // The silence counts anew from now; once the way out shows, it stays for the step.
  void progressed();
  // Ends the wait; `over` shows the way out at once (the screen gallery).
  void stopPatience(bool over = false);
  // Whether the wait is over, so that the step offers its way out (a full-window dialog, whose
  // app bar leaves Cancel out, enables its close icon instead).
  bool patienceOver() const { return patienceOver_; }
  // The buttons of such a work step: Cancel once the wait is over, then `others`.
  QList<WizardButton> patientButtons(const QList<WizardButton>& others = {});

  // Starts a step's work, which nobody awaits, through the program's one helper for that
  // (models/detached.h). A failure that escapes the work, ours or any other std::exception, is
  // logged and ends in the frame's own error step ("An error occurred.") with the busy indicator
  // closed, so that no dialog is left in a work step and no window stays locked.
  void startWork(QCoro::Task<> work);

  // Input widgets that must survive re-renders; they are moved into each new column.
  void keepAcrossRenders(QWidget* widget);
  // A fresh column holding such a widget: the widget leaves the old card as the column takes it,
  // so the frame's tidying of the old card leaves it alone.
  static QWidget* keptColumn(QWidget* kept);

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // Esc closes the dialog where its close icon, Cancel or Close would; Enter in a field presses
  // the step's default button (Enter on a focused button is the key listener's: it presses it).
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildCard(const WizardStep& step);
  QWidget* buildWideCard(const WizardStep& step);
  QWidget* buildNarrowCard(const WizardStep& step);
  QWidget* buttonRow(const QList<WizardButton>& buttons, bool narrow);
  void fitToWindow();
  // The box of the dialog's size in units (or of the largest it may grow to), grown with the font.
  QSize wideBoxSize() const;
  void focusInCard();
  // The enabled buttons of the current step's row that Esc presses, and that Enter in a field
  // presses; none when the step has none.
  QAbstractButton* escapeButton() const;
  QAbstractButton* defaultButton() const;
  // True while another dialog is shown over this one in its window.
  bool coveredByAnotherDialog() const;
  // Whether its barrier dims the window (shown, in the wide form, not transparent), and whether
  // this dialog paints the window's one dimming: no dialog over it dims.
  bool wantsDimming() const;
  bool paintsDimming() const;
  // The dialogs of the window paint their barriers anew: one opened, closed or changed form.
  static void updateBarriers(QWidget* window);
  void restoreScrolling(const QHash<QString, QPoint>& scrolled);
  void resumeWaiters();
  bool fullScreenFor(const QWidget* window) const;

  struct ClosedAwaiter;

  Options options_;
  QSize wideLargest_;  // invalid: the box keeps the dialog's size
  bool fullScreen_ = false;
  bool shown_ = false;
  QPointer<QWidget> card_;
  QPointer<QWidget> shadowPlate_;  // the wide form's shadow, under the card
  QPointer<QWidget> contentBox_;   // the wide form's box of the dialog's size
  QPointer<QWidget> buttons_;      // the wide form's button row
  QPointer<QWidget> busy_;         // the busy indicator, over the window
  QPointer<QWidget> focusBefore_;  // where the focus was when it opened: it goes back there
  QList<QPointer<QWidget>> kept_;
  std::shared_ptr<const Exception> exception_;
  QString stackTrace_;
  std::vector<std::coroutine_handle<>> waiters_;
  QTimer patience_;
  bool patienceOver_ = false;
  bool workFailed_ = false;  // a failure escaped a step's work: the frame's error step shows
};
