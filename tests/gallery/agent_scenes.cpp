// Every step of the dialogs that act on a camera's Elvaro agent. The dialogs are taken straight
// to a step, so none of them talks to an agent.
#include <QCoreApplication>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "uis/client_enabler_dialog.h"
#include "uis/custom_config_receiver_dialog.h"
#include "uis/custom_config_sender_dialog.h"
#include "uis/home_page.h"
#include "uis/setting_initializer_dialog.h"
#include "uis/stream_integration_enabler_dialog.h"
#include "uis/tesmo_logs_receiver_dialog.h"

namespace {

// Builds the gallery's scenes for six dialogs, where a scene is a name, a function that puts the
// home page into a state and a function that checks what is then on show. scene() makes the three
// from a dialog factory, an Expected and the arguments of that dialog's showOffline(). When a
// scene runs, the shared state is set first, then the dialog is made, opened over the page and
// moved to its step; expect() later turns the Expected into checks. The functions run after
// agentScenes() has returned, so they hold copies of all they need.
Device camera() {
  return Device(QStringLiteral("127.0.0.1"), QStringLiteral("Entrance"), QStringLiteral("IPC322"),
                QStringLiteral("UNV0001"));
}

// Error steps show "Copy exception" as they do in investigation mode.
void setUpState() {
  // This state is shared by the whole program and nothing here sets it back. Each scene sets both
  // flags itself, so none depends on which scene ran before it.
  AppStates::commonStateProvider().setProMode(true);
  AppStates::commonStateProvider().setInvestigationMode(true);
}

// The English source text, left untranslated here because expect() translates it in the context of
// the dialog on show. All six dialogs are expected to use this exact wording, so a change of the
// text in one of them needs its own string here.
const char* const noAnswer = "Could not communicate properly with the network camera.";

// What a scene's step shows, after the step's name: introducing (the forward button enabled),
// choosing (it disabled), a work step, its long wait (with a way out), finished, an error.
enum class Shows { introducing, choosing, working, waitedLong, finished, error };

// An aggregate, so a scene names just the members it needs: {Shows::working} leaves the rest at
// their defaults. The pointers are kept, not the texts, and are read long after the scene list was
// built; string literals live long enough, a temporary string's data would not.
struct Expected {
  Shows shows;
  // The translation context of the message, which is the dialog's class name. Read for
  // Shows::error alone, where it and the message must both be set.
  const char* context = nullptr;
  const char* message = nullptr;  // of an error step
  // The object name of the button that leads on, read for introducing and choosing. The setting
  // initializer is the one dialog here that overrides it, with "okButton".
  const char* forward = "nextButton";
};

// The switch has no default branch, so a compiler that warns about unhandled enumeration values
// points here when Shows gains one.
void expect(SceneCheck& check, const Expected& expected) {
  switch (expected.shows) {
    case Shows::introducing:
      steps::explanation(check, QLatin1String(expected.forward), true);
      check.enabled(QStringLiteral("cancelButton"));
      break;
    case Shows::choosing:
      steps::explanation(check, QLatin1String(expected.forward), false);
      break;
    case Shows::working:
      steps::progress(check);
      // Together with the next case this pins down the rule of patientButtons(): no Cancel while
      // the peer may still answer, and an enabled one once the wait is over.
      check.hidden(QStringLiteral("cancelButton"));
      break;
    case Shows::waitedLong:
      steps::progress(check);
      check.enabled(QStringLiteral("cancelButton"));
      break;
    case Shows::finished:
      steps::finished(check);
      break;
    case Shows::error:
      // Translated when the check runs, not when the list is built, so the expected text follows
      // the language in use at that moment. Without a translation, Qt returns the English source
      // text.
      steps::error(check, QCoreApplication::translate(expected.context, expected.message));
      break;
  }
}

// Dialog is deduced from the std::function, which a bare lambda would not allow; that is why the
// callers first store their factories in typed variables. Arguments are whatever the dialog's
// showOffline() takes, so one template serves dialogs with different signatures.
template <typename Dialog, typename... Arguments>
GalleryScene scene(const QString& name, std::function<Dialog*()> make, Expected expected,
                   Arguments... arguments) {
  // The factory and the arguments are captured by copy, because the locals of agentScenes() are
  // gone when the scene runs.
  return {name,
          [make, arguments...](HomePage& page) {
            // Comes before the dialog is made, so that its buttons are built with investigation
            // mode already on.
            setUpState();
            Dialog* dialog = make();
            dialog->open(&page);
            // Comes after open(), so that the scene's step is the one left on show.
            dialog->showOffline(arguments...);
          },
          [expected](SceneCheck& check) {
            expect(check, expected);
          }};
}

}  // namespace

QList<GalleryScene> agentScenes() {
  QList<GalleryScene> scenes;

  using ClientStep = ClientEnablerDialog::Step;
  // Four scenes for each direction, told apart by the prefix, as in client_enabler_enable_sending
  // and client_enabler_disable_sending.
  for (bool enable : {true, false}) {
    const QString prefix = enable ? QStringLiteral("client_enabler_enable_")
                                  : QStringLiteral("client_enabler_disable_");
    // Captures the flag by value: the loop variable no longer exists when the factory is called.
    const std::function<ClientEnablerDialog*()> make = [enable] {
      return new ClientEnablerDialog(camera(), enable);
    };
    scenes.append(
        scene(prefix + QStringLiteral("sending"), make, {Shows::working}, ClientStep::sending));
    // The same step as the scene before; the added true asks for the state after the long wait, so
    // the expectation changes from working to waitedLong. The two must be changed together.
    scenes.append(scene(prefix + QStringLiteral("sending_waited_long"), make, {Shows::waitedLong},
                        ClientStep::sending, true));
    scenes.append(
        scene(prefix + QStringLiteral("finished"), make, {Shows::finished}, ClientStep::finished));
    scenes.append(scene(prefix + QStringLiteral("error"), make,
                        {Shows::error, "ClientEnablerDialog", noAnswer}, ClientStep::showingError));
  }

  using StreamStep = StreamIntegrationEnablerDialog::Step;
  for (bool enable : {true, false}) {
    const QString prefix = enable ? QStringLiteral("stream_integration_enable_")
                                  : QStringLiteral("stream_integration_disable_");
    const std::function<StreamIntegrationEnablerDialog*()> make = [enable] {
      return new StreamIntegrationEnablerDialog(camera(), enable);
    };
    scenes.append(scene(prefix + QStringLiteral("sending"), make, {Shows::working},
                        StreamStep::sending, false));
    scenes.append(scene(prefix + QStringLiteral("sending_waited_long"), make, {Shows::waitedLong},
                        StreamStep::sending, true));
    scenes.append(scene(prefix + QStringLiteral("finished"), make, {Shows::finished},
                        StreamStep::finished, false));
    scenes.append(scene(prefix + QStringLiteral("error"), make,
                        {Shows::error, "StreamIntegrationEnablerDialog", noAnswer},
                        StreamStep::showingError, false));
  }

  using SettingStep = SettingInitializerDialog::Step;
  const std::function<SettingInitializerDialog*()> makeSetting = [] {
    return new SettingInitializerDialog(camera());
  };
  // The two null pointers fill context and message, which an introducing step does not read, to
  // reach the fourth member, the button's name.
  scenes.append(scene(QStringLiteral("setting_initializer_introducing"), makeSetting,
                      {Shows::introducing, nullptr, nullptr, "okButton"}, SettingStep::introducing,
                      false));
  scenes.append(scene(QStringLiteral("setting_initializer_sending"), makeSetting, {Shows::working},
                      SettingStep::sending, false));
  scenes.append(scene(QStringLiteral("setting_initializer_sending_waited_long"), makeSetting,
                      {Shows::waitedLong}, SettingStep::sending, true));
  scenes.append(scene(QStringLiteral("setting_initializer_finished"), makeSetting,
                      {Shows::finished}, SettingStep::finished, false));
  scenes.append(scene(QStringLiteral("setting_initializer_error"), makeSetting,
                      {Shows::error, "SettingInitializerDialog", noAnswer},
                      SettingStep::showingError, false));

  using SenderStep = CustomConfigSenderDialog::Step;
  using SenderError = CustomConfigSenderDialog::ErrorCode;
  const std::function<CustomConfigSenderDialog*()> makeSender = [] {
    return new CustomConfigSenderDialog(camera());
  };
  // The steps that differ just in name, step and expectation. The long wait and the errors stand
  // apart below, since they need another flag or an error code.
  const std::tuple<const char*, SenderStep, Shows> senderSteps[] = {
      {"introducing", SenderStep::introducing, Shows::introducing},
      {"choosing", SenderStep::choosing, Shows::choosing},
      {"sending", SenderStep::sending, Shows::working},
      {"finished", SenderStep::finished, Shows::finished}};
  for (const auto& [name, step, shows] : senderSteps) {
    // The table's name completes the scene's name: "choosing" gives custom_config_sender_choosing.
    // These steps carry no failure, hence ErrorCode none.
    scenes.append(scene(QStringLiteral("custom_config_sender_") + QLatin1String(name), makeSender,
                        {shows}, step, SenderError::none, false));
  }
  scenes.append(scene(QStringLiteral("custom_config_sender_sending_waited_long"), makeSender,
                      {Shows::waitedLong}, SenderStep::sending, SenderError::none, true));
  const std::tuple<const char*, SenderError, const char*> senderErrors[] = {
      {"loading_failed", SenderError::loadingFailed,
       "Loading custom config from local storage failed."},
      {"sending_failed", SenderError::sendingFailed, noAnswer},
      {"operation_canceled", SenderError::operationCanceled, "Operation canceled."}};
  // Every error code shows the same step, so the code alone selects the message. For example,
  // loadingFailed makes custom_config_sender_error_loading_failed, which expects the text about
  // loading from local storage.
  for (const auto& [name, code, message] : senderErrors) {
    scenes.append(scene(QStringLiteral("custom_config_sender_error_") + QLatin1String(name),
                        makeSender, {Shows::error, "CustomConfigSenderDialog", message},
                        SenderStep::showingError, code, false));
  }

  using ReceiverStep = CustomConfigReceiverDialog::Step;
  using ReceiverError = CustomConfigReceiverDialog::ErrorCode;
  const std::function<CustomConfigReceiverDialog*()> makeReceiver = [] {
    return new CustomConfigReceiverDialog(camera());
  };
  const std::tuple<const char*, ReceiverStep, Shows> receiverSteps[] = {
      {"introducing", ReceiverStep::introducing, Shows::introducing},
      {"receiving", ReceiverStep::receiving, Shows::working},
      {"finished", ReceiverStep::finished, Shows::finished}};
  for (const auto& [name, step, shows] : receiverSteps) {
    scenes.append(scene(QStringLiteral("custom_config_receiver_") + QLatin1String(name),
                        makeReceiver, {shows}, step, ReceiverError::none, false));
  }
  scenes.append(scene(QStringLiteral("custom_config_receiver_receiving_waited_long"), makeReceiver,
                      {Shows::waitedLong}, ReceiverStep::receiving, ReceiverError::none, true));
  // A camera without a custom config has a code and a message of its own, apart from noAnswer,
  // which stands for failed communication.
  const std::tuple<const char*, ReceiverError, const char*> receiverErrors[] = {
      {"receiving_failed", ReceiverError::receivingFailed, noAnswer},
      {"saving_failed", ReceiverError::savingFailed,
       "Saving custom config to local storage failed."},
      {"operation_canceled", ReceiverError::operationCanceled, "Operation canceled."},
      {"not_found", ReceiverError::notFound, "No custom config found for this network camera."}};
  for (const auto& [name, code, message] : receiverErrors) {
    scenes.append(scene(QStringLiteral("custom_config_receiver_error_") + QLatin1String(name),
                        makeReceiver, {Shows::error, "CustomConfigReceiverDialog", message},
                        ReceiverStep::showingError, code, false));
  }

  using LogsStep = TesmoLogsReceiverDialog::Step;
  using LogsError = TesmoLogsReceiverDialog::ErrorCode;
  const std::function<TesmoLogsReceiverDialog*()> makeLogs = [] {
    return new TesmoLogsReceiverDialog(camera());
  };
  // As with the config receiver, there is no choosing step in this table: introducing leads with
  // an enabled forward button.
  const std::tuple<const char*, LogsStep, Shows> logsSteps[] = {
      {"introducing", LogsStep::introducing, Shows::introducing},
      {"receiving", LogsStep::receiving, Shows::working},
      {"finished", LogsStep::finished, Shows::finished}};
  for (const auto& [name, step, shows] : logsSteps) {
    scenes.append(scene(QStringLiteral("tesmo_logs_receiver_") + QLatin1String(name), makeLogs,
                        {shows}, step, LogsError::none, false));
  }
  scenes.append(scene(QStringLiteral("tesmo_logs_receiver_receiving_waited_long"), makeLogs,
                      {Shows::waitedLong}, LogsStep::receiving, LogsError::none, true));
  const std::tuple<const char*, LogsError, const char*> logsErrors[] = {
      {"receiving_failed", LogsError::receivingFailed, noAnswer},
      {"saving_failed", LogsError::savingFailed, "Saving logs to local storage failed."},
      {"operation_canceled", LogsError::operationCanceled, "Operation canceled."}};
  for (const auto& [name, code, message] : logsErrors) {
    scenes.append(scene(QStringLiteral("tesmo_logs_receiver_error_") + QLatin1String(name),
                        makeLogs, {Shows::error, "TesmoLogsReceiverDialog", message},
                        LogsStep::showingError, code, false));
  }
  // The list holds 44 scenes: 8 for the client enabler, 8 for stream integration, 5 for the
  // setting initializer, 8 each for the config sender and receiver, and 7 for the logs.
  return scenes;
}
