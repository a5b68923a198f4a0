#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The user name and password a camera maintenance wizard logs in to the camera's firmware with:
// the explanation, both fields (the password hidden unless "Show password" is on) and the error
// text of a refused login. A wizard keeps one form across its renders, so the entries survive.
class CameraLogInForm : public QWidget {
  Q_OBJECT

 public:
  explicit CameraLogInForm(QWidget* parent = nullptr);

  QString userName() const;
  QString password() const;
  // The password field shows "Password is not correct" while the login is refused.
  void setRefused(bool refused);
  // Whether the entries can be sent; shows the reason when they cannot (a control character).
  bool checkEntries();
  bool refused() const { return refused_; }

 Q_SIGNALS:
  // Enter in the password field: the same as the step's Next.
  void submitted();

 private:
  QLineEdit* userName_;
  QLineEdit* password_;
  QLabel* error_;
  bool refused_ = false;
};
