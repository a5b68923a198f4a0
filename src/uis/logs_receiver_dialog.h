#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "uis/camera_maintenance_dialog.h"

// Has the camera firmware pack its diagnostic logs, downloads the archive and saves it where the
// user chooses, as a ".tgz" file.
//
// Opened with (new LogsReceiverDialog(ipAddress, vendor))->open(anyWidget): a box over the window,
// full-window when the window is narrow. The dialog deletes itself when it closes; a caller that
// wants to know awaits waitClosed() (or the closed() signal).
class LogsReceiverDialog : public CameraMaintenanceDialog {
  Q_OBJECT

 public:
  enum class Step { introducing, enteringPassword, prepering, receiving, finished, showingError };
  Q_ENUM(Step)
  enum class ErrorCode {
    none,
    communicationFailed,
    invalidInformationReceived,
    operationCanceled,
    savingFailed,  // the archive arrived, but the chosen file could not be written
  };
  Q_ENUM(ErrorCode)

  LogsReceiverDialog(QString ipAddress, QString vendor, QWidget* parent = nullptr);

  QString stepName() const;
  QString errorCodeName() const;
  // Shows a step without doing its work (the screen gallery). `patienceOver` shows the way out
  // that a camera which never finishes packing gets.
  void showOffline(Step step, ErrorCode errorCode = ErrorCode::none, bool patienceOver = false);

  // The file path the camera named for the archive: the text after the first "=" of its URL, or
  // nothing when there is none or nothing follows it.
  static std::optional<QString> filePathOf(const QString& url);
  // The chosen save path with ".tgz" appended unless its file name already ends in exactly that
  // (and is more than the extension alone).
  static QString withArchiveExtension(const QString& path);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override;
  QCoro::Task<> checkPassword();
  QCoro::Task<> prepare();
  QCoro::Task<> receive();
  void switchToStep(Step step, ErrorCode errorCode = ErrorCode::none, bool patienceOver = false);
  void fail(ErrorCode errorCode, const Exception* failure = nullptr);
  void logInFailed(const Exception& failure) override;
  bool gone() const { return closed_; }

  Step step_ = Step::introducing;
  ErrorCode errorCode_ = ErrorCode::none;
  QString filePath_;
  bool prepared_ = false;
};
