#pragma once

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

// A failure of ChromeDriver or the browser, with what the driver said.
class WebDriverError : public std::runtime_error {
 public:
  explicit WebDriverError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// Debian's Chromium, headless, driven through ChromeDriver's WebDriver protocol on a loopback
// port. ChromeDriver and the browser run in a process group of their own that ends with the
// test, also when the test fails or dies half-way. The browser's profile, home folder and
// certificate store live in a temporary folder, so nothing of the machine's user is used or
// changed.
class WebDriver {
 public:
  // Starts ChromeDriver and a browser session that trusts the CA certificates of `caFiles`
  // (PEM files) for TLS. Each step waits at most `timeoutMs`; a failure throws WebDriverError.
  static QCoro::Task<std::unique_ptr<WebDriver>> start(QStringList caFiles, int timeoutMs = 30000);
  ~WebDriver();

  // Loads the URL and waits until the page has loaded.
  QCoro::Task<> navigate(QUrl url);
  QCoro::Task<QUrl> currentUrl();
  // A form submission may start its navigation after the click has returned: waits until the
  // browser's URL is one that `accepted` takes, and returns it.
  QCoro::Task<QUrl> waitForUrl(std::function<bool(const QUrl&)> accepted);
  QCoro::Task<QString> title();
  // The first element that the CSS selector matches, waiting up to 10 s for one to appear;
  // throws when none does.
  QCoro::Task<QString> findElement(QString selector);
  // The rendered text of the element.
  QCoro::Task<QString> elementText(QString element);
  QCoro::Task<> clear(QString element);
  QCoro::Task<> sendKeys(QString element, QString text);
  // Clicks the element and waits for the navigation that the click starts.
  QCoro::Task<> click(QString element);
  // Closes the browser and ends ChromeDriver.
  QCoro::Task<> quit();

  // What ChromeDriver printed so far (for failure messages).
  QString output();

 private:
  WebDriver() = default;
  QCoro::Task<> startDriver(QStringList caFiles);
  // Starts ChromeDriver once: true when it is ready, false when its port was taken.
  QCoro::Task<bool> launchDriver(QStringList arguments);
  QCoro::Task<> runTool(QString program, QStringList arguments);
  QCoro::Task<QJsonValue> command(QByteArray method, QString path, QJsonObject body);
  QString sessionPath(const QString& path) const;
  void endProcessGroup();

  QTemporaryDir folder_;
  QProcess driver_;
  qint64 group_ = 0;
  QByteArray output_;
  QNetworkAccessManager network_;
  QUrl base_;
  QString session_;
  int timeoutMs_ = 30000;
};
