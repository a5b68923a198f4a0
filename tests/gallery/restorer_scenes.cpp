// Every step of the admin password prompt, the admin log-in helper and the device restorer. The
// dialogs are taken straight to a step, so none of them talks to a camera.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "uis/admin_log_in_helper_dialog.h"
#include "uis/admin_password_inputter_dialog.h"
#include "uis/device_restorer_dialog.h"
#include "uis/home_page.h"

namespace {

// One fixed device for the helper and restorer dialogs, so their scenes differ by step and not by
// camera. The address is loopback.
Device camera() {
  return Device(QStringLiteral("127.0.0.1"), QStringLiteral("Entrance"), QStringLiteral("IPC322"),
                QStringLiteral("UNV0001"));
}

// Error steps show "Copy exception" as they do in investigation mode.
void setUpState() {
  // Both modes live in the shared state provider, not in a dialog. The scenes call this before
  // they create their dialog, so a dialog that reads the modes while it is being built already
  // finds them on.
  AppStates::commonStateProvider().setProMode(true);
  AppStates::commonStateProvider().setInvestigationMode(true);
}

// Groups the dialogs' steps by what the user can do in them, so different steps can share one set
// of checks. working and waitedLong are both progress steps and differ in the way out: closed in
// the first, open in the second.
enum class Shows { introducing, working, waitedLong, finished, error };

// An aggregate, so a scene may write just {Shows::working} and leave the rest at the defaults. The
// pointers are not owned: they must point to string literals, because copies of this struct are
// kept in the check functions and read after restorerScenes() has returned.
struct Expected {
  Shows shows;
  const char* context = nullptr;
  const char* message = nullptr;  // of an error step
  // Used for error steps only. The restorer's errors keep this default, while the helper's error
  // step names "finishButton".
  const char* closeName = "closeButton";
};

// Turns the expected look into checks for the layout at hand. check.wide() picks the widget that
// leaves the dialog: the Cancel button in the wide layout, the icon in the bar otherwise.
void expect(SceneCheck& check, const Expected& expected) {
  switch (expected.shows) {
    case Shows::introducing:
      steps::explanation(check, QStringLiteral("nextButton"), true);
      // The full-window form closes with the icon of its bar instead of Cancel.
      if (check.wide()) {
        check.enabled(QStringLiteral("cancelButton"));
      } else {
        check.enabled(QStringLiteral("closeIconButton"));
      }
      break;
    case Shows::working:
      steps::progress(check);
      // Checked in both layouts: while work runs there must be no Cancel at all. In the
      // full-window form the icon stays in its bar and is only disabled.
      check.hidden(QStringLiteral("cancelButton"));
      if (!check.wide()) {
        check.disabled(QStringLiteral("closeIconButton"));
      }
      break;
    case Shows::waitedLong:
      // The same progress step as working, reached with patienceOver set to true. After a long
      // wait the user must be able to leave, so Cancel or the icon has to be enabled again.
      steps::progress(check);
      if (check.wide()) {
        check.enabled(QStringLiteral("cancelButton"));
      } else {
        check.enabled(QStringLiteral("closeIconButton"));
      }
      break;
    case Shows::finished:
      steps::finished(check);
      break;
    case Shows::error:
      // The message is translated when the check runs, with the dialog's own class name as
      // context. Its wording must equal the source text in the dialog letter by letter, since that
      // text is the lookup key.
      steps::error(check, QCoreApplication::translate(expected.context, expected.message),
                   QLatin1String(expected.closeName));
      break;
  }
}

// Dialog is deduced from the std::function argument, so callers must pass a variable of exactly
// that type; a bare lambda would not compile here. Step is deduced on its own and has to suit the
// dialog's showOffline().
template <typename Dialog, typename Step>
GalleryScene scene(const QString& name, std::function<Dialog*()> make, Expected expected, Step step,
                   bool patienceOver = false) {
  // Nothing is opened here. The two functions run later, after this call has returned, which is
  // why they capture by value.
  return {name,
          [make, step, patienceOver](HomePage& page) {
            setUpState();
            Dialog* dialog = make();
            dialog->open(&page);
            // Comes after open(), so the step is put on a dialog that already belongs to the page.
            // patienceOver set to true gives the look after a long wait.
            dialog->showOffline(step, patienceOver);
          },
          [expected](SceneCheck& check) {
            expect(check, expected);
          }};
}

// The prompt as the user sees it: with a text typed (shown or hidden) and a notice under it.
GalleryScene promptScene(const QString& name, const QString& typed, bool shown,
                         AdminPasswordInputterDialog::Notice notice) {
  using Notice = AdminPasswordInputterDialog::Notice;
  return {name,
          [typed, shown, notice](HomePage& page) {
            setUpState();
            auto* prompt = new AdminPasswordInputterDialog(QStringLiteral("127.0.0.1"),
                                                           QStringLiteral("Uniview"));
            prompt->open(&page);
            prompt->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(typed);
            // setChecked() sets the wanted state outright: with false an unchecked switch stays as
            // it is, where click() would flip it.
            prompt->findChild<QAbstractButton*>(QStringLiteral("showPasswordSwitch"))
                ->setChecked(shown);
            prompt->showNotice(notice);
          },
          [typed, shown, notice](SceneCheck& check) {
            // A missing or wrong widget gives a null field. Each condition below starts with
            // field, so that case is reported as a failed check instead of crashing the gallery.
            auto* field = qobject_cast<QLineEdit*>(check.shown(QStringLiteral("passwordField")));
            check.that(field && field->text() == typed, QStringLiteral("the typed text"));
            // Asks the window which child holds its focus. Unlike hasFocus(), this also works when
            // the window is not the active one.
            check.that(field && field->window()->focusWidget() == field,
                       QStringLiteral("the field has the focus"));
            // Compares two booleans, so it tests both directions: with shown false the echo mode
            // must not be Normal, with shown true it must be.
            check.that(field && (field->echoMode() == QLineEdit::Normal) == shown,
                       QStringLiteral("the text shown only while the switch is on"));
            check.text(
                QStringLiteral("wizardTitle"),
                QCoreApplication::translate("AdminPasswordInputterDialog", "Enter admin password"));
            check.text(QStringLiteral("passwordLabel"),
                       QCoreApplication::translate("AdminPasswordInputterDialog", "Password"));
            check.text(QStringLiteral("showPasswordLabel"),
                       QCoreApplication::translate("AdminPasswordInputterDialog", "Show password"));
            check.enabled(QStringLiteral("clearButton"));
            check.enabled(QStringLiteral("showPasswordSwitch"));
            check.enabled(QStringLiteral("cancelButton"));
            // Holds for the scene with no typed text too: an empty password does not disable OK.
            check.enabled(QStringLiteral("okButton"));
            switch (notice) {
              case Notice::none:
                // Without a notice the error text has to be hidden, not merely empty.
                check.hidden(QStringLiteral("passwordErrorText"));
                break;
              case Notice::passwordIncorrect:
                check.text(QStringLiteral("passwordErrorText"),
                           QCoreApplication::translate("AdminPasswordInputterDialog",
                                                       "Password is not correct"));
                break;
              case Notice::cameraUnreachable:
                check.text(QStringLiteral("passwordErrorText"),
                           QCoreApplication::translate(
                               "AdminPasswordInputterDialog",
                               "Could not connect to the camera. Check that it is reachable on "
                               "the network and try again."));
                break;
            }
          }};
}

}  // namespace

// Returns twenty scenes: five of the prompt, five of the helper and ten of the restorer.
QList<GalleryScene> restorerScenes() {
  QList<GalleryScene> scenes;
  using Notice = AdminPasswordInputterDialog::Notice;
  scenes.append(promptScene(QStringLiteral("admin_password_prompt"), {}, false, Notice::none));
  scenes.append(promptScene(QStringLiteral("admin_password_prompt_typed"), QStringLiteral("secret"),
                            false, Notice::none));
  scenes.append(promptScene(QStringLiteral("admin_password_prompt_shown"), QStringLiteral("secret"),
                            true, Notice::none));
  scenes.append(promptScene(QStringLiteral("admin_password_prompt_incorrect"),
                            QStringLiteral("secret"), false, Notice::passwordIncorrect));
  scenes.append(promptScene(QStringLiteral("admin_password_prompt_unreachable"),
                            QStringLiteral("secret"), false, Notice::cameraUnreachable));

  using HelperStep = AdminLogInHelperDialog::Step;
  // The type is spelled out instead of auto because scene() deduces the dialog class from it.
  const std::function<AdminLogInHelperDialog*()> makeHelper = [] {
    return new AdminLogInHelperDialog(camera());
  };
  scenes.append(scene(QStringLiteral("admin_log_in_helper_introducing"), makeHelper,
                      {Shows::introducing}, HelperStep::introducing));
  scenes.append(scene(QStringLiteral("admin_log_in_helper_sending"), makeHelper, {Shows::working},
                      HelperStep::sending));
  scenes.append(scene(QStringLiteral("admin_log_in_helper_sending_waited_long"), makeHelper,
                      {Shows::waitedLong}, HelperStep::sending, true));
  scenes.append(scene(QStringLiteral("admin_log_in_helper_finished"), makeHelper, {Shows::finished},
                      HelperStep::finished));
  scenes.append(scene(QStringLiteral("admin_log_in_helper_error"), makeHelper,
                      {Shows::error, "AdminLogInHelperDialog",
                       "Could not communicate properly with the network camera.", "finishButton"},
                      HelperStep::showingError));

  using RestorerStep = DeviceRestorerDialog::Step;
  const std::function<DeviceRestorerDialog*()> makeRestorer = [] {
    return new DeviceRestorerDialog(camera(), true);
  };
  // Entering the password and choosing the file count as working: the restorer itself is expected
  // to show progress meanwhile.
  const std::tuple<const char*, RestorerStep, Shows> restorerSteps[] = {
      {"introducing", RestorerStep::introducing, Shows::introducing},
      {"entering_password", RestorerStep::enteringPassword, Shows::working},
      {"waiting_file", RestorerStep::waitingFile, Shows::working},
      {"sending", RestorerStep::sending, Shows::working},
      {"finished", RestorerStep::finished, Shows::finished}};
  for (const auto& [name, step, shows] : restorerSteps) {
    // The name is the prefix plus the table entry, so "sending" becomes device_restorer_sending.
    // The table's values go in as arguments, which scene() copies, so its functions do not refer
    // to this local array.
    scenes.append(scene(QStringLiteral("device_restorer_") + QLatin1String(name), makeRestorer,
                        {shows}, step));
  }
  // Kept out of the table because it needs patienceOver, and because it shows the sending step a
  // second time with a different way out.
  scenes.append(scene(QStringLiteral("device_restorer_sending_waited_long"), makeRestorer,
                      {Shows::waitedLong}, RestorerStep::sending, true));
  const std::tuple<const char*, RestorerStep, const char*> restorerErrors[] = {
      {"not_select_file", RestorerStep::showingErrorNotSelectFile, "No file selected."},
      {"admin", RestorerStep::showingErrorAdmin, "Admin password not set"},
      {"socket", RestorerStep::showingErrorSocket, "There was a problem sending the file"},
      {"not_ini_file", RestorerStep::showingErrorNotIniFile,
       "It is not an elvaro configuration file."}};
  // These steps share one look and differ in their message. closeName is left out, so closeButton
  // is the expected way to leave.
  for (const auto& [name, step, message] : restorerErrors) {
    scenes.append(scene(QStringLiteral("device_restorer_error_") + QLatin1String(name),
                        makeRestorer, {Shows::error, "DeviceRestorerDialog", message}, step));
  }
  return scenes;
}
