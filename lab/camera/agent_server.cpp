/*
 * Answers HTTP requests on behalf of one simulated camera. The server wraps each accepted socket
 * in a connection object that gathers bytes until one request is whole, carries it out and closes,
 * unless the camera's fault mode spoils, delays or withholds the answer. Whatever must outlast a
 * connection is kept in the camera, which the connections change through a shared reference.
 * Camera, cipher and handler are held by reference only, so they must outlive the connections. The
 * work is driven by Qt signals, so a slow peer blocks nothing, and listening starts only once
 * updateListening has been called.
 */
#include "agent_server.h"

#include <sys/socket.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "agent_server")

constexpr qsizetype kMaxHeaderSize = 64 * 1024;

// Content-Length is taken from the body, so the two agree here; the cut modes break that later by
// sending less. An empty content type leaves its header out, as for the plain 404.
QByteArray reply(int status, const QByteArray& reason, const QByteArray& contentType,
                 const QByteArray& body) {
  QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  if (!contentType.isEmpty()) {
    text += "Content-Type: " + contentType + "\r\n";
  }
  text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  return text + body;
}

QByteArray ok(const QByteArray& contentType = {}, const QByteArray& body = {}) {
  return reply(200, "OK", contentType, body);
}

QByteArray jsonReply(const Json& value) {
  return ok("application/json", QByteArray::fromStdString(value.dump()));
}

// The reason goes through the JSON writer because some texts contain quotes themselves, such as
// expected {"Enabled": true|false}, and must be escaped to stay valid JSON.
QByteArray error(int status, const QByteArray& reason, const QString& why) {
  return reply(status, reason, "application/json",
               QByteArray::fromStdString(Json{{"error", why.toStdString()}}.dump()));
}

QByteArray notFound() {
  return reply(404, "Not Found", {}, {});
}

// The path is the request target as sent, query included. Routes, overrides and fault paths are
// compared with it exactly, so "/Logs?x=1" does not match "/Logs".
struct Request {
  QByteArray method;
  QString path;
  QByteArray body;
};

// One accepted connection: collects one request, acts on it, answers and closes.
class Connection : public QObject {
 public:
  // The socket is the parent, so deleting the socket also frees this object and its trickle timer.
  // Passing this as the context of the signal handlers ends them with the object.
  Connection(QTcpSocket* socket, Camera& camera, const AgentCipher& cipher,
             const AgentServer::ConnectionInfoHandler& onConnectionInfo)
      : QObject(socket),
        socket_(socket),
        camera_(camera),
        cipher_(cipher),
        onConnectionInfo_(onConnectionInfo) {
    connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { peerClosed(); });
  }

 private:
  void read() {
    if (handled_) {
      // Draining matters while a silent, endless or trickled answer keeps the connection open,
      // since unread bytes would otherwise pile up in the socket's buffer.
      socket_->readAll();  // anything after the request is ignored
      return;
    }
    buffer_ += socket_->readAll();
    tryHandle();
  }

  // Bytes may still be unread when the peer closes, so the request gets one last chance to become
  // whole. If it stays incomplete, what did arrive is recorded as such; a connection that never
  // sent a byte leaves no record.
  void peerClosed() {
    if (!handled_) {
      buffer_ += socket_->readAll();
      tryHandle();
    }
    if (!handled_ && !buffer_.isEmpty()) {
      record(false);
      qCInfo(lc).noquote() << camera_.settings().address.toString()
                           << "peer closed before the request was whole:" << buffer_.size()
                           << "bytes";
    }
    // Deletion is deferred because this runs inside a signal of the very socket that is to be
    // deleted.
    socket_->deleteLater();
  }

  // The buffer holds header and body as received, and the size limit applies to both together. The
  // flag is false for requests that were refused while parsing or cut short by the peer.
  void record(bool complete) {
    camera_.requests.append(RecordedRequest{
        QDateTime::currentDateTimeUtc(),
        socket_->peerAddress().toString() + QLatin1Char(':') + QString::number(socket_->peerPort()),
        buffer_.left(AgentServer::kMaxRequestSize), complete});
  }

  // Runs again after each arrival and starts over from the beginning of the buffer. It returns
  // with handled_ still false only while more bytes are needed; a refusal goes through finish, a
  // whole request through respond.
  void tryHandle() {
    const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
      // Bounds the wait for a header that never ends: 65,536 bytes without an empty line still
      // wait, one more gets the 431.
      if (buffer_.size() > kMaxHeaderSize) {
        finish(error(431, "Request Header Fields Too Large", QStringLiteral("header too large")));
      }
      return;
    }
    // Splitting at the line feed leaves a carriage return at the line ends, which trimmed()
    // removes. Two spaces in a row in the request line yield an extra empty part, so the size
    // check refuses it.
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
      finish(error(400, "Bad Request", QStringLiteral("malformed request line")));
      return;
    }
    // Kept optional to tell a missing length from a length of 0: a POST without the header gets
    // 411, while a GET without it simply has an empty body.
    std::optional<qsizetype> contentLength;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0 &&
          lines[i].left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool valid = false;
        const qsizetype length = lines[i].mid(colon + 1).trimmed().toLongLong(&valid);
        if (!valid || length < 0) {
          finish(error(400, "Bad Request", QStringLiteral("bad Content-Length")));
          return;
        }
        contentLength = length;
      }
    }
    Request request{requestLine[0], QString::fromUtf8(requestLine[1]), {}};
    if (request.method == "POST" && !contentLength) {
      finish(error(411, "Length Required", QStringLiteral("Content-Length missing")));
      return;
    }
    const qsizetype length = contentLength.value_or(0);
    // Decided on the announced length, before waiting for the body, so an oversized request is
    // refused without being collected. Its remaining bytes are then thrown away in read().
    if (length > AgentServer::kMaxRequestSize) {
      finish(error(413, "Payload Too Large", QStringLiteral("request too large")));
      return;
    }
    // The 4 is the length of the empty line's "\r\n\r\n". With the header ending at 60 and a
    // length of 10, the request is whole at 74 bytes.
    if (buffer_.size() - headerEnd - 4 < length) {
      return;  // wait for the rest of the body
    }
    request.body = buffer_.mid(headerEnd + 4, length);
    // Must be set before respond, since closing or aborting the socket there can lead straight
    // into peerClosed, which would otherwise handle the same request a second time.
    handled_ = true;
    record(true);
    qCInfo(lc).noquote() << camera_.settings().address.toString() << request.method << request.path
                         << "body bytes:" << request.body.size();
    respond(request);
  }

  // Modes that send a fixed answer or none return before the request is carried out, so the camera
  // stays unchanged. The cut, largeHeader, trickle and trickleBody modes build the real reply
  // first, so there a POST takes effect although its answer arrives damaged or slowly.
  void respond(const Request& request) {
    if (camera_.faultApplies(request.path)) {
      switch (camera_.settings().fault) {
        case AgentFault::silent:
          return;  // the connection stays open until the peer gives up
        case AgentFault::close:
          socket_->disconnectFromHost();
          return;
        case AgentFault::reset:
          reset();
          return;
        case AgentFault::cutClose:
        case AgentFault::cutReset:
          sendCut(reply(request), camera_.settings().fault == AgentFault::cutReset);
          return;
        case AgentFault::endlessBody:
          // Without a Content-Length the body would end only when the connection closes, which
          // this side never does.
          sendEndless("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n",
                      QByteArray(64 * 1024, 'x'));
          return;
        case AgentFault::endlessHeader:
          // The empty line that ends a header never comes. One filler line is 10 + 1000 + 2 bytes,
          // so a block of 64 lines is 64,768 bytes.
          sendEndless(
              "HTTP/1.1 200 OK\r\n",
              QByteArray("X-Filler: ").append(QByteArray(1000, 'y')).append("\r\n").repeated(64));
          return;
        case AgentFault::noEmptyLine:
          // The adjacent literals join, so the JSON follows the last header line directly and a
          // client looking for the empty line reaches the end of the connection first.
          send(
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
              "{\"APIVersion\":3}");
          return;
        case AgentFault::invalidUtf8:
          // The bytes ff and fe occur nowhere in UTF-8, and c3 needs a continuation byte after it,
          // which 28 is not.
          send(ok("application/json",
                  QByteArray("{\"APIVersion\":3,\"Note\":\"\xff\xfe\xc3\x28\"}")));
          return;
        case AgentFault::invalidUtf8Header:
          send("HTTP/1.1 200 OK\r\nX-Note: \xff\xfe\xc3\x28\r\nConnection: close\r\n\r\n{}");
          return;
        case AgentFault::nonJson:
          send(ok("text/html", "<html><body>Service Unavailable</body></html>"));
          return;
        case AgentFault::largeHeader: {
          QByteArray answer = reply(request);
          // The filler goes in right after the status line, leaving the reply otherwise valid. A
          // line is 10 + 1024 + 2 bytes, so 100 of them add 103,600 bytes.
          answer.insert(
              answer.indexOf("\r\n") + 2,
              QByteArray("X-Filler: ").append(QByteArray(1024, 'y')).append("\r\n").repeated(100));
          send(answer);
          return;
        }
        case AgentFault::trickleBody: {
          const QByteArray answer = reply(request);
          const qsizetype headerEnd = answer.indexOf("\r\n\r\n") + 4;
          // The header leaves at once and only the body goes through the timer, unlike trickle,
          // which slows the whole reply from its first byte.
          socket_->write(answer.left(headerEnd));
          send(answer.mid(headerEnd), true);
          return;
        }
        // These get the ordinary reply below. Refuse works by closing the listening port, so a
        // connection accepted earlier is still answered, and trickle only changes how the reply is
        // sent.
        case AgentFault::none:
        case AgentFault::refuse:
        case AgentFault::trickle:
          break;
      }
    }
    send(reply(request),
         camera_.faultApplies(request.path) && camera_.settings().fault == AgentFault::trickle);
  }

  // The reply to a request: its override, or what the agent answers after acting on it.
  QByteArray reply(const Request& request) {
    // The request is carried out even when an override replaces its answer, so its effects on the
    // camera remain. An override is sent byte for byte and has to bring its own status line and
    // headers.
    QByteArray answer = act(request);
    const auto override = camera_.settings().overrides.find(request.path);
    return override != camera_.settings().overrides.end() ? override->second : answer;
  }

  void reset() {
    // Lingering switched on with a time of 0 makes the close discard unsent data and send a TCP
    // reset. Without it the peer could see an orderly end of the connection.
    const linger hard{1, 0};
    ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                 sizeof hard);
    socket_->abort();
  }

  // The header and half the body of a reply (which announces its whole length), then the end.
  void sendCut(const QByteArray& answer, bool withReset) {
    // With a 20-byte body, 10 bytes are sent while Content-Length still says 20, so the client can
    // tell that the reply is incomplete.
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n") + 4;
    socket_->write(answer.left(headerEnd + (answer.size() - headerEnd) / 2));
    // The end has to wait until Qt's write buffer is empty, because reset() discards whatever is
    // still in it and the peer would then miss the half reply.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this, withReset] {
      if (socket_->bytesToWrite() == 0) {
        withReset ? reset() : socket_->disconnectFromHost();
      }
    });
  }

  // `head`, then `filler` again each time the last one has left, until the peer goes away.
  void sendEndless(const QByteArray& head, const QByteArray& filler) {
    socket_->write(head);
    socket_->write(filler);
    // A new block is queued only when the previous one has left the buffer, so memory use stays at
    // about one block however slowly the peer reads.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this, filler] {
      if (socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->write(filler);
      }
    });
  }

  // Carries out the request and returns the reply the agent gives.
  QByteArray act(const Request& request) {
    // The version decides which routes exist: with version 2, "/Logs" falls through to the final
    // 404. A known path asked for with the wrong method ends there too, for example GET "/LogIn".
    const int api = camera_.settings().apiVersion;
    const QString& path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (!get && !post) {
      return error(405, "Method Not Allowed", QStringLiteral("only GET and POST"));
    }
    if (get && path == QLatin1String("/ServerInfo")) {
      // "Enabled" carries the remaining listening seconds here, a number, whereas "/Enabled" and
      // "/StreamIntegration" use the same name for a boolean.
      return jsonReply(Json{{"APIVersion", api},
                            {"Enabled", camera_.listeningSecondsNow()},
                            {"ClientStatus", camera_.settings().clientStatus},
                            {"AdminRightsHeld", camera_.settings().adminRightsHeld}});
    }
    if (post && path == QLatin1String("/QR_coad")) {
      return qrCoad(request.body);
    }
    if (api >= 1 && get && path == QLatin1String("/Config")) {
      return camera_.settings().config ? ok("application/octet-stream", *camera_.settings().config)
                                       : notFound();
    }
    if (api >= 1 && post && path == QLatin1String("/Enabled")) {
      const auto enabled = enabledFlag(request.body);
      if (!enabled) {
        return error(400, "Bad Request", QStringLiteral("expected {\"Enabled\": true|false}"));
      }
      // A camera that is not registered keeps its status, yet the client gets the same 200.
      if (camera_.registered()) {
        camera_.setClientStatus(*enabled ? 3 : 1);
      }
      return ok();
    }
    if (api >= 1 && post && path == QLatin1String("/LogIn")) {
      return logIn(request.body);
    }
    if (api >= 2 && path == QLatin1String("/StreamIntegration")) {
      if (get) {
        return jsonReply(Json{{"Enabled", camera_.settings().streamIntegration}});
      }
      // Other methods were turned away at the top, so whatever is not a GET here is a POST.
      const auto enabled = enabledFlag(request.body);
      if (!enabled) {
        return error(400, "Bad Request", QStringLiteral("expected {\"Enabled\": true|false}"));
      }
      camera_.setStreamIntegration(*enabled);
      return ok();
    }
    if (api >= 2 && post && path == QLatin1String("/VideoSettings")) {
      const auto body = Json::parse(request.body.toStdString(), nullptr, false);
      if (!body.is_object() || !body.contains("InitializationRequested") ||
          body["InitializationRequested"] != true) {
        return error(400, "Bad Request",
                     QStringLiteral("expected {\"InitializationRequested\": true}"));
      }
      ++camera_.videoSettingsRequests;
      return ok();
    }
    if (api >= 3 && get && path == QLatin1String("/Logs")) {
      return ok("application/zip", camera_.logsArchive());
    }
    if (api >= 3 && path == QLatin1String("/CustomConfig")) {
      if (post) {
        camera_.setCustomConfig(request.body);
        return ok();
      }
      // Nothing stored gives 404, while a stored empty text gives 200 with an empty body.
      return camera_.settings().customConfig
                 ? ok("text/plain; charset=utf-8", *camera_.settings().customConfig)
                 : notFound();
    }
    return notFound();
  }

  static std::optional<bool> enabledFlag(const QByteArray& body) {
    // The last argument turns exceptions off: broken JSON yields a discarded value, which is not
    // an object and so fails the next check like any other wrong body. The type is strict, so
    // {"Enabled": 1} is refused.
    const auto value = Json::parse(body.toStdString(), nullptr, false);
    if (!value.is_object() || !value.contains("Enabled") || !value["Enabled"].is_boolean()) {
      return std::nullopt;
    }
    return value["Enabled"].get<bool>();
  }

  // Checks run from decryption through the body's shape to the comparison, and each outcome is
  // left in lastLogIn. The password that was tried is not put there, only the user name and the
  // key name.
  QByteArray logIn(const QByteArray& body) {
    QString why;
    const auto decrypted = cipher_.decrypt(body, &why);
    if (!decrypted) {
      camera_.lastLogIn = Json{{"result", "undecryptable"}, {"error", why.toStdString()}};
      return error(400, "Bad Request", QStringLiteral("cannot decrypt: ") + why);
    }
    const auto credentials = Json::parse(decrypted->plain.toStdString(), nullptr, false);
    if (!credentials.is_object() || !credentials.contains("User") ||
        !credentials["User"].is_string() || !credentials.contains("Password") ||
        !credentials["Password"].is_string()) {
      camera_.lastLogIn =
          Json{{"result", "invalid"}, {"keyName", decrypted->keyName.toStdString()}};
      return error(400, "Bad Request", QStringLiteral("expected {\"User\": …, \"Password\": …}"));
    }
    const QString user = QString::fromStdString(credentials["User"].get<std::string>());
    const QString password = QString::fromStdString(credentials["Password"].get<std::string>());
    const bool accepted =
        user == camera_.adminUserName() && password == camera_.settings().password;
    camera_.lastLogIn = Json{{"result", accepted ? "accepted" : "rejected"},
                             {"user", user.toStdString()},
                             {"keyName", decrypted->keyName.toStdString()}};
    qCInfo(lc).noquote() << camera_.settings().address.toString() << "log-in as" << user
                         << (accepted ? "accepted" : "rejected");
    if (!accepted) {
      return error(401, "Unauthorized", QStringLiteral("wrong user or password"));
    }
    // Reached only on success. A failed log-in leaves rights that are already held as they are.
    camera_.setAdminRightsHeld(true);
    return ok();
  }

  // "/QR_coad" takes either a whole registration file (restoration) or the connection
  // information of a new registration.
  QByteArray qrCoad(const QByteArray& body) {
    // Decryption decides which of the two kinds the body is. A body that decrypts but holds no
    // "device" object is not rejected; it goes on to be treated as connection information.
    if (const auto file = cipher_.decrypt(body)) {
      const auto content = Json::parse(file->plain.toStdString(), nullptr, false);
      if (content.is_object() && content.contains("device") && content["device"].is_object()) {
        const Json& device = content["device"];
        // The body is passed on still encrypted, not as the decrypted text.
        camera_.setConfig(body);
        camera_.setClientStatus(3);
        camera_.setListeningSeconds(0);
        // Rights are held afterwards only if the password in the file equals the camera's current
        // one; a missing or non-text value withdraws them.
        camera_.setAdminRightsHeld(
            device.contains("admin_pass") && device["admin_pass"].is_string() &&
            QString::fromStdString(device["admin_pass"].get<std::string>()) ==
                camera_.settings().password);
        ++camera_.registrationFilesReceived;
        qCInfo(lc).noquote() << camera_.settings().address.toString()
                             << "registration file restored, bytes:" << body.size();
        return ok();
      }
    }
    const QString info = QString::fromUtf8(body);
    // Trimming serves this test only; the text is stored and handed on untrimmed.
    if (info.trimmed().isEmpty()) {
      return error(400, "Bad Request", QStringLiteral("empty connection information"));
    }
    camera_.connectionInfo = info;
    qCInfo(lc).noquote() << camera_.settings().address.toString()
                         << "connection information received, length:" << info.size();
    // Stored before the call, so the handler finds the information in the camera as well. The test
    // is needed because calling an empty std::function throws.
    if (onConnectionInfo_) {
      onConnectionInfo_(camera_, info);
    }
    return ok();
  }

  void send(const QByteArray& bytes, bool trickle = false) {
    // disconnectFromHost lets pending writes finish first, so the reply is not cut off.
    if (!trickle) {
      socket_->write(bytes);
      socket_->disconnectFromHost();
      return;
    }
    // Kept in a member because the pieces leave long after this call has returned. With 100 bytes
    // per tick, a 250-byte reply takes three ticks, the last one sending 50 and closing. The first
    // piece waits one interval, and an empty text just closes at the first tick.
    pending_ = bytes;
    auto* timer = new QTimer(this);
    timer->setInterval(camera_.settings().trickleIntervalMs);
    const int chunk = camera_.settings().trickleBytes;
    connect(timer, &QTimer::timeout, this, [this, timer, chunk] {
      // The peer may leave between two ticks; the rest is then dropped.
      if (socket_->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      socket_->write(pending_.left(chunk));
      pending_.remove(0, std::min<qsizetype>(chunk, pending_.size()));
      if (pending_.isEmpty()) {
        timer->stop();
        socket_->disconnectFromHost();
      }
    });
    timer->start();
  }

  // For requests refused while parsing. They are recorded as incomplete and never reach respond,
  // so neither fault modes nor overrides touch these answers.
  void finish(const QByteArray& answer) {
    handled_ = true;
    record(false);
    socket_->write(answer);
    socket_->disconnectFromHost();
  }

  QTcpSocket* socket_;
  Camera& camera_;
  const AgentCipher& cipher_;
  const AgentServer::ConnectionInfoHandler& onConnectionInfo_;
  QByteArray buffer_;
  QByteArray pending_;
  // Turns true once and stays so, which limits a connection to one request and one answer.
  bool handled_ = false;
};
}  // namespace

AgentServer::AgentServer(Camera& camera, const AgentCipher& cipher, quint16 port,
                         ConnectionInfoHandler onConnectionInfo, QObject* parent)
    : QObject(parent),
      camera_(camera),
      cipher_(cipher),
      port_(port),
      onConnectionInfo_(std::move(onConnectionInfo)) {
  connect(&server_, &QTcpServer::newConnection, this, &AgentServer::accept);
}

// Brings the port in line with the fault mode and does nothing if it already is, so it can be
// called after any change of settings. The error text covers a failed listen; closing has no
// failure to report.
std::optional<QString> AgentServer::updateListening() {
  const bool refuse = camera_.settings().fault == AgentFault::refuse;
  if (refuse && server_.isListening()) {
    // Stops new connections only; those already accepted carry on.
    server_.close();
  } else if (!refuse && !server_.isListening() &&
             !server_.listen(camera_.settings().address, port_)) {
    return QStringLiteral("agent of %1 cannot listen on port %2: %3")
        .arg(camera_.settings().address.toString())
        .arg(port_)
        .arg(server_.errorString());
  }
  return std::nullopt;
}

void AgentServer::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // No pointer is kept: the connection belongs to its socket, and the socket to server_. As the
    // last member, server_ is destroyed first, so open connections go before the handler they
    // refer to.
    new Connection(socket, camera_, cipher_, onConnectionInfo_);
  }
}
