// The installer's main journey with the keyboard alone, on a site (the namespace site, against
// lab/site/test-cameras.json): from the program's start to a camera registered in the project,
// moving with Tab and the arrow keys, acting with Enter and Esc. Not one mouse event reaches the
// program; the person knows where the focus is by what assistive technology reads for it (its
// accessible name), as a screen reader user does.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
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
#include "uis/key_event_listener.h"
#include "uis/local_devices_content.h"

using steps::focusName;
using steps::tabTo;
using steps::tabToWhenReady;
using test_support::text;

namespace {

const QString camera = QStringLiteral("10.0.0.1");

// Counts every mouse event that reaches any object of the program.
class MouseWatch : public QObject {
 public:
  int events = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        ++events;
        break;
      default:
        break;
    }
    return false;
  }
};

// The names of the rows of the Local tab's list, as a screen reader reads them (what the list's
// accessible cells read: without an active screen reader Qt does not keep its cells up to date
// with the rows, so they are read from the rows themselves).
QStringList rowNames(HomePage& page) {
  QStringList names;
  auto* local = page.findChild<LocalDevicesContent*>();
  const QAbstractItemModel* rows = local ? local->rows() : nullptr;
  for (int row = 0; rows && row < rows->rowCount(); ++row) {
    names.append(rows->index(row, 0).data(Qt::AccessibleTextRole).toString());
  }
  return names;
}

}  // namespace

class JourneyKeyboardRegistration : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  LabBrowser browser_;

 private Q_SLOTS:
  void initTestCase() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    test_support::initApplication();
    // A discovery run of 1.5 s rather than the suite's 50 ms: the cameras answer within 40 ms.
    delays::setScale(0.3);
    test_support::run(AesEncryption::init());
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
    CloudCamApiCaller cleaner(cloud_->settings(), {});
    test_support::run(cleaner.removeSaved());
    AppStates::commonStateProvider().reset();
  }

  void registersACameraWithTheKeyboardAlone() {
    MouseWatch mouse;
    qApp->installEventFilter(&mouse);
    HomePage page;
    new KeyEventListener(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    Person me(&page);
    const auto names = [&] {
      return rowNames(page).join(u'\n');
    };

    // Log in: Tab to it once the saved login has been looked for, Enter; Finish the same way.
    const QString logIn = text(QStringLiteral("Log in"), QString::fromUtf8("ログイン"));
    QVERIFY2(tabToWhenReady(me, logIn), qPrintable(focusName()));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(text(QStringLiteral("Logging in finished!"),
                         QString::fromUtf8("ログインが完了しました!")),
                    15000),
             me.whyText());
    const QString finish = text(QStringLiteral("Finish"), QString::fromUtf8("完了"));
    QVERIFY2(tabTo(me, finish), qPrintable(focusName()));
    me.press(Qt::Key_Return);

    // The camera's row reads it unregistered once the project's cameras are known.
    const QString unregistered = text(QStringLiteral("Unregistered"), QString::fromUtf8("未登録"));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return names().contains(QStringLiteral(", ") + camera + QStringLiteral(", ")) &&
                          names().contains(unregistered);
                 },
                 20000),
             qPrintable(names()));

    // Ctrl+F goes to the search field, which finds the camera by its address; Tab goes on to
    // the list, whose current row Enter opens.
    me.press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(focusName(), text(QStringLiteral("Search"), QString::fromUtf8("検索")));
    // A search that finds nothing says so; its Clear search lists the cameras again.
    me.type(QStringLiteral("no such camera"));
    QVERIFY2(me.see(text(QStringLiteral("No camera matches the search"),
                         QString::fromUtf8("検索に一致するカメラはありません"))),
             me.whyText());
    QVERIFY2(tabTo(me, text(QStringLiteral("Clear search"), QString::fromUtf8("検索をクリア"))),
             qPrintable(focusName()));
    me.press(Qt::Key_Space);
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(camera); }, 5000), qPrintable(names()));
    me.press(Qt::Key_F, Qt::ControlModifier);
    me.type(camera);
    QVERIFY2(QTest::qWaitFor([&] { return !names().contains(QStringLiteral("10.0.0.20")); }, 5000),
             qPrintable(names()));
    const QString cameras = text(QStringLiteral("Cameras"), QString::fromUtf8("カメラ一覧"));
    QVERIFY2(tabTo(me, cameras), qPrintable(focusName()));
    // The table of a wide window, or the rows of a narrow one.
    QAbstractItemView* list = page.findChild<LocalDevicesContent*>()->view();
    QVERIFY(list);
    me.press(Qt::Key_Home);
    const auto current = [list] {
      return list->currentIndex().siblingAtColumn(0).data().toString();
    };
    for (int row = 0; row < 10 && current() != camera; ++row) {
      me.press(Qt::Key_Down);
    }
    QCOMPARE(current(), camera);
    me.press(Qt::Key_Return);

    // The device dialog: the group opens with Enter on its header, the registration with Enter
    // on its item.
    const QString information =
        text(QStringLiteral("Device information"), QString::fromUtf8("デバイス情報"));
    QVERIFY2(me.see(information, 10000), me.whyText());
    const QString register_ =
        text(QStringLiteral("Register for Elvaro"), QString::fromUtf8("Elvaroに登録"));
    QVERIFY2(
        tabTo(me, text(QStringLiteral("Elvaro operations"), QString::fromUtf8("Elvaroの操作"))),
        qPrintable(focusName()));
    me.press(Qt::Key_Return);
    QVERIFY2(tabToWhenReady(me, register_, 10000), qPrintable(focusName()));
    me.press(Qt::Key_Return);

    // The admin password, in a field that has the focus; Enter takes it.
    QVERIFY2(me.see(text(QStringLiteral("Enter admin password"),
                         QString::fromUtf8("adminパスワードを入力してください")),
                    10000),
             me.whyText());
    me.type(QStringLiteral("lab-admin"));
    me.press(Qt::Key_Return);
    QVERIFY2(
        me.see(text(QStringLiteral("Enter the camera name"), QString::fromUtf8("カメラ名の入力")),
               10000),
        me.whyText());
    me.type(QStringLiteral("Keyboard entrance"));
    me.press(Qt::Key_Return);
    QVERIFY2(me.see(text(QStringLiteral("Network camera registration is succeded!"),
                         QString::fromUtf8("ネットワークカメラの登録に成功しました!")),
                    30000),
             me.whyText());
    QVERIFY2(tabTo(me, finish), qPrintable(focusName()));
    me.press(Qt::Key_Return);

    // Esc closes the device dialog, as its Close would; the list marks the camera registered.
    QVERIFY2(me.see(information, 5000), me.whyText());
    me.press(Qt::Key_Escape);
    QVERIFY2(me.seesNo(information), me.whyText());
    const QString registered = text(QStringLiteral("Registered"), QString::fromUtf8("登録済"));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   for (const QString& name : rowNames(page)) {
                     if (name.contains(QStringLiteral(", ") + camera + QStringLiteral(", ")) &&
                         name.endsWith(registered)) {
                       return true;
                     }
                   }
                   return false;
                 },
                 20000),
             qPrintable(names()));

    // F5 refreshes the list: a new search runs.
    CommonState& common = AppStates::commonStateProvider();
    QVERIFY(QTest::qWaitFor([&] { return !common.searching(); }, 10000));
    me.press(Qt::Key_F5);
    QVERIFY(common.searching());

    // The service holds it under the typed name, and no mouse event was needed for any of it.
    QStringList joined;
    const LabCloud::Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const LabCloud::Json& project : state["projects"]) {
      for (const LabCloud::Json& entry : project["cameras"]) {
        if (entry.value("serial_number", std::string()) == "ABC123") {
          joined << QString::fromStdString(project["id"].get<std::string>() + "/" +
                                           entry.value("name", std::string()));
        }
      }
    }
    QCOMPARE(joined, QStringList{QStringLiteral("p-1/Keyboard entrance")});
    QCOMPARE(mouse.events, 0);
    qApp->removeEventFilter(&mouse);
  }
};

QTEST_MAIN(JourneyKeyboardRegistration)
#include "journey_keyboard_registration.moc"
