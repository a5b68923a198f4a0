#include "uis/network_setting_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

#include "models/delays.h"
#include "uis/camera_log_in_form.h"
#include "uis/icons.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/toggle_switch.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {
Q_LOGGING_CATEGORY(lc, "network_setting_dialog")

constexpr std::chrono::milliseconds refreshPeriod = 5s;
const QSize boxSize(350, 280);
const QSize wifiBoxSize(350, 390);
const QString unknown = QStringLiteral("--------");

// The codes of the Wi-Fi members, as the camera numbers them; the labels are the same in every
// language.
const char* const encryptionLabels[] = {"None", "WEP", "CCMP", "TKIP", "CCMP-TKIP"};
const char* const authenticationLabels[] = {"OPEN", "SHARED", "WPA-PSK WPA2-PSK"};

// The code test: "ResponseCode", "SubResponseCode" and "StatusCode" of "Response" all 0. The HTTP
// status is not looked at.
bool passesCodeTest(const Json& answer) {
  if (!answer.is_object()) {
    return false;
  }
  const auto response = answer.find("Response");
  if (response == answer.end() || !response->is_object()) {
    return false;
  }
  for (const char* name : {"ResponseCode", "SubResponseCode", "StatusCode"}) {
    const auto code = response->find(name);
    if (code == response->end() || !code->is_number_integer() || code->get<qint64>() != 0) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void malformed(const QString& what) {
  throw FormatException(QStringLiteral("The camera's answer %1.").arg(what));
}

Json& objectMember(Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name) || !object[name].is_object()) {
    malformed(QStringLiteral("has no object %1").arg(QLatin1String(name)));
  }
  return object[name];
}

const Json& objectMember(const Json& object, const char* name) {
  return objectMember(const_cast<Json&>(object), name);
}

// "Response" → "Data" of an answer.
Json& dataOf(Json& answer) {
  return objectMember(objectMember(answer, "Response"), "Data");
}
const Json& dataOf(const Json& answer) {
  return dataOf(const_cast<Json&>(answer));
}

QString textOf(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    malformed(QStringLiteral("has no text %1").arg(QLatin1String(name)));
  }
  return QString::fromStdString(found->get<std::string>());
}

qint64 integerOf(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) {
    malformed(QStringLiteral("has no integer %1").arg(QLatin1String(name)));
  }
  return found->get<qint64>();
}

// The first entry of "AddressList" in `v4`.
Json& firstAddress(Json& v4) {
  if (!v4.contains("AddressList") || !v4["AddressList"].is_array() || v4["AddressList"].empty() ||
      !v4["AddressList"][0].is_object()) {
    malformed(QStringLiteral("has no AddressList"));
  }
  return v4["AddressList"][0];
}

// Wi-Fi strength on the 24 × 24 grid: the whole fan pale, the part the signal reaches solid.
QByteArray signalOutline(NetworkSettingDialog::SignalIcon icon) {
  static const QByteArray fan =
      R"(<path d="M12 21.5L23.6 7C23.1 6.7 18.7 3 12 3S0.9 6.7 0.4 7z" fill-opacity="0.3"/>)";
  switch (icon) {
    case NetworkSettingDialog::SignalIcon::none:
      return fan + R"(<path d="M3 3 L21 21" stroke="currentColor" stroke-width="1.8"/>)";
    case NetworkSettingDialog::SignalIcon::oneBar:
      return fan +
             R"(<path d="M6.7 14.9L12 21.5l5.3-6.6C17.1 14.7 15 13 12 13s-5.1 1.7-5.3 1.9z"/>)";
    case NetworkSettingDialog::SignalIcon::twoBars:
      return fan + R"(<path d="M4.8 12.5l7.2 9 7.2-9C18.9 12.2 16.1 10 12 10s-6.9 2.2-7.2 2.5z"/>)";
    case NetworkSettingDialog::SignalIcon::threeBars:
      return fan + R"(<path d="M3.5 11l8.5 10.5L20.5 11C20 10.6 16.8 8 12 8S4 10.6 3.5 11z"/>)";
    case NetworkSettingDialog::SignalIcon::full:
      return R"(<path d="M12 21.5L23.6 7C23.1 6.7 18.7 3 12 3S0.9 6.7 0.4 7z"/>)";
  }
  return fan;
}

QLabel* label(const QString& text, const char* objectName, QWidget* parent = nullptr) {
  auto* made = new QLabel(text, parent);
  made->setObjectName(QLatin1String(objectName));
  made->setWordWrap(true);
  return made;
}

QLabel* heading(const QString& text) {
  auto* made = label(text, "settingHeading");
  QFont font = made->font();
  font.setBold(true);
  made->setFont(font);
  return made;
}

QFormLayout* formLayout() {
  auto* fields = new QFormLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  fields->setRowWrapPolicy(QFormLayout::WrapLongRows);
  fields->setVerticalSpacing(6);
  return fields;
}

}  // namespace

NetworkSettingDialog::NetworkSettingDialog(QString ipAddress, QString vendor, QWidget* parent)
    : CameraMaintenanceDialog(
          {tr("Network setting"), boxSize, true, Transition::slideLeft, Barrier::transparent},
          std::move(ipAddress), std::move(vendor), parent) {
  setObjectName(QStringLiteral("networkSettingDialog"));
  connect(form_, &CameraLogInForm::submitted, this, [this] {
    if (step_ == Step::enteringPassword) {
      startWork(checkPassword());
    }
  });
  buildAddressForm();
  buildConnectionForm();

  refreshTimer_.setInterval(delays::scaled(refreshPeriod));
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    if (!closed_) {
      startWork(tick());
    }
  });
  // Closing ends the refresh timer and the camera's requests there and then.
  connect(this, &WizardDialog::closed, this, [this] { refreshTimer_.stop(); });
}

QString NetworkSettingDialog::stepName() const {
  static const char* const names[] = {"introducing", "enteringPassword", "selectSetting",
                                      "ethSetting",  "wifiSetting",      "finished",
                                      "showingError"};
  return textForm("_Step.", names, step_);
}

QString NetworkSettingDialog::errorCodeName() const {
  static const char* const names[] = {"none", "communicationFailed"};
  return textForm("_ErrorCode.", names, errorCode_);
}

NetworkSettingDialog::SignalIcon NetworkSettingDialog::signalIconFor(qint64 percent) {
  if (percent < 20) {
    return SignalIcon::none;
  }
  if (percent < 40) {
    return SignalIcon::oneBar;
  }
  if (percent < 60) {
    return SignalIcon::twoBars;
  }
  if (percent < 80) {
    return SignalIcon::threeBars;
  }
  return SignalIcon::full;
}

// --- Widgets ---------------------------------------------------------------------------------

void NetworkSettingDialog::buildAddressForm() {
  addressForm_ = new QWidget(this);
  addressForm_->setObjectName(QStringLiteral("addressForm"));
  addressForm_->hide();
  keepAcrossRenders(addressForm_);
  auto* layout = new QVBoxLayout(addressForm_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  dhcpSwitch_ = new QCheckBox(addressForm_);
  dhcpSwitch_->setObjectName(QStringLiteral("dhcpSwitch"));
  layout->addWidget(dhcpSwitch_);
  const auto field = [this](const char* objectName) {
    auto* made = new QLineEdit(addressForm_);
    made->setObjectName(QLatin1String(objectName));
    connect(made, &QLineEdit::textEdited, this, [this] { markChanged(); });
    return made;
  };
  ipField_ = field("ipAddressField");
  netmaskField_ = field("netmaskField");
  gatewayField_ = field("gatewayField");
  auto* fields = formLayout();
  accessibility::addLabelledRow(fields, label(tr("IP address"), "ipAddressLabel", addressForm_),
                                ipField_);
  accessibility::addLabelledRow(fields, label(tr("Netmask"), "netmaskLabel", addressForm_),
                                netmaskField_);
  accessibility::addLabelledRow(fields, label(tr("Default gateway"), "gatewayLabel", addressForm_),
                                gatewayField_);
  layout->addLayout(fields);
  layout->addStretch(1);
  setDhcp(false);
  connect(dhcpSwitch_, &QCheckBox::clicked, this, [this](bool on) {
    setDhcp(on);
    markChanged();
  });
}

void NetworkSettingDialog::setDhcp(bool dhcp) {
  dhcp_ = dhcp;
  dhcpSwitch_->setChecked(dhcp);
  dhcpSwitch_->setText(dhcp ? tr("DHCP enabled") : tr("DHCP disabled"));
  for (QLineEdit* field : {ipField_, netmaskField_, gatewayField_}) {
    field->setEnabled(!dhcp);
  }
}

void NetworkSettingDialog::buildConnectionForm() {
  connectionForm_ = new QWidget(this);
  connectionForm_->setObjectName(QStringLiteral("connectionForm"));
  connectionForm_->hide();
  keepAcrossRenders(connectionForm_);
  auto* fields = formLayout();
  connectionForm_->setLayout(fields);

  scanChoice_ = new QComboBox(connectionForm_);
  scanChoice_->setObjectName(QStringLiteral("scanChoice"));
  scanChoice_->setEnabled(false);
  connect(scanChoice_, &QComboBox::activated, this, [this](int index) { chooseScanEntry(index); });
  accessibility::addLabelledRow(
      fields, label(QStringLiteral("SSID : "), "scanChoiceLabel", connectionForm_), scanChoice_);

  ssidField_ = new QLineEdit(connectionForm_);
  ssidField_->setObjectName(QStringLiteral("ssidField"));
  connect(ssidField_, &QLineEdit::textEdited, this, [this] { markChanged(); });
  accessibility::addLabelledRow(fields, label(QStringLiteral("SSID"), "ssidLabel", connectionForm_),
                                ssidField_);

  wifiPasswordField_ = new QLineEdit(connectionForm_);
  wifiPasswordField_->setObjectName(QStringLiteral("wifiPasswordField"));
  wifiPasswordField_->setEchoMode(QLineEdit::Password);
  connect(wifiPasswordField_, &QLineEdit::textEdited, this, [this] { markChanged(); });
  accessibility::addLabelledRow(fields, label(tr("Password"), "wifiPasswordLabel", connectionForm_),
                                wifiPasswordField_);

  fields->addRow(showPasswordRow(wifiPasswordField_, tr("Show password"),
                                 QStringLiteral("showWifiPasswordSwitch"), connectionForm_));

  encryptionChoice_ = new QComboBox(connectionForm_);
  encryptionChoice_->setObjectName(QStringLiteral("encryptionChoice"));
  for (int code = 0; code < int(std::size(encryptionLabels)); ++code) {
    encryptionChoice_->addItem(QLatin1String(encryptionLabels[code]), code);
  }
  connect(encryptionChoice_, &QComboBox::activated, this, [this](int index) {
    encryptionType_ = encryptionChoice_->itemData(index).toInt();
    markChanged();
  });
  accessibility::addLabelledRow(
      fields,
      label(tr("Encryption method") + QStringLiteral(" : "), "encryptionLabel", connectionForm_),
      encryptionChoice_);

  authenticationChoice_ = new QComboBox(connectionForm_);
  authenticationChoice_->setObjectName(QStringLiteral("authenticationChoice"));
  for (int code = 0; code < int(std::size(authenticationLabels)); ++code) {
    authenticationChoice_->addItem(QLatin1String(authenticationLabels[code]), code);
  }
  connect(authenticationChoice_, &QComboBox::activated, this, [this](int index) {
    authenticationMode_ = authenticationChoice_->itemData(index).toInt();
    markChanged();
  });
  accessibility::addLabelledRow(fields,
                                label(tr("Authentication method") + QStringLiteral(" : "),
                                      "authenticationLabel", connectionForm_),
                                authenticationChoice_);
}

QWidget* NetworkSettingDialog::selectColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(column);
  const auto choice = [&](const QString& text, const char* objectName, NetworkSettingType type) {
    auto* radio = new QRadioButton(text, column);
    radio->setObjectName(QLatin1String(objectName));
    radio->setChecked(settingType_ == type);
    group->addButton(radio);
    connect(radio, &QRadioButton::toggled, this, [this, type](bool on) {
      if (on) {
        settingType_ = type;
      }
    });
    layout->addWidget(radio);
  };
  choice(tr("Do wired LAN network setting"), "ethRadioButton", NetworkSettingType::eth);
  choice(tr("Do Wi-Fi network setting"), "wifiRadioButton", NetworkSettingType::wifi);
  layout->addStretch(1);
  return column;
}

QWidget* NetworkSettingDialog::ethColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(heading(tr("Wired LAN network setting")));
  addressForm_->show();
  layout->addWidget(addressForm_, 1);
  return column;
}

QWidget* NetworkSettingDialog::informationPage() {
  auto* table = new QFrame;
  table->setObjectName(QStringLiteral("wifiInformationTable"));
  table->setStyleSheet(QStringLiteral("#wifiInformationTable { border: 1px solid %1;"
                                      " border-radius: 4px; }")
                           .arg(CustomColors::outline().name()));
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  auto* title = label(tr("Wi-Fi connection information"), "wifiInformationHeading", table);
  grid->addWidget(title, 0, 0, 1, 2);
  int row = 1;
  const auto add = [&](const QString& name, QWidget* value) {
    // A caption wraps where a larger font leaves it too little room.
    auto* caption = label(name, "", table);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
    ++row;
  };
  add(tr("Status"), label(linkStatus_, "linkStatusValue", table));
  add(QStringLiteral("SSID"), label(linkedSsid_, "linkedSsidValue", table));
  add(tr("IP address"), label(linkedAddress_, "linkedAddressValue", table));
  add(tr("Subnet mask"), label(linkedNetmask_, "linkedNetmaskValue", table));
  add(tr("Default gateway"), label(linkedGateway_, "linkedGatewayValue", table));
  auto* signal = new QWidget(table);
  auto* signalLayout = new QHBoxLayout(signal);
  signalLayout->setContentsMargins(0, 0, 0, 0);
  signalLayout->setSpacing(6);
  auto* icon = new QLabel(signal);
  icon->setObjectName(QStringLiteral("signalIcon"));
  icon->setPixmap(icons::outlinePixmap(signalOutline(signalIcon_), CustomColors::onSurface(), 20,
                                       devicePixelRatioF()));
  signalLayout->addWidget(icon);
  signalLayout->addWidget(label(QString::number(signalPercent_), "signalPercentValue", signal));
  signalLayout->addStretch(1);
  add(tr("Signal intensity"), signal);
  grid->setColumnStretch(1, 1);
  return table;
}

QWidget* NetworkSettingDialog::wifiColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(heading(tr("Wi-Fi network setting")));

  auto* selector = new QWidget(column);
  selector->setObjectName(QStringLiteral("wifiPageSelector"));
  auto* selectorLayout = new QHBoxLayout(selector);
  selectorLayout->setContentsMargins(0, 0, 0, 0);
  selectorLayout->setSpacing(0);
  const auto segment = [&](const QString& text, const char* objectName, WifiSettingPage page) {
    auto* button = new QPushButton(text, selector);
    button->setObjectName(QLatin1String(objectName));
    button->setCheckable(true);
    button->setChecked(wifiPage_ == page);
    button->setCursor(Qt::PointingHandCursor);
    styleSegment(button, int(page), 3);
    connect(button, &QPushButton::clicked, this, [this, page] { showWifiPage(page); });
    selectorLayout->addWidget(button, 1);
  };
  segment(tr("Information"), "informationPageButton", WifiSettingPage::information);
  segment(tr("Connection"), "connectionPageButton", WifiSettingPage::connection);
  segment(tr("IP address"), "ipAddressPageButton", WifiSettingPage::ipAddress);
  layout->addWidget(selector);

  switch (wifiPage_) {
    case WifiSettingPage::information:
      layout->addWidget(informationPage());
      break;
    case WifiSettingPage::connection:
      connectionForm_->show();
      layout->addWidget(connectionForm_);
      break;
    case WifiSettingPage::ipAddress:
      addressForm_->show();
      layout->addWidget(addressForm_);
      break;
  }
  layout->addStretch(1);
  return column;
}

WizardStep NetworkSettingDialog::buildStep() {
  const WizardButton next{tr("Next"), QStringLiteral("nextButton"), {}};
  switch (step_) {
    case Step::introducing:
      return {
          explanationColumn(tr("Changing network setting. if you want to do this, press Next.")),
          {cancelButton(), {next.text, next.objectName, [this] {
                              showStep(Step::enteringPassword);
                            }}}};
    case Step::enteringPassword:
      return {keptColumn(form_), {cancelButton(), {next.text, next.objectName, [this] {
                                                     startWork(checkPassword());
                                                   }}}};
    case Step::selectSetting:
      return {selectColumn(), {{next.text, next.objectName, [this] {
                                  startWork(enterSettingStep());
                                }}}};
    case Step::ethSetting:
      return {ethColumn(),
              {cancelButton(),
               {tr("Apply"), QStringLiteral("applyButton"),
                changed_ ? std::function<void()>([this] { startWork(applyWired()); })
                         : std::function<void()>()}}};
    case Step::wifiSetting:
      return {wifiColumn(),
              {{tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, true},
               {tr("Apply"), QStringLiteral("applyButton"),
                changed_ ? std::function<void()>([this] { startWork(applyWifi()); })
                         : std::function<void()>()}}};
    case Step::finished:
      return {finishedColumn(tr("Network setting is completed.")), {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Could not communicate properly with the network camera.")),
              errorButtons(QStringLiteral("OK"))};
  }
  return {};
}

bool NetworkSettingDialog::closeIconEnabled() const {
  // The setting steps leave by Cancel or Close in the box; the full-window form, which has no such
  // buttons, leaves by its close icon there too.
  return step_ == Step::introducing || step_ == Step::enteringPassword ||
         step_ == Step::ethSetting || step_ == Step::wifiSetting;
}

// --- State -----------------------------------------------------------------------------------

void NetworkSettingDialog::switchToStep(Step step, ErrorCode errorCode) {
  errorCode_ = errorCode;
  showStep(step);
}

void NetworkSettingDialog::showStep(Step step) {
  step_ = step;
  setWideSize(step == Step::wifiSetting ? wifiBoxSize : boxSize);
  redraw();
}

void NetworkSettingDialog::redraw() {
  // A redraw moves the kept fields into the new card: the one being typed in keeps the focus.
  QPointer<QWidget> focused = QApplication::focusWidget();
  const bool keep =
      focused && (addressForm_->isAncestorOf(focused) || connectionForm_->isAncestorOf(focused) ||
                  form_->isAncestorOf(focused));
  render();
  if (keep && focused && focused->isVisible() && !isBusy()) {
    focused->setFocus(Qt::OtherFocusReason);
  }
}

void NetworkSettingDialog::showWifiPage(WifiSettingPage page) {
  wifiPage_ = page;
  if (step_ == Step::wifiSetting) {
    redraw();
  }
}

void NetworkSettingDialog::fail(const Exception& failure) {
  qCInfo(lc).noquote() << failure.toString();
  storeException(failure);
  errorCode_ = ErrorCode::communicationFailed;
  showStep(Step::showingError);
}

void NetworkSettingDialog::markChanged() {
  if (!changed_) {
    changed_ = true;
    redraw();  // Apply becomes active at once
  }
}

void NetworkSettingDialog::chooseScanEntry(int index) {
  if (!scanList_ || index < 0 || index >= int(scanList_->size())) {
    return;
  }
  const Json& entry = (*scanList_)[size_t(index)];
  if (entry.is_object()) {
    const auto ssid = entry.find("SSID");
    ssidField_->setText(ssid != entry.end() && ssid->is_string()
                            ? QString::fromStdString(ssid->get<std::string>())
                            : QString());
    const auto auth = entry.find("AuthMode");
    if (auth != entry.end() && auth->is_number_integer()) {
      authenticationMode_ = auth->get<qint64>();
    }
    const auto encryption = entry.find("EncryptType");
    if (encryption != entry.end() && encryption->is_number_integer()) {
      encryptionType_ = encryption->get<qint64>();
    }
  }
  encryptionChoice_->setCurrentIndex(encryptionChoice_->findData(int(encryptionType_)));
  authenticationChoice_->setCurrentIndex(authenticationChoice_->findData(int(authenticationMode_)));
  chosenScanEntry_ = index;
  markChanged();
}

void NetworkSettingDialog::showLink(const Json& data) {
  const auto connected = data.find("Connected");
  const bool disconnected =
      connected != data.end() && connected->is_number() && connected->get<double>() == 0;
  // The link states read the same in every language.
  const QString status = disconnected ? QStringLiteral("切断") : QStringLiteral("接続");
  const QString ssid = textOf(data, "SSID");
  const QString address = textOf(data, "Address");
  const QString netmask = textOf(data, "Netmask");
  const QString gateway = textOf(data, "Gateway");
  const qint64 percent = integerOf(data, "SignalOnPCT");
  linkStatus_ = status;
  linkedSsid_ = ssid;
  linkedAddress_ = address;
  linkedNetmask_ = netmask;
  linkedGateway_ = gateway;
  signalPercent_ = percent;
  signalIcon_ = signalIconFor(percent);
  if (step_ == Step::wifiSetting) {
    redraw();
  }
}

void NetworkSettingDialog::showScanList(const Json& scanInfos) {
  if (scanInfos.is_null()) {
    scanList_.reset();
  } else {
    if (!scanInfos.is_array()) {
      malformed(QStringLiteral("has ScanInfos that are not a list"));
    }
    scanList_ = scanInfos;
  }
  const QSignalBlocker blocker(scanChoice_);
  scanChoice_->clear();
  if (scanList_) {
    for (const Json& entry : *scanList_) {
      const bool named = entry.is_object() && entry.contains("SSID") && entry["SSID"].is_string();
      scanChoice_->addItem(named ? QString::fromStdString(entry["SSID"].get<std::string>())
                                 : QString());
    }
  }
  scanChoice_->setCurrentIndex(chosenScanEntry_ < scanChoice_->count() ? chosenScanEntry_ : -1);
  scanChoice_->setEnabled(scanList_.has_value());
}

void NetworkSettingDialog::readWiredSettings(const Json& answer) {
  const Json& v4 = objectMember(dataOf(answer), "IPv4");
  const auto type = v4.find("IPGetType");
  const bool dhcp = type != v4.end() && type->is_number_integer() && type->get<qint64>() == 2;
  const Json& first = firstAddress(const_cast<Json&>(v4));
  const QString address = textOf(first, "Address");
  const QString netmask = textOf(first, "Netmask");
  const QString gateway = textOf(first, "Gateway");
  setDhcp(dhcp);
  ipField_->setText(address);
  netmaskField_->setText(netmask);
  gatewayField_->setText(gateway);
}

void NetworkSettingDialog::readWifiConfiguration(const Json& answer) {
  const Json& normal = objectMember(dataOf(answer), "NormalCfg");
  const QString ssid = textOf(normal, "SSID");
  encryptionType_ = integerOf(normal, "EncryptType");
  authenticationMode_ = integerOf(normal, "AuthMode");
  ssidField_->setText(ssid);
  encryptionChoice_->setCurrentIndex(encryptionChoice_->findData(int(encryptionType_)));
  authenticationChoice_->setCurrentIndex(authenticationChoice_->findData(int(authenticationMode_)));
}

void NetworkSettingDialog::readWifiIpv4(const Json& answer) {
  const Json& data = dataOf(answer);
  const auto type = data.find("IPGetType");
  const bool dhcp = type != data.end() && type->is_number_integer() && type->get<qint64>() == 2;
  const QString address = textOf(data, "Address");
  const QString netmask = textOf(data, "Netmask");
  const QString gateway = textOf(data, "Gateway");
  setDhcp(dhcp);
  ipField_->setText(address);
  netmaskField_->setText(netmask);
  gatewayField_->setText(gateway);
}

// --- The work --------------------------------------------------------------------------------

QCoro::Task<> NetworkSettingDialog::checkPassword() {
  // The settings are then read and written through the connector the camera accepted.
  if (step_ != Step::enteringPassword) {
    co_return;
  }
  const bool accepted = co_await logIn();
  if (accepted) {
    showStep(Step::selectSetting);
  }
}

QCoro::Task<> NetworkSettingDialog::enterSettingStep() {
  if (entering_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  const auto gone = [&] {
    return !self || self->closed_;
  };
  entering_ = true;
  try {
    const Json interface = co_await connector_->getNetworkInterface();
    if (gone()) {
      co_return;
    }
    if (passesCodeTest(interface)) {
      readWiredSettings(interface);
    }
    if (settingType_ == NetworkSettingType::wifi) {
      co_await refreshScanList();  // shows the Wi-Fi step; handles its own failures
      if (gone()) {
        co_return;
      }
      const Json configuration = co_await connector_->getWiFiConfiguration();
      if (gone()) {
        co_return;
      }
      const Json ipv4 = co_await connector_->getWiFiIPV4();
      if (gone()) {
        co_return;
      }
      if (passesCodeTest(configuration)) {
        readWifiConfiguration(configuration);
      }
      if (passesCodeTest(ipv4)) {
        readWifiIpv4(ipv4);
      }
    }
  } catch (const Exception& failure) {
    if (!gone()) {
      entering_ = false;
      fail(failure);
    }
    co_return;
  }
  entering_ = false;
  if (settingType_ == NetworkSettingType::eth) {
    showStep(Step::ethSetting);
    co_return;
  }
  showStep(Step::wifiSetting);
  // One timer only, however often the step is entered; Close ends it.
  if (!refreshTimer_.isActive()) {
    refreshTimer_.start();
  }
}

QCoro::Task<> NetworkSettingDialog::refreshScanList() {
  QPointer<NetworkSettingDialog> self(this);
  const auto gone = [&] {
    return !self || self->closed_;
  };
  try {
    const Json scan = co_await connector_->getWiFiScanInfo();
    if (gone()) {
      co_return;
    }
    if (passesCodeTest(scan)) {
      const Json& data = dataOf(scan);
      const auto infos = data.find("ScanInfos");
      showScanList(infos == data.end() ? Json() : *infos);
    } else {
      // A camera scans only while its Wi-Fi is on as a client: switch it on.
      Json configuration = co_await connector_->getWiFiConfiguration();
      if (gone()) {
        co_return;
      }
      if (passesCodeTest(configuration)) {
        Json data = dataOf(configuration);
        data["Enabled"] = 1;
        data["Mode"] = 0;
        static_cast<void>(co_await connector_->putWiFiConfiguration(std::move(data)));
        if (gone()) {
          co_return;
        }
      }
    }
  } catch (const Exception& failure) {
    if (!gone()) {
      fail(failure);
    }
    co_return;
  }
  showStep(Step::wifiSetting);
}

QCoro::Task<> NetworkSettingDialog::tick() {
  // A camera slower than the period gets no second read on top of the one it has not answered:
  // the ticks would pile up without bound.
  if (ticking_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  ticking_ = true;
  Json status;
  try {
    status = co_await connector_->getWiFiLinkStatus();
    if (!self || self->closed_) {
      co_return;
    }
    ticking_ = false;
    showLink(dataOf(status));
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      ticking_ = false;
      fail(failure);  // the timer goes on
    }
    co_return;
  }
  if (!refreshing_) {
    startWork(tickRefresh());
  }
}

QCoro::Task<> NetworkSettingDialog::tickRefresh() {
  QPointer<NetworkSettingDialog> self(this);
  refreshing_ = true;
  co_await refreshScanList();
  if (self) {
    refreshing_ = false;
  }
}

// Every answer of an apply is looked at: a read that fails its code test or a write the camera
// refuses is a failure, with the camera's answer kept for "Copy exception", never "completed".
LapiException NetworkSettingDialog::refusal(const QString& what) const {
  return LapiException(what + QStringLiteral(" The camera answered ") + connector_->lastAnswer());
}

// The three fields as they stand, also while DHCP is on.
void NetworkSettingDialog::writeAddressFields(Json& target) const {
  target["Address"] = ipField_->text().toStdString();
  target["Netmask"] = netmaskField_->text().toStdString();
  target["Gateway"] = gatewayField_->text().toStdString();
}

QCoro::Task<> NetworkSettingDialog::applyWired() {
  if (applying_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  const auto gone = [&] {
    return !self || self->closed_;
  };
  applying_ = true;
  try {
    Json interface = co_await connector_->getNetworkInterface();
    if (gone()) {
      co_return;
    }
    if (!passesCodeTest(interface)) {
      throw refusal(QStringLiteral("Reading the network settings failed."));
    }
    Json data = dataOf(interface);
    Json& v4 = objectMember(data, "IPv4");
    v4["IPGetType"] = dhcp_ ? 2 : 0;
    writeAddressFields(firstAddress(v4));
    const bool accepted = co_await connector_->setNetworkInterface(std::move(data));
    if (gone()) {
      co_return;
    }
    if (!accepted) {
      throw refusal(QStringLiteral("The camera refused the network settings."));
    }
  } catch (const Exception& failure) {
    if (!gone()) {
      applying_ = false;
      fail(failure);
    }
    co_return;
  }
  applying_ = false;
  showStep(Step::finished);
}

QCoro::Task<> NetworkSettingDialog::applyWifi() {
  if (applying_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  const auto gone = [&] {
    return !self || self->closed_;
  };
  applying_ = true;
  setBusy(true);
  // A configuration that cannot be read does not keep the IP settings from being written; it
  // is reported once they have been.
  std::optional<LapiException> unread;
  try {
    const Json configuration = co_await connector_->getWiFiConfiguration();
    if (gone()) {
      co_return;
    }
    if (passesCodeTest(configuration)) {
      Json data = dataOf(configuration);
      const bool accepted = co_await connector_->setWiFiConfiguration(
          data, ssidField_->text(), int(authenticationMode_), int(encryptionType_),
          wifiPasswordField_->text());
      if (gone()) {
        co_return;
      }
      if (!accepted) {
        throw refusal(QStringLiteral("The camera refused the Wi-Fi settings."));
      }
    } else {
      unread = refusal(QStringLiteral("Reading the Wi-Fi settings failed."));
    }
    const Json ipv4 = co_await connector_->getWiFiIPV4();
    if (gone()) {
      co_return;
    }
    if (!passesCodeTest(ipv4)) {
      throw refusal(QStringLiteral("Reading the Wi-Fi IP settings failed."));
    }
    Json data = dataOf(ipv4);
    data["IPGetType"] = dhcp_ ? 2 : 0;
    writeAddressFields(data);
    const bool accepted = co_await connector_->putWiFiIPV4(std::move(data));
    if (gone()) {
      co_return;
    }
    if (!accepted) {
      throw refusal(QStringLiteral("The camera refused the Wi-Fi IP settings."));
    }
    if (unread) {
      throw *unread;
    }
  } catch (const Exception& failure) {
    if (!gone()) {
      applying_ = false;
      setBusy(false);
      fail(failure);
    }
    co_return;
  }
  applying_ = false;
  setBusy(false);
  changed_ = false;
  redraw();
  showStandardSnackBar(this, tr("Wi-Fi settings applied."));
}
