#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The state the Elvaro agent reports on "/ServerInfo". A member keeps its default unless the
// agent sent it with the right type.
struct ServerInfo {
  qint64 apiVersion = 0;
  // Seconds the agent keeps listening, from now.
  qint64 enabled = 0;
  // State of the agent's cloud client: 0 not registered, 1 registered and disabled, 3 enabled.
  qint64 clientStatus = 0;
  bool adminRightsHeld = false;
};

// The client of the Elvaro agent on one camera: hand-written HTTP/1.1 over TCP port 60013, one
// connection per call, the reply read until the agent closes the connection. Failures are
// TesmoApiException unless a member says otherwise.
//
// A call ends when the agent closes the connection, the socket fails, or the call runs out of its
// time (RequestDeadline: an agent that never answers, or drips its reply, holds no call for ever;
// the failure is "Could not connect to device." with the reason as its cause). Like every client of
// the program, destroying a TesmoApiCaller aborts its connections that are still open, and each
// call still awaited ends on a later turn of the event loop with ClientClosed (models/commons.h). A
// dialog keeps its TesmoApiCaller as a member.
class TesmoApiCaller {
 public:
  static constexpr quint16 port = 60013;

  explicit TesmoApiCaller(QString ipAddress);
  ~TesmoApiCaller();
  TesmoApiCaller(const TesmoApiCaller&) = delete;
  TesmoApiCaller& operator=(const TesmoApiCaller&) = delete;

  const QString& ipAddress() const { return ipAddress_; }
  // Called whenever bytes of a call go out or come in (a slow transfer that still moves is not
  // a silent agent); never after the caller is gone.
  void setOnProgress(std::function<void()> onProgress);

  QCoro::Task<ServerInfo> getServerInfo();
  // Throws FormatException when the body is not JSON.
  QCoro::Task<bool> getStreamIntegration();
  // The agent's registration file in its encrypted form, as received. A reply whose status is not
  // 200 (an error page) is a TesmoApiException, never the file.
  QCoro::Task<QByteArray> getConfig();
  // The zip archive of the agent's logs, as received; like getConfig, only from a 200 reply.
  QCoro::Task<QByteArray> getLogs();
  // Nothing when the agent has no custom configuration (its reply header holds "404").
  // Throws FormatException when the header or the body is not UTF-8.
  QCoro::Task<std::optional<QString>> getCustomConfig();

  // The commands. Each completes once the agent has received the whole request and closed the
  // connection; a connection that cannot be made, or a request that cannot be written whole,
  // fails with TesmoApiException "Could not connect to device.". The reply is not read.
  QCoro::Task<> setClientEnabled(bool enabled);
  QCoro::Task<> setStreamIntegration(bool enabled);
  QCoro::Task<> setVideoSettings();
  // The credentials travel encrypted with the registration-file cipher; a cipher failure (key
  // table not loaded) reaches the caller unchanged.
  QCoro::Task<> setLogInInfo(QString user, QString password);
  QCoro::Task<> setConnectionInfo(QString info);
  QCoro::Task<> setCustomConfig(QString text);
  // Sends an encrypted registration file and completes as soon as it is written, without
  // waiting for the agent's answer.
  QCoro::Task<> setIniFileValues(QByteArray bytes);

  // What each operation accepts of a reply: more is "Invalid data received.".
  static constexpr qsizetype maxHeaderBytes = 64 * 1024;
  static constexpr qsizetype maxJsonBytes = 1024 * 1024;
  static constexpr qsizetype maxFileBytes = 16 * 1024 * 1024;
  // The same cap as the camera firmware's log archive.
  static constexpr qsizetype maxLogsBytes = qsizetype(1) << 30;

  // One reply of the agent: the header (status line, header lines, empty line) and the body.
  struct Reply {
    QString header;
    QByteArray body;
  };
  // Splits what the agent sent. A reply without the empty line, or whose header is over
  // maxHeaderBytes, is "Invalid data received."; one whose header is not UTF-8 a FormatException; a
  // body shorter than the Content-Length the header announces was cut off: "Could not connect to
  // device.".
  static Reply readReply(QByteArray received);
  // The Content-Length a header announces; nothing when it has none or it is not a length.
  static std::optional<qint64> contentLength(const QByteArray& header);
  // The state in a /ServerInfo body: a member keeps its default unless it has the right type.
  static ServerInfo serverInfo(const QByteArray& body);

  // Open connections of one caller; internal, shared with the calls in flight.
  struct Connections;

 private:
  QString ipAddress_;
  std::shared_ptr<Connections> connections_;
};
