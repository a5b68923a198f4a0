#include "uis/proxy_credentials_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ProxyCredentialsDialog::ProxyCredentialsDialog(QString proxy, QString refusal, QWidget* parent)
    : WizardDialog(
          {.title = tr("Proxy login"), .wideSize = QSize(440, 260), .fullScreenWhenNarrow = false},
          parent),
      proxy_(std::move(proxy)),
      refusal_(std::move(refusal)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)) {
  user_->setObjectName(QStringLiteral("proxyUserField"));
  password_->setObjectName(QStringLiteral("proxyPasswordField"));
  password_->setEchoMode(QLineEdit::Password);
  user_->setAccessibleName(tr("User name"));
  password_->setAccessibleName(tr("Password"));
  connect(password_, &QLineEdit::returnPressed, this, &ProxyCredentialsDialog::accept);
  keepAcrossRenders(user_);
  keepAcrossRenders(password_);
}

void ProxyCredentialsDialog::accept() {
  if (user_->text().isEmpty()) {
    return;
  }
  credentials_ = ProxyCredentials{user_->text(), password_->text()};
  closeDialog();
}

WizardStep ProxyCredentialsDialog::buildStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(
      tr("The proxy %1 asks for a user name and password to reach the cloud service.").arg(proxy_),
      column);
  text->setObjectName(QStringLiteral("proxyText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  layout->addWidget(text);
  if (!refusal_.isEmpty()) {
    // What the proxy said of the pair given last: it is shown as it came, never as markup.
    auto* refusal = new QLabel(tr("It refused the last ones: %1").arg(refusal_), column);
    refusal->setObjectName(QStringLiteral("proxyRefusalText"));
    refusal->setTextFormat(Qt::PlainText);
    refusal->setWordWrap(true);
    layout->addWidget(refusal);
  }
  auto* form = new QFormLayout;
  auto* userLabel = new QLabel(tr("User name"), column);
  userLabel->setBuddy(user_);
  auto* passwordLabel = new QLabel(tr("Password"), column);
  passwordLabel->setBuddy(password_);
  user_->setParent(column);
  password_->setParent(column);
  form->addRow(userLabel, user_);
  form->addRow(passwordLabel, password_);
  user_->show();
  password_->show();
  layout->addLayout(form);
  layout->addStretch(1);
  user_->setFocus();
  return {column,
          {{tr("Cancel"), QStringLiteral("cancelButton"), [this] { closeDialog(); }, true},
           {QStringLiteral("OK"), QStringLiteral("okButton"), [this] {
              accept();
            }}}};
}
