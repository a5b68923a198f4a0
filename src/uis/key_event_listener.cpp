/*
 * Catches key presses through an event filter on the page and turns them into one-way switches of
 * the shared application state, with a snack bar at the moment a mode changes. The page owns the
 * listener as its parent.
 */
#include "uis/key_event_listener.h"

#include <QKeyEvent>
#include <QWidget>

#include "models/app_states.h"
#include "uis/widgets/snack_bar.h"

KeyEventListener::KeyEventListener(QWidget* page) : QObject(page) {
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
  // All three modifiers are required, so Shift+Alt+P does not match. A repeated combination is
  // still consumed, but shows no second message.
  if (event.key() == Qt::Key_P && (modifiers & proModifiers) == proModifiers) {
    if (!state.proMode()) {
      state.setProMode(true);
      showStandardSnackBar(page, tr("Moved to pro mode."));
    }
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

bool KeyEventListener::eventFilter(QObject* watched, QEvent* event) {
  // Both checks make the casts below valid.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    return handleKeyEvent(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
  }
  return false;
}
