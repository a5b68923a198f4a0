#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>

// A wait of its owner (a dialog's polling period, a readiness wait) that the owner can end at
// once: the waiting coroutine resumes with true when the time is up, and with false on a later
// turn of the event loop when the owner calls stop() or destroys the pause. So closing a screen
// ends its waits there and then, and no coroutine is left suspended for ever. One wait at a time.
class Pause {
 public:
  Pause();
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;

  struct Awaiter {
    Pause& pause;
    std::chrono::milliseconds wait;
    bool timeUp = false;
    bool await_ready() const noexcept { return pause.stopped_; }
    void await_suspend(std::coroutine_handle<> waiter);
    bool await_resume() const noexcept { return timeUp; }
  };

  // Waits `wait` (already scaled by the caller); false when the pause was stopped instead.
  Awaiter wait(std::chrono::milliseconds wait) { return Awaiter{*this, wait}; }
  // Ends the wait in progress and every later one: they answer false.
  void stop();
  bool isWaiting() const { return waiter_ != nullptr; }

 private:
  void resumeLater();

  QTimer timer_;
  std::coroutine_handle<> waiter_;
  Awaiter* awaiter_ = nullptr;
  bool stopped_ = false;
};

// A wait that nothing cuts short, timed precisely (a coarse timer may stretch 2 s by 100 ms): for
// a coroutine that checks afterwards whether what it works for is still there.
QCoro::Task<> preciseSleep(std::chrono::milliseconds wait);
