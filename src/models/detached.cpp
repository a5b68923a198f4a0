#include "models/detached.h"

#include <QLoggingCategory>
#include <exception>

namespace {
Q_LOGGING_CATEGORY(lc, "detached")
}  // namespace

namespace detached {

QCoro::Task<> run(QPointer<QObject> owner, QCoro::Task<> work, FailureHandler onFailure) {
  const QString ownerName =
      owner ? QString::fromLatin1(owner->metaObject()->className()) : QStringLiteral("(gone)");
  try {
    co_await std::move(work);
  } catch (const ClientClosed&) {
    qCDebug(lc).noquote() << ownerName + QStringLiteral(": ended with its client.");
  } catch (const Exception& failure) {
    qCCritical(lc).noquote() << ownerName + QStringLiteral(": ") + failure.toString() +
                                    QStringLiteral("\nStack trace:\n") +
                                    failure.stackTrace().toString();
    if (owner && onFailure) {
      onFailure(failure);
    }
  } catch (const std::exception& failure) {
    qCCritical(lc).noquote() << ownerName + QStringLiteral(": unexpected failure: ") +
                                    QString::fromLocal8Bit(failure.what());
  } catch (...) {
    qCCritical(lc).noquote() << ownerName + QStringLiteral(": unexpected failure.");
  }
}

}  // namespace detached
