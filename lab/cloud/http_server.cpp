/*
 * Answers HTTP/1.x requests over plain TCP or TLS, driven by the Qt event loop. Each accepted
 * socket gets an HttpConnection, which collects bytes until a request is complete and passes it to
 * the handler with an HttpResponder. The handler may answer at once or keep the responder for
 * later; send leads back to the connection, which writes the answer and then reads on or closes.
 * The busy flag ties these steps together, so a second request is not started before the first is
 * answered.
 */
#include "http_server.h"

#include <sys/socket.h>

#include <QLoggingCategory>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lc, "http_server")

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Compared with the announced length, so an oversized body is refused before it has been
// collected.
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
// Restarted by incoming bytes and by a finished answer. It also runs while a handler holds its
// answer back, so a longer wait ends the connection.
constexpr int kIdleTimeoutMs = 120 * 1000;
}  // namespace

// With repeated headers the first one counts. A missing header and one with an empty value both
// give an empty result.
QByteArray HttpRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return {};
}

// Replaces the value of an existing header whatever its case, so a name set only through here goes
// out once.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& [key, old] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      old = value;
      return;
    }
  }
  headers.append({name, value});
}

QByteArray httpReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      // A code without an entry still needs some text, which keeps the status line well formed.
      return "Status";
  }
}

class HttpConnection;

// Shared by the copies of a responder, so an answer through one of them counts for all. The
// QPointer turns null when the connection is destroyed, which lets a late answer be noticed.
struct HttpResponder::State {
  QPointer<HttpConnection> connection;
  bool keepAlive = true;
  bool sent = false;
};

// One client connection: reads requests one at a time and answers them in order. While an answer
// is outstanding, further bytes wait in the buffer.
class HttpConnection : public QObject {
 public:
  // The connection is a child of its socket, and the socket deletes itself after disconnecting, so
  // both end together.
  HttpConnection(QTcpSocket* socket, HttpServer::Handler handler)
      : QObject(socket), socket_(socket), handler_(std::move(handler)) {
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleTimeoutMs);
    connect(&idle_, &QTimer::timeout, socket_, [this] { socket_->abort(); });
    idle_.start();
    // Bytes that came before readyRead was connected would otherwise wait for the next signal. The
    // handler may thus already run inside the constructor.
    readMore();
  }

  void answer(const HttpResponse& response, bool keepAlive) {
    if (response.dropConnection) {
      socket_->abort();
      return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      httpReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
      head += name + ": " + value + "\r\n";
    }
    // Announces the whole body even when it is cut below, which is how the client can tell that
    // part of it is missing.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    socket_->write(head);
    if (response.cut != HttpResponse::Cut::none) {
      // Half is rounded down: of 1001 bytes, 500 are sent. The busy flag stays set on this path,
      // so no further request is read.
      socket_->write(response.body.left(response.body.size() / 2));
      const bool reset = response.cut == HttpResponse::Cut::reset;
      connect(socket_, &QIODevice::bytesWritten, this, [this, reset] {
        // The signal can come several times for one answer. Closing before the count reaches 0
        // would throw away bytes that are still queued.
        if (socket_->bytesToWrite() != 0) {
          return;
        }
        disconnect(socket_, &QIODevice::bytesWritten, this, nullptr);
        // Not from inside the TLS layer's own signal: it does not survive that.
        QTimer::singleShot(0, socket_, [socket = socket_, reset] {
          if (reset) {
            // Lingering switched on with a time of 0 makes the close send a TCP reset instead of a
            // normal end. It must be set before abort, which closes the descriptor.
            const linger hard{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                         sizeof hard);
          }
          socket->abort();
        });
      });
      return;
    }
    socket_->write(response.body);
    busy_ = false;
    idle_.start();
    // Going through the event loop keeps requests that arrive together from nesting readMore,
    // handler and answer ever deeper.
    if (keepAlive) {
      // Bytes of the next request may already wait.
      QTimer::singleShot(0, this, &HttpConnection::readMore);
    } else {
      // Unlike abort, this first sends what is still queued.
      socket_->disconnectFromHost();
    }
  }

 private:
  // Keeps nothing between calls except the buffer: until a request is complete, each call parses
  // it again from the start.
  void readMore() {
    if (busy_) {
      return;
    }
    buffer_ += socket_->readAll();
    if (buffer_.isEmpty()) {
      return;
    }
    idle_.start();
    const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
      if (buffer_.size() > kMaxHeaderBytes) {
        refuse(431);
      }
      return;
    }
    HttpRequest request;
    request.peer = socket_->peerAddress();
    // The lines still end in a carriage return, which the trimming below removes.
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
      refuse(400);
      return;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    const qsizetype questionMark = request.target.indexOf('?');
    // Decoded only after the cut at the question mark, so an encoded one stays in the path:
    // "/a%3Fb?x=%20" gives the path "/a?b" and the query "x=%20", which remains encoded.
    request.path = QByteArray::fromPercentEncoding(
        request.target.left(questionMark < 0 ? request.target.size() : questionMark));
    request.query = questionMark < 0 ? QByteArray() : request.target.mid(questionMark + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Refuses lines without a colon and lines with nothing before it.
      if (colon <= 0) {
        refuse(400);
        return;
      }
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (!request.header("Transfer-Encoding").isEmpty()) {
      refuse(501);  // clients of this lab send a Content-Length
      return;
    }
    bool lengthOk = true;
    const QByteArray lengthText = request.header("Content-Length");
    // An empty text would fail to convert, so a request without a length is taken as one without a
    // body.
    const qlonglong length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
    if (!lengthOk || length < 0) {
      refuse(400);
      return;
    }
    if (length > kMaxBodyBytes) {
      refuse(413);
      return;
    }
    // The 4 is the blank line's separator. With the header ending at 100 and a body of 20, the
    // request needs 124 bytes.
    if (buffer_.size() < headerEnd + 4 + length) {
      return;  // the body is still on its way
    }
    request.body = buffer_.mid(headerEnd + 4, length);
    // Removes just this request; bytes of a following one stay for the next call.
    buffer_.remove(0, headerEnd + 4 + length);

    // HTTP/1.1 keeps the connection unless told to close; other versions close it unless asked to
    // keep it.
    const bool keepAlive = requestLine[2] == "HTTP/1.1"
                               ? request.header("Connection").toLower() != "close"
                               : request.header("Connection").toLower() == "keep-alive";
    // Must be set before the handler runs, because the handler may answer at once and answer
    // clears the flag. Set afterwards, it would stay on and block the connection.
    busy_ = true;
    HttpResponder responder;
    responder.state_ = std::make_shared<HttpResponder::State>();
    responder.state_->connection = this;
    responder.state_->keepAlive = keepAlive;
    handler_(request, responder);
  }

  // Answers without calling the handler. The buffer is dropped and the connection closed, since
  // the start of the next request is no longer known.
  void refuse(int status) {
    HttpResponse response;
    response.status = status;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = httpReasonPhrase(status) + '\n';
    buffer_.clear();
    busy_ = true;
    answer(response, false);
  }

  QTcpSocket* socket_;
  HttpServer::Handler handler_;
  QByteArray buffer_;
  bool busy_ = false;
  QTimer idle_;
};

// Only the first call has an effect, and a responder without a state ignores them all. The answer
// counts as sent even when the client has gone.
void HttpResponder::send(HttpResponse response) const {
  if (!state_ || state_->sent) {
    return;
  }
  state_->sent = true;
  if (!state_->connection) {
    qCDebug(lc) << "the client left before its answer";
    return;
  }
  state_->connection->answer(response, state_->keepAlive);
}

HttpServer::HttpServer(std::optional<QSslConfiguration> tls, Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  if (tls) {
    auto* sslServer = new QSslServer(this);
    sslServer->setSslConfiguration(*tls);
    sslServer->setHandshakeTimeout(10000);
    connect(sslServer, &QSslServer::errorOccurred, this,
            [](QSslSocket*, QAbstractSocket::SocketError error) {
              qCDebug(lc) << "TLS connection failed:" << error;
            });
    server_ = sslServer;
  } else {
    server_ = new QTcpServer(this);
  }
  // With TLS this signal comes only after the handshake, so HttpConnection deals with decrypted
  // bytes in both cases.
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
  return server_->listen(address, port);
}

quint16 HttpServer::port() const {
  return server_->serverPort();
}

QString HttpServer::errorString() const {
  return server_->errorString();
}

void HttpServer::acceptPending() {
  // One signal may stand for several waiting connections, so the queue is emptied. The new object
  // needs no owner here, as its socket deletes it.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    new HttpConnection(socket, handler_);
  }
}
