/*
 * Walks the user through fetching a camera's log archive: introduction, password, packing,
 * download and saving. switchToStep() stores the step and error code and renders; buildStep() then
 * makes the page from those two fields. The work is a chain of coroutines, checkPassword(),
 * prepare() and receive(), each starting the next through startWork(), while failures go through
 * fail() to the error step. The dialog may close or be destroyed during a wait, so prepare() and
 * receive() check a QPointer and closed_ after each co_await before going on.
 */
#include "uis/logs_receiver_dialog.h"

#include <QLoggingCategory>
#include <QPointer>

#include "models/delays.h"
#include "models/local_files.h"
#include "uis/camera_log_in_form.h"
#include "uis/file_dialogs.h"

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lc, "logs_receiver_dialog")

constexpr std::chrono::milliseconds packStatusPeriod = 5s;

void logInfo(const QString& line) {
  qCInfo(lc).noquote() << line;
}
}  // namespace

LogsReceiverDialog::LogsReceiverDialog(QString ipAddress, QString vendor, QWidget* parent)
    : CameraMaintenanceDialog({.title = tr("Retrieve logs"),
                               .wideSize = QSize(300, 220),
                               .barrier = Barrier::transparent},
                              std::move(ipAddress), std::move(vendor), parent) {
  setObjectName(QStringLiteral("logsReceiverDialog"));
  // The form's own submit does the same as the Next button. The step check keeps a submission that
  // arrives in another step from starting a login.
  connect(form_, &CameraLogInForm::submitted, this, [this] {
    if (step_ == Step::enteringPassword) {
      startWork(checkPassword());
    }
  });
}

QString LogsReceiverDialog::stepName() const {
  return textForm(step_);
}

QString LogsReceiverDialog::errorCodeName() const {
  return textForm(errorCode_);
}

void LogsReceiverDialog::showOffline(Step step, ErrorCode errorCode, bool patienceOver) {
  switchToStep(step, errorCode, patienceOver);
}

// The fields are set before render(), since the page is built from them. Callers that name no
// error code reset it to none, so a code from an earlier error step does not linger.
void LogsReceiverDialog::switchToStep(Step step, ErrorCode errorCode, bool patienceOver) {
  stopPatience(patienceOver);
  errorCode_ = errorCode;
  step_ = step;
  render();
}

// `failure` may be null where no exception is behind the error, as with a cancelled save or a URL
// without a path; then nothing is logged or stored.
void LogsReceiverDialog::fail(ErrorCode errorCode, const Exception* failure) {
  if (failure) {
    logInfo(failure->toString());
    storeException(*failure);
  }
  switchToStep(Step::showingError, errorCode);
}

// While the camera packs, closing is allowed only once patience has run out, and during the
// download not at all. The finished and error steps are left by their own buttons.
bool LogsReceiverDialog::closeIconEnabled() const {
  return step_ == Step::introducing || step_ == Step::enteringPassword ||
         (step_ == Step::prepering && patienceOver());
}

// "get?path=/tmp/a.tgz" gives "/tmp/a.tgz". Only the first "=" splits, so "a=b=c" gives "b=c",
// while "path=" gives nothing: its "=" is the last character.
std::optional<QString> LogsReceiverDialog::filePathOf(const QString& url) {
  const qsizetype equals = url.indexOf(QLatin1Char('='));
  if (equals < 0 || equals + 1 >= url.size()) {
    return std::nullopt;
  }
  return url.mid(equals + 1);
}

QString LogsReceiverDialog::withArchiveExtension(const QString& path) {
  // The rule looks at the file name: a folder's "." says nothing about the file.
  const QString name = path.section(QLatin1Char('/'), -1);
  // The search from index 1 ignores a leading dot, so ".tgz" becomes ".tgz.tgz". It also catches
  // names without a dot before lastDot, then -1, is used. The comparison is case-sensitive:
  // "logs.TGZ" becomes "logs.TGZ.tgz".
  const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
  if (name.indexOf(QLatin1Char('.'), 1) < 0 || name.mid(lastDot) != QLatin1String(".tgz")) {
    return path + QStringLiteral(".tgz");
  }
  return path;
}

void LogsReceiverDialog::logInFailed(const Exception& failure) {
  fail(ErrorCode::communicationFailed, &failure);
}

WizardStep LogsReceiverDialog::buildStep() {
  // Has an empty action: it keeps Next in its place while the camera works.
  const WizardButton disabledNext{tr("Next"), QStringLiteral("nextButton"), {}};
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("Retrieving logs from this network camera. Press \"Next\" "
                                   "button to proceed.")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  switchToStep(Step::enteringPassword);
                                }}}};
    case Step::enteringPassword:
      return {keptColumn(form_),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(checkPassword());
                                }}}};
    case Step::prepering:
      return {progressColumn(tr("Prepering...")), patientButtons({disabledNext})};
    case Step::receiving:
      return {progressColumn(tr("Retrieving....")), {disabledNext}};
    case Step::finished:
      return {finishedColumn(tr("Logs are retrieved!")), {finishButton()}};
    case Step::showingError: {
      QString message;
      switch (errorCode_) {
        // An error step shown without a code, as showOffline() allows, still gets a message.
        case ErrorCode::none:
        case ErrorCode::communicationFailed:
          message = tr("Could not communicate properly with the network camera.");
          break;
        case ErrorCode::invalidInformationReceived:
          message = tr("Invalid information received.");
          break;
        case ErrorCode::operationCanceled:
          message = tr("Operation canceled.");
          break;
        case ErrorCode::savingFailed:
          message = tr("The logs archive could not be written to the chosen file.");
          break;
      }
      return {errorColumn(message), errorButtons(QStringLiteral("OK"))};
    }
  }
  return {};
}

QCoro::Task<> LogsReceiverDialog::checkPassword() {
  // Both the form and the Next button can start this. Once a login was accepted, prepared_ stays
  // set, so packing is requested at most once per dialog.
  if (prepared_) {
    co_return;
  }
  const bool accepted = co_await logIn();
  if (!accepted) {
    co_return;
  }
  prepared_ = true;
  startWork(prepare());
}

QCoro::Task<> LogsReceiverDialog::prepare() {
  QPointer<LogsReceiverDialog> self(this);
  switchToStep(Step::prepering);
  // A camera that never finishes packing must not hold the user here: after a while without
  // progress the step offers Cancel.
  startPatience();
  // Kept as a member because receive() downloads through the same connector.
  connector_ = acceptedConnector();
  QString url;
  try {
    url = co_await connector_->getLogsFileURL();
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  logInfo(QStringLiteral("url: ") + url);
  const std::optional<QString> filePath = filePathOf(url);
  if (!filePath) {
    fail(ErrorCode::invalidInformationReceived);
    co_return;
  }
  filePath_ = *filePath;
  logInfo(QStringLiteral("_filePath: ") + filePath_);
  progressed();

  // Asks every five seconds (as scaled by delays) with no limit on the number of tries. The loop
  // ends when the camera reports the archive packed, the pause is cut short or the dialog goes. A
  // failed query leaves `packed` false and so leads to another try, not to the error step.
  while (true) {
    bool packed = false;
    try {
      packed = co_await connector_->getLogsFilePacked(filePath_);
    } catch (const Exception& failure) {
      // Not packed yet, as far as we know: the camera may be busy packing.
      if (self && !self->closed_) {
        logInfo(failure.toString());
      }
    }
    if (!self || self->closed_) {
      co_return;
    }
    if (packed) {
      break;
    }
    // A wait that returns false ends the work quietly, without an error page.
    const bool waited = co_await pause_.wait(delays::scaled(packStatusPeriod));
    if (!waited || !self || self->closed_) {
      co_return;
    }
  }
  logInfo(QStringLiteral("Packing finished. Receiving..."));
  startWork(receive());
}

QCoro::Task<> LogsReceiverDialog::receive() {
  QPointer<LogsReceiverDialog> self(this);
  switchToStep(Step::receiving);
  connector_->ipAddress = ipAddress_;
  connector_->userName = acceptedUserName_;
  connector_->password = acceptedPassword_;
  QByteArray archive;
  try {
    // The whole archive is held in memory until it is written, and the user is asked for a file
    // name only after it has arrived.
    archive = co_await connector_->getLogsFileValues(filePath_);
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  logInfo(QStringLiteral("%1 bytes received.").arg(archive.size()));

  QString path =
      co_await FileDialogs::instance().saveFile(this, tr("Enter a file name for logs archive"),
                                                QStringLiteral("tgz"), QStringLiteral("logs.tgz"));
  if (!self || self->closed_) {
    co_return;
  }
  logInfo(QStringLiteral("path: ") + (path.isEmpty() ? QStringLiteral("null") : path));
  // An empty path means that no file was chosen; the downloaded archive is then dropped and the
  // step reports a cancelled operation.
  if (path.isEmpty()) {
    fail(ErrorCode::operationCanceled);
    co_return;
  }
  path = withArchiveExtension(path);
  // Finished only once the file is there: a write that fails says so instead.
  try {
    writeBytes(path, archive);
  } catch (const Exception& failure) {
    // No check of `self` is needed here: nothing has been awaited since the last one.
    fail(ErrorCode::savingFailed, &failure);
    co_return;
  }
  switchToStep(Step::finished);
}
