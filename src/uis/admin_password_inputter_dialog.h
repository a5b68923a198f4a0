#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "uis/widgets/wizard_dialog.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class LocalDeviceConnector;

// The small prompt for a camera's current admin password. It hands the password back only once
// the camera's firmware has accepted it as the admin user's login; a refused password shows
// "Password is not correct" and the prompt stays open. Cancel, a click outside, or the window
// going away answers nothing.
//
//   const std::optional<QString> password =
//       co_await AdminPasswordInputterDialog::ask(this, device.ipAddress, device.vendor);
//   if (!self) co_return;  // the caller may have gone while the prompt was open
class AdminPasswordInputterDialog : public WizardDialog {
  Q_OBJECT

 public:
  // Opens the prompt over the window of `anyWidgetOfWindow` and resumes once it has closed: the
  // verified password, or nothing. When `anyWidgetOfWindow` is destroyed while the prompt is
  // open, the prompt closes with nothing on a later turn of the event loop.
  static QCoro::Task<std::optional<QString>> ask(QWidget* anyWidgetOfWindow, QString ipAddress,
                                                 QString vendor);

  // What the prompt shows under its field.
  enum class Notice { none, passwordIncorrect, cameraUnreachable };

  AdminPasswordInputterDialog(QString ipAddress, QString vendor, QWidget* parent = nullptr);
  ~AdminPasswordInputterDialog() override;

  // The answer once closed: the verified password, or nothing.
  const std::optional<QString>& result() const { return *result_; }
  Notice notice() const { return notice_; }
  // Shows a notice without asking the camera (the screen gallery).
  void showNotice(Notice notice);

 private:
  WizardStep buildStep() override;
  // Checks the field's text against the camera (OK and Enter). Each press starts a check of its
  // own; the first one the camera accepts closes the prompt with the text it checked.
  void accept();
  void clear();
  QCoro::Task<> check(QString password);

  const QString ipAddress_;
  const QString vendor_;
  std::shared_ptr<std::optional<QString>> result_;
  Notice notice_ = Notice::none;
  QPointer<QLineEdit> field_;
  QPointer<QAbstractButton> clearButton_;
  QPointer<QWidget> showPasswordRow_;
  // The connectors of the checks in flight: they end with the prompt.
  std::vector<std::unique_ptr<LocalDeviceConnector>> connectors_;
};
