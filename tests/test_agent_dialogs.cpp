// The dialogs that act on a camera's Elvaro agent, against the simulated camera: what each sends,
// what it shows at every step, its errors and its save rules, and closing it while it works.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "models/app_states.h"
#include "models/delays.h"
#include "models/tesmo_api_caller.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/client_enabler_dialog.h"
#include "uis/custom_config_receiver_dialog.h"
#include "uis/custom_config_sender_dialog.h"
#include "uis/setting_initializer_dialog.h"
#include "uis/stream_integration_enabler_dialog.h"
#include "uis/tesmo_logs_receiver_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// This test's own hosts, each a camera of its own at the agent's port: 127.74.0.x in English and
// 127.75.0.x in Japanese, so that both runs can go on at once.
QString host(int number) {
  // ownHost() adds one to the block when the test runs in Japanese, so the address depends on the
  // language and is valid only after initApplication() has chosen it.
  return test_support::ownHost(loopback::agentDialogs, 0, number);
}
// The well-behaved camera. init() resets its settings and recorded requests, so tests may change
// it freely and compare its request list exactly.
QString cameraHost() {
  return host(1);
}
// Takes a request and never answers it, which holds a dialog in its working step for as long as a
// test needs.
QString silentHost() {
  return host(2);
}
// Answers without the empty line that ends the HTTP header, so the reply cannot be parsed.
QString faultyHost() {
  return host(3);
}
QString trickleHost() {  // answers 16 bytes every 20 ms
  return host(4);
}
QString nobodyHost() {  // no agent listens here
  return host(9);
}

// The same sentence is expected for an agent that cannot be reached and for a malformed reply; the
// error code tells sending from receiving.
const QString kCommunication =
    QStringLiteral("Could not communicate properly with the network camera.");
const QString kCommunicationJa = QStringLiteral("ネットワークカメラと正しく通信できませんでした。");

// The address is what decides which simulated camera a dialog talks to; the other values are the
// same for all tests.
Device device(const QString& address) {
  return Device(address, QStringLiteral("Cam"), QStringLiteral("IPC-LAB"), QStringLiteral("SN1"));
}

// A file that cannot be opened gives a marker instead of empty bytes. The row that saves an empty
// config expects an empty file, and a missing one must not pass for it.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces any earlier content and reports a short write as a failure, so a test does not go on
// with half an input file.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing or hidden label gives "<no wizardTitle>", for example, so the comparison fails with
// the label's name instead of dereferencing null.
QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// Waits until the dialog has ended its work (finished or an error step, or closed).
template <typename Dialog>
QString settled(Dialog* dialog) {
  // The dialog may be deleted while the event loop runs, so it is watched through a QPointer and
  // its raw pointer is not used after this line.
  QPointer<Dialog> guard(dialog);
  // The result of the wait is ignored on purpose of the return value: if time runs out, the step
  // the dialog is stuck in is returned and shows up in the caller's comparison.
  test_support::waitUntil(
      [&] {
        return !guard || guard->stepName() == QLatin1String("_Step.finished") ||
               guard->stepName() == QLatin1String("_Step.showingError");
      },
      10000);
  return guard ? guard->stepName() : QStringLiteral("<closed>");
}

// Each dialog of these tests by its short name, made for a device, with the button that starts
// its work (none: the dialog starts by itself).
struct Made {
  // Not owned by this struct. Once opened on the test's window the dialog goes away with it, as
  // windowClosedWhileWorking() checks.
  WizardDialog* dialog;
  QString start;
};
// Lets the data tables name a dialog by a string. The table stores functions, not dialogs, so each
// call makes a new one. The name has to be one of the keys: for any other, value() gives a null
// function pointer.
Made makeDialog(const QString& name, const Device& device) {
  using Make = Made (*)(const Device&);
  static const QHash<QString, Make> table{
      {QStringLiteral("client"),
       [](const Device& d) {
         // The empty button name tells the caller that there is nothing to click: opening the
         // dialog already sends the command.
         return Made{new ClientEnablerDialog(d, true), {}};
       }},
      {QStringLiteral("stream"),
       [](const Device& d) {
         return Made{new StreamIntegrationEnablerDialog(d, true), {}};
       }},
      {QStringLiteral("setting"),
       [](const Device& d) {
         // This dialog is started with OK, whereas the three transfer dialogs below are started
         // with Next.
         return Made{new SettingInitializerDialog(d), QStringLiteral("okButton")};
       }},
      {QStringLiteral("sender"),
       [](const Device& d) {
         return Made{new CustomConfigSenderDialog(d), QStringLiteral("nextButton")};
       }},
      {QStringLiteral("receiver"),
       [](const Device& d) {
         return Made{new CustomConfigReceiverDialog(d), QStringLiteral("nextButton")};
       }},
      {QStringLiteral("logs"),
       [](const Device& d) {
         return Made{new TesmoLogsReceiverDialog(d), QStringLiteral("nextButton")};
       }},
  };
  return table.value(name)(device);
}

}  // namespace

// The simulated cameras are started once for the whole run, while the window and the folder are
// new for each test. Qt Test calls init() and cleanup() around every data row, so rows do not see
// each other's files or dialogs. A slot whose name ends in _data fills the table for the test of
// the same name.
class TestAgentDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;
  // Parent window of the opened dialogs; resetting it takes the ones still open with it.
  std::unique_ptr<QWidget> window_;
  // Replaced in init(), and QTemporaryDir deletes the old folder with its files at that point.
  std::unique_ptr<QTemporaryDir> folder_;

  // Just builds the name and creates nothing, so "no/such/folder/x" stays a path whose folder does
  // not exist.
  QString path(const QString& name) const { return folder_->filePath(name); }

  // Returns the dialog with its concrete type, so that a test can make, open and keep it in one
  // statement and still call that type's own methods.
  template <typename Dialog>
  Dialog* open(Dialog* dialog) {
    dialog->open(window_.get());
    return dialog;
  }

  // Clicks the dialog's Next or OK and waits for the end of its work.
  template <typename Dialog>
  QString proceed(Dialog* dialog, const QString& button = QStringLiteral("nextButton")) {
    // A button that is missing, hidden or disabled gives "<no okButton>", for example, in place of
    // a step name, so the caller's comparison fails at once instead of waiting for work that was
    // never started.
    if (!test_support::click(button, dialog)) {
      return QStringLiteral("<no %1>").arg(button);
    }
    return settled(dialog);
  }

 private Q_SLOTS:
  void initTestCase() {
    // Has to come first: the host names below depend on the language chosen here.
    test_support::initApplication();
    // nobodyHost() is left out deliberately, so that connecting to it fails. The trickling camera
    // has 1024 bytes of logs, sent in 64 pieces of 16 bytes at 20 ms each, which takes about 1.3
    // s.
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", cameraHost()}},
        QJsonObject{{"address", silentHost()}, {"fault", "silent"}},
        QJsonObject{{"address", faultyHost()}, {"fault", "noEmptyLine"}},
        QJsonObject{{"address", trickleHost()},
                    {"fault", "trickle"},
                    {"trickleBytes", 16},
                    {"trickleIntervalMs", 20},
                    {"logsSize", 1024}},
    });
    // When initTestCase() fails, Qt Test runs none of the tests, so they can use lab_ without a
    // check.
    QVERIFY(lab_);
  }

  void init() {
    // Investigation mode, which some tests turn on, must not carry over:
    // customConfigSenderErrors() expects the button for copying an exception to be absent.
    AppStates::commonStateProvider().reset();
    // Null means that the camera has no custom config, which differs from an empty one. The size
    // of 5000 bytes is what logsSaved() expects to find in the saved file.
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", 1},
                                     {"streamIntegration", false},
                                     {"customConfig", QJsonValue::Null},
                                     {"logsSize", 5000}}));
    // The camera lives through the whole run, and requests left from an earlier test would break
    // the checks for an exact or empty request list.
    lab_->clearRequests(cameraHost());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() {
    // The error tests leave their dialogs open; those end here, before the next test resets the
    // state they use.
    window_.reset();
    // Connections of dialogs that went away end on the next turns of the event loop.
    QTest::qWait(20);
  }

  // --- Switches -------------------------------------------------------------------------------

  void clientEnablerSendsAtOnce_data() {
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<int>("statusAfter");
    // Each row starts from the status that the command has to change, 1 to 3 or 3 to 1, so a
    // command without effect fails the check at the end.
    QTest::newRow("enable") << true << 1 << 3;
    QTest::newRow("disable") << false << 3 << 1;
  }

  void clientEnablerSendsAtOnce() {
    QFETCH(bool, enable);
    QFETCH(int, statusBefore);
    QFETCH(int, statusAfter);
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", statusBefore}}));
    auto* dialog = open(new ClientEnablerDialog(device(cameraHost()), enable));
    // Read before the event loop gets another turn from the test: the dialog must be sending as
    // soon as it is open, without a click.
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.sending"));
    QCOMPARE(labelText("wizardTitle", dialog),
             enable ? text(QStringLiteral("Enable Elvaro"), QStringLiteral("Elvaroの有効化"))
                    : text(QStringLiteral("Disable Elvaro"), QStringLiteral("Elvaroの無効化")));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Sending information to device..."),
                  QStringLiteral("デバイスに情報を送信中です...")));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(
        labelText("finishedText", dialog),
        enable
            ? text(QStringLiteral("Elvaro enabled!"), QStringLiteral("Elvaroを有効化しました!"))
            : text(QStringLiteral("Elvaro disabled!"), QStringLiteral("Elvaroを無効化しました!")));
    // The request is compared byte for byte, header order included. The body is 16 bytes long for
    // true and 17 for false, which the Content-Length has to match.
    const QByteArray body = enable ? "{\"Enabled\":true}" : "{\"Enabled\":false}";
    QCOMPARE(lab_->requests(cameraHost()),
             QList<QByteArray>{"POST /Enabled HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body});
    QCOMPARE(lab_->camera(cameraHost()).value("clientStatus").toInt(), statusAfter);
    // The dialog is deleted at some time after the click, so the guard is set up first and the
    // test waits for it to become null.
    QPointer<ClientEnablerDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  void streamIntegrationEnablerSendsAtOnce_data() {
    QTest::addColumn<bool>("enable");
    QTest::newRow("enable") << true;
    QTest::newRow("disable") << false;
  }

  void streamIntegrationEnablerSendsAtOnce() {
    QFETCH(bool, enable);
    // Starts from the opposite value, so that the final check can pass only if the command changed
    // it.
    QVERIFY(lab_->set(cameraHost(), {{"streamIntegration", !enable}}));
    auto* dialog = open(new StreamIntegrationEnablerDialog(device(cameraHost()), enable));
    QCOMPARE(labelText("wizardTitle", dialog),
             enable ? text(QStringLiteral("Enable stream integration"),
                           QStringLiteral("ストリーム統合の有効化"))
                    : text(QStringLiteral("Disable stream integration"),
                           QStringLiteral("ストリーム統合の無効化")));
    QCOMPARE(settled(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Stream integration setteing has been updated. This camera will "
                                 "restart soon."),
                  QStringLiteral("ストリーム統合設定が更新されました。このカメラはまもなく再起動"
                                 "します。")));
    // One command must cause exactly one request, without a repeat or an extra query.
    QCOMPARE(lab_->requests(cameraHost()).size(), 1);
    QCOMPARE(lab_->camera(cameraHost()).value("streamIntegration").toBool(), enable);
  }

  // Unlike the two switches, this dialog has to wait for a confirmation. The test runs it once to
  // the end and once to Cancel.
  void settingInitializerAsksFirst() {
    auto* dialog = open(new SettingInitializerDialog(device(cameraHost())));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Apply recommended settings"), QStringLiteral("推奨設定の適用")));
    // Compares just the opening of the explanation, so its later sentences can change without
    // touching this test.
    QVERIFY(labelText("stepText", dialog)
                .startsWith(text(QStringLiteral("This operation applies recommended settings"),
                                 QStringLiteral("この操作はカメラに推奨設定を適用します。"))));
    // init() does not reset this counter, so the test compares it with its value before the click
    // rather than with 1.
    const int before = lab_->camera(cameraHost()).value("videoSettingsRequests").toInt();
    QCOMPARE(proceed(dialog, QStringLiteral("okButton")), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Applying settings has been requested. This camera will restart "
                                 "soon."),
                  QStringLiteral("設定の適用を要求しました。このカメラはまもなく再起動します。")));
    QCOMPARE(lab_->camera(cameraHost()).value("videoSettingsRequests").toInt(), before + 1);

    // Cancel sends nothing.
    lab_->clearRequests(cameraHost());
    auto* cancelled = open(new SettingInitializerDialog(device(cameraHost())));
    QPointer<SettingInitializerDialog> guard(cancelled);
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), cancelled));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    // A request sent by mistake would need a moment to arrive; without this pause the check for an
    // empty list could pass too early.
    QTest::qWait(50);
    QVERIFY(lab_->requests(cameraHost()).isEmpty());
  }

  // A command that cannot reach the agent ends in the communication error, not in success.
  void switchesReportAnUnreachableAgent_data() {
    // Holds a key of the table in makeDialog().
    QTest::addColumn<QString>("dialog");
    QTest::newRow("client enabler") << "client";
    QTest::newRow("stream integration enabler") << "stream";
    QTest::newRow("setting initializer") << "setting";
  }

  void switchesReportAnUnreachableAgent() {
    QFETCH(QString, dialog);
    // The button for copying the exception, clicked below, is offered in investigation mode.
    AppStates::commonStateProvider().setInvestigationMode(true);
    const Made made = makeDialog(dialog, device(nobodyHost()));
    // The cast is not checked at run time, so each row of this test has to name a dialog derived
    // from AgentCommandDialog; the transfer dialogs have tests of their own.
    auto* opened = static_cast<AgentCommandDialog*>(open(made.dialog));
    // Two of the dialogs work from the moment they open and just have to be waited for; the third
    // needs its button clicked first.
    const QString step = made.start.isEmpty() ? settled(opened) : proceed(opened, made.start);
    QCOMPARE(step, QStringLiteral("_Step.showingError"));
    QCOMPARE(labelText("errorText", opened), text(kCommunication, kCommunicationJa));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), opened));
    // The check stops at the prefix of the socket error and leaves the wording after it open.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Exception:\nTesmoApiException: Could not connect to device., "
                       "causeException: SocketException: ")));
    QPointer<WizardDialog> guard(opened);
    QVERIFY(test_support::click(QStringLiteral("closeButton"), opened));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  // An agent that takes the command and never answers: the dialog still has a way out.
  void switchesCanBeLeftWhenTheAgentNeverAnswers_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("client enabler, click outside") << "client";
    QTest::newRow("stream integration enabler, Cancel") << "stream";
    QTest::newRow("setting initializer, Cancel") << "setting";
  }

  void switchesCanBeLeftWhenTheAgentNeverAnswers() {
    QFETCH(QString, dialog);
    // Typed as the base class and declared before the branches, so that the closing check at the
    // end serves all three dialogs.
    QPointer<WizardDialog> guard;
    if (dialog == QLatin1String("client")) {
      auto* d = open(new ClientEnablerDialog(device(silentHost()), true));
      guard = d;
      QTest::qWait(50);
      QCOMPARE(d->stepName(), QStringLiteral("_Step.sending"));
      // Cancel appears after a while of silence, and only then is the click outside tried. The
      // click goes to the dialog widget itself at (3, 3), near its corner, which counts as outside
      // its content.
      QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("cancelButton"), d); }));
      // A click outside closes this one too.
      QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    } else {
      if (dialog == QLatin1String("stream")) {
        guard = open(new StreamIntegrationEnablerDialog(device(silentHost()), true));
      } else {
        auto* d = open(new SettingInitializerDialog(device(silentHost())));
        guard = d;
        QVERIFY(test_support::click(QStringLiteral("okButton"), d));
      }
      // Checked right after the start, before the silence has lasted long enough for the button to
      // appear.
      QVERIFY(!find(QStringLiteral("cancelButton"), guard));
      // A click outside does not close these.
      QTest::mouseClick(guard, Qt::LeftButton, {}, QPoint(3, 3));
      QVERIFY(guard);
      // From here Cancel must become available, since it is the way out that this row tests.
      QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("cancelButton"), guard); }));
      QVERIFY(test_support::click(QStringLiteral("cancelButton"), guard));
    }
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    QTest::qWait(50);  // the dropped connection ends without anyone left to tell
  }

  // --- Custom config and logs ----------------------------------------------------------------

  void customConfigSent() {
    // The text mixes "\n" with "\r\n" and has characters of three bytes each, so any conversion on
    // the way shows. It has 23 characters but 29 bytes, and the Content-Length has to be 29.
    const QByteArray config = QStringLiteral("[camera]\nname = \"カメラ\"\r\n").toUtf8();
    QVERIFY(writeFile(path(QStringLiteral("custom.toml")), config));
    // The answer must be scripted before the dialog asks for a file. The returned instance also
    // records the questions, which are checked below.
    ScriptedFileDialogs& files =
        ScriptedFileDialogs::install({path(QStringLiteral("custom.toml"))});
    auto* dialog = open(new CustomConfigSenderDialog(device(cameraHost())));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Send custom config"), QStringLiteral("カスタム設定を送信")));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Custom config is successfully sent!"),
                  QStringLiteral("カスタム設定を正常に送信しました!")));
    // One question, and for opening rather than saving a file.
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests[0].save, false);
    QCOMPARE(files.requests[0].extension, QStringLiteral("toml"));
    QCOMPARE(files.requests[0].title, text(QStringLiteral("Choose a custom config file"),
                                           QStringLiteral("カスタム設定ファイルを選択")));
    QCOMPARE(lab_->camera(cameraHost()).value("customConfig").toString().toUtf8(), config);
    QCOMPARE(lab_->requests(cameraHost()),
             QList<QByteArray>{"POST /CustomConfig HTTP/1.1\r\nConnection: close\r\n"
                               "Content-Length: " +
                               QByteArray::number(config.size()) + "\r\n\r\n" + config});
  }

  // The first three rows fail before anything is sent, the last one while connecting. The
  // addresses can be used here because Qt Test fills the table after initTestCase() has set the
  // language.
  void customConfigSenderErrors_data() {
    QTest::addColumn<QString>("chosen");  // "" cancels the open dialog
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("no file chosen") << "" << cameraHost() << "_ErrorCode.operationCanceled"
                                    << "Operation canceled."
                                    << "操作がキャンセルされました。";
    QTest::newRow("file missing")
        << "missing.toml" << cameraHost() << "_ErrorCode.loadingFailed"
        << "Loading custom config from local storage failed."
        << "カスタム設定のローカルストレージからの読み込みに失敗しました。";
    QTest::newRow("file not UTF-8")
        << "latin1.toml" << cameraHost() << "_ErrorCode.loadingFailed"
        << "Loading custom config from local storage failed."
        << "カスタム設定のローカルストレージからの読み込みに失敗しました。";
    QTest::newRow("agent unreachable")
        << "custom.toml" << nobodyHost() << "_ErrorCode.sendingFailed" << kCommunication
        << kCommunicationJa;
  }

  void customConfigSenderErrors() {
    QFETCH(QString, chosen);
    QFETCH(QString, address);
    QFETCH(QString, errorCode);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QVERIFY(writeFile(path(QStringLiteral("custom.toml")), "a = 1\n"));
    // The byte 0xE9 is "é" in Latin-1, but in UTF-8 it announces a character of three bytes. A
    // quote follows instead, so decoding the file as UTF-8 has to fail.
    QVERIFY(writeFile(path(QStringLiteral("latin1.toml")), "name = \"caf\xe9\"\n"));
    // A cancelled dialog must answer with an empty string. Passing "" through path() would name
    // the test's folder instead.
    ScriptedFileDialogs::install({chosen.isEmpty() ? QString() : path(chosen)});
    auto* dialog = open(new CustomConfigSenderDialog(device(address)));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), errorCode);
    QCOMPARE(labelText("errorText", dialog), text(english, japanese));
    QVERIFY(find(QStringLiteral("closeButton"), dialog));
    // Investigation mode is off here, and without it the exception must not be offered for
    // copying.
    QVERIFY(!find(QStringLiteral("copyExceptionButton"), dialog));
    // For the rows that use this camera, a file that was not chosen or could not be read must not
    // lead to a request.
    QVERIFY(lab_->requests(cameraHost()).isEmpty());
  }

  void customConfigSaved_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("ending added") << "a = \"カメラ\"\n"
                                  << "notes"
                                  << "notes.toml";
    // The comparison is case-sensitive: ".TOML" does not count as the ending, so ".toml" is added
    // after it.
    QTest::newRow("ending compared exactly") << "a = 1"
                                             << "notes.TOML"
                                             << "notes.TOML.toml";
    QTest::newRow("ending kept") << "a = 1"
                                 << "mine.toml"
                                 << "mine.toml";
    // An empty config is still a config: it must be saved as an empty file and not be reported as
    // missing.
    QTest::newRow("empty config, empty file") << ""
                                              << "empty"
                                              << "empty.toml";
    // The file already holds 4096 bytes and the new content has 5, so writing over it without
    // truncating would leave 4091 old bytes behind.
    QTest::newRow("existing file replaced") << "b = 2"
                                            << "existing.toml"
                                            << "existing.toml";
  }

  void customConfigSaved() {
    QFETCH(QString, config);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QVERIFY(lab_->set(cameraHost(), {{"customConfig", config}}));
    // Written for every row, though just the last one chooses this name.
    QVERIFY(writeFile(path(QStringLiteral("existing.toml")), QByteArray(4096, 'x')));
    ScriptedFileDialogs& files = ScriptedFileDialogs::install({path(chosen)});
    auto* dialog = open(new CustomConfigReceiverDialog(device(cameraHost())));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Receive custom config"), QStringLiteral("カスタム設定を受信")));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Custom config is successfully saved!"),
                  QStringLiteral("カスタム設定を正常に保存しました!")));
    QCOMPARE(files.requests.size(), 1);
    QVERIFY(files.requests[0].save);
    // The name offered to the user is fixed, whatever file the row then chooses.
    QCOMPARE(files.requests[0].suggestedName, QStringLiteral("custom.toml"));
    QCOMPARE(files.requests[0].extension, QStringLiteral("toml"));
    QCOMPARE(files.requests[0].title, text(QStringLiteral("Enter file name to save a file"),
                                           QStringLiteral("保存先のファイル名を入力してください")));
    QVERIFY(QFile::exists(path(written)));
    QCOMPARE(readFile(path(written)), config.toUtf8());
  }

  void customConfigReceiverErrors_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hasConfig");
    QTest::addColumn<QString>("chosen");  // "" cancels the save dialog
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    // Shows the order of the work: 0 where receiving fails, because the user must not be asked for
    // a file name until there is something to save, and 1 where saving is what fails.
    QTest::addColumn<int>("saveDialogs");
    QTest::newRow("agent has none")
        << cameraHost() << false << "x"
        << "_ErrorCode.notFound"
        << "No custom config found for this network camera."
        << "このネットワークカメラにはカスタム設定が見つかりません。" << 0;
    QTest::newRow("save cancelled") << cameraHost() << true << ""
                                    << "_ErrorCode.operationCanceled"
                                    << "Operation canceled."
                                    << "操作がキャンセルされました。" << 1;
    // The missing folders must not be created on the way; the check of the folder at the end
    // covers that too.
    QTest::newRow("folder missing")
        << cameraHost() << true << "no/such/folder/x"
        << "_ErrorCode.savingFailed"
        << "Saving custom config to local storage failed."
        << "カスタム設定のローカルストレージへの保存に失敗しました。" << 1;
    QTest::newRow("agent unreachable")
        << nobodyHost() << true << "x"
        << "_ErrorCode.receivingFailed" << kCommunication << kCommunicationJa << 0;
    QTest::newRow("reply without an empty line")
        << faultyHost() << true << "x"
        << "_ErrorCode.receivingFailed" << kCommunication << kCommunicationJa << 0;
  }

  void customConfigReceiverErrors() {
    QFETCH(QString, address);
    QFETCH(bool, hasConfig);
    QFETCH(QString, chosen);
    QFETCH(QString, errorCode);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QFETCH(int, saveDialogs);
    // Sets up cameraHost() alone, so the hasConfig column has no effect in the rows that use
    // another address.
    QVERIFY(lab_->set(
        cameraHost(),
        {{"customConfig", hasConfig ? QJsonValue(QStringLiteral("a = 1")) : QJsonValue::Null}}));
    ScriptedFileDialogs& files =
        ScriptedFileDialogs::install({chosen.isEmpty() ? QString() : path(chosen)});
    auto* dialog = open(new CustomConfigReceiverDialog(device(address)));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), errorCode);
    QCOMPARE(labelText("errorText", dialog), text(english, japanese));
    QCOMPARE(files.requests.size(), saveDialogs);
    // A failed transfer must leave nothing behind, neither a partly written file nor a new folder.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
  }

  void logsSaved_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("ending added") << "logs"
                                  << "logs.zip";
    // As with the config, ".ZIP" is not taken for ".zip", and the ending is added.
    QTest::newRow("ending compared exactly") << "logs.ZIP"
                                             << "logs.ZIP.zip";
    QTest::newRow("ending kept") << "camera-logs.zip"
                                 << "camera-logs.zip";
  }

  void logsSaved() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    ScriptedFileDialogs& files = ScriptedFileDialogs::install({path(chosen)});
    auto* dialog = open(new TesmoLogsReceiverDialog(device(cameraHost())));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Receive Elvaro logs"), QStringLiteral("Elvaroのログを受信")));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog), text(QStringLiteral("Logs are successfully saved!"),
                                                     QStringLiteral("ログを正常に保存しました!")));
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests[0].suggestedName, QStringLiteral("logs.zip"));
    QCOMPARE(files.requests[0].extension, QStringLiteral("zip"));
    const QByteArray saved = readFile(path(written));
    // The size set in init(), followed by the signature at the start of a ZIP archive: the file
    // must hold the raw body, without HTTP header lines.
    QCOMPARE(saved.size(), 5000);
    QVERIFY(saved.startsWith("PK\x03\x04"));
    // Fetches the logs again without a dialog and compares all bytes, which relies on the
    // simulated camera giving the same logs each time.
    TesmoApiCaller caller(cameraHost());
    QCOMPARE(saved, test_support::run(caller.getLogs()));
  }

  void logsReceiverErrors_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("save cancelled") << cameraHost() << ""
                                    << "_ErrorCode.operationCanceled"
                                    << "Operation canceled."
                                    << "操作がキャンセルされました。";
    QTest::newRow("folder missing") << cameraHost() << "no/such/folder/logs"
                                    << "_ErrorCode.savingFailed"
                                    << "Saving logs to local storage failed."
                                    << "ログのローカルストレージへの保存に失敗しました。";
    QTest::newRow("agent unreachable")
        << nobodyHost() << "logs"
        << "_ErrorCode.receivingFailed" << kCommunication << kCommunicationJa;
  }

  // The same pattern as customConfigReceiverErrors(): the step, the error code, the text and an
  // untouched folder.
  void logsReceiverErrors() {
    QFETCH(QString, address);
    QFETCH(QString, chosen);
    QFETCH(QString, errorCode);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    ScriptedFileDialogs::install({chosen.isEmpty() ? QString() : path(chosen)});
    auto* dialog = open(new TesmoLogsReceiverDialog(device(address)));
    QCOMPARE(proceed(dialog), QStringLiteral("_Step.showingError"));
    QCOMPARE(dialog->errorCodeName(), errorCode);
    QCOMPARE(labelText("errorText", dialog), text(english, japanese));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
  }

  // Covers what the copy button puts on the clipboard for a step without an exception and for a
  // failed write; switchesReportAnUnreachableAgent() covers the connection failure.
  void copiedFailures() {
    AppStates::commonStateProvider().setInvestigationMode(true);
    // Reached without an exception: both parts read null.
    ScriptedFileDialogs::install({QString()});
    auto* cancelled = open(new CustomConfigSenderDialog(device(cameraHost())));
    QCOMPARE(proceed(cancelled), QStringLiteral("_Step.showingError"));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), cancelled));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Exception:\nnull\n\nStack trace:\nnull"));
    cancelled->closeDialog();

    ScriptedFileDialogs::install({path(QStringLiteral("no/such/folder/x"))});
    // init() left the camera without a config, which would end in "not found" before any file was
    // written.
    QVERIFY(lab_->set(cameraHost(), {{"customConfig", "a = 1"}}));
    auto* unwritable = open(new CustomConfigReceiverDialog(device(cameraHost())));
    QCOMPARE(proceed(unwritable), QStringLiteral("_Step.showingError"));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), unwritable));
    // The start is enough to show that the copied exception is the one from writing the file.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Exception:\nFileSystemException: Cannot write file")));
  }

  // The working steps of these dialogs offer Cancel once the agent has kept them waiting.
  void transfersCanBeLeftWhenTheAgentNeverAnswers_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("custom config sender") << "sender";
    QTest::newRow("custom config receiver") << "receiver";
    QTest::newRow("logs receiver") << "logs";
  }

  void transfersCanBeLeftWhenTheAgentNeverAnswers() {
    QFETCH(QString, dialog);
    // The sender needs a readable file to get as far as sending. The two receivers get no reply
    // from the silent camera, so their scripted save name is not used.
    QVERIFY(writeFile(path(QStringLiteral("custom.toml")), "a = 1\n"));
    ScriptedFileDialogs::install({path(QStringLiteral("custom.toml"))});
    QPointer<WizardDialog> guard = open(makeDialog(dialog, device(silentHost())).dialog);
    QVERIFY(test_support::click(QStringLiteral("nextButton"), guard));
    // A Next button that is visible but disabled marks the working step. While the button cannot
    // be found, the wait goes on.
    QVERIFY(test_support::waitUntil([&] {
      auto* next = find<QAbstractButton>(QStringLiteral("nextButton"), guard);
      return next && !next->isEnabled();
    }));
    // Cancel must not be there at the start of the work; it has to appear later, through the wait
    // on the next line.
    QVERIFY(!find(QStringLiteral("cancelButton"), guard));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("cancelButton"), guard); }));
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), guard));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    QTest::qWait(50);
  }

  // The silence counts from the last bytes: a slow transfer that still moves, for many times the
  // patience of a work step, offers no Cancel.
  void slowTransferThatStillMovesOffersNoCancel() {
    ScriptedFileDialogs::install({path(QStringLiteral("logs.zip"))});
    auto* dialog = open(new TesmoLogsReceiverDialog(device(trickleHost())));
    // Clicks directly instead of using proceed(), because the test has to watch for Cancel during
    // the transfer.
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QElapsedTimer clock;
    clock.start();
    bool cancelSeen = false;
    QVERIFY(test_support::waitUntil(
        [&] {
          // Once seen, the button stays recorded, even if it disappears again before the transfer
          // ends.
          cancelSeen = cancelSeen || find(QStringLiteral("cancelButton"), dialog);
          // The first look may come right after the click, so the click itself must already have
          // moved the dialog to the receiving step; otherwise the wait would end at once.
          return dialog->stepName() != QStringLiteral("_Step.receiving");
        },
        30000));
    // Guards the meaning of the test: a transfer shorter than the patience could not show Cancel
    // anyway. The 64 pieces at 20 ms take about 1280 ms, so the scaled patience has to stay below
    // about 320 ms.
    QVERIFY2(clock.elapsed() > 4 * delays::scaled(WizardDialog::defaultPatience).count(),
             "the transfer was too quick to show anything");
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.finished"));
    QVERIFY(!cancelSeen);
    QCOMPARE(readFile(path(QStringLiteral("logs.zip"))).size(), 1024);
  }

  // The window goes away (and its dialog with it) while the dialog waits for the agent.
  void windowClosedWhileWorking_data() {
    QTest::addColumn<QString>("dialog");
    // All the keys of makeDialog(), each used as the row's name and as its value; a dialog added
    // there belongs in this list too.
    for (const char* name : {"client", "stream", "setting", "sender", "receiver", "logs"}) {
      QTest::newRow(name) << name;
    }
  }

  void windowClosedWhileWorking() {
    QFETCH(QString, dialog);
    QVERIFY(writeFile(path(QStringLiteral("custom.toml")), "a = 1\n"));
    ScriptedFileDialogs::install({path(QStringLiteral("custom.toml"))});
    const Made made = makeDialog(dialog, device(silentHost()));
    QPointer<WizardDialog> guard = open(made.dialog);
    // The first two dialogs are at work as soon as they open and have no button to click.
    if (!made.start.isEmpty()) {
      QVERIFY(test_support::click(made.start, guard));
    }
    // init() does not reset the silent camera, so the test waits for its request count to rise
    // above the current value instead of expecting a fixed number.
    const int before = lab_->camera(silentHost()).value("requestCount").toInt();
    // The window may go only after the request has reached the camera, so that the dialog is
    // really waiting for a reply at that moment.
    QVERIFY(test_support::waitUntil(
        [&] { return lab_->camera(silentHost()).value("requestCount").toInt() > before; }));
    window_.reset();
    // Checked without a wait: destroying the window must delete the dialog in the same call.
    QVERIFY(guard.isNull());
    // Lets the event loop resume coroutines that were waiting for the agent; one that still
    // touched its deleted dialog would do so here, within this test.
    QTest::qWait(100);
  }
};

// Creates the QApplication that initApplication() looks up and dereferences. The class with
// Q_OBJECT is defined in a source file, so its generated .moc has to be included below it.
QTEST_MAIN(TestAgentDialogs)
#include "test_agent_dialogs.moc"
#include "uis/widgets/wizard_dialog.h"
