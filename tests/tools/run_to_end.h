#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <exception>
#include <optional>

// Runs a task to its end on a local event loop (tests only) and returns its result, or rethrows
// the exception it ended with: QCoro::waitFor keeps its loop running when the task throws.
namespace run_to_end_detail {

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                          bool& done, QEventLoop& loop) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr& error, bool& done,
                                 QEventLoop& loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

}  // namespace run_to_end_detail

template <typename T>
T runToEnd(QCoro::Task<T>&& task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  if constexpr (std::is_void_v<T>) {
    run_to_end_detail::capture(std::move(task), error, done, loop);
    if (!done) {
      loop.exec();
    }
    if (error) {
      std::rethrow_exception(error);
    }
  } else {
    std::optional<T> result;
    run_to_end_detail::capture(std::move(task), result, error, done, loop);
    if (!done) {
      loop.exec();
    }
    if (error) {
      std::rethrow_exception(error);
    }
    return std::move(*result);
  }
}
