#include "gallery/scenes.h"

#include "uis/app_states.h"
#include "uis/home_page.h"

namespace {

CommonState& state() {
  return AppStates::commonStateProvider();
}

QList<GalleryScene> homePageScenes() {
  return {
      {QStringLiteral("home_local"),
       [](HomePage&) {
       }},
      {QStringLiteral("home_local_logged_in"),
       [](HomePage&) {
         state().setLoggedIn(true);
       }},
      {QStringLiteral("home_local_searching"),
       [](HomePage&) {
         state().setSearching(true);
       }},
      {QStringLiteral("home_local_pro_mode"),
       [](HomePage&) {
         state().setProMode(true);
       }},
      {QStringLiteral("home_cloud"),
       [](HomePage& page) {
         page.selectTab(HomePage::cloudTab);
       }},
      {QStringLiteral("home_cloud_logged_in_searching"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         state().setSearching(true);
         page.selectTab(HomePage::cloudTab);
       }},
      {QStringLiteral("home_more"),
       [](HomePage& page) {
         page.selectTab(HomePage::moreTab);
       }},
      {QStringLiteral("home_more_pro_mode"),
       [](HomePage& page) {
         state().setProMode(true);
         page.selectTab(HomePage::moreTab);
       }},
  };
}

}  // namespace

QList<GalleryScene> galleryScenes() {
  QList<GalleryScene> scenes;
  scenes += homePageScenes();
  return scenes;
}
