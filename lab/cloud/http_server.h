#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server (plain or TLS). The lab writes its own instead of using a framework so
// that it controls every byte of an answer, can hold an answer back for a while, and can drop a
// connection without answering: the faults a client has to survive.
struct HttpRequest {
  QByteArray method;
  QByteArray target;  // as the request line gives it: path and query
  QByteArray path;    // percent-decoded path
  QByteArray query;   // raw query, without '?'
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QHostAddress peer;

  // First header with this name (case-insensitive), or empty.
  QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;  // Content-Length and Connection are added
  QByteArray body;
  bool dropConnection = false;  // close the connection without any answer
  // Send the head (with the whole Content-Length) and half the body, then close or reset.
  enum class Cut { none, close, reset } cut = Cut::none;

  void setHeader(const QByteArray& name, const QByteArray& value);
};

// Sends the answer of one request, now or later. Copies share the same request; only the first
// answer is sent, and an answer to a connection that has gone away is dropped.
class HttpResponder {
 public:
  void send(HttpResponse response) const;

 private:
  friend class HttpConnection;
  struct State;
  std::shared_ptr<State> state_;
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponder)>;

  // TLS when `tls` is given, plain HTTP otherwise.
  HttpServer(std::optional<QSslConfiguration> tls, Handler handler, QObject* parent = nullptr);
  ~HttpServer() override;

  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const;
  QString errorString() const;

 private:
  void acceptPending();

  QTcpServer* server_ = nullptr;
  Handler handler_;
};

QByteArray httpReasonPhrase(int status);
