#include <QFile>
#include <QLoggingCategory>
#include <QTest>
#include <QUuid>

#include "support/log_capture.h"

namespace {
Q_LOGGING_CATEGORY(lc, "test_log_capture")

QString marker() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString keptRecords() {
  QFile file(log_capture::filePath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList& ownRecords() {
  static QStringList records;
  return records;
}

void keepToItself(QtMsgType, const QMessageLogContext&, const QString& message) {
  ownRecords() << message;
}
}  // namespace

// The capture of log records that the suite's log scan reads: whatever happens to a record after
// it is logged (shown, expected by the test, kept by a handler of the test's own, turned off), it
// is in the process's log file.
class TestLogCapture : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (log_capture::filePath().isEmpty()) {
      QSKIP("no log folder given (ELVARO_TEST_LOG_DIR): run it through ctest");
    }
    QVERIFY2(QFile::exists(log_capture::filePath()), qPrintable(log_capture::filePath()));
  }

  void everyLevelIsKept_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    QTest::newRow("fine") << int(QtDebugMsg) << "FINE";
    QTest::newRow("info") << int(QtInfoMsg) << "INFO";
    QTest::newRow("warning") << int(QtWarningMsg) << "WARNING";
    QTest::newRow("severe") << int(QtCriticalMsg) << "SEVERE";
  }

  void everyLevelIsKept() {
    QFETCH(int, type);
    QFETCH(QString, level);
    const QString text = marker();
    switch (QtMsgType(type)) {
      case QtDebugMsg:
        qCDebug(lc).noquote() << text;
        break;
      case QtInfoMsg:
        qCInfo(lc).noquote() << text;
        break;
      case QtWarningMsg:
        qCWarning(lc).noquote() << text;
        break;
      default:
        qCCritical(lc).noquote() << text;
        break;
    }
    QVERIFY(keptRecords().contains(level + QStringLiteral(" test_log_capture: ") + text + '\n'));
  }

  void recordsTheTestExpectsAreKept() {
    // QTest shows none of these; the scan must see them all the same.
    const QString text = marker();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    qCWarning(lc).noquote() << text;
    QVERIFY(keptRecords().contains(QStringLiteral("WARNING test_log_capture: ") + text));
  }

  void recordsOfAHandlerOfTheTestAreKept() {
    ownRecords().clear();
    const QString kept = marker();
    const QtMessageHandler previous = qInstallMessageHandler(keepToItself);
    qCInfo(lc).noquote() << kept;
    // The handler asked for is the one in line: installing another hands it back.
    const QtMessageHandler mine = qInstallMessageHandler(previous);
    QVERIFY(mine == &keepToItself);
    QCOMPARE(ownRecords(), QStringList{kept});
    QVERIFY(keptRecords().contains(QStringLiteral("INFO test_log_capture: ") + kept));

    // Records reach QTest again once its handler is back (it fails a test whose expected
    // record never came).
    const QString after = marker();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(after));
    qCInfo(lc).noquote() << after;
    QCOMPARE(ownRecords().size(), 1);
    QVERIFY(keptRecords().contains(QStringLiteral("INFO test_log_capture: ") + after));
  }

  void fineRecordsTurnedOffByTheProgramAreKept() {
    // The program turns FINE off for the whole process; tests log it all the same.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QString text = marker();
    qCDebug(lc).noquote() << text;
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(keptRecords().contains(QStringLiteral("FINE test_log_capture: ") + text));
  }
};

QTEST_GUILESS_MAIN(TestLogCapture)
#include "test_log_capture.moc"
