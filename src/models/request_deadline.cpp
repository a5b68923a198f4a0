#include "models/request_deadline.h"

#include <algorithm>

#include "models/delays.h"

namespace {

using namespace std::chrono_literals;

// Shrunk with the other waits in tests, but never below what a busy machine needs to answer.
constexpr auto shortestHeadTime = 3000ms;
// A timer waits at most this long before the time left is worked out again.
constexpr qint64 longestWaitMs = 24 * 3600 * 1000;

}  // namespace

RequestDeadline::RequestDeadline(std::function<qint64()> moved, std::function<void()> expired)
    : moved_(std::move(moved)), expired_(std::move(expired)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
}

void RequestDeadline::start() {
  headMs_ = std::max(delays::scaled(headTime), shortestHeadTime).count();
  clock_.start();
  timer_.start(int(headMs_));
}

void RequestDeadline::stop() {
  timer_.stop();
}

QString RequestDeadline::failureText() {
  return QStringLiteral(
             "No whole answer in time: a request has %1 s, and 1 s more for each %2 bytes of "
             "body")
      .arg(headTime.count())
      .arg(minimumRate);
}

void RequestDeadline::check() {
  // Only body bytes earn time, a second for each minimumRate of them: a drip earns next to none.
  const qint64 allowed = headMs_ + moved_() * 1000 / minimumRate;
  const qint64 left = allowed - clock_.elapsed();
  if (left > 0) {
    timer_.start(int(std::min(left, longestWaitMs)));
    return;
  }
  expired_();
}
