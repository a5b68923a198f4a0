// Backing up the registration files of many cameras at once, against a simulated camera site on
// this test's own loopback addresses: the files, the cameras skipped, the failures and their
// reasons, the question before a file is replaced, at most four agents asked at once, cancelling
// and closing while requests are in flight.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "models/batch_backup.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/batch_backup_dialog.h"

using test_support::text;
using Kind = BatchBackup::Outcome::Kind;

namespace {

constexpr int cameraCount = 20;

// This test's own hosts: 127.96.0.x in English and 127.97.0.x in Japanese.
QString host(int number) {
  return test_support::ownHost(loopback::batchBackup, 0, number);
}
QString serial(int number) {
  return QStringLiteral("BK%1").arg(number, 4, 10, QLatin1Char('0'));
}
QByteArray fileOf(int number) {
  return QByteArrayLiteral("encrypted registration file of ") + serial(number).toLatin1();
}

QList<Device> devices() {
  QList<Device> result;
  for (int number = 1; number <= cameraCount; ++number) {
    result.append(
        Device(host(number), QStringLiteral("Camera"), QStringLiteral("IPC322"), serial(number)));
  }
  return result;
}

}  // namespace

class TestBatchBackup : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCamera> lab_;

  // Every camera registered with its file, but these: 5 refuses connections, 9 is registered
  // without a file (404), 13 cuts its file short, 17 and 18 are not registered.
  void resetCameras() {
    for (int number = 1; number <= cameraCount; ++number) {
      QJsonObject settings{{"clientStatus", 1},
                           {"config", QString::fromLatin1(fileOf(number))},
                           {"fault", "none"},
                           {"faultPaths", QJsonArray()}};
      if (number == 5) {
        settings["fault"] = "refuse";
      } else if (number == 9) {
        settings["config"] = QJsonValue::Null;
      } else if (number == 13) {
        settings["fault"] = "cutClose";
        settings["faultPaths"] = QJsonArray{"/Config"};
      } else if (number == 17 || number == 18) {
        settings["clientStatus"] = 0;
      }
      QVERIFY(lab_->set(host(number), settings));
    }
  }

  static BatchBackupDialog* open(QWidget& window) {
    auto* dialog = new BatchBackupDialog(devices());
    dialog->open(&window);
    return dialog;
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    QJsonArray cameras;
    for (int number = 1; number <= cameraCount; ++number) {
      cameras.append(QJsonObject{{"address", host(number)}, {"serial", serial(number)}});
    }
    lab_ = LabCamera::start(cameras);
    QVERIFY(lab_);
  }

  void init() {
    resetCameras();
    for (int number = 1; number <= cameraCount; ++number) {
      lab_->control("DELETE", QStringLiteral("/cameras/%1/requests").arg(host(number)));
    }
  }

  // How many agents have been sent a request since the test began.
  int agentsAsked() {
    int asked = 0;
    for (int number = 1; number <= cameraCount; ++number) {
      const auto [status, log] =
          lab_->control("GET", QStringLiteral("/cameras/%1/requests").arg(host(number)));
      asked += !log.value("requests").toArray().isEmpty();
    }
    return asked;
  }

  // The whole run: one file per camera that has one, named by its serial number; the cameras
  // without registration skipped; each failure listed with its reason.
  void backsUpEveryListedCamera() {
    QTemporaryDir folder;
    ScriptedFileDialogs::install({folder.path()});
    QWidget window;
    window.resize(800, 600);
    window.show();
    BatchBackupDialog* dialog = open(window);
    QVERIFY(test_support::click(QStringLiteral("chooseFolderButton"), dialog));
    QVERIFY(test_support::waitUntil(
        [&] { return dialog->stepName() == QStringLiteral("_Step.finished"); }, 20000));
    const BatchBackup* backup = dialog->backup();
    QCOMPARE(backup->count(Kind::saved), 15);
    QCOMPARE(backup->count(Kind::skipped), 2);
    QCOMPARE(backup->count(Kind::failed), 3);
    QStringList failed;
    for (const BatchBackup::Outcome& outcome : backup->outcomes()) {
      if (outcome.kind == Kind::failed) {
        failed << outcome.device.ipAddress;
        QVERIFY2(!outcome.reason.isEmpty(), qPrintable(outcome.device.ipAddress));
      }
    }
    QCOMPARE(failed, QStringList({host(5), host(9), host(13)}));
    for (int number = 1; number <= cameraCount; ++number) {
      QFile file(QDir(folder.path()).filePath(serial(number) + QStringLiteral(".ini")));
      const bool expected =
          number != 5 && number != 9 && number != 13 && number != 17 && number != 18;
      QCOMPARE(file.exists(), expected);
      if (expected) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileOf(number));
      }
    }
    auto* list = test_support::find<QPlainTextEdit>(QStringLiteral("failureList"), dialog);
    QVERIFY(list);
    QCOMPARE(list->toPlainText().count(QLatin1Char('\n')), 2);
    QVERIFY(list->toPlainText().contains(host(13) + QStringLiteral(" (") + serial(13)));
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));
  }

  // A file of the same name in the folder is replaced only after the user says so; Cancel then
  // leaves it as it was.
  void asksBeforeReplacing() {
    QTemporaryDir folder;
    const QString existing = QDir(folder.path()).filePath(serial(2) + QStringLiteral(".ini"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("older backup");
    file.close();
    QWidget window;
    window.resize(800, 600);
    window.show();

    ScriptedFileDialogs::install({folder.path()});
    BatchBackupDialog* first = open(window);
    QPointer<BatchBackupDialog> guard(first);
    QVERIFY(test_support::click(QStringLiteral("chooseFolderButton"), first));
    QVERIFY(test_support::waitUntil(
        [&] { return first->stepName() == QStringLiteral("_Step.confirmingReplace"); }));
    QCOMPARE(first->replaced(), QStringList{serial(2) + QStringLiteral(".ini")});
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), first));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("older backup"));
    file.close();

    ScriptedFileDialogs::install({folder.path()});
    BatchBackupDialog* second = open(window);
    QVERIFY(test_support::click(QStringLiteral("chooseFolderButton"), second));
    QVERIFY(test_support::waitUntil(
        [&] { return second->stepName() == QStringLiteral("_Step.confirmingReplace"); }));
    QVERIFY(test_support::click(QStringLiteral("replaceButton"), second));
    QVERIFY(test_support::waitUntil(
        [&] { return second->stepName() == QStringLiteral("_Step.finished"); }, 20000));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileOf(2));
    QVERIFY(test_support::click(QStringLiteral("finishButton"), second));
  }

  // With every agent silent only four are asked; Cancel ends the run with the others not asked,
  // and closing the dialog while requests are in flight drops them.
  void fourAtOnceAndCancel() {
    for (int number = 1; number <= cameraCount; ++number) {
      QVERIFY(lab_->set(host(number), {{"fault", "silent"}}));
    }
    QTemporaryDir folder;
    QWidget window;
    window.resize(800, 600);
    window.show();
    ScriptedFileDialogs::install({folder.path()});
    BatchBackupDialog* dialog = open(window);
    QVERIFY(test_support::click(QStringLiteral("chooseFolderButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return agentsAsked() == BatchBackup::parallelAgents; }));
    QTest::qWait(300);  // nobody else is asked while the four stay silent
    QCOMPARE(agentsAsked(), BatchBackup::parallelAgents);
    QVERIFY(test_support::click(QStringLiteral("cancelButton"), dialog));
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.finished"));
    QVERIFY(dialog->backup()->cancelled());
    QCOMPARE(dialog->backup()->count(Kind::pending), cameraCount);
    QVERIFY(QDir(folder.path()).isEmpty());
    QTest::qWait(50);  // the dropped waits unwind quietly
    QVERIFY(test_support::click(QStringLiteral("finishButton"), dialog));

    ScriptedFileDialogs::install({folder.path()});
    QPointer<BatchBackupDialog> closing(open(window));
    QVERIFY(test_support::click(QStringLiteral("chooseFolderButton"), closing));
    QVERIFY(test_support::waitUntil(
        [&] { return closing->stepName() == QStringLiteral("_Step.backingUp"); }));
    delete closing;
    QTest::qWait(50);
  }
};

QTEST_MAIN(TestBatchBackup)
#include "test_batch_backup.moc"
