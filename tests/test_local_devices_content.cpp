// The Local tab's list: the order of its rows, and whole discovery runs inside the namespace site
// against the simulated cameras of lab/site/test-cameras.json, with the simulated cloud on the
// site's loopback for the registration marks.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>
#include <nlohmann/json.hpp>

#include "models/app_states.h"
#include "models/delays.h"
#include "models/device_discoverer.h"
#include "support/lab_cloud.h"
#include "support/lab_site.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/local_device_information_dialog.h"
#include "uis/local_devices_content.h"

using test_support::run;
using test_support::text;

namespace {

const QString appAddress = QStringLiteral("10.0.255.254");

using lab_site::control;

bool inSite() {
  return lab_site::inside();
}

bool portFree(const QString& address) {
  QUdpSocket probe;
  return probe.bind(QHostAddress(address), DeviceDiscoverer::localPort,
                    QAbstractSocket::DontShareAddress);
}

QStringList column(const QAbstractItemModel& rows, int role) {
  QStringList result;
  for (int row = 0; row < rows.rowCount(); ++row) {
    result << rows.index(row, 0).data(role).toString();
  }
  return result;
}

QString subtitle(const char* name, const char* model, const char* serial,
                 const char* vendor = nullptr) {
  QString result = text(QStringLiteral("Device name"), QString::fromUtf8("デバイス名")) +
                   QStringLiteral(": ") + QLatin1String(name) + QStringLiteral(", ") +
                   text(QStringLiteral("Model name"), QString::fromUtf8("型番")) +
                   QStringLiteral(": ") + QLatin1String(model) + QStringLiteral(", ") +
                   text(QStringLiteral("Serial number"), QString::fromUtf8("シリアルナンバー")) +
                   QStringLiteral(": ") + QLatin1String(serial);
  if (vendor) {
    result += QStringLiteral(", ") + text(QStringLiteral("Vendor"), QString::fromUtf8("ベンダー")) +
              QStringLiteral(": ") + QLatin1String(vendor);
  }
  return result;
}

// Cameras of this test's own loopback hosts (127.150.0.x in English, 127.151.0.x in Japanese),
// for the tests that show them offline: a dialog opened on one asks nobody else.
QList<Device> offlineCameras() {
  const auto host = [](int number) {
    return test_support::ownHost(150, 0, number);
  };
  return {
      Device(host(10), QStringLiteral("Stairs"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0010")),
      Device(host(9), QStringLiteral("lobby"), QStringLiteral("IPC3224"),
             QStringLiteral("UNV0009")),
      Device(host(20), QStringLiteral("Gate 2"), QStringLiteral("FD9360"),
             QStringLiteral("VVT0020"), QStringLiteral("Vivotek")),
      Device(host(1), QStringLiteral("Gate 10"), QStringLiteral("IPC2124"),
             QStringLiteral("UNV0001")),
  };
}

QStringList names(const LocalDevicesContent& content) {
  QStringList result;
  for (const Device& device : content.listedDevices()) {
    result.append(device.name);
  }
  return result;
}

// The middle of a column's header, and the edge at its right that the pointer drags.
QPoint headerCentre(QHeaderView* header, int column) {
  return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2);
}
QPoint headerEdge(QHeaderView* header, int column) {
  return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                header->height() / 2);
}

const QStringList everyCamera{
    QStringLiteral("10.0.0.1"),     QStringLiteral("10.0.0.20"),    QStringLiteral("192.168.0.9"),
    QStringLiteral("192.168.0.10"), QStringLiteral("192.168.0.40"),
};

}  // namespace

class TestLocalDevicesContent : public QObject {
  Q_OBJECT

  CommonState& state_ = AppStates::commonStateProvider();
  std::unique_ptr<LabCloud> lab_;
  std::unique_ptr<CloudCamApiCaller> cloud_;
  QUrl opened_;

  std::unique_ptr<LocalDevicesContent> makeContent() {
    auto content = std::make_unique<LocalDevicesContent>(*cloud_);
    content->resize(600, 500);
    content->show();
    return content;
  }

  // Waits for the run that the list starts by itself to end.
  static bool runEnds(LocalDevicesContent& content) {
    return test_support::waitUntil([&] { return content.discoverer() && !content.running(); });
  }

  void logIn() {
    bool received = false;
    run(cloud_->authorize([](const Exception& e) { qWarning() << e.toString(); },
                          [&] { received = true; }));
    LabCloud::playBrowser(opened_, lab_->caFile());
    QVERIFY(test_support::waitUntil([&] { return received; }));
    QVERIFY(run(cloud_->prepareBearerToken()));
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    delays::setScale(
        0.3);  // a run lasts 1.5 s; the cameras answer within 40 ms, or later when busy
    CloudSettings settings;
    if (inSite()) {
      lab_ = LabCloud::start({
          QStringLiteral("--user"),
          QStringLiteral("installer@example.com:secret"),
          QStringLiteral("--project"),
          QStringLiteral("p-1:Tokyo office"),
          QStringLiteral("--project"),
          QStringLiteral("p-2:Empty branch"),
          QStringLiteral("--group"),
          QStringLiteral("p-1:g-1:Entrance"),
          QStringLiteral("--generate-cameras"),
          QStringLiteral("3:p-1:g-1"),
          QStringLiteral("--auto-approve"),
          QStringLiteral("installer@example.com"),
      });
      QVERIFY(lab_);
      settings = lab_->settings();
      lab_->control("POST", QStringLiteral("/lab/cameras"),
                    {{"project", "p-1"},
                     {"camera_group", "g-1"},
                     {"name", "Door"},
                     {"serial_number", "ABC123"},
                     {"model_name", "X1"}});
    }
    cloud_ = std::make_unique<CloudCamApiCaller>(settings, [this](const QUrl& url) {
      opened_ = url;
      return true;
    });
    if (inSite()) {
      logIn();
    }
  }

  void init() { state_.reset(); }

  // A run whose sockets cannot be bound finds nothing and still ends, clearing `searching`.
  void runThatCannotStartStillEnds() {
    const QByteArray saved = qgetenv("ELVARO_DISCOVERY_ADDRESSES");
    const bool wasSet = qEnvironmentVariableIsSet("ELVARO_DISCOVERY_ADDRESSES");
    qputenv("ELVARO_DISCOVERY_ADDRESSES", "10.99.99.99");
    auto content = makeContent();
    QVERIFY(test_support::waitUntil([&] { return state_.searching(); }));
    QVERIFY(runEnds(*content));
    QVERIFY(!state_.searching());
    QCOMPARE(content->rows()->rowCount(), 0);
    wasSet ? qputenv("ELVARO_DISCOVERY_ADDRESSES", saved) : qunsetenv("ELVARO_DISCOVERY_ADDRESSES");
  }

  // Logged out: every camera with a serial number once, sorted by address, "Not Login"; the
  // vendor shows in pro mode only; the run ends by itself.
  void runListsCamerasSorted() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    auto content = makeContent();
    QVERIFY(test_support::waitUntil([&] { return content->running(); }));
    QVERIFY(state_.searching());
    QVERIFY(runEnds(*content));
    QVERIFY(!state_.searching());
    QVERIFY(!content->findChild<QTimer*>(QStringLiteral("discoveryTimer")));
    for (QUdpSocket* socket : content->discoverer()->sockets()) {
      QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }

    const QAbstractItemModel& rows = *content->rows();
    QCOMPARE(column(rows, Qt::DisplayRole),
             QStringList({"10.0.0.1", "10.0.0.20", "192.168.0.9", "192.168.0.10", "192.168.0.40"}));
    QCOMPARE(column(rows, Qt::ToolTipRole),
             QStringList(5, text(QStringLiteral("Not Login"), QString::fromUtf8("未ログイン"))));
    QCOMPARE(rows.index(0, 0).data(LocalDevicesContent::subtitleRole).toString(),
             subtitle("Cam A", "X1", "ABC123"));

    state_.setProMode(true);  // a change of the state rebuilds the rows
    QCOMPARE(rows.index(1, 0).data(LocalDevicesContent::subtitleRole).toString(),
             subtitle("Gate", "FD9360", "VVT0020", "Vivotek"));
    QCOMPARE(rows.index(4, 0).data(LocalDevicesContent::subtitleRole).toString(),
             subtitle("Back door", "IPC2124", "UNV0040", "Uniview"));
  }

  // The marks follow the current project's cameras once they have arrived and the list has been
  // rebuilt; a project without cameras and a logged-out user both give "Not Login".
  void marksFollowTheProject() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    state_.setCurrentProjectID(QStringLiteral("p-1"));
    state_.setLoggedIn(true);
    auto content = makeContent();
    QVERIFY(runEnds(*content));
    QVERIFY(test_support::waitUntil([&] { return content->cloudCameras().has_value(); }));
    content->rebuild();
    const QString registered = text(QStringLiteral("Registered"), QString::fromUtf8("登録済"));
    const QString unregistered = text(QStringLiteral("Unregistered"), QString::fromUtf8("未登録"));
    const QString notLogin = text(QStringLiteral("Not Login"), QString::fromUtf8("未ログイン"));
    QCOMPARE(column(*content->rows(), Qt::ToolTipRole),
             QStringList({registered, unregistered, unregistered, unregistered, unregistered}));
    QCOMPARE(content->rows()->index(0, 0).data(LocalDevicesContent::markRole).toInt(),
             int(LocalDevicesContent::Mark::registered));
    // A registered row names the camera as the project knows it, with its group; the others
    // name nothing.
    QCOMPARE(column(*content->rows(), LocalDevicesContent::cloudRole),
             QStringList({QStringLiteral("Door (Entrance)"), {}, {}, {}, {}}));
    QVERIFY(content->rows()
                ->index(0, 0)
                .data(Qt::AccessibleTextRole)
                .toString()
                .contains(text(QStringLiteral("in the project as Door (Entrance)"),
                               QString::fromUtf8("プロジェクトでの名前 Door (Entrance)"))));

    state_.setCurrentProjectID(QStringLiteral("p-2"));
    QVERIFY(test_support::waitUntil([&] { return content->cloudCameras()->isEmpty(); }));
    content->rebuild();
    QCOMPARE(column(*content->rows(), Qt::ToolTipRole), QStringList(5, notLogin));

    state_.setCurrentProjectID(QStringLiteral("p-1"));
    QVERIFY(test_support::waitUntil([&] { return !content->cloudCameras()->isEmpty(); }));
    state_.setLoggedIn(false);  // the rebuild empties the kept cameras at once
    QCOMPARE(column(*content->rows(), Qt::ToolTipRole), QStringList(5, notLogin));
    QTest::qWait(300);  // an answer still on its way changes nothing
    content->rebuild();
    QCOMPARE(column(*content->rows(), Qt::ToolTipRole), QStringList(5, notLogin));
  }

  // A read of the project's cameras that takes longer than the whole run is not joined by more
  // reads: one at a time; and the marks it brings show when it answers, with no rebuild to come.
  void oneCameraReadAtATime() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    state_.setCurrentProjectID(QStringLiteral("p-1"));
    state_.setLoggedIn(true);
    lab_->control("DELETE", QStringLiteral("/lab/requests"));
    lab_->control(
        "POST", QStringLiteral("/lab/faults"),
        {{"path", "/api/v1/projects/p-1/cameras/"}, {"mode", "slow"}, {"delay_ms", 4000}});
    auto content = makeContent();
    QVERIFY(runEnds(*content));
    QCOMPARE(content->rows()->index(0, 0).data(LocalDevicesContent::markRole).toInt(),
             int(LocalDevicesContent::Mark::notLogin));
    QVERIFY(test_support::waitUntil(
        [&] {
          return content->rows()->index(0, 0).data(LocalDevicesContent::markRole).toInt() ==
                 int(LocalDevicesContent::Mark::registered);
        },
        10000));
    lab_->control("DELETE", QStringLiteral("/lab/faults"));
    int firstPages = 0;
    for (const auto& request : lab_->requests()) {
      firstPages += request["path"] == "/api/v1/projects/p-1/cameras/" &&
                    request["query"] == "page=1&page_size=100";
    }
    QCOMPARE(firstPages, 1);
  }

  // Refresh keeps the previous rows until the first tick of the new run; a camera that no longer
  // answers is gone from then on.
  void refreshKeepsRowsUntilFirstTick() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    auto content = makeContent();
    QVERIFY(runEnds(*content));
    QCOMPARE(content->rows()->rowCount(), 5);
    control(QStringLiteral("PATCH"), QStringLiteral("/cameras/192.168.0.40"),
            QStringLiteral("{\"discovery\": false}"));
    content->refresh();
    QVERIFY(state_.searching());
    QVERIFY(content->discoverer()->devices().isEmpty());
    QCOMPARE(content->rows()->rowCount(), 5);
    QVERIFY(test_support::waitUntil([&] { return content->rows()->rowCount() == 4; }, 3000));
    QVERIFY(runEnds(*content));
    QCOMPARE(column(*content->rows(), Qt::DisplayRole),
             QStringList({"10.0.0.1", "10.0.0.20", "192.168.0.9", "192.168.0.10"}));
    control(QStringLiteral("PATCH"), QStringLiteral("/cameras/192.168.0.40"),
            QStringLiteral("{\"discovery\": true}"));
  }

  // Choosing a row opens the device dialog; its closing starts a new run.
  void choosingARowStartsANewRunAfterTheDialog() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    auto content = makeContent();
    QVERIFY(runEnds(*content));
    QVERIFY(!state_.searching());
    QAbstractItemView* view = content->view();
    const QRect row = view->visualRect(content->rows()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QWidget* dialog =
        test_support::find(QStringLiteral("localDeviceInformationDialog"), content.get());
    QVERIFY(dialog);
    QVERIFY(!state_.searching());
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QVERIFY(state_.searching());
    QVERIFY(content->running());
    QVERIFY(runEnds(*content));
  }

  // The search and the registration choice hold while a run adds rows; the count says how many
  // of all the cameras found are shown.
  void searchAndFilterHoldDuringARun() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    state_.setCurrentProjectID(QStringLiteral("p-1"));
    state_.setLoggedIn(true);
    auto content = makeContent();
    auto* search = content->findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* choice = content->findChild<QComboBox*>(QStringLiteral("registrationChoice"));
    QVERIFY(search && choice);
    // Typed as the run begins: every row the run adds is filtered as it comes.
    QVERIFY(test_support::waitUntil([&] { return content->running(); }));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("IPC3"));
    QVERIFY(test_support::waitUntil([&] { return content->rows()->rowCount() > 0; }));
    QCOMPARE(column(*content->rows(), Qt::DisplayRole),
             QStringList({"192.168.0.9", "192.168.0.10"}).mid(0, content->rows()->rowCount()));
    QVERIFY(runEnds(*content));
    QCOMPARE(column(*content->rows(), Qt::DisplayRole),
             QStringList({"192.168.0.9", "192.168.0.10"}));
    QCOMPARE(content->countText(), text(QStringLiteral("2 of 5"), QString::fromUtf8("5件中 2件")));

    QVERIFY(test_support::waitUntil([&] { return choice->isEnabled(); }));
    search->clear();
    choice->setCurrentIndex(int(LocalDeviceFilter::Registration::registered));
    QCOMPARE(column(*content->rows(), Qt::DisplayRole), QStringList({"10.0.0.1"}));
    content->refresh();  // a new run keeps both
    QVERIFY(runEnds(*content));
    QCOMPARE(column(*content->rows(), Qt::DisplayRole), QStringList({"10.0.0.1"}));
    choice->setCurrentIndex(int(LocalDeviceFilter::Registration::notRegistered));
    QCOMPARE(content->rows()->rowCount(), 4);
    QCOMPARE(content->countText(), text(QStringLiteral("4 of 5"), QString::fromUtf8("5件中 4件")));

    // Logged out nothing can be told registered: the choice waits, and every row shows.
    state_.setLoggedIn(false);
    QVERIFY(!choice->isEnabled());
    QCOMPARE(content->rows()->rowCount(), 5);
  }

  // The rows shown, saved as CSV, read back by Python's csv module as a spreadsheet user's tools
  // read them: names with commas, quotes, line breaks, Japanese and a formula come back whole
  // (the formula made inert), and the name gets ".csv".
  void exportedListReadsBack() {
    QTemporaryDir folder;
    ScriptedFileDialogs& dialogs =
        ScriptedFileDialogs::install({folder.filePath(QStringLiteral("site list"))});
    auto content = std::make_unique<LocalDevicesContent>(*cloud_);
    content->showOffline(
        {Device(QStringLiteral("10.0.0.2"), QStringLiteral("Gate, \"north\""), QStringLiteral("X1"),
                QStringLiteral("S2")),
         Device(QStringLiteral("10.0.0.1"), QString::fromUtf8("玄関\nカメラ"),
                QStringLiteral("IPC322"), QStringLiteral("S1"), QStringLiteral("Vivotek")),
         Device(QStringLiteral("10.0.0.3"), QStringLiteral("=HYPERLINK(\"http://x\")"),
                QStringLiteral("X1"), QStringLiteral("S3"))},
        QList<Camera>{{QStringLiteral("c-1"), QStringLiteral("Door"), QStringLiteral("IPC322"),
                       QStringLiteral("S1"), QStringLiteral("g-7")}});
    content->show();
    run(content->exportList());
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].extension, QStringLiteral("csv"));

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))"),
                  folder.filePath(QStringLiteral("site list.csv"))});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const auto rows = nlohmann::json::parse(python.readAllStandardOutput().toStdString());
    const QString yes = text(QStringLiteral("Yes"), QString::fromUtf8("はい"));
    const QString no = text(QStringLiteral("No"), QString::fromUtf8("いいえ"));
    const auto row = [&](int index) {
      QStringList fields;
      for (const auto& field : rows.at(index)) {
        fields << QString::fromStdString(field.get<std::string>());
      }
      return fields;
    };
    QCOMPARE(rows.size(), std::size_t(4));
    QCOMPARE(row(1), QStringList({"10.0.0.1", QString::fromUtf8("玄関\nカメラ"), "IPC322", "S1",
                                  "Vivotek", yes, "g-7"}));
    QCOMPARE(row(2), QStringList({"10.0.0.2", "Gate, \"north\"", "X1", "S2", "Uniview", no, ""}));
    QCOMPARE(row(3),
             QStringList({"10.0.0.3", "'=HYPERLINK(\"http://x\")", "X1", "S3", "Uniview", no, ""}));
  }

  // Cameras named in Japanese, one writing its name percent-escaped (as the simulated cameras do)
  // and one writing it raw in UTF-8: both are listed, and read as written in the list, in the
  // search, in the device dialog and in the exported CSV.
  void japaneseNamesReadAsWritten() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    const QString escaped = QStringLiteral("192.168.0.9");
    const QString raw = QStringLiteral("192.168.0.10");
    const QString entrance = QString::fromUtf8("玄関 ホール");
    const QString camera = QString::fromUtf8("カメラ");
    struct Restore {
      QString escaped, raw;
      ~Restore() {
        control(QStringLiteral("PATCH"), QStringLiteral("/cameras/") + escaped,
                QStringLiteral(R"({"name": "Lobby"})"));
        control(QStringLiteral("PATCH"), QStringLiteral("/cameras/") + raw,
                QStringLiteral(R"({"discoveryAnswer": null})"));
      }
    } restore{escaped, raw};
    const nlohmann::json renamed =
        control(QStringLiteral("PATCH"), QStringLiteral("/cameras/") + escaped,
                QString::fromStdString(nlohmann::json{{"name", entrance.toStdString()}}.dump()));
    QVERIFY2(renamed.is_object() && !renamed.contains("error"), renamed.dump().c_str());
    const QByteArray answer =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope><e:Body>"
                        "<d:ProbeMatches><d:ProbeMatch><d:Scopes>onvif://www.onvif.org/name/") +
         camera +
         QStringLiteral(" onvif://www.onvif.org/hardware/IPC322 onvif://www.onvif.org/serial/"
                        "UNV0010</d:Scopes></d:ProbeMatch></d:ProbeMatches></e:Body>"
                        "</e:Envelope>"))
            .toUtf8();
    const nlohmann::json answering = control(
        QStringLiteral("PATCH"), QStringLiteral("/cameras/") + raw,
        QString::fromStdString(
            nlohmann::json{{"discoveryAnswer", {{"base64", answer.toBase64().toStdString()}}}}
                .dump()));
    QVERIFY2(answering.is_object() && !answering.contains("error"), answering.dump().c_str());

    auto content = makeContent();
    QVERIFY(runEnds(*content));
    const QAbstractItemModel& rows = *content->rows();
    QCOMPARE(column(rows, Qt::DisplayRole),
             QStringList({"10.0.0.1", "10.0.0.20", "192.168.0.9", "192.168.0.10", "192.168.0.40"}));
    const QString namePrefix =
        text(QStringLiteral("Device name"), QString::fromUtf8("デバイス名")) + QStringLiteral(": ");
    QVERIFY2(rows.index(2, 0)
                 .data(LocalDevicesContent::subtitleRole)
                 .toString()
                 .startsWith(namePrefix + entrance + QStringLiteral(", ")),
             qPrintable(rows.index(2, 0).data(LocalDevicesContent::subtitleRole).toString()));
    QVERIFY2(rows.index(3, 0)
                 .data(LocalDevicesContent::subtitleRole)
                 .toString()
                 .startsWith(namePrefix + camera + QStringLiteral(", ")),
             qPrintable(rows.index(3, 0).data(LocalDevicesContent::subtitleRole).toString()));

    // Searched as written.
    auto* search = content->findChild<QLineEdit*>(QStringLiteral("searchField"));
    QVERIFY(search);
    search->setText(QString::fromUtf8("玄関"));
    QCOMPARE(column(rows, Qt::DisplayRole), QStringList({escaped}));
    search->clear();

    // Exported as written.
    QTemporaryDir folder;
    ScriptedFileDialogs::install({folder.filePath(QStringLiteral("names"))});
    run(content->exportList());
    QFile csv(folder.filePath(QStringLiteral("names.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(csv.readAll());
    QVERIFY2(exported.contains(escaped + QLatin1Char(',') + entrance + QLatin1Char(',')) &&
                 exported.contains(raw + QLatin1Char(',') + camera + QLatin1Char(',')),
             qPrintable(exported));

    // Shown as written in the camera's dialog.
    QAbstractItemView* view = content->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(rows.index(2, 0)).center());
    QWidget* dialog =
        test_support::find(QStringLiteral("localDeviceInformationDialog"), content.get());
    QVERIFY(dialog);
    auto* name = dialog->findChild<QLabel*>(QStringLiteral("deviceNameValue"));
    QVERIFY(name);
    QCOMPARE(name->text(), entrance);
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QVERIFY(runEnds(*content));
  }

  // The wide form is a table: a click on a column's header sorts by it (names as a person reads
  // them: case aside, numbers by value), a second click the other way, and the address column
  // back to the list's own order; a column's edge dragged gives it the width the user chose,
  // which rebuilds keep. The narrow form shows the rows in the order the table chose.
  void tableSortsByColumnsAndKeepsDraggedWidths() {
    QWidget window;
    window.resize(900, 600);
    LocalDevicesContent content(*cloud_, &window);
    window.show();
    content.resize(window.size());
    content.showOffline(offlineCameras(), std::nullopt);
    auto* table = qobject_cast<QTreeView*>(content.view());
    QVERIFY(table && table->isVisible());
    QHeaderView* header = table->header();
    QVERIFY(header->isVisible());
    QCOMPARE(names(content), QStringList({"Gate 10", "lobby", "Stairs", "Gate 2"}));
    // The mark first; the vendor in pro mode only; no project's columns while logged out.
    QCOMPARE(header->logicalIndex(0), int(LocalDevicesContent::markColumn));
    QVERIFY(table->isColumnHidden(LocalDevicesContent::vendorColumn));
    QVERIFY(table->isColumnHidden(LocalDevicesContent::cloudNameColumn));
    // Every column's header whole, and the columns within the table's width.
    QVERIFY(header->length() <= table->viewport()->width());

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      headerCentre(header, LocalDevicesContent::nameColumn));
    QCOMPARE(names(content), QStringList({"Gate 2", "Gate 10", "lobby", "Stairs"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      headerCentre(header, LocalDevicesContent::nameColumn));
    QCOMPARE(names(content), QStringList({"Stairs", "lobby", "Gate 10", "Gate 2"}));
    content.rebuild();  // a rebuild (a tick of a run) keeps the order
    QCOMPARE(names(content), QStringList({"Stairs", "lobby", "Gate 10", "Gate 2"}));

    const int width = header->sectionSize(LocalDevicesContent::modelColumn);
    const QPoint edge = headerEdge(header, LocalDevicesContent::modelColumn);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(60, 0));
    QCOMPARE(header->sectionSize(LocalDevicesContent::modelColumn), width + 60);
    content.rebuild();
    window.resize(960, 640);
    QCOMPARE(header->sectionSize(LocalDevicesContent::modelColumn), width + 60);
    QCOMPARE(names(content), QStringList({"Stairs", "lobby", "Gate 10", "Gate 2"}));

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      headerCentre(header, LocalDevicesContent::addressColumn));
    QCOMPARE(names(content), QStringList({"Gate 10", "lobby", "Stairs", "Gate 2"}));

    // A click on a row opens its camera, although the selection's bar that it brings moves the
    // rows down under the pointer as it is pressed (the window's pointer, which stays put).
    QVERIFY(!content.findChild<QWidget*>(QStringLiteral("selectionBar"))->isVisible());
    const QPoint lobby = table->viewport()->mapTo(
        &window,
        table->visualRect(content.rows()->index(1, LocalDevicesContent::nameColumn)).center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, lobby);
    QVERIFY(content.findChild<QWidget*>(QStringLiteral("selectionBar"))->isVisible());
    auto* dialog = qobject_cast<LocalDeviceInformationDialog*>(
        test_support::find(QStringLiteral("localDeviceInformationDialog"), &window));
    QVERIFY(dialog);
    QCOMPARE(dialog->device().name, QStringLiteral("lobby"));
    dialog->closeDialog();
    content.showOffline(offlineCameras(), std::nullopt);  // no run after the dialog

    window.resize(400, 700);
    content.resize(window.size());
    QVERIFY(qobject_cast<QListView*>(content.view()) && content.view()->isVisible());
    QVERIFY(!table->isVisible());
    QCOMPARE(content.view()->model()->index(0, 0).data().toString(),
             test_support::ownHost(150, 0, 1));
  }

  // Both forms by keyboard: Home, Down and Space select, Ctrl+A selects every row, Enter opens
  // the camera the keyboard is on; the selection and the keyboard's row cross from one form to
  // the other when the window changes width.
  void bothFormsTakeTheKeyboardAndKeepTheSelection() {
    QWidget window;
    window.resize(400, 700);
    LocalDevicesContent content(*cloud_, &window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    content.resize(window.size());
    content.showOffline(offlineCameras(), std::nullopt);
    QAbstractItemView* list = content.view();
    QVERIFY(qobject_cast<QListView*>(list));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(names(content).mid(0, 2), QStringList({"Gate 10", "lobby"}));
    QCOMPARE(content.selectedDevices().size(), 2);
    auto* count = content.findChild<QLabel*>(QStringLiteral("selectionCount"));
    QCOMPARE(count->text(), text(QStringLiteral("2 selected"), QString::fromUtf8("2台選択中")));

    window.resize(900, 600);
    content.resize(window.size());
    QAbstractItemView* table = content.view();
    QVERIFY(qobject_cast<QTreeView*>(table) && table->isVisible() && !list->isVisible());
    QVERIFY(table->hasFocus());
    QCOMPARE(content.selectedDevices().size(), 2);
    QVERIFY(table->selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(table->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Down);  // moves, and selects that row only
    QCOMPARE(content.selectedDevices().size(), 1);
    QCOMPARE(content.selectedDevices().constFirst().name, QStringLiteral("Stairs"));
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(content.selectedDevices().size(), 4);
    QCOMPARE(count->text(), text(QStringLiteral("4 selected"), QString::fromUtf8("4台選択中")));
    QTest::keyClick(table, Qt::Key_Space);  // the row the keyboard is on leaves the selection
    QCOMPARE(content.selectedDevices().size(), 3);

    window.resize(400, 700);
    content.resize(window.size());
    QCOMPARE(content.view(), list);
    QVERIFY(list->hasFocus());
    QCOMPARE(content.selectedDevices().size(), 3);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Return);
    auto* dialog = qobject_cast<LocalDeviceInformationDialog*>(
        test_support::find(QStringLiteral("localDeviceInformationDialog"), &window));
    QVERIFY(dialog);
    QCOMPARE(dialog->device().name, QStringLiteral("Stairs"));
    QVERIFY(test_support::click(QStringLiteral("closeIconButton"), dialog));
  }

  // A search that hides every camera says so, with the count of those found, and its one action
  // brings them back; a run that found none says that instead.
  void emptyStatesSayWhy() {
    auto content = makeContent();
    content->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(content.get()));
    content->showOffline(offlineCameras(), std::nullopt);
    QCOMPARE(content->emptyState(), LocalDevicesContent::EmptyState::none);
    auto* search = content->findChild<QLineEdit*>(QStringLiteral("searchField"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("no such camera"));
    QCOMPARE(content->emptyState(), LocalDevicesContent::EmptyState::noMatch);
    QVERIFY(!content->view()->isVisible());
    QCOMPARE(
        content->findChild<QLabel*>(QStringLiteral("emptyStateText"))->text(),
        text(QStringLiteral("None of the 4 cameras found matches the search and the "
                            "registration chosen."),
             QString::fromUtf8("見つかった4台のカメラのうち、検索と登録状態の選択に一致するもの"
                               "はありません。")));
    QVERIFY(!content->findChild<QPushButton*>(QStringLiteral("emptyAddCameraButton"))->isVisible());
    QVERIFY(test_support::click(QStringLiteral("clearSearchButton"), content.get()));
    QVERIFY(search->text().isEmpty());
    QVERIFY(search->hasFocus());
    QCOMPARE(content->rows()->rowCount(), 4);
    QVERIFY(content->view()->isVisible());

    content->showOffline({}, std::nullopt);
    QCOMPARE(content->emptyState(), LocalDevicesContent::EmptyState::noCameras);
    QVERIFY(content->findChild<QPushButton*>(QStringLiteral("emptyAddCameraButton"))->isVisible());
    QVERIFY(
        content->findChild<QPushButton*>(QStringLiteral("emptyAddressRangesButton"))->isVisible());
    QVERIFY(!content->findChild<QPushButton*>(QStringLiteral("clearSearchButton"))->isVisible());
  }

  // The list going away during a run ends it: `searching` cleared, the sockets closed.
  void teardownEndsTheRun() {
    if (!inSite()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    auto content = makeContent();
    QVERIFY(test_support::waitUntil([&] { return content->running(); }));
    QVERIFY(!portFree(appAddress));
    content.reset();
    QVERIFY(!state_.searching());
    QVERIFY(portFree(appAddress));
    QTest::qWait(200);  // no tick of the ended run may fire
    QVERIFY(!state_.searching());
  }
};

QTEST_MAIN(TestLocalDevicesContent)
#include "test_local_devices_content.moc"
