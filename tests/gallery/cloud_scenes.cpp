// Scenes of the cloud side: the login panel's steps, the cloud device list in its states and the
// cloud device information dialog. Everything is shown offline: no login starts and the list is
// filled directly.
#include <QAbstractButton>
#include <QEvent>

#include "gallery/scenes.h"
#include "models/cloud_cam_api_caller.h"
#include "uis/app_states.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/cloud_devices_content.h"
#include "uis/home_page.h"
#include "uis/log_in_helper_content.h"

QList<GalleryScene> cloudScenes();

namespace {

CommonState& state() {
  return AppStates::commonStateProvider();
}

// A client that is never asked to reach anything in these scenes.
CloudCamApiCaller& offlineCaller(QObject* owner) {
  CloudSettings settings;
  settings.host = QStringLiteral("127.0.0.1:9");
  return *new CloudCamApiCaller(
      settings, [](const QUrl&) { return false; }, owner);
}

// Keeps a widget over the whole of another one.
class Cover : public QObject {
 public:
  Cover(QWidget* cover, QWidget* area) : QObject(cover), cover_(cover) {
    area->installEventFilter(this);
    cover->setGeometry(area->rect());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      cover_->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return false;
  }

 private:
  QWidget* cover_;
};

// The list on the Cloud tab, made while logged out so that it loads nothing by itself.
CloudDevicesContent* showList(HomePage& page, bool chooser) {
  page.selectTab(HomePage::cloudTab);
  QWidget* area = page.tabContent();
  auto* list =
      new CloudDevicesContent(offlineCaller(&page),
                              chooser ? CloudDevicesContent::ChosenHandler([](const Camera&) {})
                                      : CloudDevicesContent::ChosenHandler(),
                              chooser, area);
  new Cover(list, area);
  list->show();
  list->raise();
  return list;
}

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

QList<Camera> sampleCameras() {
  return {camera("cam-1", "Front door", "IPC322LB-SF28-A", "UNV0001", "grp-1"),
          camera("cam-2", "Side door", "IPC322LB-SF28-A", "UNV21000", "grp-1"),
          camera("cam-3", "Register 1", "IPC3612LB-ADF28K", "UNV0003", "grp-2"),
          camera("cam-4", "Register 2", "IPC3612LB-ADF28K", "UNV21001", "grp-2"),
          camera("cam-5", "Stock room 倉庫", "FD9380-HTV", "VVT21002", "grp-2"),
          camera("cam-6", "Old camera", "IPC322LB-SF28-A", "UNV21003", "grp-removed")};
}

void openLogInPanel(HomePage& page, LogInHelperContent::Step step) {
  page.selectTab(HomePage::cloudTab);
  auto* panel = new LogInHelperContent(offlineCaller(&page));
  panel->open(&page);
  panel->switchToStep(step);
}

void openInformation(HomePage& page, bool chooser) {
  showList(page, chooser)->setItems({sampleGroups()[0], sampleCameras()[0]});
  state().setLoggedIn(true);
  if (auto* row = page.findChild<QAbstractButton*>(QStringLiteral("cameraRow"))) {
    row->click();
  }
}

}  // namespace

QList<GalleryScene> cloudScenes() {
  using Step = LogInHelperContent::Step;
  QList<GalleryScene> scenes;
  const std::pair<Step, const char*> steps[] = {{Step::authorizing, "authorizing"},
                                                {Step::receiving, "receiving"},
                                                {Step::finished, "finished"},
                                                {Step::showingError, "showing_error"}};
  for (const auto& [step, name] : steps) {
    scenes.append({QStringLiteral("log_in_") + QLatin1String(name), [step = step](HomePage& page) {
                     openLogInPanel(page, step);
                   }});
  }
  scenes.append({QStringLiteral("log_in_showing_error_investigation"), [](HomePage& page) {
                   state().setInvestigationMode(true);
                   openLogInPanel(page, Step::showingError);
                 }});

  scenes.append({QStringLiteral("cloud_list_logged_out"), [](HomePage& page) {
                   showList(page, false);
                 }});
  scenes.append({QStringLiteral("cloud_list_empty_project"), [](HomePage& page) {
                   showList(page, false);
                   state().setLoggedIn(true);
                 }});
  scenes.append({QStringLiteral("cloud_list_grouped"), [](HomePage& page) {
                   showList(page, false)
                       ->setItems(
                           CloudDevicesContent::arrangedItems(sampleGroups(), sampleCameras()));
                   state().setLoggedIn(true);
                 }});
  scenes.append({QStringLiteral("cloud_list_grouped_searching"), [](HomePage& page) {
                   showList(page, false)
                       ->setItems(
                           CloudDevicesContent::arrangedItems(sampleGroups(), sampleCameras()));
                   state().setLoggedIn(true);
                   state().setSearching(true);
                 }});
  scenes.append({QStringLiteral("cloud_list_chooser_progress"), [](HomePage& page) {
                   showList(page, true);
                   state().setLoggedIn(true);
                   state().setSearching(true);
                 }});

  scenes.append({QStringLiteral("cloud_device_information"), [](HomePage& page) {
                   openInformation(page, false);
                 }});
  scenes.append({QStringLiteral("cloud_device_information_chooser"), [](HomePage& page) {
                   openInformation(page, true);
                 }});
  scenes.append({QStringLiteral("cloud_device_information_copied"), [](HomePage& page) {
                   openInformation(page, false);
                   if (auto* copy = page.findChild<QAbstractButton*>(
                           QStringLiteral("serialNumberCopyButton"))) {
                     copy->click();
                   }
                 }});
  return scenes;
}
