#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// Helpers every test uses, the tests of clients and formats included: they need Qt Core only.
namespace test_support {

// Writes an entry of the program's secure storage (service "Elvaro Assistant"), as a saved login
// that a test starts from.
QCoro::Task<> writeKeychainEntry(QString key, QString value);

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
