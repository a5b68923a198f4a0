#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/lapi_network.h"
#include "uis/camera_maintenance_dialog.h"

class ToggleSwitch;
class QComboBox;
class QLabel;
class QLineEdit;

// Changes a camera's wired LAN settings (DHCP or a fixed IPv4 address) or its Wi-Fi settings
// (network, encryption, authentication, password and the Wi-Fi interface's IPv4 settings), and
// watches the Wi-Fi link while its Wi-Fi step shows. Every write is a read-change-write: what the
// program does not touch goes back to the camera as it came.
//
// Opened with (new NetworkSettingDialog(ipAddress, vendor))->open(anyWidget): a box over the
// window, full-window when the window is narrow. The dialog deletes itself when it closes; a
// caller that wants to know awaits waitClosed() (or the closed() signal).
class NetworkSettingDialog : public CameraMaintenanceDialog {
  Q_OBJECT

 public:
  enum class Step {
    introducing,
    enteringPassword,
    selectSetting,
    ethSetting,
    wifiSetting,
    finished,
    showingError,
  };
  Q_ENUM(Step)
  enum class NetworkSettingType { eth, wifi };
  enum class WifiSettingPage { information, connection, ipAddress };
  enum class ErrorCode { none, communicationFailed };
  Q_ENUM(ErrorCode)
  // The Wi-Fi strength icons, weakest first.
  enum class SignalIcon { none, oneBar, twoBars, threeBars, full };

  NetworkSettingDialog(QString ipAddress, QString vendor, QWidget* parent = nullptr);

  QString stepName() const;
  QString errorCodeName() const;
  WifiSettingPage wifiPage() const { return wifiPage_; }
  bool changed() const { return changed_; }
  bool refreshTimerActive() const { return refreshTimer_.isActive(); }
  SignalIcon signalIcon() const { return signalIcon_; }
  static SignalIcon signalIconFor(qint64 percent);

  // Shows a step without doing its work (the screen gallery): no camera, no timer.
  void showOffline(Step step, ErrorCode errorCode = ErrorCode::none);
  void showWifiPage(WifiSettingPage page);
  // What the Wi-Fi step shows: the link as the camera reported it, and the networks it found.
  void showLink(const nlohmann::json& linkStatusData);
  void showScanList(const nlohmann::json& scanInfos);

 private:
  WizardStep buildStep() override;
  bool closeIconEnabled() const override;
  void switchToStep(Step step);
  void renderKeepingFocus();
  void fail(const Exception& failure);
  LapiException refusal(const QString& what) const;
  Ipv4Settings addressSettings() const;
  void logInFailed(const Exception& failure) override { fail(failure); }
  void markChanged();
  void setDhcp(bool dhcp);
  void buildAddressForm();
  void buildConnectionForm();
  QWidget* informationPage();
  QWidget* wifiColumn();
  QWidget* selectColumn();
  QWidget* ethColumn();
  void chooseScanEntry(int index);
  void showAddress(const Ipv4Settings& settings);
  void showConnection(const WifiConnection& connection);
  QCoro::Task<> checkPassword();
  QCoro::Task<> enterSettingStep();
  QCoro::Task<> refreshScanList();
  QCoro::Task<> tick();
  QCoro::Task<> tickRefresh();
  QCoro::Task<> applyWired();
  QCoro::Task<> applyWifi();

  // The address fields, shared by the wired step and the Wi-Fi step's address page.
  QWidget* addressForm_;
  ToggleSwitch* dhcpSwitch_;
  QLineEdit* ipField_;
  QLineEdit* netmaskField_;
  QLineEdit* gatewayField_;
  // The Wi-Fi step's connection page.
  QWidget* connectionForm_;
  QComboBox* scanChoice_;
  QLineEdit* ssidField_;
  QLineEdit* wifiPasswordField_;
  QComboBox* encryptionChoice_;
  QComboBox* authenticationChoice_;

  Step step_ = Step::introducing;
  NetworkSettingType settingType_ = NetworkSettingType::eth;
  WifiSettingPage wifiPage_ = WifiSettingPage::information;
  ErrorCode errorCode_ = ErrorCode::none;
  bool dhcp_ = false;
  bool changed_ = false;
  QString linkStatus_ = QStringLiteral("--------");
  QString linkedSsid_ = QStringLiteral("--------");
  QString linkedAddress_ = QStringLiteral("--------");
  QString linkedNetmask_ = QStringLiteral("--------");
  QString linkedGateway_ = QStringLiteral("--------");
  qint64 signalPercent_ = 0;
  SignalIcon signalIcon_ = SignalIcon::none;
  int chosenScanEntry_ = 0;
  qint64 authenticationMode_ = 0;
  qint64 encryptionType_ = 0;
  std::optional<QList<ScanEntry>> scanList_;
  QTimer refreshTimer_;
  bool entering_ = false;
  bool applying_ = false;
  bool ticking_ = false;     // a tick's link read is in flight
  bool refreshing_ = false;  // a tick's scan refresh is in flight
};
