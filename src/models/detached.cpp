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
  // A failure that is not one of ours is still the owner's to show: a screen that waited on the
  // work must not stay waiting (a busy indicator over the window, a step without its end).
  const auto fail = [&](const QString& what) {
    qCCritical(lc).noquote() << ownerName + QStringLiteral(": ") + what;
    if (owner && onFailure) {
      onFailure(UnexpectedException(what));
    }
  };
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
    fail(QStringLiteral("unexpected failure: ") + QString::fromLocal8Bit(failure.what()));
  } catch (...) {
    fail(QStringLiteral("unexpected failure."));
  }
}

}  // namespace detached
