// The local device information dialog against the simulated camera: the status and its
// countdown, which operations it offers and enables, the registration-file backup with its save
// rules, and closing it while it waits for the agent.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/key_event_listener.h"
#include "uis/local_device_information_dialog.h"
#include "uis/widgets/wizard_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// This test's own hosts: 127.78.0.x in English and 127.79.0.x in Japanese, so that both runs can
// go on at once.
QString host(int number) {
  return test_support::ownHost(loopback::localDeviceInformationDialog, 0, number);
}
QString cameraHost() {
  return host(1);
}
QString vivotekHost() {
  return host(2);
}
QString refusingHost() {
  return host(3);
}
QString silentHost() {
  return host(4);
}
QString silentConfigHost() {  // answers everything but "/Config"
  return host(5);
}

// One state is shared by all tests in the process. init() resets it, so login and pro mode have to
// be set inside the test, after that reset.
CommonState& state() {
  return AppStates::commonStateProvider();
}

// An unreadable file gives a marker instead of an empty array, so it can't be mistaken for an
// empty file and a failed comparison says what happened.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Safe to poll while labels come and go: an absent statusText reads as "<no statusText>", which
// equals no expected text and shows up in the failure message.
QString labelText(const char* objectName, QWidget* root) {
  auto* label = find<QLabel>(QLatin1String(objectName), root);
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// The items of an operation group as shown, top to bottom.
QStringList items(QWidget* dialog, const char* group) {
  QStringList names;
  // The container is named after its group: "otherOperations" is looked up as
  // "otherOperationsItems".
  auto* body = find<QWidget>(QLatin1String(group) + QStringLiteral("Items"), dialog);
  if (!body) {
    // A placeholder entry rather than an empty list, because an expanded group may rightly have no
    // items (the Vivotek rows expect that) and the two must not compare equal.
    return {QStringLiteral("<group %1 collapsed or missing>").arg(QLatin1String(group))};
  }
  for (int i = 0; i < body->layout()->count(); ++i) {
    // Layout entries that hold no widget, such as spacers, give null here and are passed over.
    if (QWidget* item = body->layout()->itemAt(i)->widget()) {
      names.append(item->objectName());
    }
  }
  return names;
}

// Keeps the order of items(). The placeholder of a collapsed group names no button and drops out,
// so the group has to be expanded first, as openExpanded() does.
QStringList enabledItems(QWidget* dialog, const char* group) {
  QStringList names;
  for (const QString& name : items(dialog, group)) {
    auto* button = find<QPushButton>(name, dialog);
    if (button && button->isEnabled()) {
      names.append(name);
    }
  }
  return names;
}

}  // namespace

class TestLocalDeviceInformationDialog : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;
  std::unique_ptr<CloudCamApiCaller> cloud_;
  // Built anew for every test. A test may reset it early to see what a dialog does when its window
  // goes; the reset in cleanup() then finds it empty and does nothing.
  std::unique_ptr<QWidget> window_;
  // Replaced in init(). Destroying the previous QTemporaryDir removes its files, so no test sees
  // what another one saved.
  std::unique_ptr<QTemporaryDir> folder_;
  // The encrypted registration file the camera serves from "/Config". Made once in initTestCase(),
  // then compared byte for byte with what backup() finds on disk.
  QByteArray config_;

  // Only composes the path; neither the file nor its folders are created.
  QString path(const QString& name) const { return folder_->filePath(name); }

  // Returns without waiting for the agent, so the caller can still see the dialog as it is before
  // any answer. The pointer is not the caller's to delete: the dialog goes when it is closed or
  // when window_ does.
  LocalDeviceInformationDialog* open(const QString& address,
                                     const QString& vendor = QStringLiteral("Uniview")) {
    auto* dialog = new LocalDeviceInformationDialog(
        Device(address, QStringLiteral("Cam A"), QStringLiteral("IPC322"),
               QStringLiteral("UNV0001"), vendor),
        *cloud_);
    dialog->open(window_.get());
    return dialog;
  }

  // Waits until the dialog has ended `count` refreshes.
  static bool refreshed(LocalDeviceInformationDialog* dialog, int count = 1) {
    // The wait runs the event loop, in which the dialog may be destroyed. The guard then turns
    // null, the condition stays false and the wait gives up after 10 s instead of touching a dead
    // object.
    QPointer<LocalDeviceInformationDialog> guard(dialog);
    // The count is the total since the dialog was created, not since this call, so a later refresh
    // needs a higher number; refreshAgain() works that out.
    return test_support::waitUntil([&] { return guard && guard->refreshCount() >= count; }, 10000);
  }

  // Opens the dialog on the camera, waits for the agent's answer and expands both groups.
  LocalDeviceInformationDialog* openExpanded(const QString& address,
                                             const QString& vendor = QStringLiteral("Uniview")) {
    auto* dialog = open(address, vendor);
    if (!refreshed(dialog)) {
      // The caller's QVERIFY(dialog) reports the timeout, since QVERIFY can't be used in a
      // function that returns a value.
      return nullptr;
    }
    // The results of these clicks are not checked. A group that stays collapsed is noticed later,
    // when items() returns its placeholder.
    test_support::click(QStringLiteral("elvaroOperationsHeader"), dialog);
    test_support::click(QStringLiteral("otherOperationsHeader"), dialog);
    return dialog;
  }

  bool refreshAgain(LocalDeviceInformationDialog* dialog) {
    // Read before the click, or a quick refresh could already be counted. After opening, the count
    // is 1, so the wait is for 2.
    const int before = dialog->refreshCount();
    return test_support::click(QStringLiteral("refreshButton"), dialog) &&
           refreshed(dialog, before + 1);
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    lab_ = LabCamera::start(QJsonArray{
        QJsonObject{{"address", cameraHost()}},
        QJsonObject{{"address", vivotekHost()}, {"vendor", "Vivotek"}},
        QJsonObject{{"address", refusingHost()}, {"fault", "refuse"}},
        QJsonObject{{"address", silentHost()}, {"fault", "silent"}},
        QJsonObject{{"address", silentConfigHost()},
                    {"clientStatus", 1},
                    {"fault", "silent"},
                    {"faultPaths", QJsonArray{"/Config"}}},
    });
    QVERIFY(lab_);
    const auto [status, encrypted] = lab_->control(
        "POST", QStringLiteral("/cipher/encrypt"),
        {{"text", R"({"device":{"admin_pass":"","serial_num":"UNV0001"},"cloud":{}})"}});
    QCOMPARE(status, 200);
    config_ = encrypted.value("encrypted").toString().toUtf8();
    QVERIFY(!config_.isEmpty());
    CloudSettings settings;
    settings.host = QStringLiteral("127.0.0.1:9");  // never asked by this dialog
    cloud_ = std::make_unique<CloudCamApiCaller>(settings, [](const QUrl&) { return false; });
  }

  void init() {
    state().reset();
    // Puts back the values the tests change on this camera, including the "refuse" fault left by
    // agentGoneKeepsTheLastValues(), so their order does not matter. "overrides" is not among
    // them: a test that sets one has to remove it itself.
    QVERIFY(lab_->set(cameraHost(), {{"apiVersion", 3},
                                     {"listeningSeconds", 600},
                                     {"countdown", true},
                                     {"clientStatus", 0},
                                     {"adminRightsHeld", false},
                                     {"streamIntegration", false},
                                     {"fault", "none"},
                                     {"config", QString::fromUtf8(config_)}}));
    lab_->clearRequests(cameraHost());
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // No answers are scripted by default. A test that expects a save dialog installs its own list
    // afterwards, which takes the place of this one.
    ScriptedFileDialogs::install();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() {
    // Takes any dialog still open with it, before the next init() replaces the folder and the
    // camera's settings under it.
    window_.reset();
    // Connections of dialogs that went away end on the next turns of the event loop.
    QTest::qWait(20);
  }

  // --- What the dialog shows ------------------------------------------------------------------

  void rowsShowTheDeviceAndCopyIt() {
    // The checks that follow read the dialog before the event loop has run again, so the agent's
    // answer can't have arrived yet.
    auto* dialog = open(cameraHost());
    QCOMPARE(labelText("wizardTitle", dialog),
             text(QStringLiteral("Device information"), QStringLiteral("デバイス情報")));
    QCOMPARE(labelText("ipAddressLabel", dialog),
             text(QStringLiteral("IP address"), QStringLiteral("IPアドレス")));
    QCOMPARE(labelText("ipAddressValue", dialog), cameraHost());
    QCOMPARE(labelText("deviceNameValue", dialog), QStringLiteral("Cam A"));
    QCOMPARE(labelText("modelNameValue", dialog), QStringLiteral("IPC322"));
    QCOMPARE(labelText("serialNumberValue", dialog), QStringLiteral("UNV0001"));
    // Before the agent has answered: unknown, as for an unregistered camera of API version 0.
    QCOMPARE(labelText("listeningText", dialog),
             text(QStringLiteral("Listening status unknown"), QStringLiteral("待ち受け状態不明")));
    // The label must not exist at all; an empty one would fail here.
    QVERIFY(!find<QLabel>(QStringLiteral("statusText"), dialog));

    QVERIFY(test_support::click(QStringLiteral("serialNumberCopyButton"), dialog));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("UNV0001"));
    QCOMPARE(labelText("snackBarMessage", window_.get()),
             text(QStringLiteral("Serial number copied!"),
                  QStringLiteral("シリアルナンバーをコピーしました!")));
    // Lets the first refresh end before cleanup() takes the window away, so this test does not
    // also become one about closing early.
    QVERIFY(refreshed(dialog));
  }

  void countdownStartsAtTheAgentsSeconds() {
    // 125 s is 2 min 5 s. The expected text is "2:5", not "2:05": the seconds are not padded.
    QVERIFY(lab_->set(cameraHost(), {{"listeningSeconds", 125}, {"countdown", false}}));
    auto* dialog = open(cameraHost());
    QVERIFY(refreshed(dialog));
    QCOMPARE(labelText("listeningText", dialog), text(QStringLiteral("2:5 left until Listening"),
                                                      QStringLiteral("あと2分5秒待ち受け中")));
    // The text for 124 s, one tick later. The 2.5 s limit leaves room for a late tick, and the
    // poll has to catch this text during the second in which it is shown.
    const QString next =
        text(QStringLiteral("2:4 left until Listening"), QStringLiteral("あと2分4秒待ち受け中"));
    QVERIFY2(
        test_support::waitUntil([&] { return labelText("listeningText", dialog) == next; }, 2500),
        qPrintable(labelText("listeningText", dialog)));
  }

  void countdownEndsInTimeExpired_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("registrationFinished");
    // With 1 s left the countdown ends by itself. With 600 s it can't end within the 3 s wait, so
    // in the second row only setServerDisabled() can bring the expired text.
    QTest::newRow("agent's time runs out") << 1 << false;
    QTest::newRow("registration wizard ends it") << 600 << true;
  }

  void countdownEndsInTimeExpired() {
    QFETCH(int, seconds);
    QFETCH(bool, registrationFinished);
    QVERIFY(lab_->set(cameraHost(), {{"listeningSeconds", seconds}, {"countdown", false}}));
    auto* dialog = open(cameraHost());
    QVERIFY(refreshed(dialog));
    if (registrationFinished) {
      // Called directly, standing in for the registration wizard, which this test does not open.
      dialog->setServerDisabled();
    }
    const QString expired = text(QStringLiteral("Time expired."), QStringLiteral("待ち受け終了"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(test_support::waitUntil([&] { return labelText("listeningText", dialog) == expired; },
                                     3000),
             qPrintable(labelText("listeningText", dialog)));
    if (registrationFinished) {
      // Much less than the 600 s the agent gave, so the text came from the call and not from the
      // countdown; the limit still allows for one tick of about a second.
      QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    }
    // The agent's other values stay shown.
    QVERIFY(find<QLabel>(QStringLiteral("statusText"), dialog));
  }

  void statusLine_data() {
    // The first status is set before the dialog opens; each further one is set and then fetched by
    // a refresh. Order matters, because what is shown for some statuses depends on the one before.
    QTest::addColumn<QList<int>>("clientStatuses");
    QTest::addColumn<bool>("adminRightsHeld");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("not registered")
        << QList<int>{0} << false << "Admin rights not held, Not registered for Elvaro"
        << "admin権限なし, Elvaro未登録";
    QTest::newRow("registered, disabled")
        << QList<int>{1} << true << "Admin rights held, Elvaro disabled"
        << "admin権限あり, Elvaro無効";
    QTest::newRow("enabled") << QList<int>{3} << true << "Admin rights held, Elvaro enabled"
                             << "admin権限あり, Elvaro有効";
    // Status 2 alone does not say whether the client is enabled, so the dialog keeps what it knew:
    // after 3 that is enabled. Status 7 is treated the same way after 1, where disabled is kept.
    QTest::newRow("2 after 3 keeps enabled")
        << QList<int>{3, 2} << false << "Admin rights not held, Elvaro enabled"
        << "admin権限なし, Elvaro有効";
    QTest::newRow("7 after 1 keeps disabled")
        << QList<int>{1, 7} << false << "Admin rights not held, Elvaro disabled"
        << "admin権限なし, Elvaro無効";
    // Unlike 2 and 7, status 0 overrides what was known before: 3 and then 0 shows the camera as
    // unregistered.
    QTest::newRow("0 after 3") << QList<int>{3, 0} << false
                               << "Admin rights not held, Not registered for Elvaro"
                               << "admin権限なし, Elvaro未登録";
    // With no earlier status to keep, the dialog falls back to unregistered.
    QTest::newRow("2 at first stays unregistered")
        << QList<int>{2} << false << "Admin rights not held, Not registered for Elvaro"
        << "admin権限なし, Elvaro未登録";
  }

  void statusLine() {
    QFETCH(QList<int>, clientStatuses);
    QFETCH(bool, adminRightsHeld);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", clientStatuses.first()},
                                     {"adminRightsHeld", adminRightsHeld}}));
    auto* dialog = open(cameraHost());
    QVERIFY(refreshed(dialog));
    // mid(1) is empty for rows with a single status, so those check the result of the first
    // refresh alone.
    for (int status : clientStatuses.mid(1)) {
      QVERIFY(lab_->set(cameraHost(), {{"clientStatus", status}}));
      QVERIFY(refreshAgain(dialog));
    }
    QCOMPARE(labelText("statusText", dialog), text(english, japanese));
  }

  // --- The operations offered -----------------------------------------------------------------

  void itemsOffered_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<bool>("proMode");
    QTest::addColumn<QStringList>("elvaro");
    QTest::addColumn<QStringList>("other");
    // These lists are in the order shown, top to bottom, and are compared whole, so a moved item
    // fails as surely as an absent one.
    const QStringList base{"registerButton", "registerReplacingButton", "restoreButton",
                           "clientEnablerButton", "backUpButton"};
    // Offered from API version 2 on, with or without pro mode.
    const QStringList version2{"streamIntegrationButton", "adminLogInButton",
                               "settingInitializerButton"};
    // These need both pro mode and API version 3: the "v2 pro" row gets logsButton in the other
    // group but none of these.
    const QStringList proItems{"tesmoLogsButton", "customConfigSendButton",
                               "customConfigReceiveButton"};
    const QStringList other{"sdCardButton", "networkButton"};
    const QStringList otherPro = other + QStringList{"logsButton"};
    QTest::newRow("v0") << "Uniview" << 0 << false << base << other;
    QTest::newRow("v0 pro") << "Uniview" << 0 << true << base << otherPro;
    QTest::newRow("v1") << "Uniview" << 1 << false << base << other;
    QTest::newRow("v1 pro") << "Uniview" << 1 << true << base << otherPro;
    QTest::newRow("v2") << "Uniview" << 2 << false << base + version2 << other;
    QTest::newRow("v2 pro") << "Uniview" << 2 << true << base + version2 << otherPro;
    QTest::newRow("v3") << "Uniview" << 3 << false << base + version2 << other;
    QTest::newRow("v3 pro") << "Uniview" << 3 << true << base + version2 + proItems << otherPro;
    QStringList vivotekBase = base;
    // Vivotek cameras are not offered restoring, and their other group is empty even in pro mode.
    vivotekBase.removeOne("restoreButton");
    QTest::newRow("Vivotek v1") << "Vivotek" << 1 << false << vivotekBase << QStringList();
    QTest::newRow("Vivotek v3 pro")
        << "Vivotek" << 3 << true << vivotekBase + version2 + proItems << QStringList();
  }

  void itemsOffered() {
    QFETCH(QString, vendor);
    QFETCH(int, apiVersion);
    QFETCH(bool, proMode);
    QFETCH(QStringList, elvaro);
    QFETCH(QStringList, other);
    const QString address = vendor == QLatin1String("Vivotek") ? vivotekHost() : cameraHost();
    QVERIFY(lab_->set(address, {{"apiVersion", apiVersion}}));
    // Set before the dialog is created, so the items are right from the start;
    // proModeKeyAddsItemsAtOnce() covers a change while it is open.
    state().setProMode(proMode);
    auto* dialog = openExpanded(address, vendor);
    QVERIFY(dialog);
    // Checked ahead of the lists, so that a dialog working with another version fails on the
    // version and not on a confusing difference between items.
    QCOMPARE(dialog->agentState().apiVersion, apiVersion);
    QCOMPARE(items(dialog, "elvaroOperations"), elvaro);
    QCOMPARE(items(dialog, "otherOperations"), other);
  }

  void itemsEnabled_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("clientStatus");
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<QStringList>("enabled");
    // Being logged out blocks only the two register buttons here; restoring and the version 2
    // items stay available.
    QTest::newRow("logged out, unregistered")
        << false << 0 << 3
        << QStringList{"restoreButton", "streamIntegrationButton", "adminLogInButton",
                       "settingInitializerButton"};
    QTest::newRow("logged in, unregistered")
        << true << 0 << 1
        << QStringList{"registerButton", "registerReplacingButton", "restoreButton"};
    // Registration swaps the sets: registering and restoring are off, switching and backup are on.
    // The next row shows that API version 0 turns those off too.
    QTest::newRow("registered") << true << 1 << 1
                                << QStringList{"clientEnablerButton", "backUpButton"};
    QTest::newRow("registered, version 0") << true << 3 << 0 << QStringList{};
  }

  void itemsEnabled() {
    QFETCH(bool, loggedIn);
    QFETCH(int, clientStatus);
    QFETCH(int, apiVersion);
    QFETCH(QStringList, enabled);
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", clientStatus}, {"apiVersion", apiVersion}}));
    // Login is part of the app's state and not of the agent's answer, so it is set here and not in
    // the lab.
    state().setLoggedIn(loggedIn);
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QCOMPARE(enabledItems(dialog, "elvaroOperations"), enabled);
    // The other operations do not depend on the agent.
    QCOMPARE(enabledItems(dialog, "otherOperations"), items(dialog, "otherOperations"));
  }

  void switchItemsOpenTheirDialogs_data() {
    QTest::addColumn<int>("clientStatus");
    QTest::addColumn<bool>("streamIntegration");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QByteArray>("request");
    // Button texts name the change and not the current state: status 1 (disabled) offers "Enable
    // Elvaro" and sends true. The request is compared as raw bytes, so Content-Length must fit the
    // body: {"Enabled":true} is 16 bytes and {"Enabled":false} is 17.
    QTest::newRow("enable Elvaro") << 1 << false << "clientEnablerButton"
                                   << "Enable Elvaro"
                                   << "Elvaroを有効化"
                                   << QByteArray(
                                          "POST /Enabled HTTP/1.1\r\nConnection: close\r\n"
                                          "Content-Length: 16\r\n\r\n{\"Enabled\":true}");
    QTest::newRow("disable Elvaro")
        << 3 << false << "clientEnablerButton"
        << "Disable Elvaro"
        << "Elvaroを無効化"
        << QByteArray(
               "POST /Enabled HTTP/1.1\r\nConnection: close\r\nContent-Length: 17\r\n\r\n"
               "{\"Enabled\":false}");
    QTest::newRow("enable stream integration")
        << 1 << false << "streamIntegrationButton"
        << "Enable stream integration"
        << "ストリーム統合を有効化"
        << QByteArray(
               "POST /StreamIntegration HTTP/1.1\r\nConnection: close\r\nContent-Length: "
               "16\r\n\r\n{\"Enabled\":true}");
    // Uses the same clientStatus as the row before, so only the streamIntegration flag can account
    // for the changed text and body.
    QTest::newRow("disable stream integration")
        << 1 << true << "streamIntegrationButton"
        << "Disable stream integration"
        << "ストリーム統合を無効化"
        << QByteArray(
               "POST /StreamIntegration HTTP/1.1\r\nConnection: close\r\nContent-Length: "
               "17\r\n\r\n{\"Enabled\":false}");
  }

  void switchItemsOpenTheirDialogs() {
    QFETCH(int, clientStatus);
    QFETCH(bool, streamIntegration);
    QFETCH(QString, item);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QFETCH(QByteArray, request);
    QVERIFY(lab_->set(cameraHost(),
                      {{"clientStatus", clientStatus}, {"streamIntegration", streamIntegration}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    auto* button = find<QPushButton>(item, dialog);
    QVERIFY(button);
    QCOMPARE(button->text(), text(english, japanese));
    // Drops the requests made while the dialog opened, so a match below can only come from the
    // click.
    lab_->clearRequests(cameraHost());
    button->click();
    // contains() compares whole requests, so a change in header order or spacing fails as well as
    // a wrong body.
    QVERIFY(test_support::waitUntil([&] { return lab_->requests(cameraHost()).contains(request); },
                                    5000));
    // Opening another dialog does not refresh this one.
    QCOMPARE(dialog->refreshCount(), 1);
  }

  // Every operation opens its dialog over this one. The wizards stand on a transparent barrier
  // that a click does not dismiss, so the page stays dimmed once, by this dialog; the client
  // enabler has the usual dimmed barrier, which a click outside closes, and it too dims the page
  // no further.
  void operationsOpenOverTheDialogWithTheirBarriers_data() {
    QTest::addColumn<int>("clientStatus");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("registration") << 0 << "registerButton" << false;
    QTest::newRow("registration replacing") << 0 << "registerReplacingButton" << false;
    QTest::newRow("restorer") << 0 << "restoreButton" << false;
    QTest::newRow("client enabler") << 1 << "clientEnablerButton" << true;
    QTest::newRow("stream integration") << 1 << "streamIntegrationButton" << false;
    QTest::newRow("admin log-in") << 1 << "adminLogInButton" << false;
    QTest::newRow("setting initializer") << 1 << "settingInitializerButton" << false;
    QTest::newRow("agent logs") << 1 << "tesmoLogsButton" << false;
    QTest::newRow("custom config sender") << 1 << "customConfigSendButton" << false;
    QTest::newRow("custom config receiver") << 1 << "customConfigReceiveButton" << false;
    QTest::newRow("SD card") << 1 << "sdCardButton" << false;
    QTest::newRow("network") << 1 << "networkButton" << false;
    QTest::newRow("camera logs") << 1 << "logsButton" << false;
  }

  void operationsOpenOverTheDialogWithTheirBarriers() {
    QFETCH(int, clientStatus);
    QFETCH(QString, item);
    QFETCH(bool, dismissible);
    state().setProMode(true);
    state().setLoggedIn(true);
    // Admin rights held: the registration wizard asks for no password in a prompt of its own.
    QVERIFY(
        lab_->set(cameraHost(),
                  {{"clientStatus", clientStatus}, {"apiVersion", 3}, {"adminRightsHeld", true}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    const auto corner = [this] {
      return window_->grab().toImage().pixelColor(3, 3);
    };
    const QColor dimmedOnce = corner();
    // The top edge of this dialog's card, which every dialog opened over it leaves in sight.
    QRect card;
    for (const QWidget* shown : dialog->findChildren<QWidget*>(QStringLiteral("wizardCard"))) {
      if (shown->isVisible()) {
        card = QRect(shown->mapTo(window_.get(), QPoint(0, 0)), shown->size());
      }
    }
    const QPoint edge(card.center().x(), card.top() + 3);
    const auto cardEdge = [&] {
      return window_->grab().toImage().pixelColor(edge);
    };
    const QColor cardLit = cardEdge();
    const auto topmost = [this]() -> WizardDialog* {
      WizardDialog* top = nullptr;
      for (QObject* child : window_->children()) {
        if (auto* shown = qobject_cast<WizardDialog*>(child); shown && shown->isVisible()) {
          top = shown;
        }
      }
      return top;
    };
    QVERIFY(test_support::click(item, dialog));
    QVERIFY(test_support::waitUntil([&] { return topmost() != dialog; }));
    QPointer<WizardDialog> opened = topmost();
    QCOMPARE(corner(), dimmedOnce);
    // Only the enabler's barrier dims; it moves the window's one dimming over this dialog.
    QCOMPARE(cardEdge() == cardLit, !dismissible);
    QTest::mouseClick(opened, Qt::LeftButton, {}, QPoint(3, 3));
    if (dismissible) {
      QVERIFY(test_support::waitUntil([&] { return !opened || !opened->isVisible(); }));
    } else {
      QTest::qWait(50);
      QVERIFY(opened && opened->isVisible());
    }
    QCOMPARE(topmost() == dialog, dismissible);
  }

  void proModeKeyAddsItemsAtOnce() {
    // Needed for the shortcut to have any effect. The window is its parent and deletes it.
    new KeyEventListener(window_.get());
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QVERIFY(!items(dialog, "elvaroOperations").contains("tesmoLogsButton"));
    QVERIFY(!items(dialog, "otherOperations").contains("logsButton"));
    // keyClick() delivers the key before it returns, and the lists are read straight after it: the
    // items have to appear without a refresh or a wait. The camera's API version of 3, set in
    // init(), is what lets the Elvaro group gain its pro items.
    QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY(state().proMode());
    QVERIFY(items(dialog, "elvaroOperations").endsWith("customConfigReceiveButton"));
    QVERIFY(items(dialog, "elvaroOperations").contains("tesmoLogsButton"));
    QVERIFY(items(dialog, "otherOperations").contains("logsButton"));
  }

  // --- An agent that cannot be reached --------------------------------------------------------

  void unreachableAgentShowsUnknown() {
    auto* dialog = open(refusingHost());
    // A refresh that fails counts as ended too; otherwise this wait would time out.
    QVERIFY(refreshed(dialog));
    QCOMPARE(labelText("listeningText", dialog),
             text(QStringLiteral("Listening status unknown"), QStringLiteral("待ち受け状態不明")));
    QVERIFY(!find<QLabel>(QStringLiteral("statusText"), dialog));
    // The failed refresh must leave the dialog idle with its button enabled, or the user could not
    // try again.
    QVERIFY(!dialog->refreshing());
    QVERIFY(find<QWidget>(QStringLiteral("refreshButton"), dialog)->isEnabled());
  }

  // Both forms show that the agent is being asked: Refresh (at the title, or in the narrow app
  // bar) disabled and the strip over the content running while an agent stays silent; once one
  // answers, Refresh asks it again, with a request the agent sees.
  void refreshingShowsInBothForms_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 400;
  }
  void refreshingShowsInBothForms() {
    QFETCH(int, width);
    window_->resize(width, 700);
    auto* silent = open(silentHost());
    QVERIFY(silent->isFullScreenForm() == (width <= 500));
    QVERIFY(test_support::waitUntil([&] { return silent->refreshing(); }));
    auto* button = find<QAbstractButton>(QStringLiteral("refreshButton"), silent);
    QVERIFY(button && !button->isEnabled());
    QVERIFY(find<QWidget>(QStringLiteral("refreshingIndicator"), silent));
    silent->closeDialog();

    auto* dialog = open(cameraHost());
    QVERIFY(refreshed(dialog));
    QVERIFY(!find<QWidget>(QStringLiteral("refreshingIndicator"), dialog));
    lab_->clearRequests(cameraHost());
    QVERIFY(refreshAgain(dialog));
    QVERIFY(lab_->requests(cameraHost()).size() >= 1);
    QVERIFY(find<QAbstractButton>(QStringLiteral("refreshButton"), dialog)->isEnabled());
  }

  void agentGoneKeepsTheLastValues() {
    // Both values differ from what init() sets, so the button texts checked later can only come
    // from this answer.
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", 3}, {"streamIntegration", true}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QVERIFY(find<QLabel>(QStringLiteral("statusText"), dialog));
    // Only what depends on the agent being present (listening and status line) falls back to
    // unknown. The buttons keep the last answer: status 3 still reads "Disable Elvaro" and backup
    // stays enabled.
    QVERIFY(lab_->set(cameraHost(), {{"fault", "refuse"}}));
    QVERIFY(refreshAgain(dialog));
    QCOMPARE(labelText("listeningText", dialog),
             text(QStringLiteral("Listening status unknown"), QStringLiteral("待ち受け状態不明")));
    QVERIFY(!find<QLabel>(QStringLiteral("statusText"), dialog));
    QCOMPARE(find<QPushButton>(QStringLiteral("clientEnablerButton"), dialog)->text(),
             text(QStringLiteral("Disable Elvaro"), QStringLiteral("Elvaroを無効化")));
    QCOMPARE(find<QPushButton>(QStringLiteral("streamIntegrationButton"), dialog)->text(),
             text(QStringLiteral("Disable stream integration"),
                  QStringLiteral("ストリーム統合を無効化")));
    QVERIFY(find<QPushButton>(QStringLiteral("backUpButton"), dialog)->isEnabled());
  }

  // --- Backup of the registration file --------------------------------------------------------

  void backup_data() {
    QTest::addColumn<QString>("answer");    // relative to the test's folder; "" cancels
    QTest::addColumn<QString>("expected");  // the file written; "" none
    // ".ini" is added when the file name has no dot: "backup" becomes "backup.ini" while
    // "backup.dat" is left alone.
    QTest::newRow("name without a dot") << "backup"
                                        << "backup.ini";
    QTest::newRow("name with a dot") << "backup.dat"
                                     << "backup.dat";
    // Only the last part of the path counts. A search for a dot in the whole path would find the
    // one in "dir.d" and save without an extension.
    QTest::newRow("dot in a folder only") << "dir.d/backup"
                                          << "dir.d/backup.ini";
    QTest::newRow("replaces a file") << "tesmo_cloud_rec.ini"
                                     << "tesmo_cloud_rec.ini";
    QTest::newRow("cancelled") << ""
                               << "";
  }

  void backup() {
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    // The folder must be there beforehand, because a backup into one that does not exist is
    // refused, as backupThatCannotBeWritten() shows.
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("dir.d")));
    {
      // The block ends the QFile's life, which flushes and closes it before the dialog writes to
      // the same path.
      QFile old(path(QStringLiteral("tesmo_cloud_rec.ini")));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("an older and much longer backup that must not survive in part");
    }
    // A null string stands for a cancelled dialog. The reference is kept to read afterwards what
    // the dialog was asked for.
    ScriptedFileDialogs& files =
        ScriptedFileDialogs::install({answer.isEmpty() ? QString() : path(answer)});
    // The backup button is enabled only for a registered camera, and init() leaves it
    // unregistered.
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", 1}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QVERIFY(test_support::click(QStringLiteral("backUpButton"), dialog));
    // The save dialog opens only after the file has come from the agent, so the request is not
    // there right after the click.
    QVERIFY(test_support::waitUntil([&] { return !files.requests.isEmpty(); }));
    QCOMPARE(files.requests.size(), 1);
    QVERIFY(files.requests[0].save);
    QCOMPARE(files.requests[0].title, text(QStringLiteral("Enter file name to save a file"),
                                           QStringLiteral("保存先のファイル名を入力してください")));
    QCOMPARE(files.requests[0].extension, QStringLiteral("ini"));
    QCOMPARE(files.requests[0].suggestedName, QStringLiteral("tesmo_cloud_rec.ini"));
    const QString done = text(QStringLiteral("Registration file backed up!"),
                              QStringLiteral("登録情報ファイルをバックアップしました!"));
    if (expected.isEmpty()) {
      // There is no event to wait for when nothing should happen, so a short pause gives a wrong
      // write or message time to appear.
      QTest::qWait(100);
      // QDir::Files leaves out "dir.d", so the old backup has to be the only entry. Its first 8
      // bytes, "an older", show that it was not overwritten.
      QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{"tesmo_cloud_rec.ini"});
      QCOMPARE(readFile(path(QStringLiteral("tesmo_cloud_rec.ini"))).left(8),
               QByteArray("an older"));
      QVERIFY(labelText("snackBarMessage", window_.get()) != done);
      return;
    }
    QVERIFY(test_support::waitUntil(
        [&] { return labelText("snackBarMessage", window_.get()) == done; }));
    // Compares the whole content, so in the "replaces a file" row any leftover of the old text
    // would fail.
    QCOMPARE(readFile(path(expected)), config_);
    QVERIFY(!find<QWidget>(QStringLiteral("unableToWriteDialog")));
  }

  // An agent that answers with an error page has no file to give: nothing is saved, no save
  // dialog opens, and the user is told.
  void backupOfAnErrorPage() {
    // An answer is scripted although no save dialog is expected: if one did open, it would be
    // recorded in files.requests and page.ini could be written.
    ScriptedFileDialogs& files = ScriptedFileDialogs::install({path(QStringLiteral("page.ini"))});
    // Content-Length matches the 4 bytes of "busy", so the response is complete and the backup can
    // be turned down only because of its status.
    const QByteArray page = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy";
    // The override replaces the raw response of "/Config" alone, so the dialog still loads its
    // state as usual. It travels as base64 because it sits inside JSON.
    QVERIFY(lab_->set(
        cameraHost(),
        {{"clientStatus", 3},
         {"overrides", QJsonObject{{"/Config", QJsonObject{{"base64", QString::fromLatin1(
                                                                          page.toBase64())}}}}}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QVERIFY(test_support::click(QStringLiteral("backUpButton"), dialog));
    // The result is kept and not checked at once: a failing QVERIFY returns from the function, and
    // the override would then stay in place for the tests after it.
    const bool told = test_support::waitUntil([&] {
      return labelText("snackBarMessage", window_.get()) ==
             text(QStringLiteral("The registration file could not be received."),
                  QStringLiteral("登録情報ファイルを受信できませんでした。"));
    });
    // Null removes the override, which init() would not do.
    QVERIFY(lab_->set(cameraHost(), {{"overrides", QJsonObject{{"/Config", QJsonValue::Null}}}}));
    QVERIFY(told);
    QVERIFY(files.requests.isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("page.ini"))));
  }

  void backupThatCannotBeWritten_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("missing folder") << "missing/backup.ini";
    // The dot in the name matters: without it ".ini" would be added, and the backup would be
    // written beside the folder instead of failing on it.
    QTest::newRow("a folder") << "folder.d";
  }

  void backupThatCannotBeWritten() {
    QFETCH(QString, answer);
    QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("folder.d")));
    ScriptedFileDialogs::install({path(answer)});
    QVERIFY(lab_->set(cameraHost(), {{"clientStatus", 3}}));
    auto* dialog = openExpanded(cameraHost());
    QVERIFY(dialog);
    QVERIFY(test_support::click(QStringLiteral("backUpButton"), dialog));
    QVERIFY(test_support::waitUntil(
        [&] { return find<QWidget>(QStringLiteral("unableToWriteDialog")) != nullptr; }));
    auto* box = find<QWidget>(QStringLiteral("unableToWriteDialog"));
    // One form only, in every language.
    QCOMPARE(labelText("wizardTitle", box), QStringLiteral("Unable to write!"));
    QCOMPARE(find<QPushButton>(QStringLiteral("messageButton"), box)->text(), QStringLiteral("Ok"));
    // The failed save must not have created the folder on the way.
    QVERIFY(!QFileInfo(path(QStringLiteral("missing"))).exists());
    // Taken before the click, since the box is destroyed by it and the plain pointer must not be
    // used afterwards.
    QPointer<QWidget> guard(box);
    QVERIFY(test_support::click(QStringLiteral("messageButton"), box));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    // Only the message closes; the device dialog stays open for another attempt.
    QVERIFY(find<QWidget>(QStringLiteral("localDeviceInformationDialog")));
  }

  // --- Closing while the agent is being asked -------------------------------------------------

  void closingWhileWorkRuns_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<bool>("destroyWindow");
    QTest::newRow("refresh, Close") << "refresh" << false;
    QTest::newRow("refresh, window gone") << "refresh" << true;
    QTest::newRow("backup, Close") << "backup" << false;
    QTest::newRow("backup, window gone") << "backup" << true;
    QTest::newRow("backup's save dialog, Close") << "save dialog" << false;
  }

  void closingWhileWorkRuns() {
    QFETCH(QString, work);
    QFETCH(bool, destroyWindow);
    ScriptedFileDialogs& files = ScriptedFileDialogs::install({path("late.ini")});
    // Holds the save dialog open for 300 ms, long enough to close the device dialog while its
    // answer is still to come.
    files.answerDelayMs = 300;
    LocalDeviceInformationDialog* dialog = nullptr;
    if (work == QLatin1String("refresh")) {
      dialog = open(silentHost());
      // Makes sure the refresh is under way before closing; the silent host then keeps it from
      // ending.
      QVERIFY(test_support::waitUntil([&] { return dialog->refreshing(); }));
    } else {
      // Matters for the save dialog row only, which uses cameraHost(). silentConfigHost() is
      // registered from the start.
      QVERIFY(lab_->set(cameraHost(), {{"clientStatus", 1}}));
      dialog = openExpanded(work == QLatin1String("backup") ? silentConfigHost() : cameraHost());
      QVERIFY(dialog);
      QVERIFY(test_support::click(QStringLiteral("backUpButton"), dialog));
      if (work == QLatin1String("save dialog")) {
        // Waits until the file has arrived and the save dialog is open, so the close falls between
        // the question and its answer.
        QVERIFY(test_support::waitUntil([&] { return !files.requests.isEmpty(); }));
      } else {
        // A request that gets no answer gives nothing to wait for, so the pause just lets it go
        // out.
        QTest::qWait(100);
      }
    }
    // Either way of closing destroys the dialog, and after that only this guard may be asked about
    // it.
    QPointer<LocalDeviceInformationDialog> guard(dialog);
    if (destroyWindow) {
      window_.reset();
    } else {
      QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    }
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    // Longer than the 300 ms answer delay, so an answer handled after the close would have written
    // late.ini by the time of the last check.
    QTest::qWait(500);
    // Nothing goes on for a dialog that has gone.
    QCOMPARE(files.requests.size(), work == QLatin1String("save dialog") ? 1 : 0);
    QVERIFY(!QFile::exists(path("late.ini")));
  }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below for the test to link.
QTEST_MAIN(TestLocalDeviceInformationDialog)
#include "test_local_device_information_dialog.moc"
