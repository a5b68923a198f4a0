#include "uis/sd_card_formatter_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "models/delays.h"
#include "uis/camera_log_in_form.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/progress_indicators.h"
#include "uis/widgets/theme.h"

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lc, "sd_card_formatter_dialog")

// Formatting and a quota write keep the camera busy: ten waits of 8 s with the bar moving, then
// a probe every 5 s until the camera answers.
constexpr int readinessWaits = 10;
constexpr std::chrono::milliseconds readinessWait = 8s;
constexpr std::chrono::milliseconds probePeriod = 5s;

void logInfo(const QString& line) {
  qCInfo(lc).noquote() << line;
}

// "Do you really want to format?": OK answers yes; Cancel, a click outside or the window going
// away answer no.
class FormatConfirmationBox : public WizardDialog {
 public:
  explicit FormatConfirmationBox(std::shared_ptr<bool> answer)
      : WizardDialog({.title = SDCardFormatterDialog::tr("Do you really want to format?"),
                      .wideSize = QSize(300, 130),
                      .fullScreenWhenNarrow = false,
                      .barrier = Barrier::dimmedDismissible}),
        answer_(std::move(answer)) {
    setObjectName(QStringLiteral("formatConfirmationBox"));
  }

 private:
  WizardStep buildStep() override {
    return {explanationColumn(SDCardFormatterDialog::tr(
                "This operation will erase all contents of this SD card. If you do not want to "
                "lose them, cancel here.")),
            {{SDCardFormatterDialog::tr("Cancel"),
              QStringLiteral("confirmationCancelButton"),
              [this] { closeDialog(); },
              false,
              {},
              true},
             {QStringLiteral("OK"), QStringLiteral("confirmationOkButton"), [this] {
                *answer_ = true;
                closeDialog();
              }}}};
  }

  // Shared with confirm(), so the answer can still be read after the box is gone. It starts as
  // false, and OK is the one place that changes it.
  std::shared_ptr<bool> answer_;
};

QLineEdit* readOnlyQuotaField(const char* objectName, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(objectName));
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  // The house draws a field that cannot be edited on a quieter surface; its text is quieter too.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, CustomColors::onSurfaceVariant());
  field->setPalette(palette);
  return field;
}

// A field followed by its unit.
QWidget* withUnit(QLineEdit* field, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(field, 1);
  layout->addWidget(new QLabel(QStringLiteral("GB"), row));
  return row;
}

}  // namespace

SDCardFormatterDialog::SDCardFormatterDialog(QString ipAddress, QString vendor, QWidget* parent)
    : CameraMaintenanceDialog({.title = tr("Format a SD card"),
                               .wideSize = QSize(300, 330),
                               .barrier = Barrier::transparent},
                              std::move(ipAddress), std::move(vendor), parent),
      quotaForm_(new QWidget(this)),
      elvaroField_(new QLineEdit(quotaForm_)),
      elvaroError_(new QLabel(tr("Elvaro quota is invalid"), quotaForm_)),
      videoField_(readOnlyQuotaField("videoQuotaField", quotaForm_)),
      snapshotField_(readOnlyQuotaField("snapshotQuotaField", quotaForm_)),
      smartSnapshotField_(readOnlyQuotaField("smartSnapshotQuotaField", quotaForm_)),
      quotaText_(new QLabel(quotaForm_)) {
  setObjectName(QStringLiteral("sdCardFormatterDialog"));
  connect(form_, &CameraLogInForm::submitted, this, [this] {
    if (step_ == Step::enteringPassword) {
      startWork(checkPassword());
    }
  });

  quotaForm_->setObjectName(QStringLiteral("quotaForm"));
  quotaForm_->hide();
  keepAcrossRenders(quotaForm_);
  auto* layout = new QVBoxLayout(quotaForm_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  quotaText_->setObjectName(QStringLiteral("quotaText"));
  quotaText_->setWordWrap(true);
  layout->addWidget(quotaText_);
  elvaroField_->setObjectName(QStringLiteral("elvaroQuotaField"));
  elvaroField_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), elvaroField_));
  elvaroField_->setInputMethodHints(Qt::ImhDigitsOnly);
  elvaroError_->setObjectName(QStringLiteral("elvaroQuotaError"));
  elvaroError_->setStyleSheet(QStringLiteral("color: %1;").arg(CustomColors::error().name()));
  elvaroError_->hide();
  auto* fields = new QFormLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  fields->setRowWrapPolicy(QFormLayout::WrapLongRows);
  const auto label = [this](const QString& text, const char* objectName) {
    auto* made = new QLabel(text, quotaForm_);
    made->setObjectName(QLatin1String(objectName));
    made->setWordWrap(true);
    return made;
  };
  accessibility::addLabelledRow(fields, label(tr("Elvaro quota"), "elvaroQuotaLabel"),
                                withUnit(elvaroField_, quotaForm_), elvaroField_);
  fields->addRow(elvaroError_);
  accessibility::addLabelledRow(fields, label(tr("Video quota"), "videoQuotaLabel"),
                                withUnit(videoField_, quotaForm_), videoField_);
  accessibility::addLabelledRow(fields, label(tr("Snapshot quota"), "snapshotQuotaLabel"),
                                withUnit(snapshotField_, quotaForm_), snapshotField_);
  accessibility::addLabelledRow(fields,
                                label(tr("Smart snapshot quota"), "smartSnapshotQuotaLabel"),
                                withUnit(smartSnapshotField_, quotaForm_), smartSnapshotField_);
  layout->addLayout(fields);
  layout->addStretch(1);
  connect(elvaroField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { updateElvaroQuota(text); });
}

QString SDCardFormatterDialog::stepName() const {
  return textForm(step_);
}

QString SDCardFormatterDialog::errorCodeName() const {
  return textForm(errorCode_);
}

void SDCardFormatterDialog::showOffline(Step step, ErrorCode errorCode,
                                        std::optional<double> progress, qint64 totalMegabytes,
                                        bool patienceOver) {
  progress_ = progress;
  errorCode_ = errorCode;
  if (step == Step::inputtingQuotas) {
    proposeQuotas(totalMegabytes);
  }
  stopPatience(patienceOver);
  step_ = step;
  render();
}

// The box gets an answer of its own that nobody reads, so pressing OK here does not move the
// wizard.
void SDCardFormatterDialog::openConfirmation() {
  (new FormatConfirmationBox(std::make_shared<bool>(false)))->open(this);
}

void SDCardFormatterDialog::switchToStep(Step step) {
  stopPatience();
  step_ = step;
  render();
}

void SDCardFormatterDialog::fail(ErrorCode errorCode, const Exception* failure) {
  if (failure) {
    logInfo(failure->toString());
    storeException(*failure);
  }
  errorCode_ = errorCode;
  switchToStep(Step::showingError);
}

bool SDCardFormatterDialog::closeIconEnabled() const {
  if (step_ == Step::introducing || step_ == Step::enteringPassword) {
    return true;
  }
  // A camera that never answers again leaves the way out of the probing steps.
  return (step_ == Step::formatting || step_ == Step::settingQuotasFirst) && patienceOver();
}

// Replaces connector_ with a fresh one, which destroys the previous one, so no call may still be
// running on it. The new connector stays in the member, and the steps after a successful probe go
// on using it.
std::unique_ptr<LocalDeviceConnector>& SDCardFormatterDialog::newConnector() {
  connector_ = acceptedConnector();
  return connector_;
}

QWidget* SDCardFormatterDialog::progressBarColumn(const QString& message) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addStretch(1);
  // A value gives a bar that shows it; no value gives an indicator that just keeps running, as
  // while waitUntilReady() probes.
  if (progress_) {
    auto* bar = new QProgressBar(column);
    bar->setObjectName(QStringLiteral("formatProgressBar"));
    bar->setRange(0, 1000);
    // Adding 0.5 rounds to the nearest step of the bar: 5/9 gives 556 of 1000, where plain
    // truncation would give 555.
    bar->setValue(static_cast<int>(*progress_ * 1000 + 0.5));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    layout->addWidget(bar);
  } else {
    auto* running = new LinearProgressIndicator(column);
    running->setObjectName(QStringLiteral("linearProgressIndicator"));
    layout->addWidget(running);
  }
  auto* text = new QLabel(message, column);
  text->setObjectName(QStringLiteral("progressText"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addStretch(1);
  return column;
}

WizardStep SDCardFormatterDialog::buildStep() {
  // An empty action marks a button that cannot be pressed; the quota step uses the same means
  // while the input is invalid.
  const WizardButton disabledNext{tr("Next"), QStringLiteral("nextButton"), {}};
  switch (step_) {
    case Step::introducing:
      return {explanationColumn(tr("Formatting a SD card that is inserted into this network "
                                   "camera. If the SD card contains some data, those will be "
                                   "lost. Press \"Next\" button to proceed.")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(confirm());
                                }}}};
    case Step::enteringPassword:
      return {keptColumn(form_),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(checkPassword());
                                }}}};
    case Step::formatting:
      return {progressBarColumn(tr("Formatting a SD card...")), patientButtons({disabledNext})};
    case Step::inputtingQuotas:
      return {keptColumn(quotaForm_),
              {{tr("Next"), QStringLiteral("nextButton"),
                quotaInvalid_ ? std::function<void()>() : [this] {
                  startWork(setQuotas());
                }}}};
    case Step::settingQuotasFirst:
      return {progressBarColumn(tr("Setting quotas...")), patientButtons({disabledNext})};
    case Step::settingQuotasSecond:
      return {progressColumn(tr("Setting quotas...")), {disabledNext}};
    case Step::finished:
      return {finishedColumn(tr("This SD card is successfully formatted!")), {finishButton()}};
    case Step::showingError:
      return {errorColumn(errorCode_ == ErrorCode::formattingFailed
                              ? tr("Formatting failed. Please try again later.")
                              : tr("Could not communicate properly with the network camera.")),
              errorButtons(QStringLiteral("OK"))};
  }
  return {};
}

// --- Quotas ----------------------------------------------------------------------------------

void SDCardFormatterDialog::proposeQuotas(qint64 totalMegabytes) {
  quotas_ = SDCardQuotaPlan::proposed(totalMegabytes);
  quotaInvalid_ = false;
  const QSignalBlocker blocker(elvaroField_);
  elvaroField_->setText(QString::number(quotas_.elvaro));
  showQuotas();
}

void SDCardFormatterDialog::showQuotas() {
  quotaText_->setText(tr("This SD card has $%1 GB of free space. Input a quota that is used by "
                         "Elvaro.")
                          .arg(quotas_.total));
  videoField_->setText(QString::number(quotas_.video));
  snapshotField_->setText(QString::number(quotas_.snapshot));
  smartSnapshotField_->setText(QString::number(quotas_.smartSnapshot));
  elvaroError_->setVisible(quotaInvalid_);
}

void SDCardFormatterDialog::updateElvaroQuota(const QString& text) {
  const bool valid = quotas_.takeElvaroQuota(text);
  const bool changed = quotaInvalid_ == valid;
  quotaInvalid_ = !valid;
  showQuotas();
  if (changed && step_ == Step::inputtingQuotas) {
    // Next follows the validity; the user goes on typing where they were.
    const bool typing = elvaroField_->hasFocus();
    render();
    if (typing) {
      elvaroField_->setFocus(Qt::OtherFocusReason);
    }
  }
}

// --- The work --------------------------------------------------------------------------------

QCoro::Task<> SDCardFormatterDialog::confirm() {
  if (confirming_ || step_ != Step::introducing) {
    co_return;
  }
  QPointer<SDCardFormatterDialog> self(this);
  confirming_ = true;
  auto answer = std::make_shared<bool>(false);
  auto* box = new FormatConfirmationBox(answer);
  box->open(this);
  co_await box->waitClosed();
  if (!self || self->closed_) {
    co_return;
  }
  confirming_ = false;
  if (*answer) {
    switchToStep(Step::enteringPassword);
  }
}

// Reached from the Next button and from the form's submitted signal. started_ is set after the
// login is accepted, so a refused password can be tried again.
QCoro::Task<> SDCardFormatterDialog::checkPassword() {
  // The card is formatted once: presses after an accepted login do nothing.
  if (started_) {
    co_return;
  }
  const bool accepted = co_await logIn();
  if (!accepted) {
    co_return;
  }
  started_ = true;
  startWork(format());
}

void SDCardFormatterDialog::logInFailed(const Exception& failure) {
  fail(ErrorCode::communicationFailed, &failure);
}

QCoro::Task<> SDCardFormatterDialog::format() {
  QPointer<SDCardFormatterDialog> self(this);
  progress_ = 0.0;
  switchToStep(Step::formatting);
  bool formatted = false;
  try {
    formatted = co_await newConnector()->formatSDCard();
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  if (!formatted) {
    fail(ErrorCode::formattingFailed);
    co_return;
  }
  const bool ready = co_await waitUntilReady();
  if (!ready || !self || self->closed_) {
    co_return;
  }
  co_await switchToInputtingQuotasStep();
}

// Returns true once the camera answers a probe. On false the dialog is gone or closed, a wait was
// cut short, or fail() has already shown the error, so callers simply stop.
QCoro::Task<bool> SDCardFormatterDialog::waitUntilReady() {
  QPointer<SDCardFormatterDialog> self(this);
  for (int i = 0; i < readinessWaits; ++i) {
    // Dividing by one less than the number of waits lets the bar run from 0 to 1: it moves by a
    // ninth each time and is full during the tenth wait.
    progress_ = double(i) / (readinessWaits - 1);
    render();
    const bool waited = co_await pause_.wait(delays::scaled(readinessWait));
    if (!waited || !self || self->closed_) {
      co_return false;
    }
  }
  progress_.reset();
  render();
  // Probing has no end of its own; after a while without an answer the step offers Cancel.
  startPatience();
  while (true) {
    try {
      // The time itself is not used; any reply shows that the camera is back. Each probe takes a
      // new connector, and the one that succeeds stays in connector_ for the caller's next
      // request.
      co_await newConnector()->getSystemTime();
      if (!self || self->closed_) {
        co_return false;
      }
      co_return true;
    } catch (const LapiException& failure) {
      // The camera does not answer yet.
      if (!self || self->closed_) {
        co_return false;
      }
      logInfo(failure.toString());
    } catch (const Exception& failure) {
      // Anything else (a refused password, say) will not pass by waiting.
      if (self && !self->closed_) {
        fail(ErrorCode::communicationFailed, &failure);
      }
      co_return false;
    }
    // The pause stands after the try block because C++ does not allow co_await inside a catch
    // handler.
    const bool waited = co_await pause_.wait(delays::scaled(probePeriod));
    if (!waited || !self || self->closed_) {
      co_return false;
    }
  }
}

QCoro::Task<> SDCardFormatterDialog::switchToInputtingQuotasStep() {
  QPointer<SDCardFormatterDialog> self(this);
  SDCardQuotas read;
  try {
    read = co_await connector_->getSDCardQuotas();
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  if (read.totalCapability < 1) {
    fail(ErrorCode::formattingFailed);
    co_return;
  }
  proposeQuotas(read.totalCapability);
  switchToStep(Step::inputtingQuotas);
}

QCoro::Task<> SDCardFormatterDialog::setQuotas() {
  if (settingQuotas_ || quotaInvalid_) {
    co_return;
  }
  QPointer<SDCardFormatterDialog> self(this);
  settingQuotas_ = true;
  progress_ = 0.0;
  switchToStep(Step::settingQuotasFirst);
  const std::array<QuotaWrite, 2> writes = quotas_.writes();
  try {
    static_cast<void>(co_await newConnector()->setSDCardQuotas(
        writes[0].total, writes[0].record, writes[0].picture, writes[0].aiPicture));
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  const bool ready = co_await waitUntilReady();
  if (!ready || !self || self->closed_) {
    co_return;
  }
  switchToStep(Step::settingQuotasSecond);
  try {
    static_cast<void>(co_await connector_->setSDCardQuotas(writes[1].total, writes[1].record,
                                                           writes[1].picture, writes[1].aiPicture));
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      fail(ErrorCode::communicationFailed, &failure);
    }
    co_return;
  }
  if (!self || self->closed_) {
    co_return;
  }
  switchToStep(Step::finished);
}
