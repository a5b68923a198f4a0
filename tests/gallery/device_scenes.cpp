// Scenes of the local device information dialog in its states: nothing known yet, counting down
// with every item, unregistered, time expired, a Vivotek camera, refreshing, the copy
// confirmation and the box of a backup that cannot be written. The dialog is shown offline: it
// never asks the agent at these addresses. The camera entered by its address and the backup are
// real: the dialog talks to the gallery's simulated camera.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "support/core_support.h"
#include "support/scripted_file_dialogs.h"
#include "uis/home_page.h"
#include "uis/local_device_information_dialog.h"
#include "uis/widgets/theme.h"

QList<GalleryScene> deviceScenes();

namespace {

using AgentState = LocalDeviceInformationDialog::AgentState;

CommonState& state() {
  return AppStates::commonStateProvider();
}

Device uniview() {
  return Device(QStringLiteral("192.168.0.10"), QStringLiteral("Stairs"),
                QStringLiteral("IPC322LB-SF28-A"), QStringLiteral("UNV0010"));
}

Device vivotek() {
  return Device(QStringLiteral("10.0.0.20"), QStringLiteral("Gate"), QStringLiteral("FD9360-H"),
                QStringLiteral("VVT0020"), QStringLiteral("Vivotek"));
}

enum Expanded { none = 0, elvaro = 1, other = 2, both = 3 };

LocalDeviceInformationDialog* show(HomePage& page, const Device& device, const AgentState& agent,
                                   int expanded = none, bool refreshing = false) {
  auto* dialog = new LocalDeviceInformationDialog(device, page.cloud());
  dialog->showOffline(agent, refreshing);
  dialog->open(&page);
  if (expanded & elvaro) {
    dialog->findChild<QPushButton*>(QStringLiteral("elvaroOperationsHeader"))->click();
  }
  if (expanded & other) {
    dialog->findChild<QPushButton*>(QStringLiteral("otherOperationsHeader"))->click();
  }
  return dialog;
}

AgentState agent(qint64 apiVersion, std::optional<qint64> seconds, int clientStatus,
                 bool adminRightsHeld = false, bool streamIntegration = false) {
  AgentState result;
  result.asked = true;  // the agent answered this
  result.apiVersion = apiVersion;
  result.listeningSeconds = seconds;
  result.registered = clientStatus == 1 || clientStatus == 3;
  result.enabled = clientStatus == 3;
  result.adminRightsHeld = adminRightsHeld;
  result.streamIntegration = streamIntegration;
  return result;
}

QString translated(const char* text) {
  return QCoreApplication::translate("LocalDeviceInformationDialog", text);
}

LocalDeviceInformationDialog* dialogOf(SceneCheck& check) {
  auto* dialog = check.page().findChild<LocalDeviceInformationDialog*>();
  check.that(dialog && dialog->isVisible(), QStringLiteral("no device dialog is shown"));
  return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The frame of the dialog in either width: the wide form's refresh button beside the title
// (enabled unless refreshing); the full-screen form's close icon, and no refresh button.
void frame(SceneCheck& check, bool refreshing = false) {
  LocalDeviceInformationDialog* dialog = dialogOf(check);
  if (!dialog) {
    return;
  }
  // Refresh at the right of the title, or in the full-screen form's app bar; disabled, and the
  // strip over the content running, while the agent is asked.
  auto* refresh = dialog->findChild<QAbstractButton*>(QStringLiteral("refreshButton"));
  check.that(refresh && refresh->isVisible() && refresh->isEnabled() != refreshing,
             QStringLiteral("the dialog's refresh button is not %1")
                 .arg(refreshing ? QStringLiteral("disabled") : QStringLiteral("enabled")));
  if (refreshing) {
    check.shown(QStringLiteral("refreshingIndicator"));
  } else {
    check.hidden(QStringLiteral("refreshingIndicator"));
  }
  check.enabled(check.wide() ? QStringLiteral("closeButton") : QStringLiteral("closeIconButton"));
}

// The widget is within the part of its scroll area that can be seen.
void inView(SceneCheck& check, const QString& objectName) {
  QWidget* widget = check.shown(objectName);
  if (!widget) {
    return;
  }
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      const QRect seen(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
      check.that(area->viewport()->rect().contains(seen),
                 objectName + QStringLiteral(" is scrolled out of sight"));
      return;
    }
  }
}

// Scrolls the dialog's scroll area to its end, below the fold. The column's height is known only
// once it has been laid out (later on a slow machine): it scrolls until the end stays put.
// In the wide form the page is dimmed once, however many dialogs stand over it: the corner of
// the window, which no card covers, shows the page's surface under one dimming.
void dimmedOnce(SceneCheck& check) {
  if (!check.wide()) {
    return;
  }
  HomePage& page = check.page();
  const QColor seen = page.grab().toImage().pixelColor(page.width() - 3, page.height() - 3);
  const QColor surface = CustomColors::surface();
  constexpr qreal kept = 1 - 138 / 255.0;
  const auto near = [](int a, qreal b) {
    return std::abs(a - b) <= 2;
  };
  check.that(near(seen.red(), surface.red() * kept) && near(seen.green(), surface.green() * kept) &&
                 near(seen.blue(), surface.blue() * kept),
             QStringLiteral("the page is not dimmed once: its corner is ") + seen.name());
}

void scrollDown(HomePage& page) {
  int lastMaximum = -1;
  for (int pass = 0; pass < 50; ++pass) {
    QTest::qWait(20);
    int maximum = 0;
    for (auto* area : page.findChildren<QScrollArea*>()) {
      if (area->isVisible() && (area->objectName() == QLatin1String("contentScrollArea") ||
                                area->objectName() == QLatin1String("operationsScrollArea"))) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        maximum += area->verticalScrollBar()->maximum();
      }
    }
    if (pass > 0 && maximum == lastMaximum && maximum > 0) {
      return;
    }
    lastMaximum = maximum;
  }
}

// The operations listed in a group, as buttons that can be seen.
int shownItems(SceneCheck& check, const char* group) {
  QWidget* items = check.page().findChild<QWidget*>(QLatin1String(group) + QStringLiteral("Items"));
  int count = 0;
  if (items) {
    for (auto* button : items->findChildren<QPushButton*>()) {
      count += button->isVisible() ? 1 : 0;
    }
  }
  return count;
}

// The dialog of the gallery's simulated camera, opened for real: it reads the agent's state.
LocalDeviceInformationDialog* showLabCamera(HomePage& page, const Device& device) {
  auto* dialog = new LocalDeviceInformationDialog(device, page.cloud());
  dialog->open(&page);
  gallery_lab::waitFor(
      [dialog] { return dialog->agentState().apiVersion > 0 && !dialog->refreshing(); });
  return dialog;
}

// Add camera with this address; the camera is asked who it is under the delay scale given, and
// its dialog is shown once the agent's state has been read.
void enterByAddress(HomePage& page, const QString& address, double scale) {
  gallery_lab::waitFor([&] { return page.initialized() && !state().searching(); });
  page.findChild<QAbstractButton*>(QStringLiteral("addButton"))->click();
  auto* edit = page.findChild<QLineEdit*>(QStringLiteral("ipAddressEdit"));
  QTest::keyClicks(edit, address);
  {
    const test_support::DelayScale asking(scale);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  gallery_lab::waitFor([&] {
    auto* dialog = page.findChild<LocalDeviceInformationDialog*>();
    // The whole refresh: the agent's state, then its stream integration.
    return dialog && dialog->agentState().apiVersion > 0 && !dialog->refreshing();
  });
}

}  // namespace

QList<GalleryScene> deviceScenes() {
  return {
      {QStringLiteral("device_dialog_unknown"),
       [](HomePage& page) { show(page, uniview(), AgentState()); },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("ipAddressValue"), QStringLiteral("192.168.0.10"));
         check.enabled(QStringLiteral("elvaroOperationsHeader"));
         check.hidden(QStringLiteral("elvaroOperationsItems"));
         check.hidden(QStringLiteral("otherOperationsItems"));
       }},
      {QStringLiteral("device_dialog_unknown_expanded"),
       [](HomePage& page) { show(page, uniview(), AgentState(), both); },
       [](SceneCheck& check) {
         frame(check);
         check.disabled(QStringLiteral("registerButton"));
         check.disabled(QStringLiteral("clientEnablerButton"));
         check.enabled(QStringLiteral("sdCardButton"));
         check.hidden(QStringLiteral("logsButton"));
       }},
      {QStringLiteral("device_dialog_enabled_pro_mode"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         state().setProMode(true);
         show(page, uniview(), agent(3, 125, 3, true, true), both);
       },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("clientEnablerButton"), translated("Disable Elvaro"));
         check.enabled(QStringLiteral("clientEnablerButton"));
         check.disabled(QStringLiteral("registerButton"));
         check.enabled(QStringLiteral("tesmoLogsButton"));
         check.enabled(QStringLiteral("customConfigSendButton"));
       }},
      // Pro mode adds "Retrieve logs" at the end of the other operations, below the fold.
      {QStringLiteral("device_dialog_pro_mode_retrieve_logs"),
       [](HomePage& page) {
         state().setProMode(true);
         show(page, uniview(), agent(3, 125, 3), other);
         scrollDown(page);
       },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("logsButton"), translated("Retrieve logs"));
         check.enabled(QStringLiteral("logsButton"));
         inView(check, QStringLiteral("logsButton"));
       }},
      {QStringLiteral("device_dialog_unregistered_logged_in"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         show(page, uniview(), agent(2, 600, 0), elvaro);
       },
       [](SceneCheck& check) {
         frame(check);
         check.enabled(QStringLiteral("registerButton"));
         check.enabled(QStringLiteral("registerReplacingButton"));
         check.disabled(QStringLiteral("clientEnablerButton"));
         check.disabled(QStringLiteral("backUpButton"));
       }},
      {QStringLiteral("device_dialog_time_expired"),
       [](HomePage& page) { show(page, uniview(), agent(1, -1, 1), both); },
       [](SceneCheck& check) {
         frame(check);
         check.shown(QStringLiteral("listeningText"));
         check.text(QStringLiteral("clientEnablerButton"), translated("Enable Elvaro"));
         check.enabled(QStringLiteral("backUpButton"));
         check.hidden(QStringLiteral("streamIntegrationButton"));
       }},
      {QStringLiteral("device_dialog_vivotek"),
       [](HomePage& page) {
         state().setProMode(true);
         show(page, vivotek(), agent(3, 42, 1), both);
       },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("serialNumberValue"), QStringLiteral("VVT0020"));
         check.enabled(QStringLiteral("tesmoLogsButton"));
         check.that(shownItems(check, "otherOperations") == 0,
                    QStringLiteral("the Vivotek camera lists other operations"));
       }},
      // The end of the Vivotek camera's operations: the other group, open and empty.
      {QStringLiteral("device_dialog_vivotek_scrolled"),
       [](HomePage& page) {
         state().setProMode(true);
         show(page, vivotek(), agent(3, 42, 1), both);
         scrollDown(page);
       },
       [](SceneCheck& check) {
         frame(check);
         inView(check, QStringLiteral("otherOperationsHeader"));
         check.that(shownItems(check, "otherOperations") == 0,
                    QStringLiteral("the Vivotek camera lists other operations"));
       }},
      {QStringLiteral("device_dialog_refreshing"),
       [](HomePage& page) { show(page, uniview(), agent(3, 300, 3), none, true); },
       [](SceneCheck& check) {
         frame(check, true);
       }},
      {QStringLiteral("device_dialog_copied"),
       [](HomePage& page) {
         auto* dialog = show(page, uniview(), agent(3, 300, 3));
         dialog->findChild<QToolButton*>(QStringLiteral("ipAddressCopyButton"))->click();
       },
       [](SceneCheck& check) {
         check.snackBar(QCoreApplication::translate("CopyButtons", "%1 copied!")
                            .arg(translated("IP address")));
       }},
      {QStringLiteral("device_dialog_unable_to_write"),
       [](HomePage& page) { show(page, uniview(), agent(3, 300, 1))->showUnableToWrite(); },
       [](SceneCheck& check) {
         QWidget* box = check.shown(QStringLiteral("unableToWriteDialog"));
         auto* title = box ? box->findChild<QLabel*>(QStringLiteral("wizardTitle")) : nullptr;
         check.that(title && title->text() == QStringLiteral("Unable to write!"),
                    QStringLiteral("the box is not titled \"Unable to write!\""));
         check.enabled(QStringLiteral("messageButton"));
         dimmedOnce(check);
       }},
      // A wizard opened from the dialog stands over it on a transparent barrier: the page stays
      // dimmed once, by the dialog below.
      {QStringLiteral("device_dialog_opened_network_setting"),
       [](HomePage& page) {
         show(page, uniview(), agent(3, 300, 1), other)
             ->findChild<QPushButton*>(QStringLiteral("networkButton"))
             ->click();
       },
       [](SceneCheck& check) {
         dialogOf(check);
         check.shown(QStringLiteral("networkSettingDialog"));
         check.enabled(QStringLiteral("nextButton"));
         dimmedOnce(check);
       }},
      // A camera entered by its address: asked who it is (a real-time wait here), it tells its
      // name, model and serial number.
      {QStringLiteral("device_dialog_entered_by_address"),
       [](HomePage& page) { enterByAddress(page, gallery_lab::cameraAddress(), 1); },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("ipAddressValue"), gallery_lab::cameraAddress());
         check.text(QStringLiteral("deviceNameValue"), QStringLiteral("Entrance"));
         check.text(QStringLiteral("modelNameValue"), QStringLiteral("IPC322"));
         check.text(QStringLiteral("serialNumberValue"), QStringLiteral("UNV0002"));
         check.shown(QStringLiteral("listeningText"));
       }},
      // One that does not answer in time (no wait at all here): only the address is known.
      {QStringLiteral("device_dialog_entered_by_address_unanswered"),
       [](HomePage& page) { enterByAddress(page, gallery_lab::cameraAddress(), 0); },
       [](SceneCheck& check) {
         frame(check);
         check.text(QStringLiteral("ipAddressValue"), gallery_lab::cameraAddress());
         check.text(QStringLiteral("deviceNameValue"), QString());
         check.text(QStringLiteral("serialNumberValue"), QString());
         check.shown(QStringLiteral("listeningText"));
       }},
      // The registration file of the simulated camera, backed up into a folder of the gallery.
      {QStringLiteral("snack_bar_registration_backed_up"),
       [](HomePage& page) {
         static QTemporaryDir folder;
         ScriptedFileDialogs::install({folder.filePath(QStringLiteral("backup.ini"))});
         showLabCamera(page, Device(gallery_lab::cameraAddress(), QStringLiteral("Entrance"),
                                    QStringLiteral("IPC322"), QStringLiteral("UNV0002")));
         if (auto* header =
                 page.findChild<QPushButton*>(QStringLiteral("elvaroOperationsHeader"))) {
           header->click();
         }
         if (auto* backUp = page.findChild<QPushButton*>(QStringLiteral("backUpButton"))) {
           backUp->click();
         }
         gallery_lab::waitFor([&] {
           auto* message = page.findChild<QLabel*>(QStringLiteral("snackBarMessage"));
           return message && message->isVisible();
         });
       },
       [](SceneCheck& check) {
         check.snackBar(translated("Registration file backed up!"));
       }},
  };
}
