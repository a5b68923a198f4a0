#pragma once

#include <QObject>
#include <QString>

// The application-wide state. Every setter stores its value and then bumps the change counter;
// the screens that watch the state redraw on `changed`.
class CommonState : public QObject {
  Q_OBJECT

 public:
  const QString& currentProjectID() const { return currentProjectID_; }
  bool loggedIn() const { return loggedIn_; }
  bool searching() const { return searching_; }
  bool proMode() const { return proMode_; }
  bool investigationMode() const { return investigationMode_; }
  int changeCounter() const { return changeCounter_; }

  void setCurrentProjectID(const QString& value);
  void setLoggedIn(bool value);
  void setSearching(bool value);
  void setProMode(bool value);
  void setInvestigationMode(bool value);

  // Back to the start values. The program never calls this; tests and the screen gallery do,
  // to show each state from a known start.
  void reset();

 Q_SIGNALS:
  void changed();

 private:
  friend struct AppStates;
  CommonState() = default;
  template <typename T>
  void store(T& field, const T& value);

  QString currentProjectID_;
  bool loggedIn_ = false;
  bool searching_ = false;
  bool proMode_ = false;
  bool investigationMode_ = false;
  int changeCounter_ = 0;
};

struct AppStates {
  // The one CommonState, made on first use and kept until the program ends.
  static CommonState& commonStateProvider();
};
