#pragma once

#include <QObject>
#include <QTcpSocket>
#include <coroutine>
#include <utility>

// Resumes the coroutine that drives one connection after its socket did something, always on a
// later turn of the event loop and never from inside one of the socket's own signals. Shared by
// the clients that speak HTTP over a socket of their own (agent, camera firmware).
class SocketWakeup {
 public:
  explicit SocketWakeup(QObject* context) : context_(context) {}

  void notify() {
    if (!waiting_ || scheduled_) {
      return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(
        context_,
        [this] {
          scheduled_ = false;
          std::exchange(waiting_, {}).resume();
        },
        Qt::QueuedConnection);
  }

  auto next() {
    struct Awaiter {
      SocketWakeup& wakeup;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> waiting) noexcept { wakeup.waiting_ = waiting; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  QObject* context_;
  std::coroutine_handle<> waiting_;
  bool scheduled_ = false;
};

// The socket is deleted on a later turn of the event loop: the coroutine that owns it may be
// resumed from inside one of its signals and end there.
struct SocketDisposer {
  void operator()(QTcpSocket* socket) const {
    socket->disconnect();
    if (socket->state() != QAbstractSocket::UnconnectedState) {
      socket->abort();
    }
    socket->deleteLater();
  }
};
