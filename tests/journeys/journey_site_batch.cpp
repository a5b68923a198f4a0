// An installer registers several cameras of a site at once, by keyboard: the program discovers
// the LAN's cameras by broadcast (inside the namespace site, against lab/site/test-cameras.json),
// the person logs in, selects three cameras in the Local tab with the keys, opens "Register
// selected cameras…", imports their names from a CSV file, gives the admin password once and
// sees every camera registered under its name. The simulated cloud listens on the program's LAN
// address, where the simulated cameras report their registrations.
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "journeys/person.h"
#include "journeys/steps.h"
#include "models/aes_encryption.h"
#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "models/delays.h"
#include "support/lab_browser.h"
#include "support/lab_cloud.h"
#include "support/lab_site.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/batch_registration_dialog.h"
#include "uis/home_page.h"
#include "uis/local_devices_content.h"

using test_support::text;

namespace {

// Presses Tab (Shift+Tab with `back`) until the widget named `objectName` has the focus; false
// after a dozen presses.
bool tabTo(Person& me, const QString& objectName, bool back = false) {
  for (int presses = 0; presses < 12; ++presses) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->objectName() == objectName) {
      return true;
    }
    me.press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  }
  QWidget* focus = QApplication::focusWidget();
  qWarning("the focus is on %s", focus ? qPrintable(focus->objectName()) : "nothing");
  return false;
}

}  // namespace

class JourneySiteBatch : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  // The browser the login opens, playing the person's part on the service's page.
  LabBrowser browser_;
  QTemporaryDir folder_;

 private Q_SLOTS:
  void initTestCase() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    test_support::initApplication();
    // Discovery runs long enough for the site's cameras to answer on a busy machine.
    delays::setScale(0.3);
    test_support::run(AesEncryption::init());
    cloud_ = lab_site::startCloud({
        QStringLiteral("--project"),
        QStringLiteral("p-1:Tokyo office"),
        QStringLiteral("--group"),
        QStringLiteral("p-1:g-1:Entrance"),
        QStringLiteral("--group"),
        QStringLiteral("p-1:g-2:Stairs"),
        QStringLiteral("--generate-cameras"),
        QStringLiteral("2:p-1:g-1"),
    });
    QVERIFY(cloud_);
    qputenv("ELVARO_CLOUD_HOST", cloud_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", cloud_->caFile().toUtf8());
    browser_.caFile = cloud_->caFile();
    CloudCamApiCaller cleaner(cloud_->settings(), {});
    test_support::run(cleaner.removeSaved());
    AppStates::commonStateProvider().reset();
  }

  void selectsImportsAndRegistersByKeyboard() {
    // The names file the installer prepared: semicolons, as a Japanese Excel may save it.
    const QString names = folder_.filePath(QStringLiteral("names.csv"));
    QFile file(names);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "\xEF\xBB\xBFserial;name;group\r\nABC123;Main gate;Entrance\r\n"
        "UNV0009;Lobby 受付;Entrance\r\nUNV0010;Stairs B1;Stairs\r\n");
    file.close();
    ScriptedFileDialogs::install({names});

    HomePage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    Person me(&page);
    QVERIFY2(steps::logIn(me), me.whyText());
    const QString unregistered = text(QStringLiteral("Unregistered"), QString::fromUtf8("未登録"));
    QString mark;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return (mark = me.hoverRow(QStringLiteral("192.168.0.10"), 1000)) ==
                          unregistered;
                 },
                 15000),
             qPrintable(mark + u' ' + me.whyText()));

    // The discovery run is over (its progress strip gone) before the person goes on: its end
    // redraws the window, and a key pressed meanwhile may land on a button that is being redrawn.
    QVERIFY(QTest::qWaitFor([] { return !AppStates::commonStateProvider().searching(); }, 20000));
    // Into the list with Tab; Home goes to the first camera, Ctrl+Down moves without selecting,
    // and Space adds the camera the keyboard is on to the selection.
    // The table of a wide window, or the rows of a narrow one.
    QVERIFY(tabTo(me, page.findChild<LocalDevicesContent*>()->view()->objectName()));
    me.press(Qt::Key_Home);
    me.press(Qt::Key_Space);  // 10.0.0.1
    for (int step = 0; step < 2; ++step) {
      me.press(Qt::Key_Down, Qt::ControlModifier);
    }
    me.press(Qt::Key_Space);  // 192.168.0.9
    me.press(Qt::Key_Down, Qt::ControlModifier);
    me.press(Qt::Key_Space);  // 192.168.0.10
    QVERIFY2(me.see(text(QStringLiteral("3 selected"), QString::fromUtf8("3台選択中"))),
             me.whyText());

    // Back to the button the selection brings, and press it.
    QVERIFY(tabTo(me, QStringLiteral("registerSelectedButton"), true));
    me.press(Qt::Key_Space);
    QVERIFY2(me.see(text(QStringLiteral("Register selected cameras"),
                         QString::fromUtf8("選択したカメラを登録")),
                    10000),
             me.whyText());
    QVERIFY2(
        me.see(text(QStringLiteral("3 cameras are ready to register; a marked row does not "
                                   "start. Edit a name with a double click or by typing on "
                                   "its row."),
                    QString::fromUtf8("3台のカメラを登録できます。印の付いた行は登録されません。"
                                      "名前はダブルクリックするか、行で入力して編集できます。")),
               10000),
        me.whyText());
    auto* wizard = page.findChild<BatchRegistrationDialog*>();
    QVERIFY(wizard);

    // The names from the file, then Next.
    QVERIFY(tabTo(me, QStringLiteral("importNamesButton")));
    me.press(Qt::Key_Space);
    // The table's cells are drawn, not widgets: the plan itself says what they show.
    QVERIFY(test_support::waitUntil([&] {
      return wizard->planRows().size() == 3 && wizard->planRows()[2].name == "Stairs B1";
    }));
    QCOMPARE(wizard->planRows()[2].groupId, QStringLiteral("g-2"));
    QVERIFY(tabTo(me, QStringLiteral("nextButton")));
    me.press(Qt::Key_Space);

    // The agents need the admin password: once, in a field that has the focus.
    QVERIFY2(me.see(text(QStringLiteral("Register"), QString::fromUtf8("登録")), 15000),
             me.whyText());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus && focus->objectName() == QStringLiteral("batchPasswordField"),
             focus ? qPrintable(focus->objectName()) : "no focus");
    me.type(QStringLiteral("lab-admin"));
    me.press(Qt::Key_Return);

    const QString report =
        text(QStringLiteral("Registered: 3, already registered: 0, set aside: 0, "
                            "failed: 0, of 3"),
             QString::fromUtf8("登録: 3、登録済: 0、保留: 0、失敗: 0 (全3台)"));
    QVERIFY2(me.see(report, 60000), me.whyText());

    // The service holds each under the file's name, in the file's group.
    QStringList registered;
    const LabCloud::Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const LabCloud::Json& project : state["projects"]) {
      for (const LabCloud::Json& entry : project["cameras"]) {
        const std::string serial = entry.value("serial_number", std::string());
        if (serial == "ABC123" || serial == "UNV0009" || serial == "UNV0010") {
          registered << QString::fromStdString(serial + "/" +
                                               entry.value("camera_group", std::string()) + "/" +
                                               entry.value("name", std::string()));
        }
      }
    }
    registered.sort();
    QCOMPARE(registered, (QStringList{QStringLiteral("ABC123/g-1/Main gate"),
                                      QString::fromUtf8("UNV0009/g-1/Lobby 受付"),
                                      QStringLiteral("UNV0010/g-2/Stairs B1")}));

    // Finish closes the wizard; the Local tab then marks them registered.
    QVERIFY(tabTo(me, QStringLiteral("finishButton")));
    me.press(Qt::Key_Space);
    const QString registeredMark = text(QStringLiteral("Registered"), QString::fromUtf8("登録済"));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return (mark = me.hoverRow(QStringLiteral("192.168.0.9"), 1000)) ==
                          registeredMark;
                 },
                 20000),
             qPrintable(mark + u' ' + me.whyText()));
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }
};

QTEST_MAIN(JourneySiteBatch)
#include "journey_site_batch.moc"
