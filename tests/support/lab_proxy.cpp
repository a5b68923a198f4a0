/*
 * Runs a real tinyproxy for a test from a configuration written to a temporary folder, and counts
 * it as up once a probe connection succeeds. Afterwards the test reads the proxy's log file to see
 * which requests went through it.
 */
#include "support/lab_proxy.h"

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <csignal>

std::unique_ptr<LabProxy> LabProxy::start(const Options& options) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
  if (program.isEmpty()) {
    qWarning("tinyproxy is not installed (scripts/setup installs it)");
    return nullptr;
  }
  auto proxy = std::unique_ptr<LabProxy>(new LabProxy);
  proxy->options_ = options;
  if (!proxy->folder_.isValid()) {
    return nullptr;
  }
  // The last arg() call fills %2 and %3 in one pass, so a percent sign in the folder's path is not
  // taken for a placeholder. The Connect log level keeps the request lines that requests() looks
  // for.
  QString config = QStringLiteral(
                       "Port %1\nListen %2\nTimeout 30\nLogFile \"%3\"\nLogLevel Connect\n"
                       "MaxClients 50\nAllow 127.0.0.0/8\n")
                       .arg(options.port)
                       .arg(options.address, proxy->folder_.filePath(QStringLiteral("log")));
  if (options.basicAuth) {
    config += QStringLiteral("BasicAuth %1 %2\n")
                  .arg(options.basicAuth->first, options.basicAuth->second);
  }
  // Without a ConnectPort line tinyproxy allows CONNECT to all ports; with one or more, just to
  // those listed.
  for (const quint16 port : options.connectPorts) {
    config += QStringLiteral("ConnectPort %1\n").arg(port);
  }
  QFile file(proxy->folder_.filePath(QStringLiteral("tinyproxy.conf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
    return nullptr;
  }
  // Flushes the configuration to disk before tinyproxy reads it.
  file.close();
  proxy->process_.setProcessChannelMode(QProcess::MergedChannels);
  // The proxy ends with the test, also when the test crashes (it keeps its user for that: a
  // change of user would clear the signal).
  proxy->process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // -d keeps tinyproxy in the foreground. As a daemon it would fork away from the process held
  // here, and the parent-death signal, which a fork does not inherit, would be lost.
  proxy->process_.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), file.fileName()});
  if (!proxy->process_.waitForStarted(5000)) {
    qWarning("tinyproxy did not start: %s", qPrintable(proxy->process_.errorString()));
    return nullptr;
  }
  // Up once it takes a connection.
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    QTcpSocket probe;
    // Connects directly even when the test has set an application-wide proxy, which may be this
    // one.
    probe.setProxy(QNetworkProxy::NoProxy);
    probe.connectToHost(options.address, options.port);
    if (probe.waitForConnected(500)) {
      return proxy;
    }
    // (Waiting on the process also notices its end.)
    if (proxy->process_.waitForFinished(50)) {
      break;
    }
  }
  qWarning("tinyproxy did not come up (exit code %d): %s %s", proxy->process_.exitCode(),
           proxy->process_.readAll().constData(), qPrintable(proxy->log()));
  return nullptr;
}

// Runs before the members are destroyed, so the proxy has been told to end before its folder goes.
// Takes up to 5 seconds for SIGTERM and 5 more after a kill.
LabProxy::~LabProxy() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

// Leaves out the user and password even when basicAuth is set.
QByteArray LabProxy::url() const {
  return QStringLiteral("http://%1:%2").arg(options_.address).arg(options_.port).toUtf8();
}

// Reads the file afresh on each call; empty when it cannot be opened.
QString LabProxy::log() const {
  QFile file(folder_.filePath(QStringLiteral("log")));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList LabProxy::requests() const {
  QStringList result;
  // Captures method and target and drops the HTTP version: "Request (file descriptor 7): CONNECT
  // host:443 HTTP/1.1" gives "CONNECT host:443". Results keep the log's order, repeats included.
  static const QRegularExpression request(
      QStringLiteral("Request \\(file descriptor \\d+\\): (\\S+ \\S+)"));
  for (const QString& line : log().split(QLatin1Char('\n'))) {
    const auto match = request.match(line);
    if (match.hasMatch()) {
      result.append(match.captured(1));
    }
  }
  return result;
}
