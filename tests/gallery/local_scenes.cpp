// The Local tab's list, filled offline: empty, searching, with registration marks, in pro mode.
#include "gallery/scenes.h"
#include "uis/app_states.h"
#include "uis/home_page.h"
#include "uis/local_devices_content.h"

namespace {

QList<Device> sampleDevices() {
  return {
      Device(QStringLiteral("192.168.0.10"), QStringLiteral("Stairs"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0010")),
      Device(QStringLiteral("192.168.0.9"), QStringLiteral("Lobby"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0009")),
      Device(QStringLiteral("10.0.0.20"), QStringLiteral("Gate"), QStringLiteral("FD9360"),
             QStringLiteral("VVT0020"), QStringLiteral("Vivotek")),
      Device(QStringLiteral("10.0.0.1"), QStringLiteral("Front%20door"), QStringLiteral("IPC2124"),
             QStringLiteral("UNV0001")),
  };
}

QList<Camera> projectCameras() {
  return {
      Camera{QStringLiteral("cam-0001"), QStringLiteral("Front door"), QStringLiteral("IPC2124"),
             QStringLiteral("UNV0001"), QStringLiteral("grp-1")},
      Camera{QStringLiteral("cam-0002"), QStringLiteral("Register 1"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0003"), QStringLiteral("grp-2")},
  };
}

// Fills the page's Local tab without discovery or cloud requests.
void showRows(HomePage& page, QList<Device> devices, std::optional<QList<Camera>> cameras) {
  if (page.selectedTab() != HomePage::localTab) {
    page.selectTab(HomePage::localTab);
  }
  if (auto* list = qobject_cast<LocalDevicesContent*>(page.tabContent())) {
    list->showOffline(std::move(devices), std::move(cameras));
  }
}

CommonState& state() {
  return AppStates::commonStateProvider();
}

}  // namespace

QList<GalleryScene> localScenes() {
  return {
      {QStringLiteral("local_list_empty"),
       [](HomePage& page) {
         showRows(page, {}, std::nullopt);
       }},
      {QStringLiteral("local_list_searching"),
       [](HomePage& page) {
         showRows(page, sampleDevices().mid(1, 2), std::nullopt);
         state().setSearching(true);
       }},
      {QStringLiteral("local_list_not_logged_in"),
       [](HomePage& page) {
         showRows(page, sampleDevices(), std::nullopt);
       }},
      {QStringLiteral("local_list_registered"),
       [](HomePage& page) {
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
       }},
      {QStringLiteral("local_list_pro_mode"),
       [](HomePage& page) {
         state().setProMode(true);
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
       }},
  };
}
