#include "gallery/scenes.h"

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QMenu>

#include "uis/about_dialog.h"
#include "uis/app_states.h"
#include "uis/change_setting_file.h"
#include "uis/custom_uis.h"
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

void clickIn(QWidget& root, const char* objectName) {
  if (auto* button = root.findChild<QAbstractButton*>(QLatin1String(objectName))) {
    button->click();
  }
}

QList<GalleryScene> moreScenes() {
  QList<GalleryScene> scenes = {
      {QStringLiteral("about"),
       [](HomePage& page) {
         page.selectTab(HomePage::moreTab);
         (new AboutDialog(QStringLiteral("1.0.0")))->open(&page);
       }},
      {QStringLiteral("about_licenses"),
       [](HomePage& page) {
         page.selectTab(HomePage::moreTab);
         (new AboutDialog(QStringLiteral("1.0.0")))->open(&page);
         clickIn(page, "viewLicensesButton");
       }},
  };
  using Step = ChangeSettingFileDialog::Step;
  const std::pair<Step, const char*> steps[] = {
      {Step::selectInputFile, "select_input_file"},
      {Step::fileWaiting, "file_waiting"},
      {Step::waiting, "waiting"},
      {Step::selectOutputFile, "select_output_file"},
      {Step::finished, "finished"},
      {Step::showingErrorNotSelectFile, "error_not_select_file"},
      {Step::showingErrorEncodeDecode, "error_encode_decode"},
      {Step::showingErrorFileWrite, "error_file_write"},
  };
  for (bool encode : {false, true}) {
    for (const auto& [step, name] : steps) {
      scenes.append({QStringLiteral("change_setting_file_%1_%2")
                         .arg(encode ? QStringLiteral("encode") : QStringLiteral("decode"),
                              QLatin1String(name)),
                     [encode, step = step](HomePage& page) {
                       state().setProMode(true);
                       state().setInvestigationMode(true);
                       page.selectTab(HomePage::moreTab);
                       auto* dialog = new ChangeSettingFileDialog(encode);
                       dialog->open(&page);
                       dialog->switchToStep(step);
                     }});
    }
  }
  return scenes;
}

}  // namespace

namespace {

// A dialog whose step work fails in a way the dialog does not handle itself: the frame's own error
// step shows.
class EscapingWorkDialog : public WizardDialog {
 public:
  EscapingWorkDialog() : WizardDialog(Options{QStringLiteral("Back up registration file")}) {
    startWork(work());
  }

 private:
  static QCoro::Task<> work() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence in 12 bytes of data"));
  }
  WizardStep buildStep() override { return {progressColumn(QStringLiteral("...")), {}}; }
};

}  // namespace

// The home page's own dialogs: the camera entry by address and the log-out confirmation; and the
// frame's error step for work that fails unhandled.
QList<GalleryScene> homePageDialogScenes() {
  return {
      {QStringLiteral("wizard_work_failed"),
       [](HomePage& page) {
         state().setInvestigationMode(true);
         (new EscapingWorkDialog)->open(&page);
       }},
      {QStringLiteral("home_add_camera_by_ip"),
       [](HomePage& page) {
         state().setSearching(false);
         if (auto* add = page.findChild<QAbstractButton*>(QStringLiteral("addButton"))) {
           add->click();
         }
       }},
      {QStringLiteral("home_logged_out"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         if (auto* account = page.findChild<QAbstractButton*>(QStringLiteral("accountButton"))) {
           account->click();
         }
         if (QMenu* menu = page.accountMenu()) {
           menu->findChild<QAction*>(QStringLiteral("logOutAction"))->trigger();
           menu->close();
         }
       }},
  };
}

QList<GalleryScene> cloudScenes();
QList<GalleryScene> agentScenes();
QList<GalleryScene> localScenes();
QList<GalleryScene> deviceScenes();

QList<GalleryScene> galleryScenes() {
  QList<GalleryScene> scenes;
  scenes += homePageScenes();
  scenes += homePageDialogScenes();
  scenes += moreScenes();
  scenes += cloudScenes();
  scenes += localScenes();
  scenes += agentScenes();
  scenes += deviceScenes();
  return scenes;
}
