#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <coroutine>
#include <utility>

#include "models/commons.h"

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

// The connections a client has open, shared with the calls that use them: the one shutdown rule
// of the clients that speak over sockets of their own (agent, camera firmware).
struct OpenSockets {
  QList<QPointer<QTcpSocket>> open;
  bool ownerGone = false;

  // The client is going away: each call still in flight ends on a later turn of the event loop,
  // never inside the client's destructor, whose awaiting code may belong to the departing owner.
  void endAll() {
    ownerGone = true;
    for (const QPointer<QTcpSocket>& socket : std::as_const(open)) {
      if (QTcpSocket* const raw = socket.data()) {
        QMetaObject::invokeMethod(
            raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
      }
    }
  }

  // A call's connection has ended; throws ClientClosed when its client went away meanwhile.
  void release(QTcpSocket* socket) {
    open.removeAll(socket);
    if (ownerGone) {
      throw ClientClosed();
    }
  }
};
