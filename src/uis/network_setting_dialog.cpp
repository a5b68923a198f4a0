/*
 * Runs a step-by-step dialog that logs in to a camera and then reads, edits and writes its wired
 * or Wi-Fi network settings. The current step decides which card is built, and switching steps
 * renders that card afresh, while the address and connection forms outlive the cards and carry the
 * user's input. The camera work is done in coroutines that resume after the dialog may have
 * closed, so they look for that before touching members. User edits raise one changed flag, which
 * gives Apply its action. Once the Wi-Fi step has been entered, a timer keeps reading the link
 * state and the list of networks until the dialog closes.
 */
#include "uis/network_setting_dialog.h"

#include <QApplication>
#include <QButtonGroup>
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
#include "models/lapi_json.h"
#include "models/lapi_network.h"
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
// The header starts the five link strings with these same eight dashes, and linkValue recognises
// an unread value by comparing with this text. The two must change together, or the placeholder
// would be shown as if it were a real value.
const QString unknown = QStringLiteral("--------");

// The codes of the Wi-Fi members, as the camera numbers them; the labels are the same in every
// language.
const char* const encryptionLabels[] = {"None", "WEP", "CCMP", "TKIP", "CCMP-TKIP"};
const char* const authenticationLabels[] = {"OPEN", "SHARED", "WPA-PSK WPA2-PSK"};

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
      // The full fan has the same outline as the pale one, so nothing pale is drawn beneath it.
      return R"(<path d="M12 21.5L23.6 7C23.1 6.7 18.7 3 12 3S0.9 6.7 0.4 7z"/>)";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // point at an icon added later but not drawn.
  return fan;
}

QLabel* label(const QString& text, const char* objectName, QWidget* parent = nullptr) {
  auto* made = new QLabel(text, parent);
  made->setObjectName(QLatin1String(objectName));
  made->setWordWrap(true);
  return made;
}

// A value of the camera's link: one not read yet shows as a muted placeholder, which assistive
// technology reads as words, not as a row of dashes.
QLabel* linkValue(const QString& text, const char* objectName, QWidget* parent) {
  // Word wrap comes with the shared helper, so a long address or network name grows downwards
  // instead of widening the table.
  auto* made = label(text, objectName, parent);
  if (text == unknown) {
    made->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(CustomColors::onSurfaceVariant().name()));
    made->setAccessibleName(NetworkSettingDialog::tr("Not read yet"));
  }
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

// Both forms are built here, before any step is rendered, because the step columns and the focus
// handling use their pointers without a null test. The timer is only configured; enterSettingStep
// starts it, so no link read happens before the Wi-Fi step has been entered.
NetworkSettingDialog::NetworkSettingDialog(QString ipAddress, QString vendor, QWidget* parent)
    : CameraMaintenanceDialog(
          {.title = tr("Network setting"), .wideSize = boxSize, .barrier = Barrier::transparent},
          std::move(ipAddress), std::move(vendor), parent) {
  setObjectName(QStringLiteral("networkSettingDialog"));
  connect(form_, &CameraLogInForm::submitted, this, [this] {
    // Submitting the log-in form does the same as Next. The step is tested because the form lives
    // on after the password step.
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
  return textForm(step_);
}

QString NetworkSettingDialog::errorCodeName() const {
  return textForm(errorCode_);
}

NetworkSettingDialog::SignalIcon NetworkSettingDialog::signalIconFor(qint64 percent) {
  // Each bound belongs to the stronger icon: 19 gives none, 20 gives oneBar, 59 gives twoBars and
  // 80 gives full. Values below 0 or above 100 need no clamping, as they fall into the first and
  // last cases.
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
  // A widget hidden explicitly stays hidden when its parent is shown, so the form cannot appear on
  // a step that does not use it. The columns that place it must call show() themselves.
  addressForm_->hide();
  keepAcrossRenders(addressForm_);
  auto* layout = new QVBoxLayout(addressForm_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // The switch says whether DHCP is on; its words stay the same whichever it is.
  dhcpSwitch_ = switchRow(tr("DHCP enabled"), QStringLiteral("dhcpSwitch"), addressForm_);
  layout->addWidget(dhcpSwitch_->parentWidget());
  const auto field = [this](const char* objectName) {
    auto* made = new QLineEdit(addressForm_);
    made->setObjectName(QLatin1String(objectName));
    // textEdited fires for typing but not for setText, so filling the fields from the camera does
    // not count as a change by the user.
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
  // This needs the switch and all three fields to exist already, because it sets the state of
  // each. It also runs before the switch is connected below.
  setDhcp(false);
  // The clicked signal comes from the user alone; setChecked inside setDhcp does not emit it.
  // Loading the camera's DHCP state therefore neither loops back here nor activates Apply.
  connect(dhcpSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
    setDhcp(on);
    markChanged();
  });
}

void NetworkSettingDialog::setDhcp(bool dhcp) {
  dhcp_ = dhcp;
  dhcpSwitch_->setChecked(dhcp);
  // The fields are disabled but keep their text, so turning DHCP off again brings back the address
  // that was there.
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

  // One "SSID" row: the networks the camera found, and below them the name itself, which a
  // choice there fills in and the user may type.
  auto* ssidRow = new QWidget(connectionForm_);
  auto* ssidLayout = new QVBoxLayout(ssidRow);
  ssidLayout->setContentsMargins(0, 0, 0, 0);
  ssidLayout->setSpacing(6);
  scanChoice_ = new QComboBox(ssidRow);
  scanChoice_->setObjectName(QStringLiteral("scanChoice"));
  scanChoice_->setAccessibleName(QStringLiteral("SSID"));
  scanChoice_->setEnabled(false);
  // The activated signal reports choices by the user only, so refilling the list during a refresh
  // does not overwrite the name field.
  connect(scanChoice_, &QComboBox::activated, this, [this](int index) { chooseScanEntry(index); });
  ssidLayout->addWidget(scanChoice_);
  ssidField_ = new QLineEdit(ssidRow);
  ssidField_->setObjectName(QStringLiteral("ssidField"));
  connect(ssidField_, &QLineEdit::textEdited, this, [this] { markChanged(); });
  ssidLayout->addWidget(ssidField_);
  accessibility::addLabelledRow(fields, label(QStringLiteral("SSID"), "ssidLabel", connectionForm_),
                                ssidRow, ssidField_);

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
    // The code travels as item data, so the lookup by findData and the choice handler work with
    // the camera's number and not with the label.
    encryptionChoice_->addItem(QLatin1String(encryptionLabels[code]), code);
  }
  connect(encryptionChoice_, &QComboBox::activated, this, [this](int index) {
    encryptionType_ = encryptionChoice_->itemData(index).toInt();
    markChanged();
  });
  accessibility::addLabelledRow(fields,
                                label(tr("Encryption method"), "encryptionLabel", connectionForm_),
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
  accessibility::addLabelledRow(
      fields, label(tr("Authentication method"), "authenticationLabel", connectionForm_),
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
    // The radio buttons are new on each render and take their state from settingType_. Setting it
    // before the connection below means that restoring a choice does not write it back.
    radio->setChecked(settingType_ == type);
    group->addButton(radio);
    connect(radio, &QRadioButton::toggled, this, [this, type](bool on) {
      // Changing the choice toggles two buttons, one off and one on. Only the one switched on may
      // store its type.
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
  // The same form serves the wired step and the Wi-Fi address page. Only one of them is on screen
  // at a time, so the form can move between their columns.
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
  // Row 0 holds the heading across both columns. The captions follow from row 1 in the order of
  // the calls, which puts the status in row 1 and the signal in row 6.
  int row = 1;
  const auto add = [&](const QString& name, QWidget* value) {
    // A caption wraps where a larger font leaves it too little room.
    auto* caption = label(name, "", table);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
    ++row;
  };
  add(tr("Status"), linkValue(linkStatus_, "linkStatusValue", table));
  add(QStringLiteral("SSID"), linkValue(linkedSsid_, "linkedSsidValue", table));
  add(tr("IP address"), linkValue(linkedAddress_, "linkedAddressValue", table));
  add(tr("Subnet mask"), linkValue(linkedNetmask_, "linkedNetmaskValue", table));
  add(tr("Default gateway"), linkValue(linkedGateway_, "linkedGatewayValue", table));
  auto* signal = new QWidget(table);
  auto* signalLayout = new QHBoxLayout(signal);
  signalLayout->setContentsMargins(0, 0, 0, 0);
  signalLayout->setSpacing(6);
  auto* icon = new QLabel(signal);
  icon->setObjectName(QStringLiteral("signalIcon"));
  // The device pixel ratio is passed along so that the 20-pixel icon can be drawn sharply on a
  // high-density screen.
  icon->setPixmap(icons::outlinePixmap(signalOutline(signalIcon_), CustomColors::onSurface(), 20,
                                       devicePixelRatioF()));
  signalLayout->addWidget(icon);
  // The percentage has no placeholder: before the first link read it shows 0 beside the
  // crossed-out icon, while the rows above show dashes.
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
    // A click stores the page and renders the whole column again, so the checked segment follows
    // wifiPage_ and not the button's own toggling.
    button->setChecked(wifiPage_ == page);
    button->setCursor(Qt::PointingHandCursor);
    // The enumerator's value goes in as the segment's position among the three. The order of
    // WifiSettingPage must therefore match the order of the segment calls below.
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
                              switchToStep(Step::enteringPassword);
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
      // Whether Apply has an action is settled when the card is built, and an empty function
      // stands for none. Setting changed_ alone is therefore not enough; a render has to follow,
      // as in markChanged.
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

void NetworkSettingDialog::showOffline(Step step, ErrorCode errorCode) {
  errorCode_ = errorCode;
  switchToStep(step);
}

void NetworkSettingDialog::switchToStep(Step step) {
  // The step must be stored first, because the render at the end builds the card from it. The
  // refresh timer is not touched here, so it runs on when the Wi-Fi step gives way to the error
  // step.
  step_ = step;
  setWideSize(step == Step::wifiSetting ? wifiBoxSize : boxSize);
  renderKeepingFocus();
}

void NetworkSettingDialog::renderKeepingFocus() {
  // Rendering moves the kept fields into the new card: the one being typed in keeps the focus.
  QPointer<QWidget> focused = QApplication::focusWidget();
  // Only the three kept forms count. Buttons and other widgets of the old card are replaced by the
  // render, so there is nothing to give their focus back to.
  const bool keep =
      focused && (addressForm_->isAncestorOf(focused) || connectionForm_->isAncestorOf(focused) ||
                  form_->isAncestorOf(focused));
  render();
  // The pointer is tested again because rendering can delete widgets. A field that is alive may
  // still be out of sight, for example one on the connection page after a switch to the
  // information page, and then it must not take the focus.
  if (keep && focused && focused->isVisible() && !isBusy()) {
    focused->setFocus(Qt::OtherFocusReason);
  }
}

void NetworkSettingDialog::showWifiPage(WifiSettingPage page) {
  // The page is stored on other steps too, and shows when the Wi-Fi step is next rendered.
  wifiPage_ = page;
  if (step_ == Step::wifiSetting) {
    renderKeepingFocus();
  }
}

void NetworkSettingDialog::fail(const Exception& failure) {
  qCInfo(lc).noquote() << failure.toString();
  // The exception is stored before the switch, so it is already in place when the error card is
  // built.
  storeException(failure);
  errorCode_ = ErrorCode::communicationFailed;
  switchToStep(Step::showingError);
}

void NetworkSettingDialog::markChanged() {
  // Only the first edit renders. Later keystrokes find the flag set and return, which spares a
  // rebuild of the card for each character typed.
  if (!changed_) {
    changed_ = true;
    renderKeepingFocus();  // Apply becomes active at once
  }
}

void NetworkSettingDialog::chooseScanEntry(int index) {
  // showScanList adds one item per entry in the same order, so the combo box index is also the
  // index into scanList_. The bounds are tested because at() requires a valid index.
  if (!scanList_ || index < 0 || index >= scanList_->size()) {
    return;
  }
  const ScanEntry& entry = scanList_->at(index);
  if (entry.ssid) {
    ssidField_->setText(*entry.ssid);
  }
  // A code the entry does not report leaves the current one standing. With authentication 1 and
  // encryption 0 selected, an entry that reports only encryption 2 ends with 1 and 2.
  authenticationMode_ = entry.authenticationMode.value_or(authenticationMode_);
  encryptionType_ = entry.encryptionType.value_or(encryptionType_);
  // A code with no item makes findData return -1, which clears the selection. The member still
  // holds the code, and applyWifi sends the member, so an unlisted value is not replaced by a
  // listed one.
  encryptionChoice_->setCurrentIndex(encryptionChoice_->findData(int(encryptionType_)));
  authenticationChoice_->setCurrentIndex(authenticationChoice_->findData(int(authenticationMode_)));
  chosenScanEntry_ = index;
  markChanged();
}

void NetworkSettingDialog::showLink(const Json& data) {
  const WifiLink link = lapi_network::wifiLink(data);
  // The link states read the same in every language.
  linkStatus_ = link.connected ? QStringLiteral("接続") : QStringLiteral("切断");
  linkedSsid_ = link.ssid;
  linkedAddress_ = link.address;
  linkedNetmask_ = link.netmask;
  linkedGateway_ = link.gateway;
  signalPercent_ = link.signalPercent;
  signalIcon_ = signalIconFor(link.signalPercent);
  // On other steps the values are only stored, so a late answer does not redraw a card that does
  // not show them.
  if (step_ == Step::wifiSetting) {
    renderKeepingFocus();
  }
}

void NetworkSettingDialog::showScanList(const Json& scanInfos) {
  scanList_ = lapi_network::scanList(scanInfos);
  // Clearing, adding the first item and setting the index would otherwise emit index changes that
  // no user made.
  const QSignalBlocker blocker(scanChoice_);
  scanChoice_->clear();
  if (scanList_) {
    // An entry without a name still gets an item, an empty one. Skipping it would shift the later
    // items against scanList_, and chooseScanEntry would pick the wrong network.
    for (const ScanEntry& entry : *scanList_) {
      scanChoice_->addItem(entry.ssid.value_or(QString()));
    }
  }
  // The user's choice is kept by position across refreshes. With position 4 chosen and three
  // networks found, 4 < 3 fails and nothing is selected; the 4 is remembered, so a longer list
  // later selects it again. An empty list gives -1 as well.
  scanChoice_->setCurrentIndex(chosenScanEntry_ < scanChoice_->count() ? chosenScanEntry_ : -1);
  scanChoice_->setEnabled(scanList_.has_value());
}

void NetworkSettingDialog::showAddress(const Ipv4Settings& settings) {
  setDhcp(settings.dhcp);
  ipField_->setText(settings.address);
  netmaskField_->setText(settings.netmask);
  gatewayField_->setText(settings.gateway);
}

void NetworkSettingDialog::showConnection(const WifiConnection& connection) {
  // The members are set before the combo boxes, which are looked up from them. The password is not
  // among the values filled in here.
  encryptionType_ = connection.encryptionType;
  authenticationMode_ = connection.authenticationMode;
  ssidField_->setText(connection.ssid);
  encryptionChoice_->setCurrentIndex(encryptionChoice_->findData(int(encryptionType_)));
  authenticationChoice_->setCurrentIndex(authenticationChoice_->findData(int(authenticationMode_)));
}

// The three fields as they stand, also while DHCP is on.
Ipv4Settings NetworkSettingDialog::addressSettings() const {
  // The last three values are all strings in the order address, netmask, gateway. Swapping two of
  // them would still compile and would write them to the wrong settings.
  return {dhcp_, ipField_->text(), netmaskField_->text(), gatewayField_->text()};
}

// --- The work --------------------------------------------------------------------------------

QCoro::Task<> NetworkSettingDialog::checkPassword() {
  // The settings are then read and written through the connector the camera accepted.
  if (step_ != Step::enteringPassword) {
    co_return;
  }
  const bool accepted = co_await logIn();
  if (accepted) {
    switchToStep(Step::selectSetting);
  }
}

QCoro::Task<> NetworkSettingDialog::enterSettingStep() {
  // A second press of Next while the first reads are still waiting ends here, so the settings are
  // not loaded twice at once.
  if (entering_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  const auto gone = [&] {
    // The dialog deletes itself on closing, possibly while a request is waiting. The guarded
    // pointer lives in the coroutine and is tested first, because closed_ may be read only while
    // the dialog exists. The test has to follow each co_await before any member is used.
    return !self || self->closed_;
  };
  entering_ = true;
  try {
    const Json interface = co_await connector_->getNetworkInterface();
    if (gone()) {
      co_return;
    }
    if (lapi::passesCodeTest(interface)) {
      // This fills the address fields for both setting types. For Wi-Fi they are filled again
      // below, so the Wi-Fi values must come second.
      showAddress(lapi_network::wiredSettings(interface));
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
      // Both answers are in before either is shown, so an exception from the second read leaves
      // the connection fields as they were.
      if (lapi::passesCodeTest(configuration)) {
        showConnection(lapi_network::wifiConnection(configuration));
      }
      if (lapi::passesCodeTest(ipv4)) {
        showAddress(lapi_network::wifiIpv4Settings(ipv4));
      }
    }
  } catch (const Exception& failure) {
    if (!gone()) {
      // The flag is lowered before the error step shows; left raised, it would block every later
      // attempt to enter the settings.
      entering_ = false;
      fail(failure);
    }
    co_return;
  }
  entering_ = false;
  if (settingType_ == NetworkSettingType::eth) {
    switchToStep(Step::ethSetting);
    co_return;
  }
  switchToStep(Step::wifiSetting);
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
    if (lapi::passesCodeTest(scan)) {
      showScanList(lapi_network::scanInfosOf(scan));
    } else {
      // A camera scans only while its Wi-Fi is on as a client: switch it on.
      const Json configuration = co_await connector_->getWiFiConfiguration();
      if (gone()) {
        co_return;
      }
      if (lapi::passesCodeTest(configuration)) {
        // The result is dropped on purpose: the list is not filled in this pass, and the next
        // refresh asks for the scan again, which shows whether it works by then.
        static_cast<void>(
            co_await connector_->putWiFiConfiguration(lapi_network::scanningOn(configuration)));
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
  // This shows the Wi-Fi step whichever step was showing, so a refresh that succeeds after a
  // failed one also leaves the error step.
  switchToStep(Step::wifiSetting);
}

QCoro::Task<> NetworkSettingDialog::tick() {
  // A camera slower than the period gets no second read on top of the one it has not answered:
  // the ticks would pile up without bound.
  if (ticking_) {
    co_return;
  }
  QPointer<NetworkSettingDialog> self(this);
  // Raised before the first wait, so the next timeout already sees it. The paths that return with
  // it still raised are those where the dialog is closing and needs no more ticks.
  ticking_ = true;
  Json status;
  try {
    status = co_await connector_->getWiFiLinkStatus();
    if (!self || self->closed_) {
      co_return;
    }
    ticking_ = false;
    showLink(lapi::dataOf(status));
  } catch (const Exception& failure) {
    if (self && !self->closed_) {
      ticking_ = false;
      fail(failure);  // the timer goes on
    }
    co_return;
  }
  // The scan has its own flag, so a slow one does not hold up the link reads. If a scan takes 12 s
  // at a 5 s period, the next two ticks read only the link and the third starts a new scan.
  if (!refreshing_) {
    startWork(tickRefresh());
  }
}

QCoro::Task<> NetworkSettingDialog::tickRefresh() {
  QPointer<NetworkSettingDialog> self(this);
  refreshing_ = true;
  co_await refreshScanList();
  // refreshScanList turns camera exceptions into the error step instead of passing them on, so the
  // flag is lowered after a failure too.
  if (self) {
    refreshing_ = false;
  }
}

// Every answer of an apply is looked at: a read that fails its code test or a write the camera
// refuses is a failure, with the camera's answer kept for "Copy exception", never "completed".
LapiException NetworkSettingDialog::refusal(const QString& what) const {
  // This takes the connector's latest answer, so it must be called right after the request that
  // failed, before another one is sent.
  return LapiException(what + QStringLiteral(" The camera answered ") + connector_->lastAnswer());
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
    // The settings are read again here instead of being kept from enterSettingStep, so the change
    // is laid over what the camera holds now.
    Json interface = co_await connector_->getNetworkInterface();
    if (gone()) {
      co_return;
    }
    if (!lapi::passesCodeTest(interface)) {
      throw refusal(QStringLiteral("Reading the network settings failed."));
    }
    const bool accepted = co_await connector_->setNetworkInterface(
        lapi_network::wiredChange(interface, addressSettings()));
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
  switchToStep(Step::finished);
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
  // Each way out with the dialog still open has to undo this, both the failure path and the
  // success path.
  setBusy(true);
  // A configuration that cannot be read does not keep the IP settings from being written; it
  // is reported once they have been.
  std::optional<LapiException> unread;
  try {
    const Json configuration = co_await connector_->getWiFiConfiguration();
    if (gone()) {
      co_return;
    }
    if (lapi::passesCodeTest(configuration)) {
      Json data = lapi::dataOf(configuration);
      const bool accepted = co_await connector_->setWiFiConfiguration(
          data, ssidField_->text(), int(authenticationMode_), int(encryptionType_),
          wifiPasswordField_->text());
      if (gone()) {
        co_return;
      }
      if (!accepted) {
        // Unlike a failed read, a refused write stops here, and the IP settings are not sent.
        throw refusal(QStringLiteral("The camera refused the Wi-Fi settings."));
      }
    } else {
      // The exception is built now, although it is thrown later, because the requests below would
      // replace the answer it quotes.
      unread = refusal(QStringLiteral("Reading the Wi-Fi settings failed."));
    }
    const Json ipv4 = co_await connector_->getWiFiIPV4();
    if (gone()) {
      co_return;
    }
    if (!lapi::passesCodeTest(ipv4)) {
      // If the configuration could not be read either, this failure is the one reported, since the
      // kept one is thrown only at the end.
      throw refusal(QStringLiteral("Reading the Wi-Fi IP settings failed."));
    }
    const bool accepted =
        co_await connector_->putWiFiIPV4(lapi_network::wifiIpv4Change(ipv4, addressSettings()));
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
  // The busy state must end before the render below, because renderKeepingFocus does not give the
  // focus back while the dialog is busy.
  setBusy(false);
  // Cleared before the render, so the new card offers Apply without an action until the next edit.
  // The dialog stays on the Wi-Fi step, where the user can watch the link take up the new
  // settings.
  changed_ = false;
  renderKeepingFocus();
  showStandardSnackBar(this, tr("Wi-Fi settings applied."));
}
