#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <utility>

// A real HTTP proxy (tinyproxy, from Debian) on a loopback address of the test's own, as a
// company site runs one: open, or asking for a user name and password (Basic), or tunnelling
// only some ports (CONNECT to 443 alone is the usual policy). Its own log tells what went through.
class LabProxy {
 public:
  struct Options {
    QString address;  // a loopback address of the test's own
    quint16 port = 8888;
    std::optional<std::pair<QString, QString>> basicAuth;  // user, password
    QList<quint16> connectPorts;                           // empty: every port
  };

  // Nothing when tinyproxy is missing or does not come up (the reason is printed).
  static std::unique_ptr<LabProxy> start(const Options& options);
  ~LabProxy();

  // "http://address:port", as the proxy variables name it.
  QByteArray url() const;
  // The targets of the requests the proxy received, oldest first: "CONNECT host:port" for a
  // tunnel, "GET http://..." for a plain request.
  QStringList requests() const;
  // The whole log, for a failure message.
  QString log() const;

 private:
  LabProxy() = default;
  Options options_;
  QTemporaryDir folder_;
  QProcess process_;
};
