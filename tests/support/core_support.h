#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

// Helpers every test uses, the tests of clients and formats included: they need Qt Core only.
namespace test_support {

// Writes an entry of the program's secure storage (service "Elvaro Assistant"), as a saved login
// that a test starts from.
QCoro::Task<> writeKeychainEntry(QString key, QString value);

// Every log line written while the object lives: of every level (FINE records are switched on
// meanwhile, and off again after), or only INFO and above (what the program prints).
class RecordedLog {
 public:
  enum class Levels { all, infoAndAbove };
  explicit RecordedLog(Levels levels = Levels::all);
  ~RecordedLog();
  RecordedLog(const RecordedLog&) = delete;
  RecordedLog& operator=(const RecordedLog&) = delete;

  static QStringList& lines();

 private:
  Levels levels_;
  QtMessageHandler previous_;
};

// The program's delay scale set to `scale` for as long as the object lives, then the one before:
// for the waits that a real peer must answer within (a round trip does not shrink with the scale).
class DelayScale {
 public:
  explicit DelayScale(double scale);
  ~DelayScale();
  DelayScale(const DelayScale&) = delete;
  DelayScale& operator=(const DelayScale&) = delete;

 private:
  double saved_;
};

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

namespace detail {
template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                       bool& done, QEventLoop& loop) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

inline QCoro::Task<> runToEnd(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                              QEventLoop& loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
}  // namespace detail

// Runs a task to its end on a local event loop and returns its result or rethrows its exception
// (tests only; the program never blocks).
template <typename T>
T run(QCoro::Task<T>&& task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  std::optional<T> result;
  auto runner = detail::runToEnd(std::move(task), result, error, done, loop);
  if (!done) {
    loop.exec();
  }
  if (error) {
    std::rethrow_exception(error);
  }
  return std::move(*result);
}

inline void run(QCoro::Task<>&& task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  auto runner = detail::runToEnd(std::move(task), error, done, loop);
  if (!done) {
    loop.exec();
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

}  // namespace test_support
