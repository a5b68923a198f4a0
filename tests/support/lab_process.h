#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A lab program (simulated cloud, simulated camera) running for one test.
// Every lab program prints one line beginning with "READY" on standard output once it listens,
// and ends on SIGTERM. start() waits for that line (at most `timeoutMs`) and fails the test
// otherwise; the destructor ends the program.
class LabProcess {
 public:
  static QString programPath(const QString& programName);
  // The logging rules (QT_LOGGING_RULES) of the lab programs started from now on, in place of the
  // starting program's own: a benchmark turns off the line a lab logs for each request.
  static void setLoggingRules(const QString& rules);
  static std::unique_ptr<LabProcess> start(const QString& programName, const QStringList& arguments,
                                           int timeoutMs = 10000);
  ~LabProcess();

  // The READY line, without "READY " (lab programs may print the port or address they use).
  const QString& readyLine() const { return readyLine_; }
  // Everything the program printed on standard output and error so far.
  QString output();
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QString readyLine_;
  QByteArray output_;
};
