// A site's day, inside the namespace site (lab/site/site) with the cameras of
// lab/site/batch-cameras.json: discovery finds 20 cameras, and one batch registers them with the
// lab cloud, which the cameras tell about the connection information they get. Two agents are
// silent, two cameras have another admin password, one is registered already, and the service
// answers one registration with 503. The batch is cancelled part-way and run again: every fault
// ends in its state with its reason, and nothing is registered twice.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/batch_registration.h"
#include "models/cloud_cam_api_caller.h"
#include "models/device_discoverer.h"
#include "support/core_support.h"
#include "support/lab_cloud.h"
#include "support/lab_site.h"

using State = BatchCamera::State;
using Reason = BatchCamera::Reason;
using Json = LabCloud::Json;

namespace {

const QString user = QStringLiteral("installer@example.com");
const QString project = QStringLiteral("p-site");
// The program's address on the site's LAN, where the cameras reach the cloud.
const QString appAddress = QStringLiteral("10.0.255.254");
constexpr int cameraCount = 20;

const char* const seed = R"({"projects": [
  {"id": "p-site", "name": "New site",
   "camera_groups": [{"id": "g-1", "name": "Floor 1"}],
   "cameras": [{"id": "c-reg", "name": "Batch camera 14", "model_name": "IPC-SITE",
                "serial_number": "BSITE-REG", "camera_group": "g-1"}]}
]})";

QString address(int number) {
  return QStringLiteral("10.0.1.%1").arg(number);
}

}  // namespace

class TestSiteBatchRegistration : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> cloud_;
  std::unique_ptr<CloudCamApiCaller> caller_;

  int requestsTo(const std::string& path, const std::string& method) {
    int count = 0;
    for (const Json& request : cloud_->requests()) {
      count += request["path"] == path && request["method"] == method &&
               (method == "POST" || request.value("query", std::string()).rfind("page=1&", 0) == 0);
    }
    return count;
  }

  int cloudCamerasWith(const QString& serial) {
    int count = 0;
    const Json state = cloud_->control("GET", QStringLiteral("/lab/state"));
    for (const Json& each : state["projects"]) {
      for (const Json& camera : each["cameras"]) {
        count += camera.value("serial_number", std::string()) == serial.toStdString();
      }
    }
    return count;
  }

  static bool runToEnd(BatchRegistration& batch, const QString& password) {
    QSignalSpy finished(&batch, &BatchRegistration::finished);
    batch.start(password);
    return test_support::waitUntil([&] { return !finished.isEmpty(); }, 120000);
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!lab_site::inside()) {
      QSKIP("needs the namespace site (lab/site/site, as root)");
    }
    test_support::run(AesEncryption::init());
    // On the LAN's address, so that the cameras reach its control interface.
    cloud_ = LabCloud::startSeeded(seed, user,
                                   {QStringLiteral("--address"), appAddress,
                                    QStringLiteral("--control-port"), QStringLiteral("0")});
    QVERIFY(cloud_);
    QVERIFY(!cloud_->controlUrl().isEmpty());
    QVERIFY(lab_site::reportRegistrationsTo(cloud_->controlUrl()));

    caller_ = test_support::run(cloud_->loggedInClient());
    QVERIFY(caller_);
  }

  void discoveredBatchCancelledAndRunAgain() {
    // Found as the Local tab finds them: by the broadcast probes of a discovery.
    DeviceDiscoverer discoverer;
    test_support::run(discoverer.execute());
    QVERIFY2(
        test_support::waitUntil([&] { return discoverer.devices().size() == cameraCount; }, 15000),
        qPrintable(QString::number(discoverer.devices().size())));
    discoverer.endReceivingResponses();
    QList<BatchCamera> rows;
    for (int number = 1; number <= cameraCount; ++number) {
      for (const Device& device : discoverer.devices()) {
        if (device.ipAddress == address(number)) {
          rows.append(BatchCamera(device, batch_plan::defaultName(device), QStringLiteral("g-1")));
        }
      }
    }
    QCOMPARE(rows.size(), cameraCount);
    QCOMPARE(rows[0].name, QStringLiteral("Batch camera 1"));
    // The camera registered already is marked in the plan, and its name with it.
    const QList<Camera> cloudCameras = test_support::run(caller_->getCamerasChecked(project));
    QCOMPARE(batch_plan::marks(rows, cloudCameras)[13], PlanMark::alreadyInGroup);

    cloud_->control("DELETE", QStringLiteral("/lab/requests"));
    cloud_->control("POST", QStringLiteral("/lab/faults"),
                    Json{{"path", "/api/v1/projects/p-site/cameraregistrationrequests_v2/"},
                         {"mode", "custom"},
                         {"status", 503},
                         {"body", "{\"detail\":\"Service unavailable\"}"},
                         {"retry_after", 1},
                         {"times", 1}});

    // The first run, cancelled as soon as a camera waits for its confirmation.
    auto first = std::make_unique<BatchRegistration>(*caller_, project, rows);
    QSignalSpy read(first.get(), &BatchRegistration::agentsRead);
    first->readAgents();
    QVERIFY(test_support::waitUntil([&] { return !read.isEmpty(); }, 60000));
    QVERIFY(first->passwordNeeded());
    connect(first.get(), &BatchRegistration::changed, this, [&](int row) {
      if (first->cameras()[row].state == State::confirming) {
        first->cancel();
      }
    });
    QVERIFY(runToEnd(*first, QStringLiteral("lab-admin")));
    QVERIFY(first->cancelled());
    QVERIFY2(first->count(State::waiting) > 0, "the cancel came after every camera had started");
    QCOMPARE(first->count(State::sending) + first->count(State::confirming), 0);

    // The same plan again: what is registered is left alone, the rest goes on.
    BatchRegistration again(*caller_, project, rows);
    QVERIFY(runToEnd(again, QStringLiteral("lab-admin")));
    const auto expect = [&](int number, State state, Reason reason) {
      const BatchCamera& camera = again.cameras()[number - 1];
      QVERIFY2(camera.state == state && camera.reason == reason,
               qPrintable(QStringLiteral("%1: %2/%3 (%4)")
                              .arg(camera.device.ipAddress)
                              .arg(int(camera.state))
                              .arg(int(camera.reason))
                              .arg(camera.detail)));
    };
    const int registeredFirst = first->count(State::registered);
    int registeredAgain = 0;
    for (int number = 1; number <= cameraCount; ++number) {
      if (number == 5 || number == 6) {
        expect(number, State::failed, Reason::agentSilent);
      } else if (number == 9 || number == 10) {
        expect(number, State::setAside, Reason::passwordRefused);
      } else if (number == 14) {
        expect(number, State::alreadyRegistered, Reason::none);
      } else {
        const State state = again.cameras()[number - 1].state;
        QVERIFY2(state == State::registered || state == State::alreadyRegistered,
                 qPrintable(address(number)));
        registeredAgain += state == State::registered;
      }
      QCOMPARE(cloudCamerasWith(rows[number - 1].device.serialNumber),
               number == 5 || number == 6 || number == 9 || number == 10 ? 0 : 1);
    }
    QCOMPARE(again.count(State::alreadyRegistered), registeredFirst + 1);
    QCOMPARE(registeredFirst + registeredAgain, cameraCount - 5);
    // Each camera registered was asked for once; the busy answer once more.
    QCOMPARE(requestsTo("/api/v1/projects/p-site/cameraregistrationrequests_v2/", "POST"),
             cameraCount - 5 + 1);
    QVERIFY(again.peakSending() <= BatchRegistration::parallelCameras);
  }
};

QTEST_GUILESS_MAIN(TestSiteBatchRegistration)
#include "test_site_batch_registration.moc"
