/*
 * Runs CloudDevicesContent and its information dialog as real widgets against a local lab cloud
 * seeded with three projects. The lab and one logged-in client are made once; the login state, the
 * lab's faults and request log, and the window start afresh for each test and data row. A typical
 * test sets the project and login in the shared state, creates the list inside the window, waits
 * for its refresh, then compares the rows on screen with a compact text. Faults posted to the lab
 * slow down or break chosen requests, which makes overlapping, failing and abandoned refreshes
 * repeatable. The arrangement of items is checked on plain data, and the dialog on items set by
 * hand.
 */
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "models/app_states.h"
#include "models/cloud_cam_api_caller.h"
#include "support/lab_cloud.h"
#include "support/test_support.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/cloud_devices_content.h"

using test_support::find;
using test_support::run;
using test_support::text;
using Item = CloudDevicesContent::Item;

namespace {

const QString user = QStringLiteral("installer@example.com");

// Cameras and groups exactly as a service may hold them: a camera whose group is gone, a project
// with a group and no camera.
const char* const seed = R"({"projects": [
  {"id": "p-1", "name": "Tokyo office",
   "camera_groups": [{"id": "g-a", "name": "Entrance"}, {"id": "g-b", "name": "Parking"}],
   "cameras": [
     {"id": "c-1", "name": "Door 1", "model_name": "IPC322", "serial_number": "UNV0001", "camera_group": "g-a"},
     {"id": "c-2", "name": "Door 2", "model_name": "IPC323", "serial_number": "UNV0002", "camera_group": "g-a"},
     {"id": "c-3", "name": "Gate", "model_name": "FD9380", "serial_number": "VVT0003", "camera_group": "g-b"},
     {"id": "c-4", "name": "Orphan", "model_name": "IPC322", "serial_number": "UNV0004", "camera_group": "g-gone"}]},
  {"id": "p-empty", "name": "New branch", "camera_groups": [{"id": "g-e", "name": "Lobby"}], "cameras": []},
  {"id": "p-2", "name": "Osaka office", "camera_groups": [{"id": "g-o", "name": "Hall"}],
   "cameras": [
     {"id": "o-1", "name": "Hall 1", "model_name": "IPC322", "serial_number": "UNV0011", "camera_group": "g-o"},
     {"id": "o-2", "name": "Hall 2", "model_name": "IPC322", "serial_number": "UNV0012", "camera_group": "g-o"}]}
]})";

// The same values as camera c-1 in the seed, for the test that fills the list without the service.
// The fields are positional (id, name, model name, serial number, group id) and all are strings,
// so swapping two would still compile.
const Camera door1{QStringLiteral("c-1"), QStringLiteral("Door 1"), QStringLiteral("IPC322"),
                   QStringLiteral("UNV0001"), QStringLiteral("g-a")};

// "G:<name>" for a header, the name for a camera, "-" for a separator, joined with "|".
QString describe(const QList<Item>& items) {
  QStringList parts;
  for (const Item& item : items) {
    // An item holds one of several alternatives; whatever is neither a group nor a camera counts
    // as a separator. For example group Entrance, Door 1, separator, Door 2 gives "G:Entrance|Door
    // 1|-|Door 2".
    if (const auto* group = std::get_if<CameraGroup>(&item)) {
      parts << QStringLiteral("G:") + group->name;
    } else if (const auto* camera = std::get_if<Camera>(&item)) {
      parts << camera->name;
    } else {
      parts << QStringLiteral("-");
    }
  }
  return parts.join(QLatin1Char('|'));
}

// The same description, read from the rows the list shows.
QString describeRows(QWidget* content) {
  auto* area = find<QScrollArea>(QStringLiteral("cloudDeviceList"), content);
  if (!area || !area->widget()) {
    // A marker of its own keeps a missing list apart from a list without rows, which gives "". The
    // search that matches nothing expects the latter.
    return QStringLiteral("<no list>");
  }
  QStringList parts;
  QLayout* layout = area->widget()->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* row = layout->itemAt(i)->widget();
    // Layout items that are not widgets, such as stretches, have no widget and add nothing to the
    // text. Widgets with other object names are passed over too.
    if (!row) {
      continue;
    }
    if (row->objectName() == QLatin1String("groupHeader")) {
      parts << QStringLiteral("G:") + qobject_cast<QLabel*>(row)->text();
    } else if (row->objectName() == QLatin1String("cameraRow")) {
      parts << row->findChild<QLabel*>(QStringLiteral("cameraTitle"))->text();
    } else if (row->objectName() == QLatin1String("separator")) {
      parts << QStringLiteral("-");
    }
  }
  return parts.join(QLatin1Char('|'));
}

// Finds a row by the id stored in its "cameraId" property, so a test does not depend on the row's
// position or title. Gives nullptr when no row carries the id.
QAbstractButton* cameraRow(QWidget* content, const QString& id) {
  for (auto* row : content->findChildren<QAbstractButton*>(QStringLiteral("cameraRow"))) {
    if (row->property("cameraId").toString() == id) {
      return row;
    }
  }
  return nullptr;
}

// The state that the tests write and the list reads and updates. It outlives each list, which is
// why init() resets it.
CommonState& state() {
  return AppStates::commonStateProvider();
}

}  // namespace

class TestCloudDevicesContent : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;
  // Lists are built on *caller_, so it has to outlive them. Members are destroyed in reverse
  // order: the window with its lists first, then the caller, then the lab.
  std::unique_ptr<CloudCamApiCaller> caller_;
  std::unique_ptr<QWidget> window_;

  // May be called again within a test: the assignment deletes the previous window and its
  // children. Pointers to lists made earlier are then dangling.
  void showWindow(int width) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 700);
    window_->show();
  }

  // The window is the list's parent and deletes it, so callers hold a plain pointer that is valid
  // only until window_ is reset or replaced. Without onChosen the list gets an empty handler, as
  // the home page's list does.
  CloudDevicesContent* newList(CloudDevicesContent::ChosenHandler onChosen = {},
                               bool progressIndicatorEnabled = false) {
    auto* list = new CloudDevicesContent(*caller_, std::move(onChosen), progressIndicatorEnabled,
                                         window_.get());
    // The window has no layout, so the list is sized to it by hand and would not follow a later
    // resize.
    list->setGeometry(window_->rect());
    list->show();
    return list;
  }

  // A list of the project, logged in, after its first refresh.
  CloudDevicesContent* loadedList(const QString& project,
                                  CloudDevicesContent::ChosenHandler onChosen = {},
                                  bool progressIndicatorEnabled = false) {
    // Project and login are set before the list exists, because a list created while logged in
    // starts its first refresh by itself.
    state().setCurrentProjectID(project);
    state().setLoggedIn(true);
    CloudDevicesContent* list = newList(std::move(onChosen), progressIndicatorEnabled);
    // Both conditions are needed: `searching` is also false before a refresh has begun, and the
    // items alone do not show that it has ended. The project must therefore yield at least one
    // item; p-empty does so through its group header.
    test_support::waitUntil([&] { return !list->items().isEmpty() && !state().searching(); });
    return list;
  }

  // Posts a fault for one request path to the lab. A fault without a delay is sent without `times`
  // and is removed by the next init().
  void addFault(const QString& path, const QString& mode, int delayMs = 0) {
    LabCloud::Json fault = {{"path", path.toStdString()}, {"mode", mode.toStdString()}};
    if (delayMs > 0) {
      fault["delay_ms"] = delayMs;
      // A delayed fault is limited to one request. This lets a test hold up one refresh while a
      // second one, started later on the same path, runs at normal speed.
      fault["times"] = 1;
    }
    lab_->control("POST", QStringLiteral("/lab/faults"), fault);
  }

 private Q_SLOTS:
  // Runs once, before all tests. The lab has to be up before the client can log in to it, and a
  // failed check here makes Qt Test skip the test functions, which use both pointers unchecked.
  void initTestCase() {
    test_support::initApplication();
    lab_ = LabCloud::startSeeded(seed, user);
    QVERIFY(lab_);

    // One browser login for the whole test; the list only reads.
    caller_ = test_support::run(lab_->loggedInClient());
    QVERIFY(caller_);
  }

  // Runs before every test function and every data row. Clearing the request log matters because
  // some tests compare the whole log or expect it to be empty. Cameras added to or removed from
  // the lab are not restored here.
  void init() {
    state().reset();
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    lab_->control("DELETE", QStringLiteral("/lab/requests"));
    showWindow(900);
  }

  void cleanup() { window_.reset(); }

  // Each row gives groups, cameras and the expected text. A separator stands between two
  // neighbouring cameras, while a header needs none before it: A1 and A2 in group A, then B1 in
  // group B, give "G:A|A1|-|A2|G:B|B1".
  void arrangedItems_data() {
    QTest::addColumn<QString>("groups");   // id:name,...
    QTest::addColumn<QString>("cameras");  // name:group id,... in the service's order
    QTest::addColumn<QString>("shown");
    QTest::newRow("two groups") << "a:A,b:B"
                                << "A1:a,A2:a,B1:b"
                                << "G:A|A1|-|A2|G:B|B1";
    QTest::newRow("group not in the list") << "a:A"
                                           << "A1:a,X1:x"
                                           << "G:A|A1|-|X1";
    // Cameras with an unknown group move behind all the groups, without a header. X1 comes first
    // from the service but is shown after A1, and a separator precedes each of X1 and X2.
    QTest::newRow("unknown group first") << "a:A"
                                         << "X1:x,A1:a,X2:y"
                                         << "G:A|A1|-|X1|-|X2";
    QTest::newRow("groups without cameras") << "a:A,b:B"
                                            << ""
                                            << "G:A|G:B";
    QTest::newRow("cameras without groups") << ""
                                            << "X1:x,X2:y"
                                            << "X1|-|X2";
    QTest::newRow("last group empty") << "a:A,b:B"
                                      << "A1:a,A2:a"
                                      << "G:A|A1|-|A2|G:B";
    // With id "a" given to both A and A2, the camera is listed once, under A, and the header of A2
    // stays without cameras.
    QTest::newRow("same id twice: the first header") << "a:A,a:A2"
                                                     << "A1:a"
                                                     << "G:A|A1|G:A2";
    // Comparing character codes would give Cam 2, cam 1, cam 10, since capitals come first and
    // "cam 1" is a prefix of "cam 10". The expected order is 1, 2, 10.
    QTest::newRow("by name within a group: numbers by value, case aside")
        << "a:A,b:B"
        << "cam 10:a,B2:b,Cam 2:a,cam 1:a,B1:b"
        << "G:A|cam 1|-|Cam 2|-|cam 10|G:B|B1|-|B2";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
  }

  void arrangedItems() {
    QFETCH(QString, groups);
    QFETCH(QString, cameras);
    QFETCH(QString, shown);
    QList<CameraGroup> groupList;
    // Skipping empty parts makes "" an empty list; otherwise it would become one group with an
    // empty id and name.
    for (const QString& entry : groups.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      groupList.append(
          {entry.section(QLatin1Char(':'), 0, 0), entry.section(QLatin1Char(':'), 1, 1)});
    }
    QList<Camera> cameraList;
    for (const QString& entry : cameras.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      // Cameras are written name first, groups id first: "A1:a" is camera A1 in group a, with
      // "id-A1" and "S-A1" derived as its id and serial number.
      const QString name = entry.section(QLatin1Char(':'), 0, 0);
      cameraList.append({QStringLiteral("id-") + name, name, QStringLiteral("M"),
                         QStringLiteral("S-") + name, entry.section(QLatin1Char(':'), 1, 1)});
    }
    QCOMPARE(describe(CloudDevicesContent::arrangedItems(groupList, cameraList)), shown);
  }

  void loggedOutShowsTheHintAndLoadsNothing() {
    state().setCurrentProjectID(QStringLiteral("p-1"));
    CloudDevicesContent* list = newList();
    // That nothing is loaded cannot be waited for, so the event loop gets some time in which a
    // wrongly started refresh would reach the request log.
    QTest::qWait(200);
    auto* hint = find<QLabel>(QStringLiteral("logInHint"), list);
    QVERIFY(hint);
    QCOMPARE(hint->text(),
             text(QStringLiteral("To show devices on the cloud, log in to Elvaro."),
                  QString::fromUtf8(
                      "クラウド上のデバイスを表示するには、Elvaroにログインしてください。")));
    QVERIFY(lab_->requests().empty());
    QVERIFY(!state().searching());

    // After a login the home page asks for the refresh.
    state().setLoggedIn(true);
    // Logging in does not by itself make this existing list load; the explicit refresh does, and
    // the hint then gives way to the rows.
    run(list->refresh());
    QVERIFY(!find<QLabel>(QStringLiteral("logInHint"), list));
    QCOMPARE(describeRows(list),
             QStringLiteral("G:Entrance|Door 1|-|Door 2|G:Parking|Gate|-|Orphan"));
  }

  void projectsFromTheService_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("requests");
    QTest::newRow("groups and cameras") << "p-1"
                                        << "G:Entrance|Door 1|-|Door 2|G:Parking|Gate|-|Orphan"
                                        << "cameras,cameras,camera_groups,camera_groups";
    // A resource with entries takes two requests here, even for the single group of p-empty, while
    // its empty camera list takes one.
    QTest::newRow("groups, no camera") << "p-empty"
                                       << "G:Lobby"
                                       << "cameras,camera_groups,camera_groups";
  }

  void projectsFromTheService() {
    QFETCH(QString, project);
    QFETCH(QString, shown);
    QFETCH(QString, requests);
    CloudDevicesContent* list = loadedList(project);
    // The items and the rows on screen are compared with the same text, so the two must agree.
    QCOMPARE(describe(list->items()), shown);
    QCOMPARE(describeRows(list), shown);
    QVERIFY(!state().searching());
    // Every page of the cameras first, then every page of the groups.
    QStringList paths;
    for (const auto& request : lab_->requests()) {
      // The paths end with a slash, so the last section is empty and the one before it names the
      // resource: "/api/v1/projects/p-1/cameras/" gives "cameras".
      paths << QString::fromStdString(request["path"].get<std::string>())
                   .section(QLatin1Char('/'), -2, -2);
    }
    QCOMPARE(paths.join(QLatin1Char(',')), requests);
    if (project == QLatin1String("p-1")) {
      QAbstractButton* row = cameraRow(list, QStringLiteral("c-3"));
      QVERIFY(row);
      QCOMPARE(row->findChild<QLabel*>(QStringLiteral("cameraSubtitle"))->text(),
               text(QStringLiteral("Model name: FD9380, Serial number: VVT0003"),
                    QString::fromUtf8("型番: FD9380, シリアルナンバー: VVT0003")));
    }
  }

  // The search over the project's cameras: name, model or serial number, case aside, with the
  // headers of the groups that keep a camera, and the count of cameras shown of all.
  void search_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("count");
    QTest::newRow("nothing typed") << ""
                                   << "G:Entrance|Door 1|-|Door 2|G:Parking|Gate|-|Orphan"
                                   << "4 of 4";
    // The header of Parking disappears with its only camera, and no separator is left over at the
    // end.
    QTest::newRow("by name, case aside") << "door"
                                         << "G:Entrance|Door 1|-|Door 2"
                                         << "2 of 4";
    QTest::newRow("by serial number") << "vvt0003"
                                      << "G:Parking|Gate"
                                      << "1 of 4";
    QTest::newRow("by model") << "FD9380"
                              << "G:Parking|Gate"
                              << "1 of 4";
    // The expected "" means that the list itself is still there, only without rows.
    QTest::newRow("none") << "nowhere"
                          << ""
                          << "0 of 4";
  }
  void search() {
    QFETCH(QString, search);
    QFETCH(QString, shown);
    QFETCH(QString, count);
    CloudDevicesContent* list = loadedList(QStringLiteral("p-1"));
    auto* field = find<QLineEdit>(QStringLiteral("cloudSearchField"), list);
    QVERIFY(field);
    // The rows are compared right after the typing, without waiting, so the filter has to follow
    // each key at once.
    QTest::keyClicks(field, search);
    QCOMPARE(describeRows(list), shown);
    // The Japanese text names the total first: from "2 of 4", section 2 is "4" and section 0 is
    // "2", which gives "4件中 2件".
    QCOMPARE(find<QLabel>(QStringLiteral("cloudRowCount"), list)->text(),
             text(count, count.section(u' ', 2, 2) + QString::fromUtf8("件中 ") +
                             count.section(u' ', 0, 0) + QString::fromUtf8("件")));
  }

  // Two refreshes at once in the home page's list: the old rows stay meanwhile, the first to end
  // clears `searching`, the last to end decides the rows.
  void refreshWhileSearching() {
    CloudDevicesContent* list = loadedList(QStringLiteral("p-2"));
    QCOMPARE(describeRows(list), QStringLiteral("G:Hall|Hall 1|-|Hall 2"));
    // Changes project p-2 in the lab for the rest of the run. The other tests here do not read
    // p-2, so their expected rows stay valid.
    lab_->control("POST", QStringLiteral("/lab/cameras"),
                  {{"project", "p-2"},
                   {"camera_group", "g-o"},
                   {"name", "Hall 3"},
                   {"serial_number", "UNV0013"},
                   {"model_name", "IPC322"},
                   {"id", "o-3"}});
    addFault(QStringLiteral("/api/v1/projects/p-2/cameras/"), QStringLiteral("slow"), 1500);

    // The task is kept, not awaited, so this refresh stays open during the next steps. `searching`
    // is checked straight after, so it must be set before refresh() returns. The delay has to
    // outlast the second refresh and the removal of o-2.
    auto slow = list->refresh();
    QVERIFY(state().searching());
    QVERIFY(find<QScrollArea>(QStringLiteral("cloudDeviceList"), list));
    QVERIFY(!find<QWidget>(QStringLiteral("preparingView"), list));
    QCOMPARE(describeRows(list), QStringLiteral("G:Hall|Hall 1|-|Hall 2"));

    // The single delayed answer is already taken by the first refresh, so this one overtakes it
    // and brings in Hall 3.
    run(list->refresh());
    QVERIFY(!state().searching());
    QCOMPARE(describeRows(list), QStringLiteral("G:Hall|Hall 1|-|Hall 2|-|Hall 3"));

    // Removed before the slow refresh reads the list: its answer is the last word.
    lab_->control("DELETE", QStringLiteral("/lab/cameras/o-2"));
    // Ends with Hall 3 present and Hall 2 gone, which shows that the late answer replaced the rows
    // of the quicker refresh.
    run(std::move(slow));
    QCOMPARE(describeRows(list), QStringLiteral("G:Hall|Hall 1|-|Hall 3"));
    QVERIFY(!state().searching());
  }

  void destroyedWhileRefreshing() {
    state().setCurrentProjectID(QStringLiteral("p-1"));
    state().setLoggedIn(true);
    // The delay keeps the first refresh under way long enough for the window to be destroyed in
    // the middle of it.
    addFault(QStringLiteral("/api/v1/projects/p-1/cameras/"), QStringLiteral("slow"), 400);
    CloudDevicesContent* list = newList();
    QVERIFY(test_support::waitUntil([&] { return state().searching(); }));
    // Deletes the list with its parent. From here on only the shared state may be read; `list` is
    // dangling.
    window_.reset();
    // The answers arrive for a list that is gone; `searching` is still cleared.
    QVERIFY(test_support::waitUntil([&] { return !state().searching(); }));
    Q_UNUSED(list);
  }

  void failedRefreshKeepsTheRows_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("mode");
    QTest::newRow("cameras not UTF-8") << "cameras"
                                       << "invalid-utf8";
    QTest::newRow("cameras with numbers for texts") << "cameras"
                                                    << "wrong-types";
    // The cameras are read before the groups, so here they arrive and only the groups fail. The
    // rows must still not change, so half a result is not applied.
    QTest::newRow("groups connection dropped") << "camera_groups"
                                               << "close";
  }

  void failedRefreshKeepsTheRows() {
    QFETCH(QString, resource);
    QFETCH(QString, mode);
    CloudDevicesContent* list = loadedList(QStringLiteral("p-1"));
    const QString before = describeRows(list);
    // Makes sure real rows were loaded; otherwise two equal but empty descriptions would pass the
    // comparison below.
    QVERIFY(before.contains(QStringLiteral("Door 1")));
    addFault(QStringLiteral("/api/v1/projects/p-1/") + resource + QLatin1Char('/'), mode);
    // Nothing here catches an exception, so the refresh has to deal with the failure itself and
    // end normally.
    run(list->refresh());
    QCOMPARE(describeRows(list), before);
    QVERIFY(!state().searching());
  }

  void chooserShowsProgressThenChooses() {
    state().setCurrentProjectID(QStringLiteral("p-1"));
    state().setLoggedIn(true);
    // Posted before the list is created, since creating it sends the request that has to be slow.
    addFault(QStringLiteral("/api/v1/projects/p-1/cameras/"), QStringLiteral("slow"), 600);
    QList<Camera> chosen;
    CloudDevicesContent* list = newList([&](const Camera& camera) { chosen.append(camera); }, true);
    QVERIFY(test_support::waitUntil([&] { return state().searching(); }));
    // With the progress indicator on, the first load shows the progress view in place of the list.
    // The home page's list keeps its rows during a refresh instead.
    QVERIFY(!find<QScrollArea>(QStringLiteral("cloudDeviceList"), list));
    QCOMPARE(find<QLabel>(QStringLiteral("progressText"), list)->text(),
             text(QStringLiteral("Prepering..."), QString::fromUtf8("準備中...")));
    QVERIFY(test_support::waitUntil([&] { return !state().searching(); }));
    QVERIFY(!find<QWidget>(QStringLiteral("preparingView"), list));

    cameraRow(list, QStringLiteral("c-1"))->click();
    auto* dialog = find<CloudDeviceInformationDialog>(
        QStringLiteral("cloudDeviceInformationDialog"), window_.get());
    QVERIFY(dialog);
    QCOMPARE(find<QLabel>(QStringLiteral("serialNumberValue"), dialog)->text(),
             QStringLiteral("UNV0001"));
    // Becomes null if the dialog is deleted, so the last check can tell that apart from a dialog
    // that is merely hidden. The short wait before it lets a deferred deletion take place.
    QPointer<CloudDeviceInformationDialog> guard(dialog);
    QVERIFY(test_support::click(QStringLiteral("chooseButton"), dialog));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].id, QStringLiteral("c-1"));
    QCOMPARE(chosen[0].cameraGroup, QStringLiteral("g-a"));
    // Choosing closes nothing: that is the chooser's business.
    QTest::qWait(20);
    QVERIFY(guard && guard->isVisible());
  }

  // The dialog in both frames, opened from the home page's list and from the chooser. Offline:
  // the list is filled directly.
  void informationDialog_data() {
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<int>("width");
    QTest::newRow("home list, wide") << false << 900;
    QTest::newRow("home list, narrow") << false << 400;
    QTest::newRow("chooser, wide") << true << 900;
    QTest::newRow("chooser, narrow") << true << 400;
  }

  void informationDialog() {
    QFETCH(bool, chooser);
    QFETCH(int, width);
    // Replaces the window made by init(), as the dialog's form depends on the width: 400 gives the
    // full-screen form, 900 the framed one, with the limit taken as 500.
    showWindow(width);
    int chosen = 0;
    CloudDevicesContent* list =
        newList(chooser ? CloudDevicesContent::ChosenHandler([&](const Camera&) { ++chosen; })
                        : CloudDevicesContent::ChosenHandler(),
                false);
    // The order matters: the list is created while logged out, so it starts no refresh that could
    // replace these items, and the login follows because a logged-out list shows the hint.
    list->setItems({CameraGroup{QStringLiteral("g-a"), QStringLiteral("Entrance")}, door1});
    state().setLoggedIn(true);
    cameraRow(list, QStringLiteral("c-1"))->click();
    QPointer<CloudDeviceInformationDialog> dialog = find<CloudDeviceInformationDialog>(
        QStringLiteral("cloudDeviceInformationDialog"), window_.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->isFullScreenForm(), width < 500);
    QCOMPARE(find<QLabel>(QStringLiteral("wizardTitle"), dialog)->text(),
             text(QStringLiteral("Device information"), QString::fromUtf8("デバイス情報")));
    QCOMPARE(find<QLabel>(QStringLiteral("deviceNameValue"), dialog)->text(), door1.name);
    QCOMPARE(find<QLabel>(QStringLiteral("modelNameLabel"), dialog)->text(),
             text(QStringLiteral("Model name"), QString::fromUtf8("型番")));
    QCOMPARE(find<QLabel>(QStringLiteral("modelNameValue"), dialog)->text(), door1.modelName);

    auto* choose = find<QAbstractButton>(QStringLiteral("chooseButton"), dialog);
    // The choose button exists exactly when the list was given a handler; an empty ChosenHandler
    // leaves it out.
    QCOMPARE(choose != nullptr, chooser);
    if (dialog->isFullScreenForm()) {
      auto* close = find<QAbstractButton>(QStringLiteral("closeIconButton"), dialog);
      QVERIFY(close->isEnabled());
      QCOMPARE(close->toolTip(), text(QStringLiteral("Close"), QString::fromUtf8("閉じる")));
      // The two forms close through different buttons: an icon with a tooltip in the full-screen
      // form, a text button in the framed one. The click at the end picks its button accordingly.
      QVERIFY(!find<QAbstractButton>(QStringLiteral("closeButton"), dialog));
      if (choose) {
        QVERIFY(choose->text().isEmpty());
        QVERIFY(!choose->icon().isNull());
        QCOMPARE(choose->toolTip(), text(QStringLiteral("Choose"), QString::fromUtf8("選択")));
      }
    } else {
      QCOMPARE(find<QAbstractButton>(QStringLiteral("closeButton"), dialog)->text(),
               text(QStringLiteral("Close"), QString::fromUtf8("閉じる")));
      if (choose) {
        QCOMPARE(choose->text(), text(QStringLiteral("Choose"), QString::fromUtf8("選択")));
      }
    }
    if (choose) {
      // Choosing leaves the dialog open, so the copy and close steps below can go on using it.
      choose->click();
      QCOMPARE(chosen, 1);
    }

    // Each value is copied alone, with the row's label in the confirmation.
    auto* copy = find<QAbstractButton>(QStringLiteral("serialNumberCopyButton"), dialog);
    QCOMPARE(copy->toolTip(), text(QStringLiteral("Copy"), QString::fromUtf8("コピー")));
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), door1.serialNumber);
    // The confirmation is looked up from the window, not from the dialog.
    QCOMPARE(find<QLabel>(QStringLiteral("snackBarMessage"), window_.get())->text(),
             text(QStringLiteral("Serial number copied!"),
                  QString::fromUtf8("シリアルナンバーをコピーしました!")));
    find<QAbstractButton>(QStringLiteral("deviceNameCopyButton"), dialog)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), door1.name);

    QVERIFY(test_support::click(dialog->isFullScreenForm() ? QStringLiteral("closeIconButton")
                                                           : QStringLiteral("closeButton"),
                                dialog));
    // Closing has to delete the dialog, not just hide it: the QPointer becomes null only on
    // deletion.
    QVERIFY(test_support::waitUntil([&] { return dialog.isNull(); }));
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCloudDevicesContent)
#include "test_cloud_devices_content.moc"
