// A desktop without a usable keyring: run once with the Secret Service stopped and once with its
// collection locked (scripts/with-keychain --stopped / --locked). The login still works for the
// client's lifetime with the tokens in memory, the reason is kept for the user, nothing is saved
// (a new start finds no login), and no token is written anywhere in the clear.
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "models/cloud_cam_api_caller.h"
#include "support/core_support.h"
#include "support/lab_cloud.h"

using test_support::run;

class TestTokensWithoutKeyring : public QObject {
  Q_OBJECT

  std::unique_ptr<LabCloud> lab_;

  // Every file of the test's session (keyring files, settings, runtime folder) that holds `text`.
  static QStringList filesHolding(const QByteArray& text) {
    QStringList found;
    QDirIterator files(qEnvironmentVariable("ELVARO_TEST_HOME"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
        found.append(file.fileName());
      }
    }
    return found;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("ELVARO_TEST_HOME"),
             "run through scripts/with-keychain --stopped or --locked");
    lab_ = LabCloud::start({QStringLiteral("--user"), QStringLiteral("installer@example.com:pw"),
                            QStringLiteral("--project"), QStringLiteral("p-1:Tokyo office"),
                            QStringLiteral("--auto-approve"),
                            QStringLiteral("installer@example.com")});
    QVERIFY(lab_);
  }

  void logInWorksWithTokensInMemory() {
    const test_support::RecordedLog log;
    QUrl opened;
    CloudCamApiCaller cloud(lab_->settings(), [&](const QUrl& url) {
      opened = url;
      return true;
    });
    bool received = false;
    run(cloud.authorize([](const Exception& e) { qWarning() << e.toString(); },
                        [&] { received = true; }));
    LabCloud::playBrowser(opened, lab_->caFile());
    QVERIFY(test_support::waitUntil([&] { return received; }));
    QVERIFY(run(cloud.prepareBearerToken()));

    QSignalSpy told(&cloud, &CloudCamApiCaller::tokensKeptInMemoryOnly);
    run(cloud.save());  // completes: the tokens stay in memory
    QCOMPARE(told.size(), 1);
    QVERIFY2(!cloud.storageFailure().isEmpty(), "the storage took the tokens: not a test of this");
    QVERIFY(cloud.hasAccessToken());
    QCOMPARE(run(cloud.getAuthenticatedUser()), QStringLiteral("installer@example.com"));
    const QString reason = cloud.storageFailure();
    run(cloud.save());  // tried once a run
    QCOMPARE(cloud.storageFailure(), reason);
    // A refresh renews the tokens in memory as well.
    const QString first = cloud.accessToken();
    QVERIFY(run(cloud.refreshBearerToken()));
    QVERIFY(cloud.accessToken() != first);
    run(cloud.save());
    QCOMPARE(told.size(), 1);
    QCOMPARE(run(cloud.getAuthenticatedUser()), QStringLiteral("installer@example.com"));

    // The next start finds no login (or cannot read the storage at all): logged out.
    CloudCamApiCaller next(lab_->settings(), {});
    try {
      run(next.load());
    } catch (const CloudCamApiException&) {
    }
    QVERIFY(!next.hasAccessToken());
    QVERIFY(next.refreshToken().isEmpty());

    // Nowhere in the clear: not in a file of the session, not in the log.
    for (const QString& token : {first, cloud.accessToken(), cloud.refreshToken()}) {
      QVERIFY(token.size() >= 16);
      QCOMPARE(filesHolding(token.toUtf8()), QStringList());
      for (const QString& line : test_support::RecordedLog::lines()) {
        QVERIFY2(!line.contains(token), qPrintable(line));
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestTokensWithoutKeyring)
#include "test_tokens_without_keyring.moc"
