#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "models/sd_card_quotas.h"
#include "uis/camera_maintenance_dialog.h"

class QLabel;
class QLineEdit;

// Formats the SD card in a camera, then divides the card among the camera's recording areas and
// leaves the quota the user chooses free for the Elvaro agent. Formatting and each quota write
// make the camera busy: the wizard waits a fixed time, then probes the camera until it answers.
//
// Opened with (new SDCardFormatterDialog(ipAddress, vendor))->open(anyWidget): a box over the
// window, full-window when the window is narrow. The dialog deletes itself when it closes; a
// caller that wants to know awaits waitClosed() (or the closed() signal).
class SDCardFormatterDialog : public CameraMaintenanceDialog {
  Q_OBJECT

 public:
  enum class Step {
    introducing,
    enteringPassword,
    formatting,
    inputtingQuotas,
    settingQuotasFirst,
    settingQuotasSecond,
    finished,
    showingError,
  };
  Q_ENUM(Step)
  enum class ErrorCode { none, communicationFailed, formattingFailed };
  Q_ENUM(ErrorCode)

  SDCardFormatterDialog(QString ipAddress, QString vendor, QWidget* parent = nullptr);

  QString stepName() const;
  QString errorCodeName() const;
  // The quotas in GB, as the step shows them.
  const SDCardQuotaPlan& quotas() const { return quotas_; }
  bool quotaInvalid() const { return quotaInvalid_; }

  // Shows a step without doing its work (the screen gallery). `progress` is the bar's value
  // (nothing: it runs without one); `totalMegabytes` stands for the card the camera reported;
  // `patienceOver` shows the way out that a camera which never answers again gets.
  void showOffline(Step step, ErrorCode errorCode = ErrorCode::none,
                   std::optional<double> progress = 0.0, qint64 totalMegabytes = 0,
                   bool patienceOver = false);

  // The confirmation box before the password (the screen gallery): shown over the window.
  void openConfirmation();

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override;
  std::unique_ptr<LocalDeviceConnector>& newConnector();
  void switchToStep(Step step);
  void fail(ErrorCode errorCode, const Exception* failure = nullptr);
  void logInFailed(const Exception& failure) override;
  void updateElvaroQuota(const QString& text);
  void proposeQuotas(qint64 totalMegabytes);
  void showQuotas();
  QWidget* progressBarColumn(const QString& message);
  QCoro::Task<> confirm();
  QCoro::Task<> checkPassword();
  QCoro::Task<> format();
  QCoro::Task<bool> waitUntilReady();
  QCoro::Task<> switchToInputtingQuotasStep();
  QCoro::Task<> setQuotas();

  QWidget* quotaForm_;
  QLineEdit* elvaroField_;
  QLabel* elvaroError_;
  QLineEdit* videoField_;
  QLineEdit* snapshotField_;
  QLineEdit* smartSnapshotField_;
  QLabel* quotaText_;

  Step step_ = Step::introducing;
  ErrorCode errorCode_ = ErrorCode::none;
  SDCardQuotaPlan quotas_;
  std::optional<double> progress_ = 0.0;
  bool quotaInvalid_ = false;
  bool confirming_ = false;
  bool started_ = false;  // the card is being formatted: never a second time
  bool settingQuotas_ = false;
};
