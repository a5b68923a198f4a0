#include "uis/log_in_helper_content.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "log_in_helper_content")
}  // namespace

LogInHelperContent::LogInHelperContent(CloudCamApiCaller& caller, QWidget* parent)
    : WizardDialog(
          {.title = tr("Logging in"), .wideSize = QSize(300, 200), .fullScreenWhenNarrow = false},
          parent),
      caller_(caller) {
  setObjectName(QStringLiteral("logInHelperContent"));
  // A user who closed the browser tab must not be trapped: after a minute without the redirect
  // the panel offers Cancel, and leaving the panel then gives up the login.
  connect(this, &WizardDialog::closed, this, [this] {
    if (step_ == Step::authorizing) {
      caller_.cancelLogin();
    }
  });
}

QString LogInHelperContent::stepName() const {
  return textForm(step_);
}

void LogInHelperContent::showEvent(QShowEvent* event) {
  WizardDialog::showEvent(event);
  if (loginStarted_) {
    return;
  }
  // Started from the event loop, so that the panel has been drawn once and the gallery can
  // still keep it from starting.
  QTimer::singleShot(0, this, [this] {
    if (!loginStarted_) {
      loginStarted_ = true;
      startWork(authorize());
    }
  });
}

void LogInHelperContent::showOffline(Step step, bool patienceOver) {
  loginStarted_ = true;
  switchToStep(step, patienceOver);
}

void LogInHelperContent::showOffline(const QString& refusalError) {
  loginStarted_ = true;
  refused_ = true;
  refusalError_ = refusalError;
  switchToStep(Step::showingError);
}

void LogInHelperContent::switchToStep(Step step, bool patienceOver) {
  stopPatience(patienceOver);
  step_ = step;
  render();
  Q_EMIT stepChanged();
}

void LogInHelperContent::fail(const Exception& failure) {
  qCWarning(lc).noquote() << failure.toString();
  storeException(failure);
  switchToStep(Step::showingError);
}

WizardStep LogInHelperContent::buildStep() {
  // The page the browser receives at the end of the login speaks the program's language.
  caller_.loginCompleteMessage = tr("Authenticated. Please close this website.");
  switch (step_) {
    case Step::authorizing:
      return {progressColumn(tr("Log in from browser window...")), patientButtons()};
    case Step::receiving:
      return {progressColumn(tr("Receiving information from Elvaro...")), patientButtons()};
    case Step::finished:
      return {finishedColumn(tr("Logging in finished!")), {finishButton()}};
    case Step::showingError:
      return {
          errorColumn(refused_ ? tr("Logging in failed") + QStringLiteral("\n\n") + refusalReason()
                               : tr("Logging in failed")),
          errorButtons(QStringLiteral("OK"))};
  }
  return {};
}

QString LogInHelperContent::refusalReason() const {
  if (refusalError_ == QLatin1String("access_denied")) {
    return tr("The login was cancelled in the browser.");
  }
  return refusalError_.isEmpty() ? tr("The service did not accept the login.")
                                 : tr("The service refused the login (%1).").arg(refusalError_);
}

QCoro::Task<> LogInHelperContent::authorize() {
  QPointer<LogInHelperContent> self(this);
  // The client keeps these handlers after the panel may have gone: they hold only a guard.
  CloudCamApiCaller::ErrorHandler onError = [self](const Exception& failure) {
    if (self) {
      self->fail(failure);
    }
  };
  std::function<void()> onReceived = [self] {
    if (self) {
      self->startWork(self->receive());
    }
  };
  startPatience(std::chrono::minutes(1));
  try {
    co_await caller_.authorize(std::move(onError), std::move(onReceived));
  } catch (const Exception& failure) {
    // Port 3000 taken, for example by another program or a login left open.
    if (self) {
      self->fail(failure);
    }
  }
}

QCoro::Task<> LogInHelperContent::receive() {
  QPointer<LogInHelperContent> self(this);
  CloudCamApiCaller& caller = caller_;
  switchToStep(Step::receiving);
  startPatience();
  bool obtained = false;
  try {
    obtained = co_await caller.prepareBearerToken();
  } catch (const Exception& failure) {
    if (self) {
      self->fail(failure);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  qCDebug(lc).noquote() << QStringLiteral("Tokens obtained: ") +
                               (obtained ? QStringLiteral("true") : QStringLiteral("false"));
  // No tokens is a refused login (cancelled at the login page, a code the service did not take):
  // it ends in the error step with the reason, never in "finished".
  if (!obtained) {
    refused_ = true;
    refusalError_ = caller.loginError();
    fail(CloudCamApiException(QStringLiteral("The login gave no tokens: ") +
                              (caller.loginError().isEmpty() ? QStringLiteral("(no reason given)")
                                                             : caller.loginError())));
    co_return;
  }
  switchToStep(Step::finished);
  try {
    co_await caller.save();
  } catch (const Exception& failure) {
    if (self) {
      self->fail(failure);
    }
  }
}
