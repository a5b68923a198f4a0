#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Watches the key events that nothing below the page handled and switches the hidden modes:
// Ctrl+Shift+Alt+P turns pro mode on, Alt+I turns investigation mode on. Both stay on until the
// program ends. Enter on the focused button presses it, on the page and in its dialogs alike.
class KeyEventListener : public QObject {
  Q_OBJECT

 public:
  // Wraps `page` (a window): takes the keyboard focus and listens to what reaches the page.
  explicit KeyEventListener(QWidget* page);

  // Returns true when the event was one of the two combinations (handled), false otherwise.
  static bool handleKeyEvent(QWidget* page, const QKeyEvent& event);
  // Enter (Return, or Enter of the keypad) with the focus on an enabled button: presses it.
  static bool pressFocusedButton(QWidget* page, const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
