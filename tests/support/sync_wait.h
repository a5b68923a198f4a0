#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <exception>
#include <optional>
#include <utility>

// Waits synchronously for a task: runs it to its end on a local event loop and returns its value,
// or rethrows the exception it ended with. For the tools that must block (tests, benchmarks, fuzz
// targets); the program itself never does. QCoro::waitFor is not used anywhere: with QCoro 0.8 it
// never returns when the task ends in an exception, which turns a failure into a hang.
namespace sync_wait {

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

// A task started now, whose end the caller watches while it acts meanwhile (answers a dialog the
// task opened, say).
template <typename T>
class Started {
 public:
  explicit Started(QCoro::Task<T>&& task)
      : runner_(detail::runToEnd(std::move(task), result, error, done, loop_)) {}
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;

 private:
  QEventLoop loop_;
  QCoro::Task<> runner_;
};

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

}  // namespace sync_wait
