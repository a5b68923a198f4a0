/*
 * Checks the log line that logging::formatLine builds and what the installed message handler
 * prints. The format tests compare whole lines for fixed local times, while the handler test sends
 * standard output to a temporary file, logs through a category and matches the captured text.
 * initTestCase must install the handler first.
 */
#include <unistd.h>

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <ctime>

#include "models/logging.h"

namespace {
Q_LOGGING_CATEGORY(lc, "test_logging")

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second, int micros) {
  // tm counts years from 1900 and months from 0, so May 2024 becomes 124 and 4. The -1 lets mktime
  // decide whether daylight saving applies.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local)) +
         std::chrono::microseconds(micros);
}

// What the installed handler printed on standard output while `log` ran.
QString printedBy(const std::function<void()>& log) {
  QTemporaryFile capture;
  if (!capture.open()) {
    return QStringLiteral("<no capture>");
  }
  // Text still buffered from earlier would otherwise land in the capture.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(capture.handle(), STDOUT_FILENO);
  log();
  // Flushed before the descriptor is put back, or the handler's buffered line would miss the
  // capture.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The duplicated descriptor shares its offset with the file, so reading has to start over from
  // the beginning.
  capture.seek(0);
  return QString::fromUtf8(capture.readAll());
}
}  // namespace

class TestLogging : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { logging::install(); }

  void lineFormat_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("info") << int(QtInfoMsg) << "INFO: 2024-05-01 13:45:12.345678: message";
    QTest::newRow("warning") << int(QtWarningMsg) << "WARNING: 2024-05-01 13:45:12.345678: message";
    QTest::newRow("critical is severe")
        << int(QtCriticalMsg) << "SEVERE: 2024-05-01 13:45:12.345678: message";
  }

  void lineFormat() {
    QFETCH(int, type);
    QFETCH(QString, line);
    QCOMPARE(logging::formatLine(QtMsgType(type), QStringLiteral("message"),
                                 localTime(2024, 5, 1, 13, 45, 12, 345678)),
             line);
  }

  void fractionKeepsLeadingZeros() {
    // 7 microseconds must print as 000007.
    QCOMPARE(logging::formatLine(QtInfoMsg, QStringLiteral("m"), localTime(2024, 1, 2, 3, 4, 5, 7)),
             QStringLiteral("INFO: 2024-01-02 03:04:05.000007: m"));
  }

  void handlerPrintsInfoAndDropsFine() {
    const QString printed = printedBy([] {
      qCDebug(lc) << "fine detail";
      qCInfo(lc).noquote() << "registration started";
    });
    static const QRegularExpression line(QStringLiteral(
        "^INFO: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6}: registration started\\n$"));
    QVERIFY2(line.match(printed).hasMatch(), qPrintable(printed));
    QVERIFY(!printed.contains(QLatin1String("test_logging")));
    QVERIFY(!printed.contains(QLatin1String("fine detail")));
  }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
