/*
 * Finds a lab program in the build folder, starts it, and blocks until it prints its READY line,
 * whose remainder is kept for the caller. The output read while waiting is kept too, and output()
 * adds to it later. The destructor ends the process, on failed starts as well.
 */
#include "support/lab_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

namespace {

QString& loggingRules() {
  static QString rules;
  return rules;
}

}  // namespace

void LabProcess::setLoggingRules(const QString& rules) {
  // Read at each start, so labs already running keep their rules; an empty string goes back to the
  // inherited ones.
  loggingRules() = rules;
}

QString LabProcess::programPath(const QString& programName) {
  QDir dir(QStringLiteral(ELVARO_LAB_BINARY_DIR));
  for (const QString& candidate :
       {dir.filePath(programName), dir.filePath(programName + QLatin1Char('/') + programName)}) {
    if (QFileInfo(candidate).isExecutable()) {
      return candidate;
    }
  }
  // Lab programs may live in a sub-folder named after their kind (lab/cloud, lab/camera).
  for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString candidate = QDir(sub.filePath()).filePath(programName);
    if (QFileInfo(candidate).isExecutable()) {
      return candidate;
    }
  }
  // start() takes the empty path as "not built".
  return {};
}

std::unique_ptr<LabProcess> LabProcess::start(const QString& programName,
                                              const QStringList& arguments, int timeoutMs) {
  auto lab = std::unique_ptr<LabProcess>(new LabProcess);
  const QString path = programPath(programName);
  if (path.isEmpty()) {
    qWarning("lab program %s is not built", qPrintable(programName));
    return nullptr;
  }
  // With both channels merged, the warning below also shows what the program wrote to standard
  // error.
  lab->process_.setProcessChannelMode(QProcess::MergedChannels);
  // The lab ends with the test, also when the test crashes.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ELVARO_LAB_EXIT_WITH_PARENT"), QStringLiteral("1"));
  if (!loggingRules().isEmpty()) {
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules());
  }
  lab->process_.setProcessEnvironment(environment);
  lab->process_.start(path, arguments);
  QDeadlineTimer deadline(timeoutMs);
  // Lab programs start in milliseconds; this wait runs before the test's own event loop matters.
  while (!deadline.hasExpired() && lab->process_.state() != QProcess::NotRunning) {
    // Short waits let the loop notice the deadline, or a program that has ended, soon after it
    // happens.
    lab->process_.waitForReadyRead(50);
    lab->output_ += lab->process_.readAll();
    // The whole output is searched each time, since log lines may come before READY and a read may
    // end inside a line.
    for (const QByteArray& line : lab->output_.split('\n')) {
      if (line.startsWith("READY")) {
        // Skips the five letters of READY: "READY 40001" gives "40001".
        lab->readyLine_ = QString::fromUtf8(line.mid(5)).trimmed();
        return lab;
      }
    }
  }
  qWarning("lab program %s did not get ready: %s", qPrintable(programName),
           lab->output_.constData());
  return nullptr;
}

QString LabProcess::output() {
  // Adds what QProcess has received by now, which grows while the event loop runs.
  output_ += process_.readAll();
  return QString::fromUtf8(output_);
}

// Asks with SIGTERM first and kills after 3 seconds. QProcess's own destructor would kill a
// running program at once.
LabProcess::~LabProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }
}
