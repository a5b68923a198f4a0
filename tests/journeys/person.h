#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;

// A person in front of the program's window. It only looks at what is on the screen and acts
// with the mouse and the keyboard: a widget is found by the text it shows (a button's or a
// label's text, a field's hint, or the tooltip of an icon button), it must be visible and not
// covered by anything (a click at its centre must reach it), and every click and key press goes
// through the window as the window system would deliver it, so the key lands wherever the focus
// really is and the click on whatever really lies under the pointer.
//
// Texts in both languages are passed through test_support::text(english, japanese).
//
// Each action returns false when the person cannot do it; then why() says what was on the
// screen instead.
class Person {
 public:
  explicit Person(QWidget* window);
  ~Person();

  // Windows of their own that came up besides the program's window, its dialogs, menus and
  // tooltips: a widget shown before it had a parent. On a desktop it flashes as a window and
  // takes the keyboard from the program's window.
  QStringList strayWindows() const;

  // Waits until a widget showing `text` is in sight; nullptr after `timeoutMs`.
  QWidget* see(const QString& text, int timeoutMs = 5000);
  // The same within `area` only (the part of the screen the person looks at, e.g. a snack bar).
  QWidget* seeIn(QWidget* area, const QString& text, int timeoutMs = 5000);
  // True when nothing showing `text` is in sight (waits up to `timeoutMs` for it to go).
  bool seesNo(const QString& text, int timeoutMs = 5000);

  // The smallest part of the screen around the widget showing `landmark` that also shows
  // `text`: "the Copy button in the row that says IP address", "the Close of the snack bar that
  // says ... copied!".
  QWidget* near(const QString& landmark, const QString& text, int timeoutMs = 5000);

  // Clicks, at its centre, the widget in sight that shows `text`; it must be enabled and the
  // only one in sight (two buttons of the same text are told apart with near()).
  bool click(const QString& text, int timeoutMs = 5000);
  // Clicks this widget (found with see() or near()).
  bool click(QWidget* widget);
  // Clicks the entry of the open popup menu that shows `text`.
  bool chooseInMenu(const QString& text, int timeoutMs = 5000);
  // The open popup menu's entry showing `text`, or nullptr.
  QAction* menuEntry(const QString& text);

  // Clicks the row of a list whose title reads `text` (a list scrolls it into view first).
  bool clickRow(const QString& text, int timeoutMs = 5000);
  // Rests the pointer on that row and reads the tooltip that comes up; empty when none does.
  QString hoverRow(const QString& text, int timeoutMs = 5000);

  // Types with key presses into whatever has the keyboard focus.
  void type(const QString& text);
  // Presses a key (with modifiers held) where the focus is.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // What went wrong with the last action, and what the person saw then.
  const QString& why() const { return why_; }
  const char* whyText() {
    whyBytes_ = why_.toUtf8();
    return whyBytes_.constData();
  }
  // Every text in sight, for failure messages.
  QStringList textsInSight() const;

 private:
  QList<QWidget*> inSight(const QString& text, QWidget* area) const;
  QWidget* waitFor(const QString& text, QWidget* area, int timeoutMs);
  void fail(const QString& message);
  bool bringIntoView(QWidget* widget);
  // The window and the rectangle in it of the row whose title reads `text`, once in sight.
  QWidget* findRow(const QString& text, int timeoutMs, QRect* area);

  QPointer<QWidget> window_;
  std::unique_ptr<QObject> windowWatch_;
  QStringList strayWindows_;
  QString why_;
  QByteArray whyBytes_;
};
