#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

#include "models/commons.h"

// The one way to start a coroutine that nobody awaits (from a signal, a timer, a constructor).
//
// The work is bound to `owner`: an Exception that escapes it is logged at SEVERE with its stack
// trace and, while the owner still exists, handed to `onFailure`, so that the screen can show its
// error step or message. ClientClosed (a client destroyed under a wait: its owner is going away
// too) ends the work quietly. Any other escaped exception (a library's, a programming error) is
// logged at SEVERE as well and handed to `onFailure` as UnexpectedException. Nothing that escapes
// is lost, and no screen waits on work that has ended.
//
// A coroutine must still check a QPointer to its owner after every co_await: the work goes on
// after the owner has gone, until its next wait returns.
using FailureHandler = std::function<void(const Exception&)>;

namespace detached {
QCoro::Task<> run(QPointer<QObject> owner, QCoro::Task<> work, FailureHandler onFailure);

template <typename T>
QCoro::Task<> withoutResult(QCoro::Task<T> task) {
  co_await std::move(task);
}
}  // namespace detached

template <typename T>
void startDetached(QObject* owner, QCoro::Task<T> work, FailureHandler onFailure = {}) {
  if constexpr (std::is_void_v<T>) {
    static_cast<void>(detached::run(owner, std::move(work), std::move(onFailure)));
  } else {
    static_cast<void>(
        detached::run(owner, detached::withoutResult(std::move(work)), std::move(onFailure)));
  }
}
