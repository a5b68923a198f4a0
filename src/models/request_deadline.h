#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

// The overall time of one request to a peer that speaks over a socket of our own (agent, camera
// firmware), which no drip can stretch. A request has headTime (scaled, but never less than a
// busy machine needs) for everything that is not a body, and one second more for every
// minimumRate bytes of body that went out or came in. A peer that sends its answer's head a byte
// at a time, or "102 Processing" every few seconds, earns nothing by it; a body that comes slower
// than minimumRate on average runs out of time, a faster one never does. So every request ends:
// a body of n bytes within headTime + n / minimumRate, and a body is capped.
class RequestDeadline {
 public:
  static constexpr std::chrono::seconds headTime{60};
  static constexpr qint64 minimumRate = 4096;  // bytes a second

  // `moved` counts the body bytes moved so far; `expired` is called once, when the time is up.
  RequestDeadline(std::function<qint64()> moved, std::function<void()> expired);

  // The request begins: its time counts from now.
  void start();
  void stop();

  // What the request's failure says when its time is up.
  static QString failureText();

 private:
  void check();

  std::function<qint64()> moved_;
  std::function<void()> expired_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 headMs_ = 0;
};
