// The admin password prompt, the admin log-in helper and the device restorer against the simulated
// camera: the password checked at the firmware, the agent given admin rights, the registration
// file's user made right on the firmware and the file sent to the agent encrypted anew, every error
// step, and closing or destroying each of them while it works.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "models/aes_encryption.h"
#include "models/app_states.h"
#include "models/detached.h"
#include "models/local_device_connector.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/admin_log_in_helper_dialog.h"
#include "uis/admin_password_inputter_dialog.h"
#include "uis/device_restorer_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// This test's own hosts, each a camera of its own at the real ports: 127.84.0.x in English and
// 127.85.0.x in Japanese, so that both runs can go on at once.
QString host(int number) {
  return test_support::ownHost(loopback::restorerDialogs, 0, number);
}
QString cameraHost() {
  return host(1);
}
QString vivotekHost() {
  return host(2);
}
QString nobodyHost() {  // nothing listens here
  return host(9);
}

// The bytes c3 a4 are the UTF-8 form of one letter, ä. Together with the space and the # they make
// a login fail wherever a step mangles encoding or quoting.
const QString kAdminPassword = QString::fromUtf8("Adm1n \xc3\xa4#pw");
const QString kUser = QStringLiteral("elvaro");
const QString kUserPassword = QStringLiteral("Us3r-pw!");

const QString kIncorrect = QStringLiteral("Password is not correct");
const QString kIncorrectJa = QStringLiteral("パスワードが正しくありません");
const QString kUnreachable = QStringLiteral(
    "Could not connect to the camera. Check that it is reachable on the network and try again.");
const QString kUnreachableJa = QStringLiteral(
    "カメラに接続できませんでした。ネットワーク上でカメラに接続できることを確認して、もう一度お試し"
    "ください。");

Device device(const QString& address, const QString& vendor = QStringLiteral("Uniview")) {
  return Device(address, QStringLiteral("Front door"), QStringLiteral("IPC-LAB"),
                QStringLiteral("SN1"), vendor);
}

// A missing label yields a text such as "<no errorText>", so the comparison fails with the label's
// name instead of the test crashing on a null pointer.
QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// The answer of one prompt, filled in when ask() resumes.
struct Asked {
  // Tells "not answered yet" from "answered with nothing": password is nullopt in both cases.
  bool done = false;
  std::optional<QString> password;
};

// The strings are taken by value because the coroutine outlives the call that starts it;
// references would dangle after the first suspension. The shared pointer likewise keeps the result
// alive when a test returns early on a failed check.
QCoro::Task<> askInto(QWidget* anyWidgetOfWindow, QString address, QString vendor,
                      std::shared_ptr<Asked> asked) {
  // The password is stored before done is set, so whoever sees done can read the final answer.
  asked->password = co_await AdminPasswordInputterDialog::ask(anyWidgetOfWindow, address, vendor);
  asked->done = true;
}

// Null when no prompt is open, which several tests use as their check that it has gone.
AdminPasswordInputterDialog* prompt() {
  return find<AdminPasswordInputterDialog>(QStringLiteral("adminPasswordInputterDialog"));
}

// Types the password into the open prompt and presses OK.
bool enterPassword(const QString& password) {
  AdminPasswordInputterDialog* opened = prompt();
  auto* field = opened ? find<QLineEdit>(QStringLiteral("passwordField"), opened) : nullptr;
  if (!field) {
    return false;
  }
  // setText replaces the old text, so a second try after a wrong password needs no clearing first.
  field->setText(password);
  return test_support::click(QStringLiteral("okButton"), opened);
}

// Waits until the prompt shows a notice (or has closed).
AdminPasswordInputterDialog::Notice noticeAfterCheck() {
  // The QPointer turns null when the dialog is deleted, which ends the wait at once. Notice::none
  // therefore means that the prompt closed or that 10 seconds passed without a notice; callers
  // that expect an error see either one as a failure.
  QPointer<AdminPasswordInputterDialog> opened(prompt());
  test_support::waitUntil(
      [&] { return !opened || opened->notice() != AdminPasswordInputterDialog::Notice::none; },
      10000);
  return opened ? opened->notice() : AdminPasswordInputterDialog::Notice::none;
}

// Waits until the dialog leaves the steps listed in `working` and gives the name of the step it
// reached, or "<closed>" if it was deleted. On a timeout the name is still one of the working
// steps, so the failed comparison shows where the dialog got stuck.
template <typename Dialog>
QString settled(Dialog* dialog, const QStringList& working) {
  QPointer<Dialog> guard(dialog);
  test_support::waitUntil([&] { return !guard || !working.contains(guard->stepName()); }, 10000);
  return guard ? guard->stepName() : QStringLiteral("<closed>");
}

}  // namespace

// One simulated camera process serves all the tests; init() puts the state of the camera at
// cameraHost() back before each data row and gives the row a new window and folder. Tests steer
// the camera through lab_->set(), drive the dialogs through their named buttons, then compare what
// the dialog shows with what the camera recorded. In the camera's state "fault" and requests()
// concern the agent, "firmwareFault" and firmwareRequests() the firmware.
class TestRestorerDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;
  // The dialogs open on this window and have to go when it is destroyed, which some tests do on
  // purpose in the middle of a step.
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<QTemporaryDir> folder_;

  // Usable from init() on, where folder_ is made.
  QString path(const QString& name) const { return folder_->filePath(name); }

  // Starts a prompt and returns the place where its answer will appear. Tests call prompt() right
  // after this without waiting, so they count on the dialog being open by the time ask() returns.
  std::shared_ptr<Asked> ask(const QString& address,
                             const QString& vendor = QStringLiteral("Uniview"),
                             QWidget* caller = nullptr) {
    auto asked = std::make_shared<Asked>();
    // The context is qApp and not the window or the caller: some tests destroy those two while the
    // answer is still due, and the coroutine must still get to fill in `asked`.
    startDetached(qApp, askInto(caller ? caller : window_.get(), address, vendor, asked));
    return asked;
  }

  // The registration file JSON the tests restore.
  static QByteArray registrationJson(const QString& adminPassword = QStringLiteral("old-admin")) {
    // The default admin password differs from the camera's, so finding kAdminPassword in the file
    // the agent receives proves that the restorer replaced it.
    return QJsonDocument(QJsonObject{{"device", QJsonObject{{"admin_pass", adminPassword},
                                                            {"serial_num", "SN1"},
                                                            {"user", kUser},
                                                            {"pass", kUserPassword}}},
                                     {"cloud", QJsonObject{{"connection_info", "lab-connection"}}}})
        .toJson(QJsonDocument::Indented);
  }

  // Writes the file in its encrypted form (made by the lab's own cipher); its text, or "".
  QString writeEncrypted(const QString& name, const QByteArray& json) {
    // If the control call fails, the "encrypted" value is missing and reads as an empty string.
    // That leads to the same empty result as a file that can't be opened, and the tests check for
    // it.
    const QString encrypted = lab_->control("POST", QStringLiteral("/cipher/encrypt"),
                                            {{QStringLiteral("text"), QString::fromUtf8(json)}})
                                  .second.value(QStringLiteral("encrypted"))
                                  .toString();
    QFile file(path(name));
    if (encrypted.isEmpty() || !file.open(QIODevice::WriteOnly)) {
      return {};
    }
    // The QFile closes as the function returns, so the whole text is on disk before a dialog reads
    // it.
    file.write(encrypted.toUtf8());
    return encrypted;
  }

  // Compares the full name, so "elvaro" never yields "elvaro2". An unknown user gives an empty
  // object, whose numbers read as 0.
  QJsonObject firmwareUser(const QString& name) {
    for (const QJsonValue& user : lab_->camera(cameraHost()).value("firmwareUsers").toArray()) {
      if (user.toObject().value("name").toString() == name) {
        return user.toObject();
      }
    }
    return {};
  }

  // Whether the firmware takes this user's login with this password (Digest, as the program
  // logs in).
  QString firmwareLogIn(const QString& user, const QString& password) {
    // Each call builds a new connector, so no login carries over from an earlier call. The outcome
    // is a text rather than a bool so that a failed comparison tells a refused password from a
    // connection error.
    auto connector = LocalDeviceConnector::fromVendor(QStringLiteral("Uniview"));
    connector->ipAddress = cameraHost();
    connector->userName = user;
    connector->password = password;
    try {
      return test_support::run(connector->logIn()) ? QStringLiteral("accepted")
                                                   : QStringLiteral("false");
    } catch (const AuthenticationException&) {
      return QStringLiteral("refused");
    } catch (const Exception& failure) {
      return failure.toString();
    }
  }

  // Opens the restorer, presses Next and answers the prompt with `password` (or cancels it when
  // null). The dialog, which may already have moved on.
  DeviceRestorerDialog* startRestore(const std::optional<QString>& password,
                                     const QString& address = cameraHost()) {
    // Tests hold this raw pointer only while the dialog is open; before they press its last button
    // they put a QPointer on it, because the dialog deletes itself.
    auto* dialog = new DeviceRestorerDialog(device(address), true);
    dialog->open(window_.get());
    // The early returns leave the dialog at whatever step it reached. Nothing is reported here;
    // the caller's comparison of the step name fails instead.
    if (!test_support::click(QStringLiteral("nextButton"), dialog) || !prompt()) {
      return dialog;
    }
    if (dialog->stepName() != QLatin1String("_Step.enteringPassword")) {
      return dialog;
    }
    // Null and empty differ: null presses Cancel, while an empty text would be typed and checked.
    // After a wrong password the prompt is still open on return, and the caller has to deal with
    // it.
    if (password) {
      enterPassword(*password);
    } else {
      test_support::click(QStringLiteral("cancelButton"), prompt());
    }
    return dialog;
  }

  // The introducing step is left out of the working steps, so a Next button that did nothing shows
  // up at once as "_Step.introducing" instead of after 10 seconds.
  QString restoreOutcome(DeviceRestorerDialog* dialog) {
    return settled(dialog, {QStringLiteral("_Step.enteringPassword"),
                            QStringLiteral("_Step.waitingFile"), QStringLiteral("_Step.sending")});
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    // The program loads the key table as it starts.
    test_support::run(AesEncryption::init());
    // Two cameras with different vendors: the Uniview tests need a known admin password, the
    // Vivotek one is given none. Nothing is started at nobodyHost().
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", cameraHost()}, {"password", kAdminPassword}},
        QJsonObject{{"address", vivotekHost()}, {"vendor", "Vivotek"}},
    });
    QVERIFY(lab_);
  }

  void init() {
    // Some tests turn the investigation mode on in this shared state, and it must not leak into
    // the next one.
    AppStates::commonStateProvider().reset();
    // Undoes whatever a test may have set: the faults of agent and firmware, the users, the admin
    // rights and the received file. The Vivotek camera is left alone because no test changes it.
    // The count of received registration files isn't put back here, so restorerErrorSteps compares
    // it with a value taken at its own start.
    QVERIFY(lab_->set(cameraHost(),
                      {{"password", kAdminPassword},
                       {"fault", "none"},
                       {"faultPaths", QJsonArray{}},
                       {"firmwareFault", "none"},
                       {"firmwareFaultPaths", QJsonArray{}},
                       {"firmwareUsers",
                        QJsonArray{QJsonObject{
                            {"id", 1}, {"name", "admin"}, {"level", 0}, {"basePermission", 4095}}}},
                       {"adminRightsHeld", false},
                       {"config", QJsonValue::Null}}));
    // Tests search these lists for a certain request, so one left from an earlier row could
    // satisfy them wrongly.
    lab_->clearRequests(cameraHost());
    lab_->clearFirmwareRequests(cameraHost());
    // Assigning a new directory deletes the one of the previous row together with its files.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() {
    // Runs after a failed test too, so a dialog left open halfway goes with its window. Where a
    // test has already destroyed the window this does nothing.
    window_.reset();
    // Connections of dialogs that went away end on the next turns of the event loop.
    QTest::qWait(50);
  }

  // --- The admin password prompt --------------------------------------------------------------

  void promptChecksThePasswordAtTheCamera_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QJsonObject>("camera");
    QTest::addColumn<int>("notice");  // Notice; none: accepted at once
    using Notice = AdminPasswordInputterDialog::Notice;
    // In the Uniview rows below, a reply that doesn't accept the login gives passwordIncorrect,
    // even when the typed password is right, as with a LAPI failure or an HTML page. Getting no
    // connection or no reply gives cameraUnreachable.
    QTest::newRow("right password")
        << cameraHost() << "Uniview" << kAdminPassword << QJsonObject{} << int(Notice::none);
    QTest::newRow("wrong password") << cameraHost() << "Uniview"
                                    << "wrong" << QJsonObject{} << int(Notice::passwordIncorrect);
    QTest::newRow("empty password") << cameraHost() << "Uniview"
                                    << "" << QJsonObject{} << int(Notice::passwordIncorrect);
    QTest::newRow("login answered with failure")
        << cameraHost() << "Uniview" << kAdminPassword
        << QJsonObject{{"firmwareFault", "lapiFailure"},
                       {"firmwareFaultPaths", QJsonArray{"/LAPI/V1.0/System/Security/Login"}}}
        << int(Notice::passwordIncorrect);
    QTest::newRow("nobody at the address") << nobodyHost() << "Uniview" << kAdminPassword
                                           << QJsonObject{} << int(Notice::cameraUnreachable);
    QTest::newRow("firmware refuses connections")
        << cameraHost() << "Uniview" << kAdminPassword << QJsonObject{{"firmwareFault", "refuse"}}
        << int(Notice::cameraUnreachable);
    // The program has to give up by itself within the 10 seconds of noticeAfterCheck(); otherwise
    // the notice is still none and the row fails.
    QTest::newRow("firmware never answers")
        << cameraHost() << "Uniview" << kAdminPassword << QJsonObject{{"firmwareFault", "silent"}}
        << int(Notice::cameraUnreachable);
    QTest::newRow("firmware answers html")
        << cameraHost() << "Uniview" << kAdminPassword << QJsonObject{{"firmwareFault", "html"}}
        << int(Notice::passwordIncorrect);
    // For this vendor the typed text is answered without being refused, whatever it is, the empty
    // one included.
    QTest::newRow("vendor without login") << vivotekHost() << "Vivotek"
                                          << "anything" << QJsonObject{} << int(Notice::none);
    QTest::newRow("vendor without login, empty") << vivotekHost() << "Vivotek"
                                                 << "" << QJsonObject{} << int(Notice::none);
  }

  void promptChecksThePasswordAtTheCamera() {
    QFETCH(QString, address);
    QFETCH(QString, vendor);
    QFETCH(QString, typed);
    QFETCH(QJsonObject, camera);
    QFETCH(int, notice);
    using Notice = AdminPasswordInputterDialog::Notice;
    // An empty object means that the row runs with the camera as init() left it.
    if (!camera.isEmpty()) {
      QVERIFY(lab_->set(cameraHost(), camera));
    }
    const auto asked = ask(address, vendor);
    QPointer<AdminPasswordInputterDialog> opened(prompt());
    QVERIFY(opened);
    QVERIFY(enterPassword(typed));

    if (Notice(notice) == Notice::none) {
      QVERIFY(test_support::waitUntil([&] { return asked->done; }, 10000));
      // In the row with an empty text the answer must be an optional that holds "", not nullopt,
      // which stands for a cancelled prompt.
      QCOMPARE(asked->password, std::optional<QString>(typed));
      QVERIFY(test_support::waitUntil([&] { return opened.isNull(); }));
      return;
    }
    QCOMPARE(int(noticeAfterCheck()), notice);
    QVERIFY(opened);
    // An error may not end the question: the coroutine behind ask() stays suspended until a
    // password is accepted or the prompt goes away.
    QVERIFY(!asked->done);
    QCOMPARE(labelText("passwordErrorText", opened), Notice(notice) == Notice::passwordIncorrect
                                                         ? text(kIncorrect, kIncorrectJa)
                                                         : text(kUnreachable, kUnreachableJa));
    if (address == cameraHost()) {
      // The admin user was tried with the text as typed, the empty one too.
      bool admin = false;
      // One request with the Digest user name is enough, since the first request of a Digest login
      // normally goes out without credentials. Rows that end as unreachable are excused, because a
      // firmware that refuses or stays silent may never get that far.
      for (const QByteArray& request : lab_->firmwareRequests(cameraHost())) {
        admin = admin || request.contains("username=\"admin\"");
      }
      QVERIFY(admin || Notice(notice) == Notice::cameraUnreachable);
    }

    // The prompt stays usable: once the camera takes the password, it answers it.
    QVERIFY(lab_->set(cameraHost(), {{"firmwareFault", "none"}}));
    // At nobodyHost() no password can ever be accepted, so there the prompt is ended with Cancel
    // and has to answer nothing.
    if (address == cameraHost()) {
      QVERIFY(enterPassword(kAdminPassword));
      QVERIFY(test_support::waitUntil([&] { return asked->done; }, 10000));
      QCOMPARE(asked->password, std::optional<QString>(kAdminPassword));
    } else {
      QVERIFY(test_support::click(QStringLiteral("cancelButton"), opened));
      QVERIFY(test_support::waitUntil([&] { return asked->done; }));
      QCOMPARE(asked->password, std::nullopt);
    }
  }

  // Goes through one prompt from opening to answer without reopening it, so each part starts from
  // the state the last one left: "wrong" is typed, refused and cleared, then the right password is
  // accepted.
  void promptShowsClearsAndAnswersTheCheckedText() {
    const auto asked = ask(cameraHost());
    QPointer<AdminPasswordInputterDialog> opened(prompt());
    QVERIFY(opened);
    auto* field = find<QLineEdit>(QStringLiteral("passwordField"), opened);
    QVERIFY(field);
    // Asks the window which child has its focus, which works even when the window isn't the active
    // one on the desktop.
    QCOMPARE(window_->focusWidget(), field);
    QCOMPARE(labelText("wizardTitle", opened),
             text(QStringLiteral("Enter admin password"),
                  QStringLiteral("adminパスワードを入力してください")));
    QCOMPARE(labelText("passwordLabel", opened),
             text(QStringLiteral("Password"), QStringLiteral("パスワード")));
    QCOMPARE(labelText("showPasswordLabel", opened),
             text(QStringLiteral("Show password"), QStringLiteral("パスワードを表示する")));
    QCOMPARE(find<QAbstractButton>(QStringLiteral("cancelButton"), opened)->text(),
             text(QStringLiteral("Cancel"), QStringLiteral("キャンセル")));
    QCOMPARE(find<QAbstractButton>(QStringLiteral("okButton"), opened)->text(),
             QStringLiteral("OK"));
    auto* clear = find<QToolButton>(QStringLiteral("clearButton"), opened);
    QVERIFY(clear);
    QCOMPARE(clear->toolTip(), text(QStringLiteral("Clear"), QStringLiteral("消去")));

    // Hidden until the switch is on.
    QTest::keyClicks(field, QStringLiteral("wrong"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QVERIFY(test_support::click(QStringLiteral("showPasswordSwitch"), opened));
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QVERIFY(test_support::click(QStringLiteral("showPasswordSwitch"), opened));
    QCOMPARE(field->echoMode(), QLineEdit::Password);

    // Enter checks like OK; Clear takes away the text and the error.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(noticeAfterCheck(), AdminPasswordInputterDialog::Notice::passwordIncorrect);
    QCOMPARE(labelText("passwordErrorText", opened), text(kIncorrect, kIncorrectJa));
    // The field must be the same object after the error appears. If the prompt rebuilt it, the
    // typed text and the cursor would be lost, and `field` would dangle in the lines below.
    QCOMPARE(find<QLineEdit>(QStringLiteral("passwordField"), opened), field);  // kept
    QCOMPARE(field->text(), QStringLiteral("wrong"));
    QVERIFY(test_support::click(QStringLiteral("clearButton"), opened));
    QCOMPARE(field->text(), QString());
    QVERIFY(!find(QStringLiteral("passwordErrorText"), opened));
    QCOMPARE(opened->notice(), AdminPasswordInputterDialog::Notice::none);

    // The answer is the text the camera accepted, also when the field changed during the check.
    field->setText(kAdminPassword);
    QVERIFY(test_support::click(QStringLiteral("okButton"), opened));
    // Runs before the event loop turns again, so the change falls inside the check. A prompt that
    // read the field only when the camera replied would answer "typed after OK", a text nobody
    // checked.
    field->setText(QStringLiteral("typed after OK"));
    QVERIFY(test_support::waitUntil([&] { return asked->done; }, 10000));
    QCOMPARE(asked->password, std::optional<QString>(kAdminPassword));
  }

  // Every way the prompt goes away without a password answers nothing, and never crashes, also
  // with a check in flight.
  void promptAnswersNothingWhenItGoesAway_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("checking");
    // Two states times four ways gives eight rows, such as "cancel" and "cancel during a check".
    for (const bool checking : {false, true}) {
      const char* suffix = checking ? " during a check" : "";
      for (const char* how : {"cancel", "click outside", "caller destroyed", "window destroyed"}) {
        QTest::addRow("%s%s", how, suffix) << QString::fromLatin1(how) << checking;
      }
    }
  }

  void promptAnswersNothingWhenItGoesAway() {
    QFETCH(QString, how);
    QFETCH(bool, checking);
    // A child of the window, so that "window destroyed" takes the caller along, while "caller
    // destroyed" leaves the window standing.
    auto* caller = new QWidget(window_.get());
    caller->show();
    const auto asked = ask(cameraHost(), QStringLiteral("Uniview"), caller);
    QPointer<AdminPasswordInputterDialog> opened(prompt());
    QVERIFY(opened);
    if (checking) {
      // A silent firmware keeps the check open. The wait on the request count then makes sure that
      // the prompt is dismissed during the check and not before it has begun.
      QVERIFY(lab_->set(cameraHost(), {{"firmwareFault", "silent"}}));
      QVERIFY(enterPassword(kAdminPassword));
      QVERIFY(test_support::waitUntil(
          [&] { return lab_->camera(cameraHost()).value("firmwareRequestCount").toInt() >= 2; }));
    }
    if (how == QLatin1String("cancel")) {
      QVERIFY(test_support::click(QStringLiteral("cancelButton"), opened));
    } else if (how == QLatin1String("click outside")) {
      // The click goes to the dialog widget itself near its top left corner, a spot that has to
      // lie outside the visible prompt.
      QTest::mouseClick(opened, Qt::LeftButton, {}, QPoint(5, 5));
    } else if (how == QLatin1String("caller destroyed")) {
      delete caller;
    } else {
      window_.reset();
    }
    QVERIFY(test_support::waitUntil([&] { return asked->done; }));
    QCOMPARE(asked->password, std::nullopt);
    QVERIFY(test_support::waitUntil([&] { return opened.isNull(); }));
    // Gives late work of the abandoned check time to run while this test is still going, so a
    // crash would show up here and not in the next test.
    QTest::qWait(50);
  }

  // --- The admin log-in helper ----------------------------------------------------------------

  void helperGivesTheAgentAdminRights() {
    auto* dialog = new AdminLogInHelperDialog(device(cameraHost()));
    dialog->open(window_.get());
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    QCOMPARE(labelText("wizardTitle", dialog), text(QStringLiteral("Log in again as admin user"),
                                                    QStringLiteral("adminユーザーの再ログイン")));
    QCOMPARE(
        labelText("stepText", dialog),
        text(QStringLiteral("To gain admin rights, enter current admin password"),
             QStringLiteral("admin権限を取得するには、現在のadminパスワードを入力してください。")));

    // A cancelled prompt leaves the helper where it was, and Next works again.
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(prompt());
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), prompt()));
    QVERIFY(test_support::waitUntil([&] { return !prompt(); }));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    // Cancelling must not have touched the agent: the helper contacts it only with a password that
    // the firmware has accepted.
    QVERIFY(lab_->requests(cameraHost()).isEmpty());

    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(enterPassword(QStringLiteral("wrong")));
    QCOMPARE(noticeAfterCheck(), AdminPasswordInputterDialog::Notice::passwordIncorrect);
    QVERIFY(enterPassword(kAdminPassword));
    // While the prompt is open the helper stays in its introducing step, unlike the restorer with
    // its own enteringPassword step, so that step counts as working here.
    QCOMPARE(
        settled(dialog, {QStringLiteral("_Step.introducing"), QStringLiteral("_Step.sending")}),
        QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("admin rights gained successfully."),
                  QStringLiteral("admin権限が正常に取得できました。")));
    // Looks at the camera as well as the dialog: the success text alone wouldn't show that the
    // agent took the login, nor that it was made as admin.
    const QJsonObject camera = lab_->camera(cameraHost());
    QCOMPARE(camera.value("adminRightsHeld").toBool(), true);
    QCOMPARE(camera.value("lastLogIn").toObject().value("result").toString(),
             QStringLiteral("accepted"));
    QCOMPARE(camera.value("lastLogIn").toObject().value("user").toString(),
             QStringLiteral("admin"));
    QPointer<AdminLogInHelperDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  void helperReportsAnUnreachableAgent() {
    AppStates::commonStateProvider().setInvestigationMode(true);
    // Only the agent refuses connections. The firmware still accepts the password, so the prompt
    // succeeds and the failure comes from the helper's own sending step.
    QVERIFY(lab_->set(cameraHost(), {{"fault", "refuse"}}));
    auto* dialog = new AdminLogInHelperDialog(device(cameraHost()));
    dialog->open(window_.get());
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(enterPassword(kAdminPassword));
    QCOMPARE(
        settled(dialog, {QStringLiteral("_Step.introducing"), QStringLiteral("_Step.sending")}),
        QStringLiteral("_Step.showingError"));
    QCOMPARE(labelText("errorText", dialog),
             text(QStringLiteral("Could not communicate properly with the network camera."),
                  QStringLiteral("ネットワークカメラと正しく通信できませんでした。")));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    // Compares the start only, because a stack trace follows the message.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Exception:\nTesmoApiException: Could not connect to device.")));
    QCOMPARE(lab_->camera(cameraHost()).value("adminRightsHeld").toBool(), false);
    QPointer<AdminLogInHelperDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  // --- The device restorer --------------------------------------------------------------------

  void restorerPutsTheFileBack_data() {
    QTest::addColumn<bool>("userPresent");
    QTest::newRow("user present") << true;
    QTest::newRow("user absent") << false;
  }

  void restorerPutsTheFileBack() {
    QFETCH(bool, userPresent);
    QJsonArray users{QJsonObject{{"id", 1}, {"name", "admin"}, {"level", 0}}};
    if (userPresent) {
      // This user has an id, a level and a permission unlike those of a newly made one, so a
      // restorer that deleted and recreated it would be noticed. The second user's name begins
      // with the same letters and shows up a search that matches only the start of a name.
      users.append(QJsonObject{{"id", 7},
                               {"name", kUser},
                               {"level", 2},
                               {"password", "old-user-pw"},
                               {"basePermission", 12}});
      users.append(QJsonObject{{"id", 8}, {"name", "elvaro2"}, {"level", 1}, {"password", "x"}});
    }
    QVERIFY(lab_->set(cameraHost(), {{"firmwareUsers", users}}));
    // The file carries an old admin password: the camera's verified one goes in its place.
    const QString original =
        writeEncrypted(QStringLiteral("tesmo_cloud_rec.ini"), registrationJson());
    QVERIFY(!original.isEmpty());
    // Installed before the dialog can open a file dialog; the reference is read later to see how
    // often and with what title and extension it was asked.
    auto& files = ScriptedFileDialogs::install({path(QStringLiteral("tesmo_cloud_rec.ini"))});

    auto* dialog = new DeviceRestorerDialog(device(cameraHost()), true);
    dialog->open(window_.get());
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.introducing"));
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Restore the device"), QStringLiteral("デバイスの復旧")));
    QCOMPARE(
        labelText("stepText", dialog),
        text(QStringLiteral("Restoring Elvaro into Front door (%1). Press \"Next\" button and "
                            "choose a coonfig file.\n\nIf you delete the registration on the cloud "
                            "side, it cannot be restored using this function. Please re-register "
                            "with Elvaro.")
                 .arg(cameraHost()),
             QStringLiteral(
                 "Front door (%1)に対してElvaroの復旧を行います。 "
                 "\"次へ\"ボタンを押し、登録情報ファイルを選択してください。\n\nクラウド側"
                 "の登録を削除した場合は、本機能では復旧できません。Elvaroに再登録して"
                 "ください。")
                 .arg(cameraHost())));
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.enteringPassword"));
    QCOMPARE(labelText("progressText", dialog),
             text(QStringLiteral("Waiting for admin password..."),
                  QStringLiteral("adminパスワード入力待ち")));
    QVERIFY(enterPassword(kAdminPassword));
    QCOMPARE(restoreOutcome(dialog), QStringLiteral("_Step.finished"));
    QCOMPARE(labelText("finishedText", dialog),
             text(QStringLiteral("Restoration finished!"), QStringLiteral("復旧が完了しました!")));
    QCOMPARE(files.requests.size(), 1);
    QCOMPARE(files.requests[0].title,
             text(QStringLiteral("Choose a file to use for restoration."),
                  QStringLiteral("復元に使用するファイルを選択してください")));
    QCOMPARE(files.requests[0].extension, QStringLiteral("ini"));

    // The firmware: the file's user with the file's password; an existing one keeps its id and
    // level, a new one is a level 1 user with the base permission.
    const QJsonObject user = firmwareUser(kUser);
    QCOMPARE(user.value("id").toInt(), userPresent ? 7 : user.value("id").toInt());
    QCOMPARE(user.value("level").toInt(), userPresent ? 2 : 1);
    QCOMPARE(user.value("basePermission").toInt(), userPresent ? 12 : 4071);
    // Logs in for real instead of reading the lab's stored value, so the password has to work
    // through Digest, not just look right.
    QCOMPARE(firmwareLogIn(kUser, kUserPassword), QStringLiteral("accepted"));
    if (userPresent) {
      QCOMPARE(firmwareLogIn(QStringLiteral("elvaro2"), QStringLiteral("x")),
               QStringLiteral("accepted"));
    }
    QCOMPARE(firmwareLogIn(QStringLiteral("admin"), kAdminPassword), QStringLiteral("accepted"));
    // Present: admin, elvaro and elvaro2 remain, three in all. Absent: admin and the new user make
    // two. A duplicate entry would raise either count.
    QCOMPARE(lab_->camera(cameraHost()).value("firmwareUsers").toArray().size(),
             userPresent ? 3 : 2);
    // Starts as true when there is no user to change, as there is nothing to look for then.
    // Otherwise one POST must carry both values as quoted texts: "ID":"7" matches, "ID":7 doesn't.
    bool idAndLevelAsTexts = !userPresent;
    for (const QByteArray& request : lab_->firmwareRequests(cameraHost())) {
      idAndLevelAsTexts =
          idAndLevelAsTexts || (request.startsWith("POST ") && request.contains("\"ID\":\"7\"") &&
                                request.contains("\"Level\":\"2\""));
    }
    QVERIFY(idAndLevelAsTexts);

    // The agent: the file encrypted anew, with the verified admin password.
    const QJsonObject camera = lab_->camera(cameraHost());
    const QString sent = camera.value("config").toString();
    QVERIFY(!sent.isEmpty());
    // The chosen file holds "old-admin", so passing it on unchanged would leave the agent with a
    // password that the camera doesn't take.
    QVERIFY(sent != original);
    const QJsonObject decrypted =
        QJsonDocument::fromJson(lab_->decrypt(sent).toUtf8()).object().value("device").toObject();
    // Only the admin password is replaced, from "old-admin" to the verified one; the user, its
    // password and the serial number have to come through as they were in the file.
    QCOMPARE(decrypted.value("admin_pass").toString(), kAdminPassword);
    QCOMPARE(decrypted.value("user").toString(), kUser);
    QCOMPARE(decrypted.value("pass").toString(), kUserPassword);
    QCOMPARE(decrypted.value("serial_num").toString(), QStringLiteral("SN1"));
    QCOMPARE(camera.value("adminRightsHeld").toBool(), true);
  }

  // The file sent differs from the chosen one also when nothing in it changes.
  void restorerEncryptsTheFileAnew() {
    const QString original =
        writeEncrypted(QStringLiteral("same.ini"), registrationJson(kAdminPassword));
    QVERIFY(!original.isEmpty());
    ScriptedFileDialogs::install({path(QStringLiteral("same.ini"))});
    auto* dialog = startRestore(kAdminPassword);
    QCOMPARE(restoreOutcome(dialog), QStringLiteral("_Step.finished"));
    const QString sent = lab_->camera(cameraHost()).value("config").toString();
    QVERIFY(!sent.isEmpty());
    QVERIFY(sent != original);
    QVERIFY(!lab_->decrypt(sent).contains(QLatin1Char('\n')));  // compact
  }

  // Step names stand here without their "_Step." prefix, which the test adds. The same short name
  // is the key of its message table.
  void restorerErrorSteps_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("copied");  // the copied exception's start; "null": nothing kept
    QTest::newRow("json file") << "json"
                               << "showingErrorNotIniFile"
                               << "null";
    QTest::newRow("not a registration file") << "garbage"
                                             << "showingErrorNotIniFile"
                                             << "null";
    QTest::newRow("no file chosen") << "nofile"
                                    << "showingErrorNotSelectFile"
                                    << "null";
    QTest::newRow("admin password cancelled") << "cancel"
                                              << "showingErrorAdmin"
                                              << "null";
    QTest::newRow("admin password refused, then cancelled") << "refused"
                                                            << "showingErrorAdmin"
                                                            << "null";
    // The firmware does answer, with an HTML page, so the failure is noticed from the reply and no
    // exception is kept, although the step is the same as for the connection errors below.
    QTest::newRow("camera refuses the user change") << "userChangeRefused"
                                                    << "showingErrorSocket"
                                                    << "null";
    QTest::newRow("firmware gone at the user change") << "firmwareGone"
                                                      << "showingErrorSocket"
                                                      << "HttpClientException";
    QTest::newRow("admin password changed meanwhile") << "adminChanged"
                                                      << "showingErrorSocket"
                                                      << "AuthenticationException: Password error.";
    // The name ends in .ini but no such file exists, so the failure comes from opening it and ends
    // in the sending error, not in the one for a wrong kind of file.
    QTest::newRow("file unreadable") << "unreadable"
                                     << "showingErrorSocket"
                                     << "FileSystemException: Cannot open file";
    QTest::newRow("agent unreachable at the upload")
        << "agentGone"
        << "showingErrorSocket"
        << "TesmoApiException: Could not connect to device.";
  }

  void restorerErrorSteps() {
    QFETCH(QString, situation);
    QFETCH(QString, step);
    QFETCH(QString, copied);
    AppStates::commonStateProvider().setInvestigationMode(true);
    // The counter runs on over the whole process, so only the difference within this test says
    // anything.
    const int filesBefore = lab_->camera(cameraHost()).value("registrationFilesReceived").toInt();
    // The user starts with a password other than the file's, so the login at the end can tell
    // whether the firmware was asked to change it.
    QVERIFY(lab_->set(
        cameraHost(),
        {{"firmwareUsers",
          QJsonArray{
              QJsonObject{{"id", 1}, {"name", "admin"}, {"level", 0}},
              QJsonObject{
                  {"id", 7}, {"name", kUser}, {"level", 1}, {"password", "old-user-pw"}}}}}));
    QVERIFY(!writeEncrypted(QStringLiteral("file.ini"), registrationJson()).isEmpty());
    // The two unusable files differ in what is wrong: this one has well-formed registration JSON,
    // though unencrypted, under another extension; garbage.ini has the right extension and
    // senseless content.
    QFile json(path(QStringLiteral("file.json")));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(registrationJson());
    json.close();
    QFile garbage(path(QStringLiteral("garbage.ini")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a registration file at all");
    garbage.close();
    QString chosen = path(QStringLiteral("file.ini"));
    if (situation == QLatin1String("json")) {
      chosen = path(QStringLiteral("file.json"));
    } else if (situation == QLatin1String("garbage")) {
      chosen = path(QStringLiteral("garbage.ini"));
    } else if (situation == QLatin1String("nofile")) {
      chosen.clear();
    } else if (situation == QLatin1String("unreadable")) {
      chosen = path(QStringLiteral("missing.ini"));
    } else if (situation == QLatin1String("userChangeRefused")) {
      // The fault names the method too, so reading the user list from the same path still works
      // and it is the change itself that gets refused.
      QVERIFY(lab_->set(cameraHost(), {{"firmwareFault", "html"},
                                       {"firmwareFaultPaths",
                                        QJsonArray{"POST /LAPI/V1.1/System/Security/User"}}}));
    } else if (situation == QLatin1String("agentGone")) {
      // Can be set before the wizard even starts: up to the upload it talks to the firmware only,
      // so the agent's refusal is first met there.
      QVERIFY(lab_->set(cameraHost(), {{"fault", "refuse"}}));
    }
    auto& files = ScriptedFileDialogs::install({chosen});
    // Holds the dialog in its waitingFile step long enough for the test to see it and change the
    // camera before the file arrives.
    files.answerDelayMs = 200;

    DeviceRestorerDialog* dialog = nullptr;
    if (situation == QLatin1String("cancel")) {
      dialog = startRestore(std::nullopt);
    } else if (situation == QLatin1String("refused")) {
      dialog = startRestore(QStringLiteral("wrong"));
      // startRestore() returned with the prompt still open, and the restorer waits for it.
      // Cancelling after a refusal has to end like cancelling at once.
      QCOMPARE(noticeAfterCheck(), AdminPasswordInputterDialog::Notice::passwordIncorrect);
      QVERIFY(test_support::click(QStringLiteral("cancelButton"), prompt()));
    } else {
      dialog = startRestore(kAdminPassword);
    }
    // The password was verified before this point, so both changes hit the next contact with the
    // firmware: one finds nobody there, the other has its accepted password refused.
    if (situation == QLatin1String("firmwareGone") || situation == QLatin1String("adminChanged")) {
      // The camera changes while the user chooses the file.
      QVERIFY(test_support::waitUntil(
          [&] { return dialog->stepName() == QLatin1String("_Step.waitingFile"); }));
      QCOMPARE(labelText("progressText", dialog), text(QStringLiteral("waiting for ini file"),
                                                       QStringLiteral("登録情報ファイル選択待ち")));
      QVERIFY(lab_->set(cameraHost(), situation == QLatin1String("firmwareGone")
                                          ? QJsonObject{{"firmwareFault", "refuse"}}
                                          : QJsonObject{{"password", "changed"}}));
    }
    QCOMPARE(restoreOutcome(dialog), QStringLiteral("_Step.") + step);
    static const QMap<QString, std::pair<QString, QString>> messages{
        {QStringLiteral("showingErrorNotIniFile"),
         {QStringLiteral("It is not an elvaro configuration file."),
          QStringLiteral("Elvaroの登録情報ファイルではありません")}},
        {QStringLiteral("showingErrorNotSelectFile"),
         {QStringLiteral("No file selected."), QStringLiteral("ファイルが選択されていません")}},
        {QStringLiteral("showingErrorAdmin"),
         {QStringLiteral("Admin password not set"),
          QStringLiteral("adminパスワードが設定されていません")}},
        {QStringLiteral("showingErrorSocket"),
         {QStringLiteral("There was a problem sending the file"),
          QStringLiteral("ファイル送信で問題が発生しました")}},
    };
    QCOMPARE(labelText("errorText", dialog), text(messages[step].first, messages[step].second));
    QCOMPARE(find<QAbstractButton>(QStringLiteral("closeButton"), dialog)->text(),
             text(QStringLiteral("Exit"), QStringLiteral("終了")));
    QVERIFY(test_support::click(QStringLiteral("copyExceptionButton"), dialog));
    const QString clipboard = QGuiApplication::clipboard()->text();
    if (copied == QLatin1String("null")) {
      // Steps reached by a decision and not by an exception still offer the copy button, and the
      // copied text then has "null" in both places.
      QCOMPARE(clipboard, QStringLiteral("Exception:\nnull\n\nStack trace:\nnull"));
    } else {
      QVERIFY2(clipboard.startsWith(QStringLiteral("Exception:\n") + copied),
               qPrintable(clipboard));
    }
    // Nothing reached the agent unless the upload was the failure.
    QCOMPARE(lab_->camera(cameraHost()).value("config").toString(), QString());
    QCOMPARE(lab_->camera(cameraHost()).value("registrationFilesReceived").toInt(), filesBefore);
    // In these two cases the firmware step was reached. With the agent gone it has even finished,
    // since users are changed before the upload, so the old password can't be expected to work any
    // more.
    if (situation != QLatin1String("userChangeRefused") &&
        situation != QLatin1String("agentGone")) {
      // The user's password stays as it was, the firmware not being asked to change it.
      QVERIFY(lab_->set(cameraHost(), {{"firmwareFault", "none"}}));
      QCOMPARE(firmwareLogIn(kUser, QStringLiteral("old-user-pw")), QStringLiteral("accepted"));
    }
    QPointer<DeviceRestorerDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
  }

  // Closing the wizards where they allow it, and destroying them with work in flight.
  void wizardsCloseAndDieSafely_data() {
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<QString>("stage");
    // The stage names the point at which the wizard is interrupted. The helper has fewer stages
    // because it neither chooses a file nor changes firmware users.
    for (const char* stage : {"introducing", "prompt", "sending"}) {
      QTest::addRow("helper, %s", stage) << "helper" << QString::fromLatin1(stage);
    }
    for (const char* stage : {"introducing", "prompt", "checking", "file", "users", "upload"}) {
      QTest::addRow("restorer, %s", stage) << "restorer" << QString::fromLatin1(stage);
    }
  }

  // Each row first makes the camera hang at the chosen stage, then drives the wizard there, waits
  // for proof that the work has begun, and destroys the window. The introducing stage is
  // different: it closes the wizard by its own icon and returns early.
  void wizardsCloseAndDieSafely() {
    QFETCH(QString, wizard);
    QFETCH(QString, stage);
    QVERIFY(!writeEncrypted(QStringLiteral("file.ini"), registrationJson()).isEmpty());
    auto& files = ScriptedFileDialogs::install({path(QStringLiteral("file.ini"))});
    // The "user" takes a while in the file stage; the wait ends before the next test.
    files.answerDelayMs = stage == QLatin1String("file") ? 500 : 0;
    QPointer<WizardDialog> dialog;
    if (wizard == QLatin1String("helper")) {
      dialog = new AdminLogInHelperDialog(device(cameraHost()));
    } else {
      dialog = new DeviceRestorerDialog(device(cameraHost()));
    }
    dialog->open(window_.get());
    if (stage == QLatin1String("introducing")) {
      // The close icon of the full-window form too.
      window_->resize(400, 700);
      QVERIFY(test_support::waitUntil(
          [&] { return find(QStringLiteral("closeIconButton"), dialog) != nullptr; }));
      QVERIFY(test_support::click(QStringLiteral("closeIconButton"), dialog));
      QVERIFY(test_support::waitUntil([&] { return dialog.isNull(); }));
      return;
    }
    if (stage == QLatin1String("sending") || stage == QLatin1String("upload")) {
      // A silent agent never replies, so the upload or login is still open when the window goes.
      QVERIFY(lab_->set(cameraHost(), {{"fault", "silent"}}));
    } else if (stage == QLatin1String("checking") || stage == QLatin1String("users")) {
      // The faulty path decides where the wizard hangs. Login stops it at the prompt's check; User
      // lets the login and the file choice pass and stops it when the restorer asks for the user
      // list.
      QVERIFY(lab_->set(cameraHost(), {{"firmwareFault", "silent"},
                                       {"firmwareFaultPaths",
                                        QJsonArray{stage == QLatin1String("checking")
                                                       ? "/LAPI/V1.0/System/Security/Login"
                                                       : "/LAPI/V1.1/System/Security/User"}}}));
    }
    QVERIFY(test_support::click(QStringLiteral("nextButton"), dialog));
    QVERIFY(prompt());
    if (stage != QLatin1String("prompt")) {
      QVERIFY(enterPassword(kAdminPassword));
    }
    if (stage == QLatin1String("checking")) {
      QVERIFY(test_support::waitUntil(
          [&] { return lab_->camera(cameraHost()).value("firmwareRequestCount").toInt() >= 2; }));
    } else if (stage == QLatin1String("file")) {
      QVERIFY(test_support::waitUntil([&] { return files.requests.size() == 1; }));
    } else if (stage == QLatin1String("users")) {
      // The GET of the user list marks the start of the firmware step; the login requests recorded
      // earlier don't count.
      QVERIFY(test_support::waitUntil([&] {
        for (const QByteArray& request : lab_->firmwareRequests(cameraHost())) {
          if (request.startsWith("GET /LAPI/V1.1/System/Security/User")) {
            return true;
          }
        }
        return false;
      }));
    } else if (stage == QLatin1String("sending") || stage == QLatin1String("upload")) {
      QVERIFY(test_support::waitUntil(
          [&] { return lab_->camera(cameraHost()).value("requestCount").toInt() >= 1; }, 10000));
    }
    // No event loop turn lies between this and the checks below, so wizard and prompt have to be
    // deleted together with the window and not by a deferred delete.
    window_.reset();
    QVERIFY(dialog.isNull());
    QVERIFY(!prompt());
    // In the file stage 600 ms outlasts the 500 ms answer delay, so the chosen file arrives for a
    // wizard that no longer exists while this test still runs. The other stages get 100 ms for
    // their broken-off connections.
    QTest::qWait(stage == QLatin1String("file") ? 600 : 100);
  }
};

QTEST_MAIN(TestRestorerDialogs)
#include "test_restorer_dialogs.moc"
