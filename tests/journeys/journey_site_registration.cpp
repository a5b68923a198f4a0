// The installer's main journey on a site: the program discovers the cameras of the LAN by
// broadcast (inside the namespace site, against lab/site/test-cameras.json), the person logs in,
// opens a camera from the Local tab, registers it with its admin password, and sees the Local tab
// mark it registered; or registers it in the place of a camera the project holds, chosen from
// the project's list. The simulated cloud listens on the program's LAN address, so that the
// simulated camera reports its registration to it, as a real camera reports to the service.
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
#include "support/test_support.h"
#include "uis/home_page.h"

using test_support::text;

namespace {

const QString camera = QStringLiteral("10.0.0.1");

}  // namespace

class JourneySiteRegistration : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  LabBrowser browser_;

 private Q_SLOTS:
  void initTestCase() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    test_support::initApplication();
    // A discovery run of 1.5 s rather than the suite's 50 ms: the cameras answer within 40 ms,
    // or later on a busy machine, and a run that ends first lists none of them.
    delays::setScale(0.3);
    // As the program does at its start: the agent's key table, which the admin credentials sent
    // to the agent are encrypted with.
    test_support::run(AesEncryption::init());
    // Two cameras of the project are in the service already: the Local tab marks the others
    // "Unregistered" (with none at all it could not tell them from a logged-out list).
    cloud_ = lab_site::startCloud({
        QStringLiteral("--project"),
        QStringLiteral("p-1:Tokyo office"),
        QStringLiteral("--group"),
        QStringLiteral("p-1:g-1:Entrance"),
        QStringLiteral("--generate-cameras"),
        QStringLiteral("2:p-1:g-1"),
    });
    QVERIFY(cloud_);
    qputenv("ELVARO_CLOUD_HOST", cloud_->settings().host.toUtf8());
    qputenv("ELVARO_CLOUD_CA_FILE", cloud_->caFile().toUtf8());
    browser_.caFile = cloud_->caFile();
  }

  // Each journey begins logged out, as after a fresh start.
  void init() {
    CloudCamApiCaller cleaner(cloud_->settings(), {});
    test_support::run(cleaner.removeSaved());
    AppStates::commonStateProvider().reset();
  }

  void discoversRegistersAndSeesItMarked() {
    HomePage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    Person me(&page);

    // Logged out, the discovered camera is listed but cannot be told registered or not.
    const QString loggedOut = me.hoverRow(camera, 10000);
    QVERIFY2(!loggedOut.isEmpty(), me.whyText());
    QCOMPARE(loggedOut, text(QStringLiteral("Not Login"), QString::fromUtf8("未ログイン")));
    QVERIFY2(steps::logIn(me), me.whyText());
    const QString unregistered = text(QStringLiteral("Unregistered"), QString::fromUtf8("未登録"));
    QString mark;
    QVERIFY2(
        QTest::qWaitFor([&] { return (mark = me.hoverRow(camera, 1000)) == unregistered; }, 15000),
        qPrintable(mark + u' ' + me.whyText()));

    QVERIFY2(me.clickRow(camera), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Elvaro operations"), QString::fromUtf8("Elvaroの操作")),
                      10000),
             me.whyText());
    QVERIFY2(
        me.click(text(QStringLiteral("Register for Elvaro"), QString::fromUtf8("Elvaroに登録"))),
        me.whyText());
    // The agent holds no admin rights: the camera's admin password is asked for first, in a
    // field that has the focus.
    QVERIFY2(me.see(text(QStringLiteral("Enter admin password"),
                         QString::fromUtf8("adminパスワードを入力してください")),
                    10000),
             me.whyText());
    me.type(QStringLiteral("lab-admin"));
    me.press(Qt::Key_Return);
    // The name field has the focus once the password is taken.
    QVERIFY2(
        me.see(text(QStringLiteral("Enter the camera name"), QString::fromUtf8("カメラ名の入力")),
               10000),
        me.whyText());
    me.type(QStringLiteral("Site entrance"));
    me.press(Qt::Key_Return);
    finishAndSeeRegistered(me, camera);
    if (QTest::currentTestFailed()) {
      return;
    }
    // The service really holds it in the group, under the typed name.
    QStringList joined;
    const LabCloud::Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const LabCloud::Json& project : state["projects"]) {
      for (const LabCloud::Json& entry : project["cameras"]) {
        if (entry.value("serial_number", std::string()) == "ABC123") {
          joined << QString::fromStdString(project["id"].get<std::string>() + "/" +
                                           entry.value("camera_group", std::string()) + "/" +
                                           entry.value("name", std::string()));
        }
      }
    }
    QCOMPARE(joined, QStringList{QStringLiteral("p-1/g-1/Site entrance")});
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

  // A new camera takes the place of one the project holds: chosen in the project's list, it keeps
  // that camera's identity, name and group on the service.
  void replacesACameraOfTheProject() {
    LabCloud::Json old;
    for (const LabCloud::Json& entry : projectCameras()) {
      if (entry.value("serial_number", std::string()) != "ABC123") {
        old = entry;
        break;
      }
    }
    QVERIFY(old.is_object());
    const QString oldName = QString::fromStdString(old.value("name", std::string()));

    HomePage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    Person me(&page);
    QVERIFY2(steps::logIn(me), me.whyText());
    const QString newCamera = QStringLiteral("192.168.0.9");
    const QString unregistered = text(QStringLiteral("Unregistered"), QString::fromUtf8("未登録"));
    QString mark;
    QVERIFY2(QTest::qWaitFor([&] { return (mark = me.hoverRow(newCamera, 1000)) == unregistered; },
                             15000),
             qPrintable(mark + u' ' + me.whyText()));

    QVERIFY2(me.clickRow(newCamera), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Elvaro operations"), QString::fromUtf8("Elvaroの操作")),
                      10000),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Register for Elvaro to replace another"),
                           QString::fromUtf8("交換用としてElvaroに登録"))),
             me.whyText());
    QVERIFY2(me.see(text(QStringLiteral("Enter admin password"),
                         QString::fromUtf8("adminパスワードを入力してください")),
                    10000),
             me.whyText());
    me.type(QStringLiteral("lab-admin"));
    me.press(Qt::Key_Return);
    const QString next = text(QStringLiteral("Next"), QString::fromUtf8("次へ"));
    QVERIFY2(me.click(next, 10000), me.whyText());

    // The project's cameras over the whole window; the old one's information, and its Choose.
    QVERIFY2(me.see(text(QStringLiteral("Choose a device to replace"),
                         QString::fromUtf8("交換元のデバイスの選択")),
                    10000),
             me.whyText());
    QVERIFY2(me.click(oldName, 10000), me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Choose"), QString::fromUtf8("選択"))), me.whyText());
    QVERIFY2(me.seesNo(text(QStringLiteral("Choose a device to replace"),
                            QString::fromUtf8("交換元のデバイスの選択"))),
             me.whyText());
    QVERIFY2(me.click(next), me.whyText());
    finishAndSeeRegistered(me, newCamera);
    if (QTest::currentTestFailed()) {
      return;
    }
    // The service holds it as the old camera: the same id, name and group, and no other camera
    // has its serial number.
    QStringList held;
    for (const LabCloud::Json& entry : projectCameras()) {
      if (entry.value("serial_number", std::string()) == "UNV0009") {
        held << QString::fromStdString(entry.value("id", std::string()) + "/" +
                                       entry.value("camera_group", std::string()) + "/" +
                                       entry.value("name", std::string()));
      }
    }
    QCOMPARE(held,
             QStringList{QString::fromStdString(old.value("id", std::string()) + "/" +
                                                old.value("camera_group", std::string()) + "/") +
                         oldName});
    QVERIFY2(me.strayWindows().isEmpty(), qPrintable(me.strayWindows().join(u'\n')));
  }

 private:
  // After the success step: Finish, close the device dialog, and wait until the Local tab marks
  // the camera registered (the list reads the project's cameras again).
  static void finishAndSeeRegistered(Person& me, const QString& address) {
    QVERIFY2(me.see(text(QStringLiteral("Network camera registration is succeded!"),
                         QString::fromUtf8("ネットワークカメラの登録に成功しました!")),
                    30000),
             me.whyText());
    QVERIFY2(me.click(text(QStringLiteral("Finish"), QString::fromUtf8("完了"))), me.whyText());
    const QString information =
        text(QStringLiteral("Device information"), QString::fromUtf8("デバイス情報"));
    QVERIFY2(
        me.click(me.near(information, text(QStringLiteral("Close"), QString::fromUtf8("閉じる")))),
        me.whyText());
    QVERIFY2(me.seesNo(information), me.whyText());
    const QString registered = text(QStringLiteral("Registered"), QString::fromUtf8("登録済"));
    QString mark;
    QVERIFY2(
        QTest::qWaitFor([&] { return (mark = me.hoverRow(address, 1000)) == registered; }, 15000),
        qPrintable(mark));
  }

  // The cameras the simulated cloud holds in the project p-1.
  LabCloud::Json projectCameras() {
    const LabCloud::Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const LabCloud::Json& project : state["projects"]) {
      if (project.value("id", std::string()) == "p-1") {
        return project["cameras"];
      }
    }
    return LabCloud::Json::array();
  }
};

QTEST_MAIN(JourneySiteRegistration)
#include "journey_site_registration.moc"
