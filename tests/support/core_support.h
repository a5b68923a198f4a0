#pragma once

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include "support/sync_wait.h"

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

// Runs a task to its end on a local event loop and returns its result or rethrows its exception
// (tests only; the program never blocks).
using sync_wait::run;

}  // namespace test_support
