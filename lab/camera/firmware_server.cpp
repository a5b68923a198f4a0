/*
 * Answers HTTP requests for one camera and bends the answers when a fault mode applies. The server
 * makes a Connection for each accepted socket; incoming bytes gather in its buffer, whole requests
 * are taken from it one at a time, checked for Digest credentials, passed to the API and answered
 * through respond and pump. While an answer is going out, busy_ holds later requests back in the
 * buffer. An answer that reports a formatted SD card makes the server stop listening and drop its
 * other connections until a timer brings it back.
 */
#include "firmware_server.h"

#include <sys/socket.h>
#include <zlib.h>

#include <QLoggingCategory>
#include <QTcpSocket>
#include <map>

namespace {
Q_LOGGING_CATEGORY(lc, "firmware_server")

constexpr qsizetype kChunk = 256 * 1024;    // written at a time while a body goes out
// Tested before a chunk is written, so with 1,048,575 bytes waiting one more chunk of 262,144 is
// still added.
constexpr qsizetype kWindow = 1024 * 1024;  // most bytes waiting in the socket's buffer
constexpr int kIdleMs = 60 * 1000;          // a keep-alive connection without a request
constexpr int kResetDelayMs = 50;           // lets the part before a reset reach the peer
constexpr int kDrainMs = 5000;              // how long the rest of a refused request is discarded

const QByteArray kHtml =
    "<!DOCTYPE html>\n<html><head><title>Web Service</title></head>\n"
    "<body><h1>Service Unavailable</h1><p>Please log in again later.</p></body></html>\n";

// `bytes` as a gzip stream, for the answers of the gzip fault.
QByteArray gzipped(const QByteArray& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own format.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after the stream is set up, because it depends on those settings. The
  // single deflate call with Z_FINISH relies on the output having room for everything.
  QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return out;
}

// The answer's JSON text with its "Data" replaced by `data`, written as it stands: the deep and
// the many-valued "Data" of the faults, which the lab's own JSON library could not write (it
// recurses once a level).
QByteArray withRawData(Json answer, const QByteArray& data) {
  // The placeholder holds no character that JSON escapes, so dump writes it unchanged between
  // quotes. Those quotes are replaced with it; otherwise `data` would end up inside a JSON string.
  // The answer is taken by value, so the caller's stays as it was.
  const QByteArray placeholder = "elvaro-lab-raw-data";
  answer["Response"]["Data"] = placeholder.toStdString();
  return QByteArray::fromStdString(answer.dump()).replace('"' + placeholder + '"', data);
}

QByteArray reason(int status) {
  switch (status) {
    case 102:
      return "Processing";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

struct Request {
  QByteArray method;
  QByteArray target;
  QByteArray version;
  // A multimap keeps repeated headers apart, which lets handle notice a second Authorization
  // header and connectionHas look through several Connection lines.
  std::multimap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  std::optional<QByteArray> header(const QByteArray& name) const {
    // When a name is repeated, find may give any one of its values, so a caller that cares about
    // repeats must count them as well.
    const auto found = headers.find(name);
    return found == headers.end() ? std::nullopt : std::optional(found->second);
  }
  bool connectionHas(const QByteArray& option) const {
    // Options may be spread over several headers or listed in one: "Keep-Alive, Upgrade" holds
    // "keep-alive", whatever its case.
    const auto [from, to] = headers.equal_range("connection");
    for (auto it = from; it != to; ++it) {
      for (const QByteArray& token : it->second.split(',')) {
        if (token.trimmed().compare(option, Qt::CaseInsensitive) == 0) {
          return true;
        }
      }
    }
    return false;
  }
};

// One accepted connection: reads requests one after the other, answers each, and keeps the
// connection unless the client or the answer ends it.
class Connection : public QObject {
 public:
  // The socket is the parent of this object, so deleting the socket deletes the connection too,
  // with its timers.
  Connection(QTcpSocket* socket, FirmwareServer& server)
      : QObject(socket), socket_(socket), server_(server), camera_(server.camera()) {
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleMs);
    // A timeout during an answer is ignored and the single-shot timer then stays stopped; pump
    // starts it again once the body has been handed over.
    connect(&idle_, &QTimer::timeout, this, [this] {
      if (!busy_) {
        socket_->disconnectFromHost();
      }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
    // Each time the socket has passed bytes on, pump gets the chance to add more of the body or to
    // carry out a pending reset or drain.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { peerClosed(); });
    // Taken now because Qt gives no peer address once the socket is disconnected, and peerClosed
    // still records with it.
    peer_ =
        socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
    idle_.start();
  }

 private:
  // After the answer: keep the connection; close it; reset it; or, for a request refused before
  // its body was read, end our side and discard what still comes (closing with unread data would
  // reset the connection and could cost the client the answer).
  enum class Ending { keepOpen, close, reset, drain };

  void read() {
    // Read even when the data is thrown away: unread bytes would make the closing of the socket
    // reset the connection, which is what draining avoids.
    const QByteArray data = socket_->readAll();
    if (silent_ || closing_) {
      return;  // nothing more is answered on this connection
    }
    buffer_ += data;
    idle_.start();
    next();
  }

  void peerClosed() {
    // Bytes still in the buffer belong to requests that were not taken, so they are recorded as
    // incomplete. With closing_ set the connection was ended on purpose and leftovers are dropped.
    // deleteLater is used because this runs inside a signal of the socket itself.
    if (!closing_ && !buffer_.isEmpty()) {
      record(buffer_, false, false);
      qCInfo(lc).noquote() << address()
                           << "peer closed before the request was whole:" << buffer_.size()
                           << "bytes";
    }
    socket_->deleteLater();
  }

  QString address() const { return camera_.settings().address.toString(); }

  void record(const QByteArray& bytes, bool complete, bool truncated) {
    camera_.recordFirmwareRequest(
        RecordedRequest{QDateTime::currentDateTimeUtc(), peer_, bytes, complete, truncated});
  }

  // Takes the requests that are whole from the buffer while no answer is going out.
  void next() {
    // A short answer can finish inside respond, and pump then calls next again from within
    // takeRequest. Returning here leaves the work to the outer loop, so many requests sent in one
    // go do not nest a call for each.
    if (inNext_) {
      return;
    }
    inNext_ = true;
    while (!busy_ && !closing_ && !silent_) {
      if (!takeRequest()) {
        break;
      }
    }
    inNext_ = false;
  }

  // Handles one request when the buffer holds it whole; false when it waits for more bytes.
  bool takeRequest() {
    const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
    // Without the blank line the header is still arriving. A buffer of exactly 65,536 bytes keeps
    // waiting; one byte more is refused, so an endless header cannot fill the memory.
    if (headerEnd < 0) {
      if (buffer_.size() > FirmwareServer::kMaxHeaderSize) {
        fail(431, buffer_.left(FirmwareServer::kMaxHeaderSize), true);
      }
      return false;
    }
    Request request;
    // Splitting at '\n' leaves a '\r' on the lines except the last, whose '\r' belongs to the
    // blank line that was cut off. That is why each chop checks first.
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    // Two spaces in a row give an empty fourth part and so a 400. A target that is "*" or a full
    // URL fails the test for '/'.
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/') ||
        (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0")) {
      fail(400, buffer_.left(headerEnd + 4), false);
      return false;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    std::optional<qsizetype> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
      const qsizetype colon = line.indexOf(':');
      // A colon at position 0 means an empty name. A line that starts with a space or tab would
      // continue the header before it, and such folding is refused.
      if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
        fail(400, buffer_.left(headerEnd + 4), false);
        return false;
      }
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") {
        // The digits are checked by hand because toLongLong would also take "-5"; it then clears
        // `valid` on overflow. Repeated lengths must agree: 5 and 5 pass, 5 and 6 are refused,
        // since the end of the body would be unclear.
        bool valid = !value.isEmpty();
        for (const char c : value) {
          valid = valid && c >= '0' && c <= '9';
        }
        const qsizetype given = valid ? value.toLongLong(&valid) : -1;
        if (!valid || (length && *length != given)) {
          fail(400, buffer_.left(headerEnd + 4), false);
          return false;
        }
        length = given;
      }
      request.headers.emplace(name, value);
    }
    // The end of a body is found by Content-Length alone, so a chunked body could not be told from
    // the next request.
    if (request.header("transfer-encoding")) {
      fail(411, buffer_.left(headerEnd + 4), false);
      return false;
    }
    const qsizetype bodySize = length.value_or(0);
    // Checked before waiting for the body, so an oversized one is refused on its header. It also
    // keeps the sums with bodySize below from overflowing. A length of exactly 1,048,576 passes.
    if (bodySize > FirmwareServer::kMaxBodySize) {
      fail(413, buffer_.left(headerEnd + 4 + FirmwareServer::kMaxBodySize), true);
      return false;
    }
    // The header stays in the buffer and is parsed anew whenever more bytes arrive. continued_
    // remembers across these passes that 100 Continue was sent; a body that came along with its
    // header gets none.
    if (buffer_.size() - headerEnd - 4 < bodySize) {
      const auto expect = request.header("expect");
      if (expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0 && !continued_) {
        continued_ = true;
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
      }
      return false;
    }
    continued_ = false;
    const qsizetype size = headerEnd + 4 + bodySize;
    // Recorded before the credentials are looked at, so refused logins are kept too. The bytes
    // leave the buffer before handle runs, because handle can drop this connection and peerClosed
    // would then record them a second time.
    record(buffer_.left(size), true, false);
    request.body = buffer_.mid(headerEnd + 4, bodySize);
    buffer_.remove(0, size);
    handle(request);
    return true;
  }

  void handle(const Request& request) {
    // HTTP/1.1 stays open unless the client says "close"; HTTP/1.0 closes unless it says
    // "keep-alive".
    keepAlive_ = request.version == "HTTP/1.1" ? !request.connectionHas("close")
                                               : request.connectionHas("keep-alive");
    const qsizetype query = request.target.indexOf('?');
    const QString path = QString::fromUtf8(query < 0 ? request.target : request.target.left(query));
    // `fault` says whether the mode applies to this method and path. The mode may be set while
    // `fault` is false, so the tests below need both.
    const bool fault = camera_.firmwareFaultApplies(QString::fromLatin1(request.method), path);
    const FirmwareFault mode = camera_.firmware().fault;

    const auto authorization = request.header("authorization");
    DigestAuth::Outcome outcome;
    // With two Authorization headers neither is checked, and the outcome stays as constructed. The
    // check gets the whole target with its query, not the shortened path.
    if (authorization && request.headers.count("authorization") == 1) {
      outcome = server_.auth().check(
          *authorization,
          DigestAuth::Check{request.method, request.target, camera_.firmware().realm.toUtf8(),
                            camera_.firmware().acceptCutNonce, [this](const QString& user) {
                              return camera_.firmwarePassword(user);
                            }});
    }
    if (!outcome.accepted) {
      qCInfo(lc).noquote() << address() << request.method << path << "401"
                           << (authorization ? outcome.reason : QStringLiteral("no credentials"));
      QByteArray challenge;
      // A 401 is touched just by the faults that shape its challenge; the return below keeps it
      // away from those in the switch.
      if (!(fault && mode == FirmwareFault::noChallengeHeader)) {
        challenge = "WWW-Authenticate: " +
                    server_.auth().challenge(DigestAuth::Challenge{
                        camera_.firmware().realm.toUtf8(), !(fault && mode == FirmwareFault::noQop),
                        fault && mode == FirmwareFault::lowercaseDigest}) +
                    "\r\n";
      }
      respond(401, "text/html", "<html><body><h1>401 Unauthorized</h1></body></html>\n", challenge);
      return;
    }

    FirmwareRequest lapiRequest{
        request.method, path,
        QUrlQuery(query < 0 ? QString() : QString::fromUtf8(request.target.mid(query + 1))),
        request.body, outcome.user};
    FirmwareAnswer answer;
    if (fault && mode == FirmwareFault::lapiFailure) {
      answer.json = FirmwareApi::envelope(path, LapiCode::failed);  // and nothing is done
    } else {
      answer = server_.api().answer(lapiRequest);
    }
    // Remembered for pump, which takes the firmware away after the answer has been handed to the
    // socket.
    formatted_ = answer.sdCardFormatted;
    qCInfo(lc).noquote() << address() << request.method << path << answer.status << "as"
                         << outcome.user << "body bytes:" << request.body.size()
                         << (fault ? QStringLiteral("fault ") + firmwareFaultName(mode)
                                   : QString());
    // A null JSON means that the API filled the bytes itself; they pass by the faults that rewrite
    // JSON.
    if (!answer.json.is_null()) {
      if (fault && mode == FirmwareFault::wrongTypes) {
        answer.json = FirmwareApi::withWrongTypes(answer.json);
      }
      answer.contentType = "application/json; charset=UTF-8";
      answer.bytes = QByteArray::fromStdString(answer.json.dump());
      // The nesting gives 35,000 opening and as many closing brackets, 70,000 bytes in all. The
      // many-valued list repeats "0," 249,999 times and ends with one more 0, which makes 250,000
      // values.
      if (fault && mode == FirmwareFault::deepJson) {
        constexpr int kLevels = 35000;
        answer.bytes =
            withRawData(answer.json, QByteArray(kLevels, '[') + QByteArray(kLevels, ']'));
      } else if (fault && mode == FirmwareFault::manyValues) {
        answer.bytes = withRawData(answer.json, '[' + QByteArray("0,").repeated(249999) + "0]");
      } else if (fault && mode == FirmwareFault::invalidUtf8) {
        // The first byte is the opening brace; it is swapped for a brace plus a member with broken
        // bytes, so the structure around them stays valid JSON.
        answer.bytes.replace(0, 1, "{\"Note\":\"\xff\xfe\xc3\x28\",");
      }
    }
    if (!fault) {
      respond(answer.status, answer.contentType, answer.bytes);
      return;
    }
    switch (mode) {
      case FirmwareFault::gzip:
        respond(answer.status, answer.contentType, gzipped(answer.bytes),
                "Content-Encoding: gzip\r\n");
        return;
      case FirmwareFault::drip:
        // drip does not go through respond, so the ending is set here, before head reads it for
        // the Connection header.
        ending_ = Ending::close;
        drip(head(answer.status, answer.contentType, answer.bytes.size()) + answer.bytes, false);
        return;
      case FirmwareFault::dripBody:
        ending_ = Ending::close;
        socket_->write(head(answer.status, answer.contentType, answer.bytes.size()));
        drip(answer.bytes, false);
        return;
      case FirmwareFault::processing:
        drip("HTTP/1.1 102 Processing\r\n\r\n", true);
        return;
      case FirmwareFault::silent:
        // busy_ keeps the idle timer from closing the connection, and silent_ makes read discard
        // what comes. After a format no answer will reach pump, so the firmware goes away here,
        // with nullptr, which aborts this connection as well.
        silent_ = true;
        busy_ = true;
        if (formatted_) {
          server_.goAway(nullptr);
        }
        return;  // the connection stays open until the peer gives up
      case FirmwareFault::close:
        respond(answer.status, answer.contentType, answer.bytes, {}, Ending::close);
        return;
      case FirmwareFault::reset:
        respond(answer.status, answer.contentType, answer.bytes, {}, Ending::reset);
        return;
      case FirmwareFault::status500Json:
        respond(500, answer.contentType, answer.bytes);
        return;
      case FirmwareFault::html:
        respond(200, "text/html", kHtml);
        return;
      // These modes did their work earlier, in the challenge, the JSON or the decision to listen,
      // so the answer goes out normally.
      case FirmwareFault::none:
      case FirmwareFault::refuse:
      case FirmwareFault::wrongTypes:
      case FirmwareFault::lapiFailure:
      case FirmwareFault::noChallengeHeader:
      case FirmwareFault::lowercaseDigest:
      case FirmwareFault::noQop:
      case FirmwareFault::deepJson:
      case FirmwareFault::manyValues:
      case FirmwareFault::invalidUtf8:
        respond(answer.status, answer.contentType, answer.bytes);
        return;
    }
  }

  // The status line and headers of an answer of `length` body bytes, ended as ending_ says.
  QByteArray head(int status, const QByteArray& contentType, qsizetype length,
                  const QByteArray& extraHeaders = {}) const {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!contentType.isEmpty()) {
      text += "Content-Type: " + contentType + "\r\n";
    }
    text += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // ending_ must be set before the call. Extra headers bring their own line ends, since just the
    // blank line is added after them.
    text += ending_ == Ending::keepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    return text + extraHeaders + "\r\n";
  }

  // Sends `bytes` a byte every dripIntervalMs and then closes; with `repeat`, all of them every
  // dripIntervalMs, for as long as the peer stays. Nothing more is answered on the connection.
  void drip(const QByteArray& bytes, bool repeat) {
    busy_ = true;
    dripping_ = bytes;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, repeat] {
      // Once the peer has left the timer stops; being a child of this object, it is deleted with
      // it.
      if (socket_->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      if (repeat) {
        socket_->write(dripping_);
        return;
      }
      // The first byte waits a full interval too: 200 bytes at 100 ms take 20 seconds.
      socket_->write(dripping_.left(1));
      dripping_.remove(0, 1);
      if (dripping_.isEmpty()) {
        timer->stop();
        closing_ = true;
        socket_->disconnectFromHost();
      }
    });
    timer->start(camera_.firmware().dripIntervalMs);
  }

  // Sends the status line and headers at once and the body as the socket drains; `partWay`
  // endings send half of the body only.
  void respond(int status, const QByteArray& contentType, const QByteArray& body,
               const QByteArray& extraHeaders = {}, Ending partWay = Ending::keepOpen) {
    // An ending that was asked for wins over keep-alive.
    ending_ = partWay != Ending::keepOpen ? partWay : keepAlive_ ? Ending::keepOpen : Ending::close;
    socket_->write(head(status, contentType, body.size(), extraHeaders));
    body_ = body;  // shared with the camera's copy, not copied
    sent_ = 0;
    // Drain still sends the whole body; close and reset cut it. For 1,001 bytes the header
    // promises 1,001 and 500 are sent.
    const bool half = partWay == Ending::close || partWay == Ending::reset;
    limit_ = half ? body.size() / 2 : body.size();
    busy_ = true;
    pump();
  }

  void pump() {
    // An empty socket buffer means the answer has reached the system. Shutting down the sending
    // side then tells the client it is complete, while read goes on discarding until the abort.
    if (drainPending_ && socket_->bytesToWrite() == 0) {
      drainPending_ = false;
      ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
      QTimer::singleShot(kDrainMs, this, [this] { socket_->abort(); });
    }
    if (resetPending_ && socket_->bytesToWrite() == 0) {
      resetPending_ = false;
      QTimer::singleShot(kResetDelayMs, this, [this] {
        // Lingering switched on with a time of zero makes the close send a reset instead of a
        // normal end.
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        socket_->abort();
      });
    }
    if (!busy_ || silent_ || !dripping_.isEmpty()) {
      return;  // nothing to pump, or a drip that paces itself
    }
    while (sent_ < limit_ && socket_->bytesToWrite() < kWindow) {
      const qsizetype size = std::min(kChunk, limit_ - sent_);
      socket_->write(body_.constData() + sent_, size);
      sent_ += size;
    }
    if (sent_ < limit_) {
      return;  // more once the socket has taken some
    }
    // Cleared before next is called, which would otherwise find the connection still busy.
    body_ = QByteArray();
    busy_ = false;
    idle_.start();
    // The answer may still be queued in this socket, so goAway spares it; disconnectFromHost
    // writes what is queued before closing.
    if (formatted_) {
      closing_ = true;
      server_.goAway(socket_);
      socket_->disconnectFromHost();
      return;
    }
    switch (ending_) {
      case Ending::keepOpen:
        next();
        return;
      case Ending::close:
        closing_ = true;
        socket_->disconnectFromHost();
        return;
      case Ending::reset:
        closing_ = true;
        resetPending_ = true;
        // The buffer may be empty already, and then no bytesWritten signal would follow. The
        // second call handles the pending flag and returns, as busy_ is false.
        pump();
        return;
      case Ending::drain:
        closing_ = true;
        drainPending_ = true;
        pump();
        return;
    }
  }

  // Answers a request that cannot be served and closes the connection.
  void fail(int status, const QByteArray& kept, bool truncated) {
    // Recorded before buffer_ is cleared; the rest of the request is discarded by read once
    // closing_ is set.
    record(kept, false, truncated);
    qCInfo(lc).noquote() << address() << "request refused with" << status;
    keepAlive_ = false;
    buffer_.clear();
    const QByteArray body = QByteArray::fromStdString(
        FirmwareApi::envelope(QString(), LapiCode::invalidParameter).dump());
    respond(status, "application/json; charset=UTF-8", body, {}, Ending::drain);
  }

  QTcpSocket* socket_;
  FirmwareServer& server_;
  Camera& camera_;
  QString peer_;
  QTimer idle_;
  QByteArray buffer_;
  QByteArray body_;
  QByteArray dripping_;
  // Bytes of body_ already handed to the socket; it runs from 0 to limit_, which is at most the
  // size of body_.
  qsizetype sent_ = 0;
  qsizetype limit_ = 0;
  Ending ending_ = Ending::keepOpen;
  bool keepAlive_ = true;
  // Set while an answer is going out or withheld; pump clears it when the body is through.
  bool busy_ = false;
  bool closing_ = false;
  bool silent_ = false;
  bool continued_ = false;
  bool formatted_ = false;
  bool resetPending_ = false;
  bool drainPending_ = false;
  bool inNext_ = false;
};
}  // namespace

// Nothing listens yet after construction; that takes a call of updateListening.
FirmwareServer::FirmwareServer(Camera& camera, FirmwareKey& key, quint16 port, QObject* parent)
    : QObject(parent), camera_(camera), port_(port), api_(camera, key) {
  back_.setSingleShot(true);
  connect(&back_, &QTimer::timeout, this, [this] {
    // Cleared first, as updateListening does not listen while it is set.
    away_ = false;
    if (auto error = updateListening()) {
      qCWarning(lc).noquote() << *error;
    }
    qCInfo(lc).noquote() << camera_.settings().address.toString() << "firmware answers again";
  });
  connect(&server_, &QTcpServer::newConnection, this, &FirmwareServer::accept);
}

std::optional<QString> FirmwareServer::updateListening() {
  const bool wanted =
      camera_.hasFirmware() && camera_.firmware().fault != FirmwareFault::refuse && !away_;
  // Closing the listener leaves accepted sockets open, so they are dropped separately. A call that
  // finds the wanted state already in place changes no connection.
  if (!wanted && server_.isListening()) {
    server_.close();
    dropConnections(nullptr);
  } else if (wanted && !server_.isListening() &&
             !server_.listen(camera_.settings().address, port_)) {
    camera_.firmwareReachable = false;
    return QStringLiteral("firmware of %1 cannot listen on port %2: %3")
        .arg(camera_.settings().address.toString())
        .arg(port_)
        .arg(server_.errorString());
  }
  camera_.firmwareReachable = server_.isListening();
  return std::nullopt;
}

void FirmwareServer::goAway(QTcpSocket* socket) {
  // Set at once, so that an updateListening call during the wait does not open the port early. A
  // further format restarts the timer; 2.5 seconds become 2,500 ms.
  away_ = true;
  server_.close();
  camera_.firmwareReachable = false;
  dropConnections(socket);
  const double seconds = camera_.firmware().formatSeconds;
  qCInfo(lc).noquote() << camera_.settings().address.toString()
                       << "firmware away after a format for" << seconds << "s";
  back_.start(static_cast<int>(seconds * 1000));
}

void FirmwareServer::dropConnections(QTcpSocket* except) {
  // Accepted sockets are children of the QTcpServer. abort makes peerClosed run at once, but
  // deletion is put off with deleteLater, so the pointers in this list stay valid.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
    if (socket != except) {
      socket->abort();
    }
  }
}

void FirmwareServer::accept() {
  // Takes all waiting connections. The new object needs no owner here, since its socket is its
  // parent.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    new Connection(socket, *this);
  }
}
