#include "uis/admin_password_inputter_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/commons.h"
#include "models/detached.h"
#include "models/local_device_connector.h"
#include "uis/icons.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/toggle_switch.h"

namespace {
Q_LOGGING_CATEGORY(lc, "admin_password_inputter_dialog")

// The colour of the text under the field that says what went wrong.
const QColor errorColor(0xB3, 0x26, 0x1E);

}  // namespace

AdminPasswordInputterDialog::AdminPasswordInputterDialog(QString ipAddress, QString vendor,
                                                         QWidget* parent)
    : WizardDialog({.title = tr("Enter admin password"),
                    .wideSize = QSize(360, 160),
                    .fullScreenWhenNarrow = false,
                    .barrier = Barrier::dimmedDismissible},
                   parent),
      ipAddress_(std::move(ipAddress)),
      vendor_(std::move(vendor)),
      result_(std::make_shared<std::optional<QString>>()) {
  setObjectName(QStringLiteral("adminPasswordInputterDialog"));

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("passwordField"));
  field_->setEchoMode(QLineEdit::Password);
  // Every hidden character is shown as "•" on every platform.
  field_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
  field_->setMinimumHeight(scaledUnits(field_, 32));
  connect(field_, &QLineEdit::returnPressed, this, [this] { accept(); });
  accessibility::setSubmitsOnEnter(field_);
  keepAcrossRenders(field_);

  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("clearButton"));
  clear->setIcon(icons::get(Icon::close, CustomColors::onSurfaceVariant()));
  clear->setIconSize(QSize(20, 20));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  accessibility::setIconButtonWords(clear, tr("Clear"));
  connect(clear, &QToolButton::clicked, this, [this] { this->clear(); });
  clearButton_ = clear;
  keepAcrossRenders(clear);

  showPasswordRow_ =
      showPasswordRow(field_, tr("Show password"), QStringLiteral("showPasswordSwitch"), this);
  keepAcrossRenders(showPasswordRow_);
}

// Defined here, where LocalDeviceConnector is complete, because connectors_ owns such objects and
// the header merely declares the class.
AdminPasswordInputterDialog::~AdminPasswordInputterDialog() = default;

QCoro::Task<std::optional<QString>> AdminPasswordInputterDialog::ask(QWidget* anyWidgetOfWindow,
                                                                     QString ipAddress,
                                                                     QString vendor) {
  if (!anyWidgetOfWindow) {
    co_return std::nullopt;
  }
  auto* dialog = new AdminPasswordInputterDialog(std::move(ipAddress), std::move(vendor));
  // The answer outlives the prompt: a prompt destroyed with its window still answers (nothing).
  const std::shared_ptr<std::optional<QString>> result = dialog->result_;
  // A caller that goes away takes its prompt with it. The prompt closes on a later turn, once the
  // caller is wholly gone, so that the caller's own checks after this wait see it gone.
  connect(anyWidgetOfWindow, &QObject::destroyed, dialog,
          [dialog] { QTimer::singleShot(0, dialog, [dialog] { dialog->closeDialog(); }); });
  dialog->open(anyWidgetOfWindow);
  co_await dialog->waitClosed();
  // The prompt may be gone by now: only the shared answer is read.
  co_return *result;
}

void AdminPasswordInputterDialog::showNotice(Notice notice) {
  notice_ = notice;
  render();
}

WizardStep AdminPasswordInputterDialog::buildStep() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  auto* label = new QLabel(tr("Password"), body);
  label->setObjectName(QStringLiteral("passwordLabel"));
  label->setBuddy(field_);
  layout->addWidget(label);

  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(4);
  fieldRow->addWidget(field_, 1);
  fieldRow->addWidget(clearButton_);
  layout->addLayout(fieldRow);
  field_->show();
  clearButton_->show();

  if (notice_ != Notice::none) {
    auto* error = new QLabel(notice_ == Notice::passwordIncorrect
                                 ? tr("Password is not correct")
                                 : tr("Could not connect to the camera. Check that it is "
                                      "reachable on the network and try again."),
                             body);
    error->setObjectName(QStringLiteral("passwordErrorText"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
    layout->addWidget(error);
  }

  layout->addWidget(showPasswordRow_);
  showPasswordRow_->show();
  layout->addStretch(1);

  return {body, {cancelButton(), {QStringLiteral("OK"), QStringLiteral("okButton"), [this] {
                                    accept();
                                  }}}};
}

void AdminPasswordInputterDialog::accept() {
  startDetached(this, check(field_ ? field_->text() : QString()));
}

void AdminPasswordInputterDialog::clear() {
  if (field_) {
    field_->clear();
    field_->setFocus(Qt::OtherFocusReason);
  }
  // The old notice judged text that is now gone. A check already running is not stopped and can
  // still show a notice or close the prompt.
  showNotice(Notice::none);
}

// Takes the password by value: the coroutine keeps its own copy across the wait, whatever happens
// to the caller's string.
QCoro::Task<> AdminPasswordInputterDialog::check(QString password) {
  QPointer<AdminPasswordInputterDialog> self(this);
  std::unique_ptr<LocalDeviceConnector> made = LocalDeviceConnector::forCamera(
      vendor_, ipAddress_, DeviceSpecification::fromVendor(vendor_).adminUserName, password);
  // Moving the unique_ptr into the vector leaves the object where it is, so this pointer stays
  // valid for the call and later finds the entry to erase.
  LocalDeviceConnector* connector = made.get();
  connectors_.push_back(std::move(made));

  bool accepted = false;
  // The handlers just record the outcome, so that the checks on the prompt's state below run once
  // for failure and success alike.
  std::optional<Notice> failed;
  try {
    // Destroying the prompt destroys the connector, which ends this wait with ClientClosed.
    accepted = co_await connector->logIn();
  } catch (const AuthenticationException& failure) {
    // The firmware refused the admin credentials themselves (Digest): the password is wrong.
    qCInfo(lc).noquote() << QStringLiteral("result: false (") + failure.toString() +
                                QLatin1Char(')');
    failed = Notice::passwordIncorrect;
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << QStringLiteral("login check failed: ") + failure.toString();
    failed = Notice::cameraUnreachable;
  }
  if (!self) {
    co_return;
  }
  // Other checks may have entries of their own, so the finished one is found by its address, not
  // by its position.
  std::erase_if(connectors_, [connector](const auto& each) { return each.get() == connector; });
  // After two presses, the first accepted password hides the prompt; the second check stops here
  // and leaves *result_ as it is.
  if (isHidden()) {
    // Another check closed the prompt already.
    co_return;
  }
  if (failed) {
    showNotice(*failed);
    co_return;
  }
  qCInfo(lc).noquote() << QStringLiteral("result: ") +
                              (accepted ? QStringLiteral("true") : QStringLiteral("false"));
  if (accepted) {
    // The text the camera accepted, even if the field changed during the check.
    *result_ = password;
    // The answer is stored before closing, because ask() reads it as soon as the close ends its
    // wait.
    closeDialog();
    co_return;
  }
  showNotice(Notice::passwordIncorrect);
}
