/*
 * Prepares process-wide state for tests: a keychain entry, the delay scale, and Qt's message
 * handler with its filter rules. DelayScale and RecordedLog save the earlier scale or handler when
 * built and put it back when destroyed, so nested objects must end in reverse order.
 */
#include "support/core_support.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QTest>

#include "models/delays.h"

namespace test_support {

QCoro::Task<> writeKeychainEntry(QString key, QString value) {
  QKeychain::WritePasswordJob job(QStringLiteral("Elvaro Assistant"));
  // The job lives in the coroutine frame, so it must not delete itself after finishing.
  job.setAutoDelete(false);
  job.setKey(key);
  job.setTextData(value);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

DelayScale::DelayScale(double scale) : saved_(delays::scale()) {
  delays::setScale(scale);
}

DelayScale::~DelayScale() {
  delays::setScale(saved_);
}

namespace {
bool& recordingDebug() {
  static bool all = true;
  return all;
}
}  // namespace

RecordedLog::RecordedLog(Levels levels) : levels_(levels) {
  // Cleared only at the start, so the lines stay readable after the object is gone, until the next
  // recording.
  lines().clear();
  recordingDebug() = levels == Levels::all;
  if (levels == Levels::all) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*=false"));
  }
  previous_ =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& line) {
        if (type != QtDebugMsg || recordingDebug()) {
          lines() << line;
        }
      });
}

RecordedLog::~RecordedLog() {
  qInstallMessageHandler(previous_);
  if (levels_ == Levels::all) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
  }
}

QStringList& RecordedLog::lines() {
  static QStringList recorded;
  return recorded;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace test_support
