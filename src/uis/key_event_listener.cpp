/*
 * Filters the key presses that reach the watched page and turns them into hidden mode switches or
 * button presses. The filter offers each press first to handleKeyEvent() and, if that declines, to
 * pressFocusedButton(); a true from either ends the event there. The modes themselves live in the
 * shared CommonState.
 */
#include "uis/key_event_listener.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#include "models/app_states.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/snack_bar.h"

KeyEventListener::KeyEventListener(QWidget* page) : QObject(page) {
  // Before anything takes the focus: assistive technology asks for the page's tree as it does.
  accessibility::installDialogPresentation();
  accessibility::installFocusRing();
  page->setFocusPolicy(Qt::StrongFocus);
  page->installEventFilter(this);
  page->setFocus();
}

bool KeyEventListener::handleKeyEvent(QWidget* page, const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) {
    return false;
  }
  CommonState& state = AppStates::commonStateProvider();
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const Qt::KeyboardModifiers proModifiers =
      Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  if (event.key() == Qt::Key_P && (modifiers & proModifiers) == proModifiers) {
    if (!state.proMode()) {
      state.setProMode(true);
      showStandardSnackBar(page, tr("Moved to pro mode."));
    }
    // The combination is consumed even when the mode is already on; only the snack bar is left
    // out.
    return true;
  }
  if (event.key() == Qt::Key_I && (modifiers & Qt::AltModifier)) {
    if (!state.investigationMode()) {
      state.setInvestigationMode(true);
      showStandardSnackBar(page, tr("Moved to investigation mode."));
    }
    return true;
  }
  return false;
}

bool KeyEventListener::pressFocusedButton(QWidget* page, const QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  // Enter of the keypad carries KeypadModifier, so that one is masked out before asking for no
  // modifiers.
  if (event.type() != QEvent::KeyPress || !enter ||
      (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    return false;
  }
  // Qt's buttons take Space only (outside a QDialog); here Enter presses them as well.
  auto* button = qobject_cast<QAbstractButton*>(page->focusWidget());
  if (!button || !button->isEnabled() || !button->isVisible()) {
    return false;
  }
  // A held Enter presses once: its repeats are consumed without a click.
  if (!event.isAutoRepeat()) {
    button->click();
  }
  return true;
}

bool KeyEventListener::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* page = static_cast<QWidget*>(watched);
    const auto& key = *static_cast<QKeyEvent*>(event);
    return handleKeyEvent(page, key) || pressFocusedButton(page, key);
  }
  return false;
}
