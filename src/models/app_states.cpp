/*
 * Keeps the one shared state object and signals each change to it.
 */
#include "models/app_states.h"

// An equal value is stored, counted and signalled too. The signal comes last, so its receivers
// already read the new value and counter.
template <typename T>
void CommonState::store(T& field, const T& value) {
  field = value;
  ++changeCounter_;
  Q_EMIT changed();
}

void CommonState::setCurrentProjectID(const QString& value) {
  store(currentProjectID_, value);
}
void CommonState::setLoggedIn(bool value) {
  store(loggedIn_, value);
}
void CommonState::setSearching(bool value) {
  store(searching_, value);
}
void CommonState::setProMode(bool value) {
  store(proMode_, value);
}
void CommonState::setInvestigationMode(bool value) {
  store(investigationMode_, value);
}

// Signals once for all five fields; the counter keeps rising.
void CommonState::reset() {
  currentProjectID_.clear();
  loggedIn_ = searching_ = proMode_ = investigationMode_ = false;
  ++changeCounter_;
  Q_EMIT changed();
}

CommonState& AppStates::commonStateProvider() {
  static CommonState* state = new CommonState;  // lives as long as the program
  return *state;
}
