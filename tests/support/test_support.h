#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

// Helpers every test of screens and clients uses.
namespace test_support {

// Sets up the application as the program does (theme, translations for the system locale) and
// returns the language chosen: "en" or "ja". Call once, from initTestCase.
QString initApplication();
// The language the test runs in.
QString language();
// The English text or the Japanese one, after the language the test runs in.
QString text(const QString& english, const QString& japanese);

// The visible widget with this objectName under `root` (or any top-level widget), else nullptr.
template <typename T = QWidget>
T* find(const QString& objectName, QWidget* root = nullptr) {
  const auto matches = [&](QWidget* top) -> T* {
    if (top->objectName() == objectName && qobject_cast<T*>(top)) {
      return qobject_cast<T*>(top);
    }
    for (T* child : top->findChildren<T*>(objectName)) {
      if (child->isVisibleTo(top->window())) {
        return child;
      }
    }
    return nullptr;
  };
  if (root) {
    return matches(root);
  }
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (T* found = matches(top)) {
      return found;
    }
  }
  return nullptr;
}

// Writes an entry of the program's secure storage (service "Elvaro Assistant"), as a saved login
// that a test starts from.
QCoro::Task<> writeKeychainEntry(QString key, QString value);

// Clicks the visible, enabled button with this objectName; fails the test when there is none.
bool click(const QString& objectName, QWidget* root = nullptr);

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
