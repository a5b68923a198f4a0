#include "support/core_support.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QTest>

namespace test_support {

QCoro::Task<> writeKeychainEntry(QString key, QString value) {
  QKeychain::WritePasswordJob job(QStringLiteral("Elvaro Assistant"));
  job.setAutoDelete(false);
  job.setKey(key);
  job.setTextData(value);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace test_support
