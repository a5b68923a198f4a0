/*
 * Finds widgets by the text they show and drives them with mouse and key events sent to their
 * window, so Qt itself decides which widget receives them. Searches poll through QTest::qWaitFor,
 * which keeps the event loop running between tries. Text searches go from waitFor() to inSight()
 * and, when nothing is found, on to bringIntoView(); rows of item views are no widgets, so
 * findRow() searches their models instead. fail() stores the state of the screen in why_, and
 * nothing clears it, so it has meaning only right after a failure.
 */
#include "journeys/person.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Gives a caption as it is drawn: "Save && &Quit" becomes "Save & Quit". The doubled ampersand is
// parked as \x01 first, or removing the single ones would delete it too.
QString withoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// What a person reads on the widget: a button's text (its tooltip when it only has an icon), a
// label's text, a field's text or, while it is empty, its hint.
QString shownText(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    const QString text = withoutMnemonics(button->text());
    return text.isEmpty() ? button->toolTip() : text;
  }
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->text();
  }
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
  }
  return {};
}

// A text cut short with an ellipsis still reads as the whole text it begins.
bool reads(const QString& shown, const QString& wanted) {
  if (shown == wanted) {
    return true;
  }
  // "Copy to…" matches "Copy to clipboard" because the 7 characters before the ellipsis begin it.
  // A lone ellipsis is refused, since its empty beginning would match every text.
  const QChar ellipsis(0x2026);
  return shown.size() > 1 && shown.endsWith(ellipsis) &&
         wanted.startsWith(shown.left(shown.size() - 1));
}

// The windows on the screen: the program's window and the popups over it; tooltips are left
// out, they only repeat what the pointer rests on.
QList<QWidget*> windowsOnScreen() {
  QList<QWidget*> windows;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowType() != Qt::ToolTip) {
      windows.append(top);
    }
  }
  return windows;
}

QPoint centreInWindow(const QWidget* widget) {
  return widget->mapTo(widget->window(), widget->rect().center());
}

// A click at the widget's centre reaches it: nothing lies over it, and it is not scrolled out of
// its view or pushed outside its window.
bool reachable(const QWidget* widget) {
  if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
    return false;
  }
  QWidget* top = widget->window();
  const QPoint centre = centreInWindow(widget);
  if (!top->rect().contains(centre)) {
    return false;
  }
  QWidget* hit = top->childAt(centre);
  if (!hit) {
    hit = top;
  }
  // A text drawn on a clickable widget lets the clicks through to it: the click must reach that.
  const QWidget* target = widget;
  while (target->testAttribute(Qt::WA_TransparentForMouseEvents) && target->parentWidget()) {
    target = target->parentWidget();
  }
  // A child of the target counts as a hit, such as an icon label inside a button. An ancestor does
  // not: the click would miss the widget, as when its centre is scrolled out of the viewport.
  return hit == target || target->isAncestorOf(hit);
}

QAbstractScrollArea* scrollAreaAround(QWidget* widget) {
  for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
      return area;
    }
  }
  return nullptr;
}

QString describe(const QWidget* widget) {
  return QStringLiteral("%1 \"%2\"")
      .arg(QLatin1String(widget->metaObject()->className()), shownText(widget));
}

}  // namespace

namespace {
// Sits on the application object and so sees the events of every widget. Only the plain Qt::Window
// type is recorded; dialogs, popups and tooltips carry other window types and pass.
class WindowWatch : public QObject {
 public:
  WindowWatch(QWidget* window, QStringList& stray) : window_(window), stray_(stray) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->windowType() == Qt::Window && widget != window_) {
        stray_.append(describe(widget) + QStringLiteral(" named ") + widget->objectName());
      }
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QStringList& stray_;
};
}  // namespace

// The watch takes only a reference to strayWindows_, which is declared after windowWatch_ and not
// yet constructed here; the list is first used once the body has installed the filter.
Person::Person(QWidget* window)
    : window_(window), windowWatch_(std::make_unique<WindowWatch>(window, strayWindows_)) {
  qApp->installEventFilter(windowWatch_.get());
}

Person::~Person() = default;

QStringList Person::strayWindows() const {
  return strayWindows_;
}

// Takes one look, without waiting or scrolling. A given area is a candidate itself along with its
// descendants; a null area means all of windowsOnScreen().
QList<QWidget*> Person::inSight(const QString& text, QWidget* area) const {
  QList<QWidget*> found;
  const QList<QWidget*> roots = area ? QList<QWidget*>{area} : windowsOnScreen();
  for (QWidget* root : roots) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
      if (widget->isVisible() && reads(shownText(widget), text) && reachable(widget)) {
        found.append(widget);
      }
    }
  }
  return found;
}

QStringList Person::textsInSight() const {
  QStringList texts;
  for (QWidget* root : windowsOnScreen()) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
      const QString shown = shownText(widget);
      if (!shown.isEmpty() && reachable(widget)) {
        texts.append(
            QStringLiteral("\"%1\"%2")
                .arg(shown, widget->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
      }
    }
  }
  return texts;
}

void Person::fail(const QString& message) {
  QWidget* focus = QApplication::focusWidget();
  why_ = message + QStringLiteral("; in sight: ") + textsInSight().join(QStringLiteral(", ")) +
         QStringLiteral("; focus: ") + (focus ? describe(focus) : QStringLiteral("none"));
}

// A person scrolls a list with the mouse wheel until what they look for comes into view.
bool Person::bringIntoView(QWidget* widget) {
  QAbstractScrollArea* area = scrollAreaAround(widget);
  if (!area || !widget->isVisible()) {
    return false;
  }
  QWidget* viewport = area->viewport();
  for (int turn = 0; turn < 40 && !reachable(widget); ++turn) {
    const int offset = widget->mapTo(viewport, widget->rect().center()).y();
    // With a viewport 300 high, a centre at 450 lies below and gives -1, an angle delta of -120
    // that scrolls down. A centre within the height gives 0: the widget is hidden for another
    // reason, so the wheel is given up.
    const int steps = offset < 0 ? 1 : offset > viewport->height() ? -1 : 0;
    if (steps == 0) {
      return false;
    }
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, steps * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
  }
  return reachable(widget);
}

// Returns the first match and accepts duplicates; click() counts them itself. The condition is
// tried before any waiting, so a timeout of 0 still makes one attempt.
QWidget* Person::waitFor(const QString& text, QWidget* area, int timeoutMs) {
  QWidget* found = nullptr;
  const bool seen = QTest::qWaitFor(
      [&] {
        const QList<QWidget*> candidates = inSight(text, area);
        if (!candidates.isEmpty()) {
          found = candidates.constFirst();
          return true;
        }
        // Shown, but scrolled out of its list.
        const QList<QWidget*> roots = area ? QList<QWidget*>{area} : windowsOnScreen();
        for (QWidget* root : roots) {
          for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->isVisible() && reads(shownText(widget), text) && bringIntoView(widget)) {
              found = widget;
              return true;
            }
          }
        }
        return false;
      },
      timeoutMs);
  if (!seen) {
    fail(QStringLiteral("no \"%1\" in sight").arg(text));
  }
  return found;
}

QWidget* Person::see(const QString& text, int timeoutMs) {
  return waitFor(text, nullptr, timeoutMs);
}

QWidget* Person::seeIn(QWidget* area, const QString& text, int timeoutMs) {
  // A null area would mean the whole screen to waitFor(), so a failed earlier search passed on
  // here must stop instead.
  if (!area) {
    fail(QStringLiteral("no area to look for \"%1\" in").arg(text));
    return nullptr;
  }
  return waitFor(text, area, timeoutMs);
}

// Uses inSight() directly, so a text that is merely scrolled out counts as gone.
bool Person::seesNo(const QString& text, int timeoutMs) {
  if (QTest::qWaitFor([&] { return inSight(text, nullptr).isEmpty(); }, timeoutMs)) {
    return true;
  }
  fail(QStringLiteral("\"%1\" is still in sight").arg(text));
  return false;
}

// Climbs from the landmark one parent at a time and stops at the first ancestor holding a match.
// Where several rows each have a "Copy" button, the landmark's own row is reached first and holds
// one, while the list around it would hold many. Only the landmark is waited for; the text must be
// there by then.
QWidget* Person::near(const QString& landmark, const QString& text, int timeoutMs) {
  QWidget* mark = see(landmark, timeoutMs);
  if (!mark) {
    return nullptr;
  }
  for (QWidget* area = mark->parentWidget(); area; area = area->parentWidget()) {
    const QList<QWidget*> candidates = inSight(text, area);
    if (candidates.size() == 1) {
      return candidates.constFirst();
    }
    if (candidates.size() > 1) {
      fail(QStringLiteral("%1 \"%2\" near \"%3\"").arg(candidates.size()).arg(text, landmark));
      return nullptr;
    }
  }
  fail(QStringLiteral("no \"%1\" near \"%2\"").arg(text, landmark));
  return nullptr;
}

bool Person::click(const QString& text, int timeoutMs) {
  QList<QWidget*> candidates;
  const bool ready = QTest::qWaitFor(
      [&] {
        // Scrolls the widget into view if needed. It returns only the first match, hence the fresh
        // inSight() below to prove there is just one. A failed try also writes why_, even if a
        // later one succeeds.
        if (!waitFor(text, nullptr, 0)) {
          return false;
        }
        candidates = inSight(text, nullptr);
        return candidates.size() == 1 && candidates.constFirst()->isEnabled();
      },
      timeoutMs);
  if (!ready) {
    if (candidates.isEmpty()) {
      fail(QStringLiteral("no \"%1\" in sight to click").arg(text));
    } else if (candidates.size() > 1) {
      fail(QStringLiteral("%1 widgets show \"%2\"").arg(candidates.size()).arg(text));
    } else {
      fail(QStringLiteral("\"%1\" stays disabled").arg(text));
    }
    return false;
  }
  return click(candidates.constFirst());
}

bool Person::click(QWidget* widget) {
  if (!widget) {
    return false;  // why() tells what was not found
  }
  if (!reachable(widget) && !bringIntoView(widget)) {
    fail(QStringLiteral("%1 is covered or out of view").arg(describe(widget)));
    return false;
  }
  // A disabled widget ignores the click, which would otherwise be reported as success.
  if (!widget->isEnabled()) {
    fail(QStringLiteral("%1 is disabled").arg(describe(widget)));
    return false;
  }
  QWidget* top = widget->window();
  // Sent to the window, not the widget: Qt finds the receiver by position, as for a real click.
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreInWindow(widget));
  QCoreApplication::processEvents();
  return true;
}

// Looks once, and only in the active popup; a popup that is no QMenu gives nullptr. Disabled
// entries are returned too, so chooseInMenu() can tell them from missing ones.
QAction* Person::menuEntry(const QString& text) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu || !menu->isVisible()) {
    return nullptr;
  }
  for (QAction* action : menu->actions()) {
    if (action->isVisible() && !action->isSeparator() &&
        reads(withoutMnemonics(action->text()), text)) {
      return action;
    }
  }
  return nullptr;
}

bool Person::chooseInMenu(const QString& text, int timeoutMs) {
  QAction* entry = nullptr;
  if (!QTest::qWaitFor([&] { return (entry = menuEntry(text)) != nullptr; }, timeoutMs)) {
    fail(QStringLiteral("no open menu with \"%1\"").arg(text));
    return false;
  }
  if (!entry->isEnabled()) {
    fail(QStringLiteral("menu entry \"%1\" is disabled").arg(text));
    return false;
  }
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    menu->actionGeometry(entry).center());
  QCoreApplication::processEvents();
  return true;
}

// Searches the top-level rows, column 0, for an exact display text, without the ellipsis rule of
// reads(). Writes *area, in window coordinates, only on success.
QWidget* Person::findRow(const QString& text, int timeoutMs, QRect* area) {
  QWidget* top = nullptr;
  const bool seen = QTest::qWaitFor(
      [&] {
        for (QWidget* root : windowsOnScreen()) {
          for (auto* view : root->findChildren<QAbstractItemView*>()) {
            QAbstractItemModel* rows = view->model();
            if (!view->isVisible() || !rows) {
              continue;
            }
            for (int row = 0; row < rows->rowCount(); ++row) {
              const QModelIndex index = rows->index(row, 0);
              if (index.data(Qt::DisplayRole).toString() != text) {
                continue;
              }
              view->scrollTo(index);
              QWidget* viewport = view->viewport();
              // Clipped to the visible part: a row from y 280, 40 high, in a viewport 300 high
              // keeps its upper 20 pixels, and the centre is taken from those. visualRect()
              // depends on the scroll position, so scrollTo() has to come first.
              const QRect rect = view->visualRect(index).intersected(viewport->rect());
              const QRect inWindow(viewport->mapTo(root, rect.topLeft()), rect.size());
              QWidget* hit = root->childAt(inWindow.center());
              // An empty rectangle or another widget on top rejects this row, and the search goes
              // on to later rows of the same text.
              if (!rect.isEmpty() && (hit == viewport || viewport->isAncestorOf(hit))) {
                top = root;
                *area = inWindow;
                return true;
              }
            }
          }
        }
        return false;
      },
      timeoutMs);
  if (!seen) {
    fail(QStringLiteral("no row \"%1\" in sight").arg(text));
  }
  return top;
}

bool Person::clickRow(const QString& text, int timeoutMs) {
  QRect row;
  QWidget* top = findRow(text, timeoutMs, &row);
  if (!top) {
    return false;
  }
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, row.center());
  QCoreApplication::processEvents();
  return true;
}

QString Person::hoverRow(const QString& text, int timeoutMs) {
  QRect row;
  QWidget* top = findRow(text, timeoutMs, &row);
  if (!top) {
    return {};
  }
  // A row's tooltip may belong to a part of it only (its leading mark): the pointer moves along
  // the row's start and rests at each place until a tooltip comes up.
  QToolTip::hideText();
  // With the left edge at 0 and a wide row the stops are 4, 16 and so on up to 88, eight in all.
  // Each waits up to a second, on top of timeoutMs, which covers only finding the row.
  for (int x = row.left() + 4; x < std::min(row.right(), row.left() + 100); x += 12) {
    const QPoint at(x, row.center().y());
    // Coming from one pixel to the left makes the second call a real movement, even if the pointer
    // already rested there.
    QTest::mouseMove(top->windowHandle(), at - QPoint(1, 0));
    QTest::mouseMove(top->windowHandle(), at);
    if (QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000)) {
      return QToolTip::text();
    }
  }
  fail(QStringLiteral("no tooltip over row \"%1\"").arg(text));
  return {};
}

namespace {
// Where the window system delivers a key: the open popup, else the active window.
QWindow* keyboardWindow(QWidget* fallback) {
  if (QWidget* popup = QApplication::activePopupWidget()) {
    return popup->windowHandle();
  }
  if (QWindow* focused = QGuiApplication::focusWindow()) {
    return focused;
  }
  return fallback->window()->windowHandle();
}
}  // namespace

// Takes ASCII only, since each character is narrowed to a single char for keyClick(). The
// receiving window is looked up for each character, because a key may open or close a popup.
void Person::type(const QString& text) {
  for (const QChar character : text) {
    Q_ASSERT(character.unicode() < 0x80);
    QTest::keyClick(keyboardWindow(window_), char(character.unicode()));
  }
  QCoreApplication::processEvents();
}

void Person::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(keyboardWindow(window_), key, modifiers);
  QCoreApplication::processEvents();
}
