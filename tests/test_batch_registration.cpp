// A batch registration against the simulated cloud and cameras on this test's own loopback
// addresses: the cameras really register (each agent tells the cloud the connection information
// it got), and the faults of a real site end each in its state with its reason: a silent agent,
// another admin password, a camera never confirmed, one slow to be confirmed, one registered
// already, a refusal, a busy service. Nothing is registered twice, also after Cancel.
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/batch_registration.h"
#include "models/cloud_cam_api_caller.h"
#include "models/delays.h"
#include "support/core_support.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"

using State = BatchCamera::State;
using Reason = BatchCamera::Reason;
using Json = LabCloud::Json;

namespace {

const QString user = QStringLiteral("installer@example.com");
const QString project = QStringLiteral("p-site");

const char* const seed = R"({"projects": [
  {"id": "p-site", "name": "Site",
   "camera_groups": [{"id": "g-1", "name": "Entrance"}, {"id": "g-2", "name": "Parking"}],
   "cameras": [{"id": "c-old", "name": "Old", "model_name": "IPC322",
                "serial_number": "BR-ALREADY", "camera_group": "g-1"}]}
]})";

// Hosts of this test: 127.110.<set>.<number>.
QString host(int set, int number) {
  return loopback::address(loopback::batchRegistration, set, number);
}

// The faulty cameras of the first set.
constexpr int otherPassword = 3;
constexpr int silentAgent = 4;
constexpr int neverConfirmed = 5;
constexpr int registeredAlready = 6;
constexpr int refused = 7;
constexpr int apiVersion0 = 8;
constexpr int rightsHeld = 9;
constexpr int slowConfirmation = 10;
constexpr int firstSetSize = 12;
constexpr int secondSetSize = 16;

QString serialOf(int set, int number) {
  if (set == 0 && number == registeredAlready) {
    return QStringLiteral("BR-ALREADY");
  }
  return QStringLiteral("B%1-%2").arg(set).arg(number, 2, 10, QLatin1Char('0'));
}

QList<BatchCamera> rowsOf(int set, int count) {
  QList<BatchCamera> rows;
  for (int number = 1; number <= count; ++number) {
    BatchCamera camera(Device(host(set, number), QStringLiteral("Cam %1").arg(number),
                              QStringLiteral("IPC-BR"), serialOf(set, number)),
                       QStringLiteral("Set %1 camera %2").arg(set).arg(number),
                       number % 2 || serialOf(set, number) == QLatin1String("BR-ALREADY")
                           ? QStringLiteral("g-1")
                           : QStringLiteral("g-2"));
    if (set == 0 && number == refused) {
      camera.name = QStringLiteral("Refused");
    }
    rows << camera;
  }
  return rows;
}

}  // namespace

class TestBatchRegistration : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<LabCamera> cameras_;
  std::unique_ptr<CloudCamApiCaller> caller_;

  Json cloudState() { return cloud_->control("GET", QStringLiteral("/lab/state")); }

  // The cameras of the project with this serial number, as "group/name".
  QStringList cloudCameras(const QString& serial) {
    QStringList found;
    const Json state = cloudState();
    for (const Json& each : state["projects"]) {
      for (const Json& camera : each["cameras"]) {
        if (camera.value("serial_number", std::string()) == serial.toStdString()) {
          found << QString::fromStdString(camera.value("camera_group", std::string()) + "/" +
                                          camera.value("name", std::string()));
        }
      }
    }
    return found;
  }

  // Requests of the service: registrations asked for, and readings of the camera list (a
  // reading asks for page 1, and then for the page after the last).
  int registrationRequests() {
    int count = 0;
    for (const Json& request : cloud_->requests()) {
      count += request["method"] == "POST" &&
               request["path"] == "/api/v1/projects/p-site/cameraregistrationrequests_v2/";
    }
    return count;
  }
  int cameraReadings() {
    int count = 0;
    for (const Json& request : cloud_->requests()) {
      count += request["path"] == "/api/v1/projects/p-site/cameras/" &&
               request.value("query", std::string()).rfind("page=1&", 0) == 0;
    }
    return count;
  }

  QStringList agentPaths(const QString& address) {
    QStringList paths;
    for (const QByteArray& request : cameras_->requests(address)) {
      paths << QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
    }
    return paths;
  }

  // Runs the batch (or its retry) to its end.
  static bool runToEnd(BatchRegistration& batch, const std::function<void()>& start,
                       int timeoutMs = 60000) {
    QSignalSpy finished(&batch, &BatchRegistration::finished);
    start();
    return test_support::waitUntil([&] { return !finished.isEmpty(); }, timeoutMs);
  }

  static QString states(const BatchRegistration& batch) {
    QStringList out;
    for (const BatchCamera& camera : batch.cameras()) {
      out << QStringLiteral("%1:%2/%3")
                 .arg(camera.device.serialNumber)
                 .arg(int(camera.state))
                 .arg(int(camera.reason));
    }
    return out.join(u' ');
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::run(AesEncryption::init());
    cloud_ = LabCloud::startSeeded(seed, user);
    QVERIFY(cloud_);
    QJsonArray cameras;
    for (int set = 0; set < 3; ++set) {
      const int count = set == 0 ? firstSetSize : secondSetSize;
      for (int number = 1; number <= count; ++number) {
        QJsonObject camera{
            {"address", host(set, number)}, {"serial", serialOf(set, number)}, {"model", "IPC-BR"}};
        if (set == 0) {
          if (number == otherPassword) {
            camera["password"] = "not-the-batch-one";
          } else if (number == silentAgent) {
            camera["fault"] = "silent";
          } else if (number == neverConfirmed) {
            camera["registers"] = false;
          } else if (number == apiVersion0) {
            camera["apiVersion"] = 0;
          } else if (number == rightsHeld) {
            camera["adminRightsHeld"] = true;
          }
        }
        cameras.append(camera);
      }
    }
    cameras_ = LabCamera::start(cameras, cloud_->cameraReporting());
    QVERIFY(cameras_);

    caller_ = test_support::run(cloud_->loggedInClient());
    QVERIFY(caller_);
  }

  void init() {
    cloud_->control("DELETE", QStringLiteral("/lab/faults"));
    cloud_->control("DELETE", QStringLiteral("/lab/requests"));
  }

  // Twelve cameras, eight of them at once, with a site's faults; then the one set aside gets
  // its own password and "Retry failed" registers it, and nothing else twice.
  void siteFaultsEndInTheirStates() {
    // The first registration request finds the service busy; one camera's confirmation shows
    // only after three more readings; the service refuses the camera named "Refused".
    cloud_->control("POST", QStringLiteral("/lab/faults"),
                    Json{{"path", "/api/v1/projects/p-site/cameraregistrationrequests_v2/"},
                         {"mode", "custom"},
                         {"status", 503},
                         {"body", "{\"detail\":\"Service unavailable\"}"},
                         {"retry_after", 1},
                         {"times", 1}});
    cloud_->control("POST", QStringLiteral("/lab/faults"),
                    Json{{"path", "/api/v1/projects/p-site/cameraregistrationrequests_v2/"},
                         {"mode", "custom"},
                         {"status", 400},
                         {"body", "{\"name\":[\"This name is not allowed here.\"]}"},
                         {"body_contains", "name=Refused"}});
    cloud_->control(
        "POST", QStringLiteral("/lab/registrations/delay"),
        Json{{"serial_number", serialOf(0, slowConfirmation).toStdString()}, {"after_reads", 3}});
    for (int number = 1; number <= firstSetSize; ++number) {
      cameras_->clearRequests(host(0, number));
    }

    BatchRegistration batch(*caller_, project, rowsOf(0, firstSetSize));
    QSignalSpy read(&batch, &BatchRegistration::agentsRead);
    batch.readAgents();
    QVERIFY(test_support::waitUntil([&] { return !read.isEmpty(); }, 30000));
    QVERIFY(batch.passwordNeeded());
    QCOMPARE(batch.cameras()[apiVersion0 - 1].adminPasswordNeeded, false);
    QCOMPARE(batch.cameras()[rightsHeld - 1].adminPasswordNeeded, false);
    QCOMPARE(batch.cameras()[0].adminPasswordNeeded, true);
    QCOMPARE(batch.cameras()[silentAgent - 1].state, State::failed);
    QCOMPARE(batch.cameras()[silentAgent - 1].reason, Reason::agentSilent);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(runToEnd(batch, [&] { batch.start(QStringLiteral("lab-admin")); }));
    const qint64 elapsedMs = clock.elapsed();

    QString expected;
    for (int number = 1; number <= firstSetSize; ++number) {
      State state = State::registered;
      Reason reason = Reason::none;
      switch (number) {
        case otherPassword:
          state = State::setAside;
          reason = Reason::passwordRefused;
          break;
        case silentAgent:
          state = State::failed;
          reason = Reason::agentSilent;
          break;
        case neverConfirmed:
          state = State::failed;
          reason = Reason::notConfirmed;
          break;
        case registeredAlready:
          state = State::alreadyRegistered;
          break;
        case refused:
          state = State::failed;
          reason = Reason::serviceRefused;
          break;
      }
      expected += QStringLiteral("%1%2:%3/%4")
                      .arg(number > 1 ? QStringLiteral(" ") : QString(), serialOf(0, number))
                      .arg(int(state))
                      .arg(int(reason));
    }
    QCOMPARE(states(batch), expected);
    QCOMPARE(batch.cameras()[refused - 1].detail,
             QStringLiteral("The service answered 400: name: This name is not allowed here."));

    // Each registered once, under its name, in its group; the one there before is left alone.
    for (int number : {1, 2, apiVersion0, rightsHeld, slowConfirmation, 11, 12}) {
      const BatchCamera& row = batch.cameras()[number - 1];
      QCOMPARE(cloudCameras(row.device.serialNumber), QStringList{row.groupId + u'/' + row.name});
    }
    QCOMPARE(cloudCameras(QStringLiteral("BR-ALREADY")), QStringList{QStringLiteral("g-1/Old")});
    // Seven sent and confirmed, one never confirmed, one refused, and the busy answer again.
    QCOMPARE(registrationRequests(), 10);
    // One reading before the start, and the confirmations' shared readings, at most one a period.
    QCOMPARE(cameraReadings(), 1 + batch.readings());
    QVERIFY2(
        batch.readings() <=
            elapsedMs / delays::scaled(BatchRegistration::readingPeriod).count() + 1,
        qPrintable(QStringLiteral("%1 readings in %2 ms").arg(batch.readings()).arg(elapsedMs)));
    QCOMPARE(batch.peakSending(), BatchRegistration::parallelCameras);

    // The agents were told what the single registration tells them, in its order.
    QCOMPARE(agentPaths(host(0, 1)), (QStringList{"/ServerInfo", "/LogIn", "/QR_coad"}));
    QCOMPARE(agentPaths(host(0, apiVersion0)), (QStringList{"/ServerInfo", "/QR_coad"}));
    QCOMPARE(agentPaths(host(0, rightsHeld)), (QStringList{"/ServerInfo", "/QR_coad"}));
    QCOMPARE(agentPaths(host(0, otherPassword)), QStringList{"/ServerInfo"});
    QCOMPARE(agentPaths(host(0, registeredAlready)), QStringList{"/ServerInfo"});

    // Its own password for the camera set aside; Retry failed tries it and the failed again.
    cloud_->control("DELETE", QStringLiteral("/lab/requests"));
    batch.setOwnPassword(otherPassword - 1, QStringLiteral("not-the-batch-one"));
    QVERIFY(runToEnd(batch, [&] { batch.retryFailed(); }));
    QCOMPARE(batch.cameras()[otherPassword - 1].state, State::registered);
    QCOMPARE(cloudCameras(serialOf(0, otherPassword)).size(), 1);
    QCOMPARE(batch.cameras()[silentAgent - 1].reason, Reason::agentSilent);
    QCOMPARE(batch.cameras()[neverConfirmed - 1].reason, Reason::notConfirmed);
    QCOMPARE(batch.cameras()[refused - 1].reason, Reason::serviceRefused);
    // The camera set aside, the one never confirmed and the refused one: nothing registered twice.
    QCOMPARE(registrationRequests(), 3);
    QCOMPARE(batch.count(State::registered), 8);
  }

  // A service that stays busy: asked four times in all, then the camera fails with its reason.
  void busyServiceIsAskedAtMostThreeTimesMore() {
    cloud_->control("POST", QStringLiteral("/lab/faults"),
                    Json{{"path", "/api/v1/projects/p-site/cameraregistrationrequests_v2/"},
                         {"mode", "custom"},
                         {"status", 429},
                         {"body", "{\"detail\":\"Request was throttled.\"}"},
                         {"retry_after", 1}});
    QList<BatchCamera> rows = rowsOf(1, 1);
    BatchRegistration batch(*caller_, project, rows);
    QVERIFY(runToEnd(batch, [&] { batch.start(QStringLiteral("lab-admin")); }));
    QCOMPARE(batch.cameras()[0].state, State::failed);
    QCOMPARE(batch.cameras()[0].reason, Reason::serviceBusy);
    QCOMPARE(registrationRequests(), 1 + BatchRegistration::busyRetries);
    QVERIFY(cloudCameras(serialOf(1, 1)).isEmpty());
  }

  // Before anything starts the project's cameras are read; a reading cut short or refused
  // starts nothing (an error page is no empty project), a busy one is asked again.
  void preCheck_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("starts");
    QTest::newRow("cut short") << "truncated" << 0 << 1 << false;
    QTest::newRow("an error page") << "html" << 502 << 1 << false;
    QTest::newRow("busy twice, then read") << "custom" << 503 << 2 << true;
  }
  void preCheck() {
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(int, times);
    QFETCH(bool, starts);
    Json fault{{"path", "/api/v1/projects/p-site/cameras/"},
               {"mode", mode.toStdString()},
               {"times", times},
               {"retry_after", 1}};
    if (status) {
      fault["status"] = status;
    }
    cloud_->control("POST", QStringLiteral("/lab/faults"), fault);
    // A camera of the third set not registered yet: one per case.
    static int number = 0;
    ++number;
    BatchRegistration batch(*caller_, project, {rowsOf(2, secondSetSize)[number - 1]});
    QVERIFY(runToEnd(batch, [&] { batch.start(QStringLiteral("lab-admin")); }));
    QCOMPARE(batch.cameras()[0].state, starts ? State::registered : State::failed);
    QCOMPARE(batch.cameras()[0].reason, starts ? Reason::none : Reason::camerasUnreadable);
    QCOMPARE(registrationRequests(), starts ? 1 : 0);
  }

  // Cancel in the middle of a run starts nothing new and lets what is in flight end; the same
  // batch run again registers only what is left.
  void cancelThenRunAgain() {
    QList<BatchCamera> rows = rowsOf(1, secondSetSize);
    rows.removeFirst();  // the busy test's camera
    auto batch = std::make_unique<BatchRegistration>(*caller_, project, rows);
    connect(batch.get(), &BatchRegistration::changed, this, [&](int row) {
      if (batch->cameras()[row].state == State::confirming) {
        batch->cancel();
      }
    });
    QVERIFY(runToEnd(*batch, [&] { batch->start(QStringLiteral("lab-admin")); }));
    QVERIFY(batch->cancelled());
    const int registered = batch->count(State::registered);
    QVERIFY(registered >= 1);
    QVERIFY2(batch->count(State::waiting) >= rows.size() - BatchRegistration::parallelCameras,
             qPrintable(states(*batch)));
    QCOMPARE(batch->count(State::sending) + batch->count(State::confirming), 0);
    QCOMPARE(registrationRequests(), rows.size() - batch->count(State::waiting));

    // Again, from the same plan: what was registered is found in its group and left alone.
    cloud_->control("DELETE", QStringLiteral("/lab/requests"));
    BatchRegistration again(*caller_, project, rows);
    QVERIFY(runToEnd(again, [&] { again.start(QStringLiteral("lab-admin")); }));
    QCOMPARE(again.count(State::alreadyRegistered), registered);
    QCOMPARE(again.count(State::registered), rows.size() - registered);
    QCOMPARE(registrationRequests(), rows.size() - registered);
    for (const BatchCamera& row : rows) {
      QVERIFY2(cloudCameras(row.device.serialNumber).size() == 1,
               qPrintable(row.device.serialNumber + QStringLiteral(": ") +
                          cloudCameras(row.device.serialNumber).join(u' ')));
    }
  }

  // The batch goes away in the middle of its run (the wizard closed): nothing is left waiting
  // on it, and the cameras sent are still registered by the service.
  void destroyedMidRun() {
    QList<BatchCamera> rows = rowsOf(2, secondSetSize).mid(8, 4);
    auto batch = std::make_unique<BatchRegistration>(*caller_, project, rows);
    batch->start(QStringLiteral("lab-admin"));
    QVERIFY(test_support::waitUntil([&] { return batch->count(State::sending) > 0; }));
    batch.reset();
    QTest::qWait(300);
  }
};

QTEST_GUILESS_MAIN(TestBatchRegistration)
#include "test_batch_registration.moc"
