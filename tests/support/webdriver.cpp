/*
 * Drives a headless Chromium from coroutines by sending WebDriver commands as JSON over HTTP to a
 * ChromeDriver child process. start() builds the certificate store, launches the driver and opens
 * a session; the page and element methods then go through command(), which turns a failed answer
 * into a WebDriverError. The steps share state that fills in order: group_ when the shell runs,
 * base_ when the driver reports its port, session_ when the browser is up. output_ gathers what
 * the driver prints, both to detect that it is ready and to explain failures. endProcessGroup() is
 * the common end for quit(), the destructor and a failed launch attempt.
 */
#include "support/webdriver.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoroNetworkReply>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <optional>
#include <utility>

namespace {

// The element reference key of the WebDriver protocol.
const QString kElementKey = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");

// The machine has no network but loopback: without these the browser tries outside hosts
// (updates, sync, safe browsing, QUIC probes).
QStringList browserArguments(const QString& profileDir) {
  return {QStringLiteral("--headless"),
          QStringLiteral("--no-sandbox"),
          QStringLiteral("--disable-gpu"),
          QStringLiteral("--disable-quic"),
          QStringLiteral("--no-first-run"),
          QStringLiteral("--disable-background-networking"),
          QStringLiteral("--disable-component-update"),
          QStringLiteral("--disable-sync"),
          QStringLiteral("--user-data-dir=") + profileDir};
}

// The shell keeps ChromeDriver and the browser in one process group it leads. The kernel sends it
// SIGTERM when the test process ends for any reason (see the child modifier); it then ends the
// whole group, so no browser outlives a test that failed or died.
const QString kGuard =
    QStringLiteral("trap 'trap - TERM; kill -TERM 0' TERM; \"$0\" \"$@\" & wait $!");

// Looks the program up on PATH. A missing one fails here with the package to install, for example
// "chromedriver is not installed (Debian package chromium-driver)", rather than later as an
// unexplained start failure.
QString executable(const QString& name, const QString& package) {
  const QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) {
    throw WebDriverError(
        QStringLiteral("%1 is not installed (Debian package %2)").arg(name, package));
  }
  return path;
}

}  // namespace

QCoro::Task<std::unique_ptr<WebDriver>> WebDriver::start(QStringList caFiles, int timeoutMs) {
  // The constructor is private, so std::make_unique could not call it. The pointer lives in the
  // coroutine frame from the first step: if a later step throws, the destructor runs and ends the
  // processes started so far.
  auto driver = std::unique_ptr<WebDriver>(new WebDriver);
  driver->timeoutMs_ = timeoutMs;
  driver->network_.setProxy(QNetworkProxy::NoProxy);
  if (!driver->folder_.isValid()) {
    throw WebDriverError(QStringLiteral("no temporary folder: ") + driver->folder_.errorString());
  }
  co_await driver->startDriver(std::move(caFiles));

  // With the default of 30000 ms, pages and scripts get 30 s but an element look-up gets 10 s;
  // with 5000 ms all three get 5 s. The cap lets ChromeDriver answer "no such element" well before
  // the HTTP request of command() times out at 30 s.
  QJsonObject timeouts;
  timeouts.insert(QStringLiteral("pageLoad"), timeoutMs);
  timeouts.insert(QStringLiteral("script"), timeoutMs);
  // Element look-ups wait for the element: a page a click leads to may still be loading.
  timeouts.insert(QStringLiteral("implicit"), qMin(timeoutMs, 10000));
  QJsonObject chromeOptions;
  chromeOptions.insert(QStringLiteral("binary"),
                       executable(QStringLiteral("chromium"), QStringLiteral("chromium")));
  chromeOptions.insert(QStringLiteral("args"),
                       QJsonArray::fromStringList(
                           browserArguments(driver->folder_.filePath(QStringLiteral("profile")))));
  QJsonObject capabilities;
  capabilities.insert(QStringLiteral("browserName"), QStringLiteral("chrome"));
  // Certificates are checked: the lab's CA is trusted through the certificate store instead.
  capabilities.insert(QStringLiteral("acceptInsecureCerts"), false);
  // "normal" makes navigation commands wait for the page's load event, which navigate() relies on.
  capabilities.insert(QStringLiteral("pageLoadStrategy"), QStringLiteral("normal"));
  capabilities.insert(QStringLiteral("timeouts"), timeouts);
  capabilities.insert(QStringLiteral("goog:chromeOptions"), chromeOptions);
  QJsonObject match;
  // Everything under alwaysMatch is mandatory: the driver refuses the session if it cannot meet
  // one of these capabilities, rather than starting a browser that differs.
  match.insert(QStringLiteral("alwaysMatch"), capabilities);
  QJsonObject body;
  body.insert(QStringLiteral("capabilities"), match);
  const QJsonValue session = co_await driver->command("POST", QStringLiteral("session"), body);
  // Indexing a value that is not an object gives an undefined one, and toString() then gives an
  // empty string, so an answer of an unexpected shape ends in the error below.
  driver->session_ = session[QLatin1String("sessionId")].toString();
  if (driver->session_.isEmpty()) {
    throw WebDriverError(QStringLiteral("ChromeDriver created no session: ") +
                         QString::fromUtf8(QJsonDocument(session.toObject()).toJson()));
  }
  co_return driver;
}

// Prepares the home folder and certificate store first and starts the driver last, because the
// browser inherits the environment set on driver_ and looks for its roots in that home.
QCoro::Task<> WebDriver::startDriver(QStringList caFiles) {
  // Chromium reads its trusted roots for TLS from the NSS store under $HOME/.pki/nssdb; a home of
  // its own keeps the machine's user's store untouched.
  const QString home = folder_.filePath(QStringLiteral("home"));
  const QString store = home + QStringLiteral("/.pki/nssdb");
  if (!QDir().mkpath(store)) {
    throw WebDriverError(QStringLiteral("cannot create ") + store);
  }
  const QString certutil = executable(QStringLiteral("certutil"), QStringLiteral("libnss3-tools"));
  // The "sql:" prefix selects the SQLite form of the NSS database. certutil needs the folder to
  // exist, hence mkpath() above.
  const QString database = QStringLiteral("sql:") + store;
  QStringList create{QStringLiteral("-N"), QStringLiteral("-d"), database,
                     QStringLiteral("--empty-password")};
  co_await runTool(certutil, create);
  for (int i = 0; i < caFiles.size(); ++i) {
    // Each CA gets a nickname of its own (test-ca-0, test-ca-1, ...). The trust "C,," makes it a
    // trusted issuer of server certificates and leaves the mail and code-signing fields empty.
    QStringList add{QStringLiteral("-A"),
                    QStringLiteral("-d"),
                    database,
                    QStringLiteral("-n"),
                    QStringLiteral("test-ca-%1").arg(i),
                    QStringLiteral("-t"),
                    QStringLiteral("C,,"),
                    QStringLiteral("-i"),
                    caFiles[i]};
    co_await runTool(certutil, add);
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  // Chromium takes proxies from these (and from a desktop's settings): a proxy would carry its
  // traffic off the loopback interface.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ftp_proxy", "no_proxy",
                           "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "FTP_PROXY", "NO_PROXY",
                           "auto_proxy", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) {
    environment.remove(QLatin1String(name));
  }
  // The browser stays off the test's session bus (and the keychain on it); it keeps passwords
  // in its profile in any case.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
  driver_.setProcessEnvironment(environment);
  // Both output streams arrive in one, so output_ holds ready messages and errors whichever stream
  // the driver writes them to.
  driver_.setProcessChannelMode(QProcess::MergedChannels);
  // Runs in the child between fork and exec, so it may make nothing but async-signal-safe calls.
  // setsid() makes the shell a group leader whose group id equals its process id, which
  // endProcessGroup() depends on. Linux ties the death signal to the thread that forked, so that
  // thread has to live as long as the driver.
  driver_.setChildProcessModifier([] {
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  });
  // ChromeDriver listens on loopback only by default; port 0 lets it pick a free port.
  QStringList arguments{
      QStringLiteral("-c"), kGuard,
      executable(QStringLiteral("chromedriver"), QStringLiteral("chromium-driver")),
      QStringLiteral("--port=0")};
  // ChromeDriver takes a free port for IPv6 and then the same number for IPv4, which another
  // process may hold: it then exits, and another start takes another port.
  for (int attempt = 1;; ++attempt) {
    // With "sh -c", the argument after the script becomes $0 and the rest "$@", so the guard runs
    // the found chromedriver with --port=0 in the background and waits for it.
    const bool ready = co_await launchDriver(arguments);
    if (ready) {
      co_return;
    }
    if (attempt == 3) {
      throw WebDriverError(QStringLiteral("ChromeDriver found no free port: ") + output());
    }
    // The old output has to go before the next attempt: its "port not available" would make any
    // later exit of the driver look like another taken port.
    endProcessGroup();
    output_.clear();
  }
}

// Polls the driver's output for its ready message. Text already read is examined before the
// process state and the deadline, so a driver that has reported its port counts as ready. An exit
// for a taken port returns false for another attempt; other failures throw.
QCoro::Task<bool> WebDriver::launchDriver(QStringList arguments) {
  if (!co_await qCoro(driver_).start(QStringLiteral("/bin/sh"), arguments, QIODevice::ReadWrite,
                                     std::chrono::milliseconds(timeoutMs_))) {
    throw WebDriverError(QStringLiteral("ChromeDriver did not start: ") + driver_.errorString());
  }
  // From here on the destructor can end the group, also when the wait below throws.
  group_ = driver_.processId();

  static const QRegularExpression ready(QStringLiteral("started successfully on port (\\d+)"));
  QDeadlineTimer deadline(timeoutMs_);
  while (true) {
    const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output_));
    if (match.hasMatch()) {
      base_ = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(match.captured(1)));
      co_return true;
    }
    if (driver_.state() == QProcess::NotRunning) {
      // Output can still be buffered after the process has ended, and it may hold the reason that
      // decides between a retry and an error.
      output_ += driver_.readAll();
      if (output_.contains("port not available")) {
        co_return false;
      }
      throw WebDriverError(QStringLiteral("ChromeDriver exited: ") + output());
    }
    if (deadline.hasExpired()) {
      throw WebDriverError(QStringLiteral("ChromeDriver did not get ready within %1 ms: %2")
                               .arg(timeoutMs_)
                               .arg(output()));
    }
    // Waits in slices of at most 200 ms, so that an exit or the deadline is noticed even if
    // nothing is printed. With 120 ms left it waits 120 ms, and the lower bound of 1 ms keeps the
    // wait positive.
    co_await qCoro(driver_).waitForReadyRead(
        std::chrono::milliseconds(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    output_ += driver_.readAll();
  }
}

// Runs a program to its end and throws unless it exits normally with code 0; the message carries
// the command line and all it printed.
QCoro::Task<> WebDriver::runTool(QString program, QStringList arguments) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::MergedChannels);
  const std::chrono::milliseconds timeout(timeoutMs_);
  const bool started =
      co_await qCoro(tool).start(program, arguments, QIODevice::ReadWrite, timeout);
  bool finished = false;
  if (started) {
    finished = co_await qCoro(tool).waitForFinished(timeout);
  }
  if (!finished) {
    // The process is a local of this coroutine, so it is ended and reaped here before the QProcess
    // is destroyed.
    tool.kill();
    tool.waitForFinished(1000);
  }
  if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    throw WebDriverError(QStringLiteral("%1 %2 failed: %3 %4")
                             .arg(program, arguments.join(QLatin1Char(' ')), tool.errorString(),
                                  QString::fromUtf8(tool.readAll())));
  }
}

// Runs before the members are destroyed, so the browser no longer uses its profile when folder_
// removes the directory.
WebDriver::~WebDriver() {
  endProcessGroup();
}

QString WebDriver::output() {
  output_ += driver_.readAll();
  return QString::fromUtf8(output_);
}

// Gives a path relative to base_, which ends in a slash: session "abc" and "/url" make
// "session/abc/url", and an empty path names the session itself.
QString WebDriver::sessionPath(const QString& path) const {
  return QStringLiteral("session/") + session_ + path;
}

// Sends one command and returns the "value" member of the answer. HTTP error statuses are not
// treated as network failures: ChromeDriver describes its errors in a JSON body, so the body is
// read first and the status judged afterwards.
QCoro::Task<QJsonValue> WebDriver::command(QByteArray method, QString path, QJsonObject body) {
  if (base_.isEmpty()) {
    throw WebDriverError(QStringLiteral("ChromeDriver is not running"));
  }
  QNetworkRequest request(base_.resolved(QUrl(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(timeoutMs_);
  // A GET carries no body, while the other methods send a JSON object, "{}" when there is nothing
  // to say; the protocol requires an object for POST.
  const QByteArray payload =
      method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, payload));
  co_await qCoro(reply.get()).waitForFinished();
  const QString what = QString::fromLatin1(method) + QLatin1Char(' ') + path;
  // The transfer timeout aborts the request, which Qt reports as a cancelled operation.
  if (reply->error() == QNetworkReply::OperationCanceledError) {
    throw WebDriverError(QStringLiteral("%1: no answer within %2 ms").arg(what).arg(timeoutMs_));
  }
  const QByteArray answer = reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Without an HTTP status there was no answer at all, for example because the connection was
  // refused.
  if (status == 0) {
    throw WebDriverError(what + QStringLiteral(": ") + reply->errorString());
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    throw WebDriverError(QStringLiteral("%1: answer is not JSON (HTTP %2): %3")
                             .arg(what)
                             .arg(status)
                             .arg(QString::fromUtf8(answer.left(500))));
  }
  const QJsonValue value = document.object().value(QLatin1String("value"));
  if (status != 200) {
    // ChromeDriver's messages add a long stack trace after the first line.
    throw WebDriverError(
        QStringLiteral("%1: %2: %3")
            .arg(what, value[QLatin1String("error")].toString(),
                 value[QLatin1String("message")].toString().section(QLatin1Char('\n'), 0, 0)));
  }
  co_return value;
}

QCoro::Task<> WebDriver::navigate(QUrl url) {
  QJsonObject body;
  body.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
  co_await command("POST", sessionPath(QStringLiteral("/url")), body);
}

QCoro::Task<QUrl> WebDriver::currentUrl() {
  const QJsonValue value = co_await command("GET", sessionPath(QStringLiteral("/url")), {});
  // In strict mode a malformed address gives an empty URL instead of a silently repaired one.
  co_return QUrl(value.toString(), QUrl::StrictMode);
}

// Asks for the URL every 50 ms. The predicate is tried before the deadline is looked at, so a page
// that is already right returns at once and the URL gets a last look after the time is up.
QCoro::Task<QUrl> WebDriver::waitForUrl(std::function<bool(const QUrl&)> accepted) {
  QDeadlineTimer deadline(timeoutMs_);
  while (true) {
    const QUrl url = co_await currentUrl();
    if (accepted(url)) {
      co_return url;
    }
    if (deadline.hasExpired()) {
      // Without the query: it may carry a secret (an authorization code).
      throw WebDriverError(QStringLiteral("the browser stayed on %1 for %2 ms")
                               .arg(url.adjusted(QUrl::RemoveQuery).toString())
                               .arg(timeoutMs_));
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  }
}

QCoro::Task<QString> WebDriver::title() {
  const QJsonValue value = co_await command("GET", sessionPath(QStringLiteral("/title")), {});
  co_return value.toString();
}

QCoro::Task<QString> WebDriver::findElement(QString selector) {
  QJsonObject body;
  body.insert(QStringLiteral("using"), QStringLiteral("css selector"));
  body.insert(QStringLiteral("value"), selector);
  QJsonValue value;
  // C++ allows no co_await inside a catch block, so the failure is kept here and the page is asked
  // about after the handler has ended.
  std::optional<QString> missing;
  try {
    value = co_await command("POST", sessionPath(QStringLiteral("/element")), body);
  } catch (const WebDriverError& failure) {
    missing = failure.message();
  }
  if (missing) {
    // Say on which page it was missing: an error page (certificate, connection) explains most.
    QString page;
    try {
      // The address is stored before the title is fetched: if the title fails, the message still
      // names the page. A failure here is swallowed so that it cannot replace the original error.
      page = (co_await currentUrl()).toString();
      page += QStringLiteral(" \"") + co_await title() + QLatin1Char('"');
    } catch (const WebDriverError&) {
    }
    throw WebDriverError(*missing + QStringLiteral(" (on ") + page + QLatin1Char(')'));
  }
  const QString element = value[kElementKey].toString();
  if (element.isEmpty()) {
    throw WebDriverError(QStringLiteral("no element reference for ") + selector);
  }
  co_return element;
}

QCoro::Task<QString> WebDriver::elementText(QString element) {
  const QJsonValue value =
      co_await command("GET", sessionPath(QStringLiteral("/element/") + element + "/text"), {});
  co_return value.toString();
}

QCoro::Task<> WebDriver::clear(QString element) {
  co_await command("POST", sessionPath(QStringLiteral("/element/") + element + "/clear"), {});
}

QCoro::Task<> WebDriver::sendKeys(QString element, QString text) {
  QJsonObject body;
  body.insert(QStringLiteral("text"), text);
  co_await command("POST", sessionPath(QStringLiteral("/element/") + element + "/value"), body);
}

QCoro::Task<> WebDriver::click(QString element) {
  co_await command("POST", sessionPath(QStringLiteral("/element/") + element + "/click"), {});
}

QCoro::Task<> WebDriver::quit() {
  if (!session_.isEmpty()) {
    const QString path = sessionPath({});
    // Cleared before the request is awaited, so a second quit() sends no second DELETE. The path
    // is built first because it contains the session id.
    session_.clear();
    // Lets the browser close its profile cleanly; the group is ended below in any case.
    try {
      co_await command("DELETE", path, {});
    } catch (const WebDriverError&) {
    }
  }
  endProcessGroup();
}

void WebDriver::endProcessGroup() {
  // Taking the id out makes later calls return at once, as when the destructor runs after quit(),
  // and keeps a group id that the system may have reused from being signalled.
  const qint64 group = std::exchange(group_, 0);
  if (group <= 0) {
    return;
  }
  // The guard leads the group (setsid): its id is the group's.
  ::kill(-static_cast<pid_t>(group), SIGTERM);
  QDeadlineTimer deadline(5000);
  // Signal 0 delivers nothing and just tells whether the group still has a process. An ended child
  // counts until it is reaped, so waitForFinished() inside the loop is needed for the group to
  // disappear. What is left after 5 s gets SIGKILL.
  while (::kill(-static_cast<pid_t>(group), 0) == 0 && !deadline.hasExpired()) {
    driver_.waitForFinished(20);
    QThread::msleep(20);
  }
  ::kill(-static_cast<pid_t>(group), SIGKILL);
  driver_.waitForFinished(2000);
  // With no address, command() reports that ChromeDriver is not running instead of calling a port
  // that may belong to another process by now.
  base_.clear();
}
