// Every step of the camera maintenance wizards (network settings, SD card formatting, camera
// logs). The dialogs are taken straight to a step, so none of them talks to a camera.
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <nlohmann/json.hpp>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "uis/camera_log_in_form.h"
#include "uis/home_page.h"
#include "uis/logs_receiver_dialog.h"
#include "uis/network_setting_dialog.h"
#include "uis/sd_card_formatter_dialog.h"

namespace {

// Handed to the constructors of all three dialogs. The addresses that the network pages show come
// from fillAddress() and showLink() instead, so changing this value alters no expected text below.
const QString address = QStringLiteral("127.0.0.1");
const QString vendor = QStringLiteral("Uniview");

// Looks the text up at call time, so the expected strings follow whatever translation is
// installed. Context and text together form the key and must match the dialog's own source string
// to the letter. Without a match Qt returns the source text unchanged.
QString translated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// Error steps show "Copy exception" as they do in investigation mode.
void setUpState() {
  // This is application-wide state, not a property of one dialog, and nothing in these scenes
  // switches it back. Steps that show no error therefore run with it on as well.
  AppStates::commonStateProvider().setInvestigationMode(true);
}

// Returns the concrete dialog type rather than a base class, which lets network(), sdCard() and
// logs() call their own showOffline() on the result. The dialog is created with new by the caller
// and is not deleted here.
template <typename Dialog>
Dialog* opened(HomePage& page, Dialog* dialog) {
  setUpState();
  // Opening comes before any showOffline() call, so the helpers below change the step of a dialog
  // that already belongs to a page.
  dialog->open(&page);
  return dialog;
}

// The login step with what a user typed, and the camera's refusal where it is one.
void typeCredentials(WizardDialog* dialog, bool refused) {
  // The form is found by its type and the fields are then searched inside it, so a field of the
  // same name elsewhere in the dialog cannot be picked. The results are used without a null check:
  // call this only for a dialog that contains the log-in form with both fields.
  auto* form = dialog->findChild<CameraLogInForm*>();
  form->findChild<QLineEdit*>(QStringLiteral("userNameField"))->setText(QStringLiteral("admin"));
  form->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("secret"));
  // Applied after both texts. The textChanged signals of setText() are emitted before this point,
  // so the refusal is the last thing that the form is told.
  form->setRefused(refused);
}

// Shared by the three wizards. The scenes that pass false type nothing beforehand, so Next is
// expected to be active even with untouched fields; those that pass true go through
// typeCredentials() first.
void logInStep(SceneCheck& check, bool refused) {
  check.text(QStringLiteral("logInText"),
             translated("CameraLogInForm", "Enter user name and password to proceed."));
  check.enabled(QStringLiteral("userNameField"));
  check.enabled(QStringLiteral("passwordField"));
  check.enabled(QStringLiteral("showPasswordSwitch"));
  check.enabled(QStringLiteral("nextButton"));
  if (refused) {
    check.text(QStringLiteral("passwordError"),
               translated("CameraLogInForm", "Password is not correct"));
  } else {
    // The absence of the message is checked too, otherwise an error shown before any attempt to
    // log in would go unnoticed.
    check.hidden(QStringLiteral("passwordError"));
  }
  // Cancel is a button of the box; full-window, the close icon does its job.
  check.wide() ? check.enabled(QStringLiteral("cancelButton"))
               : check.enabled(QStringLiteral("closeIconButton"));
}

// Covers the first step of the three wizards: the explanation with its Next button, then the way
// out that belongs to the current layout. A scene that cares about the exact wording adds its own
// text check, as the network one does.
void introducing(SceneCheck& check) {
  steps::explanation(check, QStringLiteral("nextButton"), true);
  check.wide() ? check.enabled(QStringLiteral("cancelButton"))
               : check.enabled(QStringLiteral("closeIconButton"));
}

// A work step: its message, Next inactive, no way out (or one after a long wait).
void working(SceneCheck& check, bool waitedLong) {
  // The exits depend on two things. Before a long wait, Cancel is hidden in both layouts, and the
  // full-window form also has its close icon inactive. After a long wait, Cancel is active in the
  // wide box, or the close icon in the full-window form. Next stays inactive in all four cases.
  check.shown(QStringLiteral("progressText"));
  check.disabled(QStringLiteral("nextButton"));
  if (waitedLong) {
    check.wide() ? check.enabled(QStringLiteral("cancelButton"))
                 : check.enabled(QStringLiteral("closeIconButton"));
  } else {
    check.hidden(QStringLiteral("cancelButton"));
    // In the wide box no claim is made about the close icon; asking for a disabled one there would
    // add a demand that the layout does not have to meet.
    if (!check.wide()) {
      check.disabled(QStringLiteral("closeIconButton"));
    }
  }
}

// Kept as untranslated source text because it is looked up under three contexts, one for each
// dialog. Translating it here would also happen during static initialisation, before main() could
// install a translator.
const char* const noAnswer = "Could not communicate properly with the network camera.";

// --- Network ---------------------------------------------------------------------------------

using NetworkStep = NetworkSettingDialog::Step;
using WifiPage = NetworkSettingDialog::WifiSettingPage;

// Opens the dialog and then jumps to the step. The dialog is returned so that a scene can go on
// from there, for example by typing credentials, filling in addresses or choosing a Wi-Fi page.
NetworkSettingDialog* network(HomePage& page, NetworkStep step) {
  auto* dialog = opened(page, new NetworkSettingDialog(address, vendor));
  dialog->showOffline(step);
  return dialog;
}

// Fills the three address fields, which must exist in the dialog under these object names, since
// the lookup result is used unchecked. The pairs deduce to two const char pointers, so names of
// different length still share one type and can stand in a single braced list.
void fillAddress(NetworkSettingDialog* dialog) {
  for (const auto& [name, value] :
       {std::pair{"ipAddressField", "192.168.0.10"}, std::pair{"netmaskField", "255.255.255.0"},
        std::pair{"gatewayField", "192.168.0.1"}}) {
    dialog->findChild<QLineEdit*>(QLatin1String(name))->setText(QLatin1String(value));
  }
}

// Builds one fixed Wi-Fi state for the three pages: typed addresses, a scan result, a chosen SSID
// and a link. The typed addresses differ from the linked one on purpose of the checks: a page that
// showed the wrong source would fail on linkedAddressValue.
NetworkSettingDialog* wifi(HomePage& page, WifiPage wifiPage) {
  auto* dialog = opened(page, new NetworkSettingDialog(address, vendor));
  fillAddress(dialog);
  // The braces nest three deep: the list of networks, one network, one key with its value. A
  // braced list of pairs that start with a string becomes a JSON object, and json::array() fixes
  // the outer level as an array. The result is two objects with four keys each.
  dialog->showScanList(nlohmann::json::array(
      {{{"SSID", "Office-5F"}, {"EncryptType", 2}, {"AuthMode", 2}, {"SignalOnPCT", 82}},
       {{"SSID", "倉庫-AP"}, {"EncryptType", 4}, {"AuthMode", 2}, {"SignalOnPCT", 47}}}));
  // Typed after the scan list is in place, so this text stands whatever the list did to the field.
  // It names the first of the two scanned networks.
  dialog->findChild<QLineEdit*>(QStringLiteral("ssidField"))->setText(QStringLiteral("Office-5F"));
  // The signal here is 64 while the scan list gives 82 for the same SSID. The information page is
  // expected to show 64, which proves that it reads the link and not the list.
  dialog->showLink({{"Connected", 1},
                    {"SSID", "Office-5F"},
                    {"Address", "192.168.10.23"},
                    {"Netmask", "255.255.255.0"},
                    {"Gateway", "192.168.10.1"},
                    {"SignalOnPCT", 64}});
  // Page and data are set first and the step is shown last, so the Wi-Fi step appears with its
  // content already chosen.
  dialog->showWifiPage(wifiPage);
  dialog->showOffline(NetworkStep::wifiSetting);
  return dialog;
}

// Common to five Wi-Fi scenes, with and without data. The caller names the button of the page it
// opened, which must be active. Apply must be inactive in all five, even where wifi() has filled
// in the SSID and the addresses.
void wifiStep(SceneCheck& check, const char* pageButton) {
  check.text(QStringLiteral("settingHeading"),
             translated("NetworkSettingDialog", "Wi-Fi network setting"));
  check.enabled(QLatin1String(pageButton));
  check.disabled(QStringLiteral("applyButton"));
  check.wide() ? check.enabled(QStringLiteral("closeButton"))
               : check.enabled(QStringLiteral("closeIconButton"));
}

// A scene is a name, a function that brings the page into a state, and a function that checks it.
// The two functions share no variables: the check finds its widgets again by object name, so
// renaming a widget in a dialog means changing the names here.
QList<GalleryScene> networkScenes() {
  return {
      {QStringLiteral("network_setting_introducing"),
       [](HomePage& page) { network(page, NetworkStep::introducing); },
       [](SceneCheck& check) {
         introducing(check);
         // The lower-case "if" after the full stop belongs to the lookup key. Correcting it here
         // alone would break the match with the dialog's text.
         check.text(QStringLiteral("stepText"),
                    translated("NetworkSettingDialog",
                               "Changing network setting. if you want to do this, press Next."));
       }},
      {QStringLiteral("network_setting_entering_password"),
       [](HomePage& page) { network(page, NetworkStep::enteringPassword); },
       [](SceneCheck& check) {
         logInStep(check, false);
       }},
      {QStringLiteral("network_setting_password_refused"),
       [](HomePage& page) { typeCredentials(network(page, NetworkStep::enteringPassword), true); },
       [](SceneCheck& check) {
         logInStep(check, true);
       }},
      {QStringLiteral("network_setting_select_setting"),
       [](HomePage& page) { network(page, NetworkStep::selectSetting); },
       [](SceneCheck& check) {
         check.enabled(QStringLiteral("ethRadioButton"));
         check.enabled(QStringLiteral("wifiRadioButton"));
         check.enabled(QStringLiteral("nextButton"));
         // Unlike the log-in step before it, this step is expected to have no Cancel button in
         // either layout.
         check.hidden(QStringLiteral("cancelButton"));
       }},
      {QStringLiteral("network_setting_eth"),
       [](HomePage& page) { fillAddress(network(page, NetworkStep::ethSetting)); },
       [](SceneCheck& check) {
         check.text(QStringLiteral("settingHeading"),
                    translated("NetworkSettingDialog", "Wired LAN network setting"));
         check.text(QStringLiteral("dhcpSwitchLabel"),
                    translated("NetworkSettingDialog", "DHCP enabled"));
         check.enabled(QStringLiteral("dhcpSwitch"));
         check.enabled(QStringLiteral("ipAddressField"));
         check.enabled(QStringLiteral("gatewayField"));
         // The scene has filled in all three addresses, yet Apply must still be inactive.
         check.disabled(QStringLiteral("applyButton"));
       }},
      {QStringLiteral("network_setting_wifi_information"),
       [](HomePage& page) { wifi(page, WifiPage::information); },
       [](SceneCheck& check) {
         wifiStep(check, "informationPageButton");
         check.text(QStringLiteral("linkStatusValue"), QStringLiteral("接続"));
         check.text(QStringLiteral("linkedAddressValue"), QStringLiteral("192.168.10.23"));
         check.text(QStringLiteral("signalPercentValue"), QStringLiteral("64"));
         check.shown(QStringLiteral("signalIcon"));
       }},
      {QStringLiteral("network_setting_wifi_information_unknown"),
       [](HomePage& page) { network(page, NetworkStep::wifiSetting); },
       [](SceneCheck& check) {
         // This scene uses network() and not wifi(), so no link data has been given and the page
         // shows its initial values: dashes for the status and 0 for the signal.
         wifiStep(check, "informationPageButton");
         // The widget is kept because its accessible name is checked below. That check tests the
         // pointer first, so a missing label is reported as a failure instead of crashing the run.
         QWidget* status = check.shown(QStringLiteral("linkStatusValue"));
         check.text(QStringLiteral("linkStatusValue"), QStringLiteral("--------"));
         // Dashes suit the eye but not a screen reader, so the label needs a spoken name of its
         // own. The text passed with the condition describes what is wrong when it is false.
         check.that(status && status->accessibleName() ==
                                  translated("NetworkSettingDialog", "Not read yet"),
                    QStringLiteral("a value not read yet is read out as dashes"));
         check.text(QStringLiteral("signalPercentValue"), QStringLiteral("0"));
       }},
      {QStringLiteral("network_setting_wifi_connection"),
       [](HomePage& page) { wifi(page, WifiPage::connection); },
       [](SceneCheck& check) {
         wifiStep(check, "connectionPageButton");
         // One label to a row, without a colon that could wrap onto a line of its own.
         check.text(QStringLiteral("ssidLabel"), QStringLiteral("SSID"));
         check.text(QStringLiteral("encryptionLabel"),
                    translated("NetworkSettingDialog", "Encryption method"));
         check.text(QStringLiteral("authenticationLabel"),
                    translated("NetworkSettingDialog", "Authentication method"));
         check.enabled(QStringLiteral("scanChoice"));
         check.enabled(QStringLiteral("ssidField"));
         check.enabled(QStringLiteral("wifiPasswordField"));
         check.enabled(QStringLiteral("encryptionChoice"));
         check.enabled(QStringLiteral("authenticationChoice"));
       }},
      {QStringLiteral("network_setting_wifi_connection_no_scan"),
       [](HomePage& page) {
         auto* dialog = network(page, NetworkStep::wifiSetting);
         dialog->showWifiPage(WifiPage::connection);
       },
       [](SceneCheck& check) {
         wifiStep(check, "connectionPageButton");
         // No scan list was given, so the choice must be inactive. In the scene before, the same
         // control is active because wifi() supplied two networks.
         check.disabled(QStringLiteral("scanChoice"));
       }},
      {QStringLiteral("network_setting_wifi_ip_address"),
       [](HomePage& page) { wifi(page, WifiPage::ipAddress); },
       [](SceneCheck& check) {
         wifiStep(check, "ipAddressPageButton");
         check.enabled(QStringLiteral("dhcpSwitch"));
         check.enabled(QStringLiteral("ipAddressField"));
       }},
      {QStringLiteral("network_setting_wifi_applying"),
       [](HomePage& page) { wifi(page, WifiPage::connection)->setBusy(true); },
       [](SceneCheck& check) {
         // The busy state is laid over the connection page by setBusy(). Just the indicator is
         // checked; wifiStep() and its expectations about the buttons are left out.
         check.shown(QStringLiteral("busyIndicator"));
       }},
      {QStringLiteral("network_setting_finished"),
       [](HomePage& page) { network(page, NetworkStep::finished); },
       [](SceneCheck& check) {
         steps::finished(check);
         check.text(QStringLiteral("finishedText"),
                    translated("NetworkSettingDialog", "Network setting is completed."));
       }},
      {QStringLiteral("network_setting_error"),
       [](HomePage& page) { network(page, NetworkStep::showingError); },
       [](SceneCheck& check) {
         steps::error(check, translated("NetworkSettingDialog", noAnswer));
       }},
  };
}

// --- SD card ---------------------------------------------------------------------------------

using SdStep = SDCardFormatterDialog::Step;
using SdError = SDCardFormatterDialog::ErrorCode;

// The progress is a fraction from 0 to 1, or nullopt when it is not known. The defaults suit the
// steps that show neither an error nor a fraction, so most scenes name just the page and the step.
SDCardFormatterDialog* sdCard(HomePage& page, SdStep step, SdError error = SdError::none,
                              std::optional<double> progress = 0.0, bool waitedLong = false) {
  auto* dialog = opened(page, new SDCardFormatterDialog(address, vendor));
  dialog->showOffline(step, error, progress, 30436, waitedLong);
  return dialog;
}

QList<GalleryScene> sdCardScenes() {
  return {
      {QStringLiteral("sd_card_introducing"),
       [](HomePage& page) { sdCard(page, SdStep::introducing); },
       [](SceneCheck& check) {
         introducing(check);
       }},
      {QStringLiteral("sd_card_confirmation"),
       [](HomePage& page) { sdCard(page, SdStep::introducing)->openConfirmation(); },
       [](SceneCheck& check) {
         // The box is opened by a direct call on top of the introducing step, without pressing
         // Next. Its two buttons have names of their own, so they are not confused with the
         // wizard's Cancel and Next.
         check.shown(QStringLiteral("formatConfirmationBox"));
         check.enabled(QStringLiteral("confirmationCancelButton"));
         check.enabled(QStringLiteral("confirmationOkButton"));
       }},
      {QStringLiteral("sd_card_entering_password"),
       [](HomePage& page) { sdCard(page, SdStep::enteringPassword); },
       [](SceneCheck& check) {
         logInStep(check, false);
       }},
      {QStringLiteral("sd_card_password_refused"),
       [](HomePage& page) { typeCredentials(sdCard(page, SdStep::enteringPassword), true); },
       [](SceneCheck& check) {
         logInStep(check, true);
       }},
      {QStringLiteral("sd_card_formatting"),
       [](HomePage& page) { sdCard(page, SdStep::formatting, SdError::none, 4.0 / 9); },
       [](SceneCheck& check) {
         // The scene passes 4.0 / 9, about 0.44, and a known fraction must appear in
         // formatProgressBar. The decimal point matters: 4 / 9 in integers would be 0 and show an
         // empty bar.
         working(check, false);
         check.shown(QStringLiteral("formatProgressBar"));
       }},
      {QStringLiteral("sd_card_formatting_probing"),
       [](HomePage& page) { sdCard(page, SdStep::formatting, SdError::none, std::nullopt); },
       [](SceneCheck& check) {
         working(check, false);
         // With nullopt in place of a fraction, the same step must show this indicator instead of
         // formatProgressBar.
         check.shown(QStringLiteral("linearProgressIndicator"));
       }},
      {QStringLiteral("sd_card_formatting_waited_long"),
       [](HomePage& page) { sdCard(page, SdStep::formatting, SdError::none, std::nullopt, true); },
       [](SceneCheck& check) {
         working(check, true);
       }},
      {QStringLiteral("sd_card_inputting_quotas"),
       [](HomePage& page) { sdCard(page, SdStep::inputtingQuotas); },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("quotaText"));
         check.enabled(QStringLiteral("elvaroQuotaField"));
         // Checked as visible and not as active, in contrast to the quota field above, which the
         // user must be able to edit.
         check.shown(QStringLiteral("videoQuotaField"));
         // Nothing has been typed, so the value that the step starts with must count as valid: no
         // error, and Next active.
         check.hidden(QStringLiteral("elvaroQuotaError"));
         check.enabled(QStringLiteral("nextButton"));
       }},
      {QStringLiteral("sd_card_inputting_quotas_invalid"),
       [](HomePage& page) {
         // setText() emits textChanged but not textEdited. The dialog has to validate on the
         // former for this value to raise the error and switch Next off.
         auto* dialog = sdCard(page, SdStep::inputtingQuotas);
         dialog->findChild<QLineEdit*>(QStringLiteral("elvaroQuotaField"))
             ->setText(QStringLiteral("26"));
       },
       [](SceneCheck& check) {
         check.text(QStringLiteral("elvaroQuotaError"),
                    translated("SDCardFormatterDialog", "Elvaro quota is invalid"));
         check.disabled(QStringLiteral("nextButton"));
       }},
      {QStringLiteral("sd_card_setting_quotas_first"),
       [](HomePage& page) { sdCard(page, SdStep::settingQuotasFirst, SdError::none, 1.0); },
       [](SceneCheck& check) {
         working(check, false);
         // The fraction is 1.0 here, so the bar of the formatting step is still expected, now
         // full.
         check.shown(QStringLiteral("formatProgressBar"));
       }},
      {QStringLiteral("sd_card_setting_quotas_first_waited_long"),
       [](HomePage& page) {
         sdCard(page, SdStep::settingQuotasFirst, SdError::none, std::nullopt, true);
       },
       [](SceneCheck& check) {
         working(check, true);
       }},
      {QStringLiteral("sd_card_setting_quotas_second"),
       [](HomePage& page) { sdCard(page, SdStep::settingQuotasSecond); },
       [](SceneCheck& check) {
         working(check, false);
         // No fraction is passed for this step, so the default 0.0 applies, yet the circular
         // indicator is expected: the step decides the kind of indicator here, not the number.
         check.shown(QStringLiteral("circularProgressIndicator"));
       }},
      {QStringLiteral("sd_card_finished"), [](HomePage& page) { sdCard(page, SdStep::finished); },
       [](SceneCheck& check) {
         steps::finished(check);
       }},
      {QStringLiteral("sd_card_error_communication"),
       [](HomePage& page) { sdCard(page, SdStep::showingError, SdError::communicationFailed); },
       [](SceneCheck& check) {
         steps::error(check, translated("SDCardFormatterDialog", noAnswer));
       }},
      {QStringLiteral("sd_card_error_formatting"),
       [](HomePage& page) { sdCard(page, SdStep::showingError, SdError::formattingFailed); },
       [](SceneCheck& check) {
         steps::error(check, translated("SDCardFormatterDialog",
                                        "Formatting failed. Please try again later."));
       }},
  };
}

// --- Logs ------------------------------------------------------------------------------------

using LogsStep = LogsReceiverDialog::Step;
using LogsError = LogsReceiverDialog::ErrorCode;

// Works like sdCard() but without a progress value, because the logs wizard takes none in
// showOffline().
LogsReceiverDialog* logs(HomePage& page, LogsStep step, LogsError error = LogsError::none,
                         bool waitedLong = false) {
  auto* dialog = opened(page, new LogsReceiverDialog(address, vendor));
  dialog->showOffline(step, error, waitedLong);
  return dialog;
}

// Builds the scene for one error code. The functions run after this one has returned, so both
// captures are by value. For the message just the pointer is copied: pass string literals or other
// text that lives as long as the program.
GalleryScene logsError(const char* name, LogsError error, const char* message) {
  return {QLatin1String(name),
          [error](HomePage& page) { logs(page, LogsStep::showingError, error); },
          [message](SceneCheck& check) {
            steps::error(check, translated("LogsReceiverDialog", message));
          }};
}

QList<GalleryScene> logsScenes() {
  return {
      {QStringLiteral("camera_logs_introducing"),
       [](HomePage& page) { logs(page, LogsStep::introducing); },
       [](SceneCheck& check) {
         introducing(check);
       }},
      {QStringLiteral("camera_logs_entering_password"),
       [](HomePage& page) { logs(page, LogsStep::enteringPassword); },
       [](SceneCheck& check) {
         logInStep(check, false);
       }},
      {QStringLiteral("camera_logs_password_refused"),
       [](HomePage& page) { typeCredentials(logs(page, LogsStep::enteringPassword), true); },
       [](SceneCheck& check) {
         logInStep(check, true);
       }},
      {QStringLiteral("camera_logs_prepering"),
       [](HomePage& page) { logs(page, LogsStep::prepering); },
       [](SceneCheck& check) {
         steps::progress(check);
         // Adds the rules for the buttons to the general progress check: Next inactive and no way
         // out yet. The long-wait scene below expects the exit to open.
         working(check, false);
       }},
      {QStringLiteral("camera_logs_prepering_waited_long"),
       [](HomePage& page) { logs(page, LogsStep::prepering, LogsError::none, true); },
       [](SceneCheck& check) {
         working(check, true);
       }},
      {QStringLiteral("camera_logs_receiving"),
       [](HomePage& page) { logs(page, LogsStep::receiving); },
       [](SceneCheck& check) {
         steps::progress(check);
         working(check, false);
       }},
      {QStringLiteral("camera_logs_finished"),
       [](HomePage& page) { logs(page, LogsStep::finished); },
       [](SceneCheck& check) {
         steps::finished(check);
         check.text(QStringLiteral("finishedText"),
                    translated("LogsReceiverDialog", "Logs are retrieved!"));
       }},
      logsError("camera_logs_error_communication", LogsError::communicationFailed, noAnswer),
      logsError("camera_logs_error_invalid_information", LogsError::invalidInformationReceived,
                "Invalid information received."),
      logsError("camera_logs_error_canceled", LogsError::operationCanceled, "Operation canceled."),
      logsError("camera_logs_error_saving", LogsError::savingFailed,
                "The logs archive could not be written to the chosen file."),
  };
}

}  // namespace

// The one function here that other sources can link to; the rest sits in the unnamed namespace.
// The scenes keep the order of the three lists, and the prefixes network_setting_, sd_card_ and
// camera_logs_ keep names from clashing between them.
QList<GalleryScene> maintenanceScenes() {
  return networkScenes() + sdCardScenes() + logsScenes();
}
