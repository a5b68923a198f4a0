/*
 * Builds the full list of gallery scenes, each a name, a function that brings the home page to a
 * state and a function that checks what is then shown; a few add a fourth function that saves a
 * login. Building the list here only stores these functions, and the work happens when a scene is
 * run. The setup functions drive the page through its buttons, keys and tabs and through the
 * shared application state, which the checks read back. Since start-up and searches run
 * asynchronously, many setups first wait for them to settle. galleryScenes() at the end joins the
 * lists of this source with those defined elsewhere.
 */
#include "gallery/scenes.h"

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "models/app_states.h"
#include "models/delays.h"
#include "support/core_support.h"
#include "uis/about_dialog.h"
#include "uis/change_setting_file.h"
#include "uis/client_enabler_dialog.h"
#include "uis/home_page.h"
#include "uis/local_devices_content.h"
#include "uis/widgets/wizard_dialog.h"

namespace {

// The one shared state object: what a setup function sets here is what the page and the check
// functions see.
CommonState& state() {
  return AppStates::commonStateProvider();
}

// Falls back to the source text when no translation is installed, so the checks work in either
// case. The context is the name of the class that shows the text.
QString translated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// Does nothing if there is no such button, and a disabled button ignores the click. A setup that
// misses its target therefore goes on, and it is the scene's checks that have to notice. The
// search goes through the whole tree under root.
void click(QWidget& root, const char* objectName) {
  if (auto* button = root.findChild<QAbstractButton*>(QLatin1String(objectName))) {
    button->click();
  }
}

using home_page_states::started;

// The app bar of a list tab while nothing runs.
void idleBar(SceneCheck& check) {
  // Hidden strip and enabled button are checked together, the exact opposite of searchingBar().
  check.hidden(QStringLiteral("progressStrip"));
  check.enabled(QStringLiteral("refreshButton"));
}

// The app bar of a list tab while its list refreshes.
void searchingBar(SceneCheck& check) {
  check.shown(QStringLiteral("progressStrip"));
  check.disabled(QStringLiteral("refreshButton"));
}

// Scenes of the three tabs and the account menu. Each starts from a page that may still be
// starting, so a setup that needs it ready has to wait for that itself.
QList<GalleryScene> homePageScenes() {
  return {
      // The gallery binds no address: its run finds nothing, and says what to do next.
      {QStringLiteral("home_local"), started,
       [](SceneCheck& check) {
         check.shown(QStringLiteral("emptyState"));
         check.enabled(QStringLiteral("emptyAddCameraButton"));
         idleBar(check);
         check.enabled(QStringLiteral("addButton"));
         check.enabled(QStringLiteral("logInButton"));
         check.hidden(QStringLiteral("accountButton"));
       }},
      // At start, while the saved login is being renewed, Log in waits.
      {QStringLiteral("home_starting"), [](HomePage&) {},
       [](SceneCheck& check) {
         // The setup is empty on purpose: waiting with started() would let the start finish and
         // the state under test would be gone. The text given to that() says what is wrong when
         // the condition fails.
         check.that(!check.page().initialized(), QStringLiteral("the page has started"));
         check.disabled(QStringLiteral("logInButton"));
         check.hidden(QStringLiteral("accountButton"));
       },
       [] {
         // Takes no page: the saved login has to be there before the page looks for it at start.
         gallery_lab::saveLogin(false);
       }},
      {QStringLiteral("home_local_logged_in"),
       [](HomePage& page) {
         // Waits first, so that the page's own start-up is over before the login state is set by
         // hand.
         started(page);
         state().setLoggedIn(true);
       },
       [](SceneCheck& check) {
         check.enabled(QStringLiteral("accountButton"));
         check.hidden(QStringLiteral("logInButton"));
       }},
      // A discovery run in its first second (no address is bound: nothing is sent).
      {QStringLiteral("home_local_searching"),
       [](HomePage& page) { home_page_states::searchJustStarted(page); },
       [](SceneCheck& check) {
         searchingBar(check);
         // Adding a camera is blocked during a search, which is why openIpEntry() waits for the
         // search to end.
         check.disabled(QStringLiteral("addButton"));
       }},
      {QStringLiteral("home_cloud"),
       [](HomePage& page) {
         started(page);
         page.selectTab(HomePage::cloudTab);
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("logInHint"));
         idleBar(check);
         // Hidden, not just disabled: the Cloud tab has no manual adding.
         check.hidden(QStringLiteral("addButton"));
         check.enabled(QStringLiteral("logInButton"));
       }},
      // The Cloud tab's progress strip: the list of a project that the service is slow to send.
      {QStringLiteral("home_cloud_logged_in_searching"),
       [](HomePage& page) {
         started(page);
         // The first search has to be over, or the strip seen later could belong to it and not to
         // the slow project.
         gallery_lab::waitFor([] { return !state().searching(); });
         // Set before the login, so that the project is already chosen when the page reacts to
         // being logged in.
         state().setCurrentProjectID(QLatin1String(gallery_lab::slowProjectId));
         state().setLoggedIn(true);
         page.selectTab(HomePage::cloudTab);
       },
       [](SceneCheck& check) {
         searchingBar(check);
         check.shown(QStringLiteral("cloudDeviceList"));
         check.enabled(QStringLiteral("accountButton"));
       }},
      // Logged in with the saved login: the user and the projects, the current one checked.
      {QStringLiteral("home_account_menu"),
       [](HomePage& page) {
         // Here the state is not set by hand: the login saved by the scene's last function is
         // renewed by the page. Both conditions are needed, since the login may be done while a
         // search still runs.
         gallery_lab::waitFor([&] { return state().loggedIn() && !state().searching(); });
         click(page, "accountButton");
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("accountMenu"));
         check.text(QStringLiteral("accountEmail"), QStringLiteral("installer@elvaro.test"));
         check.shown(QStringLiteral("projectsHeading"));
         QMenu* menu = check.page().accountMenu();
         const auto action = [menu](const char* name) {
           // accountMenu() may give null; the lookup then gives null as well, and the checks below
           // fail cleanly.
           return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
         };
         QAction* current = action("project_prj-shibuya");
         QAction* other = action("project_prj-new-branch");
         // Menu entries are found by object name, "project_" followed by the project's id.
         // Checking one checked and one unchecked entry shows that the mark belongs to the current
         // project alone and is not set on both.
         check.that(current && current->isChecked() && current->isVisible(),
                    QStringLiteral("the current project is not checked"));
         check.that(other && !other->isChecked() && other->isVisible(),
                    QStringLiteral("another project is not listed unchecked"));
         QAction* logOut = action("logOutAction");
         check.that(logOut && logOut->isVisible() && logOut->isEnabled() &&
                        logOut->text() == translated("HomePage", "Log out"),
                    QStringLiteral("Log out is not offered"));
       },
       [] {
         gallery_lab::saveLogin(true);
       }},
      {QStringLiteral("home_more"), [](HomePage& page) { page.selectTab(HomePage::moreTab); },
       [](SceneCheck& check) {
         check.enabled(QStringLiteral("aboutEntry"));
         // Decrypting is offered in pro mode only; the next scene is the counterpart with the mode
         // on.
         check.hidden(QStringLiteral("decryptEntry"));
         check.hidden(QStringLiteral("refreshButton"));
       }},
      {QStringLiteral("home_more_pro_mode"),
       [](HomePage& page) {
         // Set before the tab is selected, so the tab is already in pro mode when it comes up.
         state().setProMode(true);
         page.selectTab(HomePage::moreTab);
       },
       [](SceneCheck& check) {
         check.enabled(QStringLiteral("decryptEntry"));
         check.enabled(QStringLiteral("encryptEntry"));
         check.enabled(QStringLiteral("aboutEntry"));
       }},
  };
}

// The snack bars of the hidden modes and of a copied exception.
QList<GalleryScene> snackBarScenes() {
  // Sends the real key combination instead of calling setProMode(), so the scene also covers the
  // key handling that shows the snack bar.
  const auto proModeKeys = [](HomePage& page) {
    QTest::keyClick(&page, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  };
  return {
      {QStringLiteral("snack_bar_pro_mode"), proModeKeys,
       [](SceneCheck& check) {
         check.snackBar(translated("KeyEventListener", "Moved to pro mode."));
         check.enabled(QStringLiteral("snackBarCloseButton"));
         // The message alone would not prove the switch, so the state is checked as well.
         check.that(state().proMode(), QStringLiteral("not in pro mode"));
       }},
      {QStringLiteral("snack_bar_investigation_mode"),
       [](HomePage& page) { QTest::keyClick(&page, Qt::Key_I, Qt::AltModifier); },
       [](SceneCheck& check) {
         check.snackBar(translated("KeyEventListener", "Moved to investigation mode."));
         check.that(state().investigationMode(), QStringLiteral("not in investigation mode"));
       }},
      {QStringLiteral("snack_bar_exception_copied"),
       [](HomePage& page) {
         // Must come before the dialog is built, because the copy button belongs to investigation
         // mode.
         state().setInvestigationMode(true);
         auto* dialog = new ClientEnablerDialog(
             Device(QStringLiteral("192.168.0.10"), QStringLiteral("Stairs"),
                    QStringLiteral("IPC322"), QStringLiteral("UNV0010")),
             true);
         dialog->open(&page);
         dialog->showOffline(ClientEnablerDialog::Step::showingError);
         // If the button were missing this would do nothing, and the snack bar check would fail.
         click(*dialog, "copyExceptionButton");
       },
       [](SceneCheck& check) {
         check.snackBar(translated("CopyButtons", "Exception is copied!"));
         // Copying must not close the dialog: its error stays on show beside the snack bar.
         check.shown(QStringLiteral("errorText"));
       }},
  };
}

// Returns two About scenes and sixteen of the setting file dialog: eight steps, each for decoding
// and encoding.
QList<GalleryScene> moreScenes() {
  QList<GalleryScene> scenes = {
      {QStringLiteral("about"),
       [](HomePage& page) {
         page.selectTab(HomePage::moreTab);
         (new AboutDialog(QStringLiteral("1.0.0")))->open(&page);
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("aboutIcon"));
         check.shown(QStringLiteral("aboutVersion"));
         check.enabled(QStringLiteral("viewLicensesButton"));
         check.hidden(QStringLiteral("licensesList"));
       }},
      {QStringLiteral("about_licenses"),
       [](HomePage& page) {
         page.selectTab(HomePage::moreTab);
         (new AboutDialog(QStringLiteral("1.0.0")))->open(&page);
         // Searches from the page, not the dialog: this works because open() has put the dialog
         // under the page.
         click(page, "viewLicensesButton");
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("licensesList"));
         check.enabled(QStringLiteral("backButton"));
         check.hidden(QStringLiteral("viewLicensesButton"));
       }},
  };
  using Step = ChangeSettingFileDialog::Step;
  // The look of a step, which picks the checks; several steps share one look.
  enum Kind { explanation, progress, finished, error };
  struct StepScene {
    Step step;
    const char* name;
    Kind kind;
    // Null unless kind is error, the only case that reads it.
    const char* message;
  };
  // Choosing the output file counts as progress: by then the work has started, and the full-screen
  // form can no longer be left from its bar.
  const StepScene steps[] = {
      {Step::selectInputFile, "select_input_file", explanation, nullptr},
      {Step::fileWaiting, "file_waiting", progress, nullptr},
      {Step::waiting, "waiting", progress, nullptr},
      {Step::selectOutputFile, "select_output_file", progress, nullptr},
      {Step::finished, "finished", finished, nullptr},
      {Step::showingErrorNotSelectFile, "error_not_select_file", error, "No file selected."},
      {Step::showingErrorEncodeDecode, "error_encode_decode", error,
       "conversion failed\nIt may not be the Elvaro configuration file."},
      {Step::showingErrorFileWrite, "error_file_write", error, "file could not be written."},
  };
  for (bool encode : {false, true}) {
    for (const StepScene& step : steps) {
      // Both parts are filled in by one arg() call. With encode false and the step "waiting" the
      // name is change_setting_file_decode_waiting. The functions copy what they need from the
      // table, because it is gone once this function returns; the literals it points to stay
      // valid.
      scenes.append({QStringLiteral("change_setting_file_%1_%2")
                         .arg(encode ? QStringLiteral("encode") : QStringLiteral("decode"),
                              QLatin1String(step.name)),
                     [encode, step = step.step](HomePage& page) {
                       state().setProMode(true);
                       state().setInvestigationMode(true);
                       page.selectTab(HomePage::moreTab);
                       auto* dialog = new ChangeSettingFileDialog(encode);
                       dialog->open(&page);
                       dialog->showOffline(step);
                     },
                     [step](SceneCheck& check) {
                       switch (step.kind) {
                         case explanation:
                           steps::explanation(check, QStringLiteral("nextButton"), true);
                           break;
                         case progress:
                           steps::progress(check);
                           break;
                         case finished:
                           steps::finished(check);
                           break;
                         case error:
                           // The message must match the dialog's source text exactly, line break
                           // included, or the translation lookup misses it.
                           steps::error(check, translated("ChangeSettingFileDialog", step.message),
                                        QStringLiteral("closeButton"));
                           break;
                       }
                       // The full-screen form can be left from its app bar only before the work
                       // starts.
                       if (!check.wide()) {
                         // The icon is disabled for the finished and error steps too, not just
                         // during progress: there the user leaves with the buttons of the step.
                         step.kind == explanation
                             ? check.enabled(QStringLiteral("closeIconButton"))
                             : check.disabled(QStringLiteral("closeIconButton"));
                       }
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
  // The work is started by the constructor, before the dialog is open. It runs at once up to its
  // first wait and fails only after that.
  EscapingWorkDialog()
      : WizardDialog(Options{.title = QStringLiteral("Back up registration file")}) {
    startWork(work());
  }

 private:
  // Static, so the coroutine holds no pointer to the dialog and does not depend on its members.
  static QCoro::Task<> work() {
    // A wait of zero still hands control back to the event loop. Without it the exception would be
    // thrown while the dialog is being constructed, before it could show anything.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // This detailed text is not what the user reads: the scene expects the frame's general
    // message, "An error occurred."
    throw FormatException(QStringLiteral("Invalid UTF-8 byte sequence in 12 bytes of data"));
  }
  // The step shown until the work fails. It has no buttons.
  WizardStep buildStep() override { return {progressColumn(QStringLiteral("...")), {}}; }
};

// Opens the address entry as a user would. The second wait is needed because the add button is
// disabled during a search, and a click on a disabled button is ignored, so the entry would not
// open.
void openIpEntry(HomePage& page) {
  started(page);
  gallery_lab::waitFor([] { return !state().searching(); });
  click(page, "addButton");
}

}  // namespace

// The home page's own dialogs: the camera entry by address and the log-out confirmation; and the
// frame's error step for work that fails unhandled.
QList<GalleryScene> homePageDialogScenes() {
  // The first scene tests the dialog frame and needs no finished start-up; the address scenes go
  // through openIpEntry(), which does the waiting.
  return {
      {QStringLiteral("wizard_work_failed"),
       [](HomePage& page) {
         state().setInvestigationMode(true);
         (new EscapingWorkDialog)->open(&page);
       },
       [](SceneCheck& check) {
         steps::error(check, translated("WizardDialog", "An error occurred."),
                      QStringLiteral("closeButton"));
       }},
      // Nothing typed yet: OK waits for an address.
      {QStringLiteral("home_add_camera_by_ip"), openIpEntry,
       [](SceneCheck& check) {
         check.enabled(QStringLiteral("ipAddressEdit"));
         // text() compares the whole content, so the empty string asserts that nothing has been
         // filled in beforehand.
         check.text(QStringLiteral("ipAddressEdit"), QString());
         check.disabled(QStringLiteral("okButton"));
         check.enabled(QStringLiteral("cancelButton"));
       }},
      {QStringLiteral("home_add_camera_by_ip_typed"),
       [](HomePage& page) {
         openIpEntry(page);
         if (auto* edit = page.findChild<QLineEdit*>(QStringLiteral("ipAddressEdit"))) {
           // Letters do not survive: only the address is left.
           QTest::keyClicks(edit, QStringLiteral("192.168.0.64x"));
         }
       },
       [](SceneCheck& check) {
         auto* edit = qobject_cast<QLineEdit*>(check.shown(QStringLiteral("ipAddressEdit")));
         // The keys are sent one by one, ending with an x. Twelve characters must remain, and OK
         // must be enabled for them.
         check.that(edit && edit->text() == QStringLiteral("192.168.0.64"),
                    QStringLiteral("the typed address is not shown as typed"));
         check.enabled(QStringLiteral("okButton"));
       }},
      // The camera is asked who it is (nothing answers at this loopback address; the wait is
      // real-time here, longer than the scene).
      {QStringLiteral("home_add_camera_by_ip_asking"),
       [](HomePage& page) {
         openIpEntry(page);
         if (auto* edit = page.findChild<QLineEdit*>(QStringLiteral("ipAddressEdit"))) {
           QTest::keyClicks(edit, QStringLiteral("127.0.0.9"));
           // Has to exist when Return is pressed, because the wait for the camera begins there.
           // With shortened delays the question could time out before the checks see the progress.
           // It lives only to the end of this block.
           const test_support::DelayScale realTime(1);
           QTest::keyClick(edit, Qt::Key_Return);
         }
       },
       [](SceneCheck& check) {
         steps::progress(check);
         check.text(QStringLiteral("progressText"),
                    translated("HomePage", "Asking the camera for its name and serial number..."));
         // Unlike the working steps of other dialogs, this wait can be cancelled from the
         // beginning.
         check.enabled(QStringLiteral("cancelButton"));
         check.hidden(QStringLiteral("okButton"));
       }},
      {QStringLiteral("home_logged_out"),
       [](HomePage& page) {
         state().setLoggedIn(true);
         click(page, "accountButton");
         if (QMenu* menu = page.accountMenu()) {
           // Triggers the action directly. That does not close an open menu as a mouse click
           // would, so the menu is closed by hand on the next line; the check expects it hidden.
           menu->findChild<QAction*>(QStringLiteral("logOutAction"))->trigger();
           menu->close();
         }
         // The saved login is removed from the keychain first.
         gallery_lab::waitFor([&] {
           // Both tests are needed: the button may not exist yet, or may exist without being
           // visible.
           auto* button = page.findChild<QWidget*>(QStringLiteral("messageButton"));
           return button && button->isVisible();
         });
       },
       [](SceneCheck& check) {
         check.text(QStringLiteral("messageText"),
                    translated("HomePage",
                               "Login information has been deleted. Please log in "
                               "again if necessary."));
         check.enabled(QStringLiteral("messageButton"));
         check.hidden(QStringLiteral("accountMenu"));
       }},
  };
}

// These functions are defined in other sources, restorerScenes() for one in restorer_scenes.cpp.
// The declarations stand outside the unnamed namespace because the functions need external
// linkage; a name or type that does not match shows up as a link error.
QList<GalleryScene> cloudScenes();
QList<GalleryScene> agentScenes();
QList<GalleryScene> localScenes();
QList<GalleryScene> deviceScenes();
QList<GalleryScene> restorerScenes();
QList<GalleryScene> maintenanceScenes();
QList<GalleryScene> registratorScenes();
QList<GalleryScene> batchRegistrationScenes();

namespace home_page_states {

// Returns once the page's start-up is done. Setups that click or change the login call it first,
// so that start-up cannot interfere with them.
void started(HomePage& page) {
  gallery_lab::waitFor([&] { return page.initialized(); });
}

// Leaves the page in the middle of a discovery run. started() is called before the scale changes,
// so only the run itself goes at real speed.
void searchJustStarted(HomePage& page) {
  started(page);
  const double scale = delays::scale();
  // Scale 1 means real-time delays. refresh() starts its waits under it, so the run lasts long
  // enough to be seen; at a smaller scale it could be over before the checks.
  delays::setScale(1);
  page.refresh();
  // The scale is global, so it is put back for whatever runs next.
  delays::setScale(scale);
}

}  // namespace home_page_states

// The one entry point that joins the groups, in this order. A new group needs a declaration above
// and a line here, or its scenes are not part of the gallery.
QList<GalleryScene> galleryScenes() {
  QList<GalleryScene> scenes;
  scenes += homePageScenes();
  scenes += snackBarScenes();
  scenes += homePageDialogScenes();
  scenes += moreScenes();
  scenes += cloudScenes();
  scenes += localScenes();
  scenes += agentScenes();
  scenes += deviceScenes();
  scenes += restorerScenes();
  scenes += maintenanceScenes();
  scenes += registratorScenes();
  scenes += batchRegistrationScenes();
  return scenes;
}
