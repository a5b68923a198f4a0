#pragma once

#include <optional>

#include "models/cloud_cam_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

class QLabel;
class QLineEdit;

// Asks for the user name and password of the proxy the cloud is reached through, when it asks
// for them (407); with the proxy's refusal of the pair given last, when it refused one.
class ProxyCredentialsDialog : public WizardDialog {
  Q_OBJECT

 public:
  ProxyCredentialsDialog(QString proxy, QString refusal, QWidget* parent = nullptr);

  // The pair entered, once the dialog has closed with OK; nothing after Cancel or a close.
  const std::optional<ProxyCredentials>& credentials() const { return credentials_; }

 private:
  WizardStep buildStep() override;
  void accept();

  QString proxy_;
  QString refusal_;
  QLineEdit* user_;
  QLineEdit* password_;
  std::optional<ProxyCredentials> credentials_;
};
