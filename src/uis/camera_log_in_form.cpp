#include "uis/camera_log_in_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "uis/widgets/accessibility.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/toggle_switch.h"

CameraLogInForm::CameraLogInForm(QWidget* parent)
    : QWidget(parent),
      userName_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      error_(new QLabel(tr("Password is not correct"), this)) {
  setObjectName(QStringLiteral("cameraLogInForm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* explanation = new QLabel(tr("Enter user name and password to proceed."), this);
  explanation->setObjectName(QStringLiteral("logInText"));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  userName_->setObjectName(QStringLiteral("userNameField"));
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  auto* fields = new QFormLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* userNameLabel = new QLabel(tr("User name"), this);
  userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
  userNameLabel->setBuddy(userName_);
  auto* passwordLabel = new QLabel(tr("Password"), this);
  passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
  passwordLabel->setBuddy(password_);
  fields->addRow(userNameLabel, userName_);
  fields->addRow(passwordLabel, password_);
  layout->addLayout(fields);

  error_->setObjectName(QStringLiteral("passwordError"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(CustomColors::error().name()));
  error_->hide();
  layout->addWidget(error_);

  layout->addWidget(
      showPasswordRow(password_, tr("Show password"), QStringLiteral("showPasswordSwitch"), this));
  layout->addStretch(1);

  connect(password_, &QLineEdit::returnPressed, this, &CameraLogInForm::submitted);
  accessibility::setSubmitsOnEnter(password_);
}

QString CameraLogInForm::userName() const {
  return userName_->text();
}

QString CameraLogInForm::password() const {
  return password_->text();
}

void CameraLogInForm::setRefused(bool refused) {
  refused_ = refused;
  // Set again on each call, because checkEntries() may have left its message about control
  // characters in this same label.
  error_->setText(tr("Password is not correct"));
  error_->setVisible(refused);
}

bool CameraLogInForm::checkEntries() {
  // A line break (pasted along with a password, say) would break the request's header; such an
  // entry is refused here with its reason, before anything is sent.
  const auto hasControl = [](const QString& text) {
    // A pasted "abc" with a line feed is caught because the line feed is 0x0a, below 0x20; an
    // ordinary space is exactly 0x20 and passes.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
  };
  const bool valid = !hasControl(userName()) && !hasControl(password());
  // Valid entries leave the label and refused_ as they were: a message from an earlier attempt
  // stays until setRefused() is called with the next answer.
  if (!valid) {
    refused_ = true;
    error_->setText(tr("The user name and password cannot hold control characters."));
    error_->show();
  }
  return valid;
}
