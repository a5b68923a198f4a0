// Scenes of the cloud side: the login panel's steps, the cloud device list in its states and the
// cloud device information dialog. No login starts and the lists are filled directly; a list that
// refreshes asks the gallery's simulated cloud for a project it is slow to send.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "models/detached.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/cloud_devices_content.h"
#include "uis/home_page.h"
#include "uis/log_in_helper_content.h"
#include "uis/proxy_credentials_dialog.h"
#include "uis/widgets/snack_bar.h"

// Builds the scenes of the cloud side, each a name, a set-up function that the gallery runs on a
// fresh page, and a check run on what the page then shows. The set-ups go through a few helpers
// that put a login panel or a device list on the Cloud tab and bring it to the wanted state. They
// share the program's common state (login, project, modes), which the gallery resets before each
// scene. Order matters in the list scenes: the list is made while logged out and filled directly,
// and only then is the login set.
QList<GalleryScene> cloudScenes();

namespace {

CommonState& state() {
  return AppStates::commonStateProvider();
}

// A client that is never asked to reach anything in these scenes.
CloudCamApiCaller& offlineCaller(QObject* owner) {
  CloudSettings settings;
  // A loopback address, so that even a stray request would stay on this machine.
  settings.host = QStringLiteral("127.0.0.1:9");
  return *new CloudCamApiCaller(
      settings, [](const QUrl&) { return false; }, owner);
}

// Keeps a widget over the whole of another one, and alone in it: what of the other one shows
// itself again later (the Cloud tab's search bar when the login changes) is hidden again, as it
// would be out of sight.
class Cover : public QObject {
 public:
  Cover(QWidget* cover, QWidget* area) : QObject(cover), cover_(cover), area_(area) {
    area->installEventFilter(this);
    for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child != cover) {
        child->installEventFilter(this);
      }
    }
    cover->setGeometry(area->rect());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == area_ && event->type() == QEvent::Resize) {
      cover_->setGeometry(area_->rect());
    } else if (watched != area_ && event->type() == QEvent::Show) {
      // After the page is done showing it.
      QPointer<QWidget> shown = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, cover_, [shown] {
        if (shown) {
          shown->hide();
        }
      });
    }
    return false;
  }

 private:
  QWidget* cover_;
  QWidget* area_;
};

// A client of the gallery's simulated cloud (the program's settings point at it).
CloudCamApiCaller& labCaller(QObject* owner) {
  return *new CloudCamApiCaller(
      CloudSettings::load(), [](const QUrl&) { return false; }, owner);
}

// The list on the Cloud tab, made while logged out so that it loads nothing by itself. It covers
// the tab's own list, which is hidden.
CloudDevicesContent* showList(HomePage& page, bool chooser, bool fromLab = false) {
  // The Local tab's first run ends before the tab goes, so that its end does not end `searching`
  // of the list's refresh.
  gallery_lab::waitFor([] { return !state().searching(); });
  page.selectTab(HomePage::cloudTab);
  QWidget* area = page.tabContent();
  // Hiding the direct children is enough, as whatever is inside them goes with them. This runs
  // before the new list is made, so that list is not among them.
  for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
  }
  // A chooser gets a handler that does nothing with the chosen camera, any other list an empty
  // one. The same flag is passed to the list as well, so the two agree.
  auto* list =
      new CloudDevicesContent(fromLab ? labCaller(&page) : offlineCaller(&page),
                              chooser ? CloudDevicesContent::ChosenHandler([](const Camera&) {})
                                      : CloudDevicesContent::ChosenHandler(),
                              chooser, area);
  new Cover(list, area);
  list->show();
  list->raise();
  return list;
}

// The name is read as UTF-8 because a sample name holds Japanese characters. The other values are
// plain ASCII.
Camera camera(const char* id, const char* name, const char* model, const char* serial,
              const char* group) {
  return {QLatin1String(id), QString::fromUtf8(name), QLatin1String(model), QLatin1String(serial),
          QLatin1String(group)};
}

QList<CameraGroup> sampleGroups() {
  return {{QStringLiteral("grp-1"), QString::fromUtf8("Entrance")},
          {QStringLiteral("grp-2"), QString::fromUtf8("Sales floor")},
          {QStringLiteral("grp-3"), QString::fromUtf8("Parking")}};
}

// The first camera belongs to the first sample group, and openInformation() shows that pair, so
// its serial number UNV0001 must match the one the information check expects. The last camera
// names a group that sampleGroups() does not have, so the arranged list also has to place a camera
// without a known group.
QList<Camera> sampleCameras() {
  return {camera("cam-1", "Front door", "IPC322LB-SF28-A", "UNV0001", "grp-1"),
          camera("cam-2", "Side door", "IPC322LB-SF28-A", "UNV21000", "grp-1"),
          camera("cam-3", "Register 1", "IPC3612LB-ADF28K", "UNV0003", "grp-2"),
          camera("cam-4", "Register 2", "IPC3612LB-ADF28K", "UNV21001", "grp-2"),
          camera("cam-5", "Stock room 倉庫", "FD9380-HTV", "VVT21002", "grp-2"),
          camera("cam-6", "Old camera", "IPC322LB-SF28-A", "UNV21003", "grp-removed")};
}

void openLogInPanel(HomePage& page, LogInHelperContent::Step step, bool waitedLong = false) {
  page.selectTab(HomePage::cloudTab);
  auto* panel = new LogInHelperContent(offlineCaller(&page));
  panel->open(&page);
  panel->showOffline(step, waitedLong);
}

// Refreshes the list from the project the simulated cloud is slow to send: it stays searching.
void refreshSlowly(CloudDevicesContent* list) {
  // The project is set before the login, so that whatever reacts to the login already finds the
  // slow project.
  state().setCurrentProjectID(QLatin1String(gallery_lab::slowProjectId));
  state().setLoggedIn(true);
  startDetached(list, list->refresh(), snackBarOnFailure(list));
}

// Expected texts are looked up as the widgets' own are, so one check serves both the English and
// the Japanese pictures. The context must be the one the text is translated under; without a match
// Qt returns the source text.
QString translated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// One visible row and one visible header are enough here: the rows are not counted.
void groupedList(SceneCheck& check) {
  check.shown(QStringLiteral("cameraRow"));
  check.shown(QStringLiteral("groupHeader"));
  check.hidden(QStringLiteral("preparingView"));
}

void openInformation(HomePage& page, bool chooser) {
  showList(page, chooser)->setItems({sampleGroups()[0], sampleCameras()[0]});
  state().setLoggedIn(true);
  // The list holds a single camera, so this is its row. Should it be missing, nothing is clicked
  // and the check reports that the dialog is not shown.
  if (auto* row = page.findChild<QAbstractButton*>(QStringLiteral("cameraRow"))) {
    row->click();
  }
}

}  // namespace

QList<GalleryScene> cloudScenes() {
  using Step = LogInHelperContent::Step;
  QList<GalleryScene> scenes;
  struct LogInScene {
    Step step;
    const char* name;
    const char* progress;
  };
  const LogInScene steps[] = {
      {Step::authorizing, "authorizing", "Log in from browser window..."},
      {Step::receiving, "receiving", "Receiving information from Elvaro..."},
      {Step::finished, "finished", nullptr},
      {Step::showingError, "showing_error", nullptr}};
  for (const LogInScene& step : steps) {
    scenes.append({QStringLiteral("log_in_") + QLatin1String(step.name),
                   [step = step.step](HomePage& page) { openLogInPanel(page, step); },
                   [step](SceneCheck& check) {
                     if (step.progress) {
                       steps::progress(check);
                       check.text(QStringLiteral("progressText"),
                                  translated("LogInHelperContent", step.progress));
                     } else if (step.step == Step::finished) {
                       steps::finished(check);
                     } else {
                       steps::error(check, translated("LogInHelperContent", "Logging in failed"));
                     }
                   }});
  }
  // The browser never came back: after a minute the panel offers Cancel.
  scenes.append({QStringLiteral("log_in_authorizing_waited_long"),
                 [](HomePage& page) { openLogInPanel(page, Step::authorizing, true); },
                 [](SceneCheck& check) {
                   steps::progress(check);
                   check.enabled(QStringLiteral("cancelButton"));
                 }});
  // A refused login tells why, under the step's own text.
  for (const char* error : {"access_denied", "invalid_grant"}) {
    scenes.append(
        {QStringLiteral("log_in_refused_") + QLatin1String(error),
         [error](HomePage& page) {
           openLogInPanel(page, Step::showingError);
           page.findChild<LogInHelperContent*>()->showOffline(QLatin1String(error));
         },
         [error](SceneCheck& check) {
           const QString reason =
               qstrcmp(error, "access_denied") == 0
                   ? translated("LogInHelperContent", "The login was cancelled in the browser.")
                   : translated("LogInHelperContent", "The service refused the login (%1).")
                         .arg(QLatin1String(error));
           steps::error(check, translated("LogInHelperContent", "Logging in failed") +
                                   QStringLiteral("\n\n") + reason);
         }});
  }
  scenes.append({QStringLiteral("log_in_showing_error_investigation"),
                 [](HomePage& page) {
                   state().setInvestigationMode(true);
                   openLogInPanel(page, Step::showingError);
                 },
                 [](SceneCheck& check) {
                   steps::error(check, translated("LogInHelperContent", "Logging in failed"));
                 }});

  // A proxy asks for its user name and password, having refused the last ones.
  scenes.append(
      {QStringLiteral("proxy_credentials_refused"),
       [](HomePage& page) {
         page.selectTab(HomePage::cloudTab);
         (new ProxyCredentialsDialog(QStringLiteral("proxy.example.co.jp:8080"),
                                     QStringLiteral("Error communicating with HTTP proxy")))
             ->open(&page);
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("proxyText"));
         check.shown(QStringLiteral("proxyRefusalText"));
         check.enabled(QStringLiteral("proxyUserField"));
         check.enabled(QStringLiteral("proxyPasswordField"));
         check.enabled(QStringLiteral("okButton"));
       }});

  scenes.append({QStringLiteral("cloud_list_logged_out"),
                 [](HomePage& page) { showList(page, false); },
                 [](SceneCheck& check) {
                   check.shown(QStringLiteral("logInHint"));
                   check.hidden(QStringLiteral("cloudDeviceList"));
                 }});
  // The project's cameras read, and none there: a sentence and the way to the Local tab.
  scenes.append({QStringLiteral("cloud_list_empty_project"),
                 [](HomePage& page) {
                   showList(page, false)->setItems({});
                   state().setLoggedIn(true);
                 },
                 [](SceneCheck& check) {
                   check.shown(QStringLiteral("cloudDeviceList"));
                   check.hidden(QStringLiteral("cameraRow"));
                   check.hidden(QStringLiteral("progressStrip"));
                   check.text(QStringLiteral("cloudEmptyStateTitle"),
                              translated("CloudDevicesContent", "No cameras in this project"));
                   check.enabled(QStringLiteral("showLocalCamerasButton"));
                 }});
  // A search that finds none of the project's cameras says so and offers to clear it.
  scenes.append(
      {QStringLiteral("cloud_list_search_finds_nothing"),
       [](HomePage& page) {
         CloudDevicesContent* list = showList(page, false);
         list->setItems(CloudDevicesContent::arrangedItems(sampleGroups(), sampleCameras()));
         state().setLoggedIn(true);
         if (auto* field = list->findChild<QLineEdit*>(QStringLiteral("cloudSearchField"))) {
           field->setText(QStringLiteral("no such camera"));
         }
       },
       [](SceneCheck& check) {
         check.hidden(QStringLiteral("cameraRow"));
         check.text(QStringLiteral("cloudEmptyStateTitle"),
                    translated("CloudDevicesContent", "No camera matches the search"));
         check.enabled(QStringLiteral("cloudClearSearchButton"));
         check.hidden(QStringLiteral("showLocalCamerasButton"));
       }});
  scenes.append({QStringLiteral("cloud_list_grouped"),
                 [](HomePage& page) {
                   showList(page, false)
                       ->setItems(
                           CloudDevicesContent::arrangedItems(sampleGroups(), sampleCameras()));
                   state().setLoggedIn(true);
                 },
                 [](SceneCheck& check) {
                   groupedList(check);
                   check.hidden(QStringLiteral("progressStrip"));
                 }});
  // A refresh over the cameras already shown: the list stays, the strip runs.
  scenes.append({QStringLiteral("cloud_list_grouped_searching"),
                 [](HomePage& page) {
                   auto* list = showList(page, false, true);
                   list->setItems(
                       CloudDevicesContent::arrangedItems(sampleGroups(), sampleCameras()));
                   refreshSlowly(list);
                 },
                 [](SceneCheck& check) {
                   groupedList(check);
                   check.shown(QStringLiteral("progressStrip"));
                 }});
  // The chooser shows "Prepering..." instead of its list while it refreshes.
  scenes.append({QStringLiteral("cloud_list_chooser_progress"),
                 [](HomePage& page) { refreshSlowly(showList(page, true, true)); },
                 [](SceneCheck& check) {
                   check.shown(QStringLiteral("preparingView"));
                   check.text(QStringLiteral("progressText"),
                              translated("CloudDevicesContent", "Prepering..."));
                   check.hidden(QStringLiteral("cloudDeviceList"));
                 }});

  const auto information = [](SceneCheck& check, bool chooser) {
    check.shown(QStringLiteral("cloudDeviceInformationDialog"));
    check.text(QStringLiteral("serialNumberValue"), QStringLiteral("UNV0001"));
    chooser ? check.enabled(QStringLiteral("chooseButton"))
            : check.hidden(QStringLiteral("chooseButton"));
  };
  scenes.append({QStringLiteral("cloud_device_information"),
                 [](HomePage& page) { openInformation(page, false); },
                 [information](SceneCheck& check) {
                   information(check, false);
                 }});
  scenes.append({QStringLiteral("cloud_device_information_chooser"),
                 [](HomePage& page) { openInformation(page, true); },
                 [information](SceneCheck& check) {
                   information(check, true);
                 }});
  scenes.append(
      {QStringLiteral("cloud_device_information_copied"),
       [](HomePage& page) {
         openInformation(page, false);
         if (auto* copy =
                 page.findChild<QAbstractButton*>(QStringLiteral("serialNumberCopyButton"))) {
           copy->click();
         }
       },
       [](SceneCheck& check) {
         check.snackBar(translated("CopyButtons", "%1 copied!")
                            .arg(translated("CloudDeviceInformationDialog", "Serial number")));
       }});
  return scenes;
}
