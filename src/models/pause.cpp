#include "models/pause.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <utility>

Pause::Pause() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (!waiter_) {
      return;
    }
    awaiter_->timeUp = true;
    awaiter_ = nullptr;
    std::exchange(waiter_, {}).resume();
  });
}

Pause::~Pause() {
  stop();
}

void Pause::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
  pause.waiter_ = waiter;
  pause.awaiter_ = this;
  pause.timer_.start(wait);
}

void Pause::stop() {
  stopped_ = true;
  timer_.stop();
  resumeLater();
}

void Pause::resumeLater() {
  if (!waiter_) {
    return;
  }
  awaiter_ = nullptr;
  // Resumed on a later turn: the owner may be in the middle of its destruction now.
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [waiter = std::exchange(waiter_, {})] { waiter.resume(); });
}

QCoro::Task<> preciseSleep(std::chrono::milliseconds wait) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  timer.start(wait);
  co_await qCoro(&timer).waitForTimeout();
}
