#include "models/tesmo_api_caller.h"

#include <QList>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <coroutine>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "models/extensions.h"
#include "models/request_deadline.h"
#include "models/socket_wakeup.h"

namespace {
Q_LOGGING_CATEGORY(lc, "tesmo_api_caller")

using Json = nlohmann::json;
// What the program writes keeps its members in the order written.
using OrderedJson = nlohmann::ordered_json;

const QString couldNotConnect = QStringLiteral("Could not connect to device.");

enum class Mode { get, post, postWithoutListening };

// What one connection brought.
struct Outcome {
  QByteArray received;
  bool connected = false;
  // Every byte of the request went out to the agent.
  bool delivered = false;
  // A socket failure; the agent closing its side is the normal end and not one.
  std::optional<SocketException> failure;
  // The reply went beyond what the operation accepts (its header or its body).
  bool tooLarge = false;
  // The request ran out of its time (RequestDeadline); `failure` says so.
  bool tooSlow = false;
};

// Follows a reply as it arrives: where its header ends, what length it announces, and whether
// it is whole or more than the operation takes. Linear in the reply: only new bytes are searched.
class ReplyProgress {
 public:
  enum State { more, whole, tooLarge };

  explicit ReplyProgress(qsizetype maxBody) : maxBody_(maxBody) {}

  State update(QByteArray& received) {
    if (headerEnd_ < 0) {
      headerEnd_ = received.indexOf("\r\n\r\n", std::max<qsizetype>(0, searched_ - 3));
      searched_ = received.size();
      if (headerEnd_ < 0) {
        return received.size() > TesmoApiCaller::maxHeaderBytes ? tooLarge : more;
      }
      // A header that came in one read is held to the cap as one that came in many.
      if (headerEnd_ + 4 > TesmoApiCaller::maxHeaderBytes) {
        return tooLarge;
      }
      announced_ = TesmoApiCaller::contentLength(received.left(headerEnd_ + 4));
      if (announced_ && *announced_ > maxBody_) {
        return tooLarge;
      }
      if (announced_) {
        received.reserve(headerEnd_ + 4 + *announced_);
      }
    }
    const qsizetype body = received.size() - (headerEnd_ + 4);
    if (announced_) {
      return body >= *announced_ ? whole : more;
    }
    return body > maxBody_ ? tooLarge : more;
  }

  // The body bytes among `received` (none while the header is not whole).
  qsizetype bodyBytes(const QByteArray& received) const {
    return headerEnd_ < 0 ? 0 : received.size() - (headerEnd_ + 4);
  }

 private:
  qsizetype maxBody_;
  qsizetype headerEnd_ = -1;
  qsizetype searched_ = 0;
  std::optional<qint64> announced_;
};

// Moves what the socket holds to the end of `buffer`, read straight into its free space. The
// buffer at least doubles when it grows, up to `most`, what the operation takes: a large reply
// (the logs archive) is not copied over and over on its way in, and a reply cut at the cap has
// not reserved twice the cap first.
void appendAvailable(QTcpSocket& socket, QByteArray& buffer, qsizetype most) {
  const qint64 available = socket.bytesAvailable();
  if (available <= 0) {
    return;
  }
  const qsizetype start = buffer.size();
  const qsizetype needed = start + available;
  if (needed > buffer.capacity()) {
    buffer.reserve(std::max(needed, std::min(2 * buffer.capacity(), most)));
  }
  buffer.resize(needed);
  const qint64 read = socket.read(buffer.data() + start, available);
  buffer.resize(start + std::max<qint64>(read, 0));
}

// The values of a reply's bytes as a log line shows them: all of a short reply; of a long one only
// the first, about 4 KiB of text, and its length (a list of a megabyte's values cost 100 MB).
QString byteValues(const QByteArray& bytes) {
  constexpr qsizetype shown = 4096 / 5;  // "255, " is five characters
  QStringList values;
  const QByteArray first = bytes.first(std::min(bytes.size(), shown));
  values.reserve(first.size());
  for (const char byte : first) {
    values.append(QString::number(static_cast<quint8>(byte)));
  }
  const QString list = QLatin1Char('[') + values.join(QStringLiteral(", "));
  if (bytes.size() <= shown) {
    return list + QLatin1Char(']');
  }
  return list + QStringLiteral("… (%1 bytes in all)").arg(bytes.size());
}

}  // namespace

struct TesmoApiCaller::Connections : OpenSockets {
  std::function<void()> onProgress;

  // Bytes went out or came in: a sign of life, reported while the owner is there.
  void progressed() const {
    if (onProgress && !ownerGone) {
      onProgress();
    }
  }
};

namespace {

using Connections = TesmoApiCaller::Connections;

// Opens a connection, writes the request and, unless told not to listen, collects the reply
// until the agent closes the connection or the announced length has arrived; a reply beyond
// `maxBody` is cut off.
QCoro::Task<Outcome> exchange(QString address, QByteArray request, Mode mode, qsizetype maxBody,
                              std::shared_ptr<Connections> connections) {
  Outcome outcome;
  std::unique_ptr<QTcpSocket, SocketDisposer> socket(new QTcpSocket);
  QTcpSocket* const raw = socket.get();
  // The agent is on the LAN: a proxy of the computer (for the web) is never the way to it.
  raw->setProxy(QNetworkProxy::NoProxy);
  SocketWakeup wakeup(raw);
  connections->open.append(raw);
  qint64 written = 0;
  bool ended = false;
  ReplyProgress progress(maxBody);
  const qsizetype most = TesmoApiCaller::maxHeaderBytes + 4 + maxBody;
  // No drip holds a call for ever, nor an agent that never answers: the user's Cancel is not the
  // only way out.
  RequestDeadline deadline(
      [&] { return written + progress.bodyBytes(outcome.received); },
      [&, raw] {
        outcome.tooSlow = true;
        outcome.failure.emplace(QStringLiteral("%1, address = %2, port = %3")
                                    .arg(RequestDeadline::failureText(), address)
                                    .arg(TesmoApiCaller::port));
        ended = true;
        raw->disconnect();
        raw->abort();
        wakeup.notify();
      });

  QObject::connect(raw, &QAbstractSocket::connected, raw, [&, raw] {
    outcome.connected = true;
    raw->write(request);
    wakeup.notify();
  });
  QObject::connect(raw, &QAbstractSocket::bytesWritten, raw, [&](qint64 count) {
    written += count;
    outcome.delivered = written >= request.size();
    connections->progressed();
    wakeup.notify();
  });
  if (mode != Mode::postWithoutListening) {
    QObject::connect(raw, &QIODevice::readyRead, raw, [&, raw] {
      appendAvailable(*raw, outcome.received, most);
      connections->progressed();
      switch (progress.update(outcome.received)) {
        case ReplyProgress::more:
          return;
        case ReplyProgress::tooLarge:
          outcome.tooLarge = true;
          break;
        case ReplyProgress::whole:
          break;
      }
      ended = true;
      raw->disconnect();
      raw->abort();
      wakeup.notify();
    });
  }
  QObject::connect(raw, &QAbstractSocket::errorOccurred, raw,
                   [&, raw](QAbstractSocket::SocketError error) {
                     if (error != QAbstractSocket::RemoteHostClosedError && !outcome.failure) {
                       outcome.failure.emplace(QStringLiteral("%1, address = %2, port = %3")
                                                   .arg(raw->errorString(), address)
                                                   .arg(TesmoApiCaller::port));
                     }
                     wakeup.notify();
                   });
  QObject::connect(raw, &QAbstractSocket::stateChanged, raw,
                   [&](QAbstractSocket::SocketState state) {
                     if (state == QAbstractSocket::UnconnectedState) {
                       ended = true;
                     }
                     wakeup.notify();
                   });

  deadline.start();
  raw->connectToHost(address, TesmoApiCaller::port);
  const auto finished = [&] {
    return ended || (mode == Mode::postWithoutListening && outcome.delivered);
  };
  while (!finished()) {
    co_await wakeup.next();
  }
  deadline.stop();
  if (mode != Mode::postWithoutListening && !outcome.tooLarge && !outcome.tooSlow &&
      raw->isReadable()) {
    appendAvailable(*raw, outcome.received, most);
    outcome.tooLarge = progress.update(outcome.received) == ReplyProgress::tooLarge;
  }
  connections->release(raw);
  if (mode == Mode::postWithoutListening && outcome.delivered) {
    // The data is with the operating system: a graceful close still delivers it.
    raw->disconnectFromHost();
  }
  co_return outcome;
}

QByteArray getRequest(const QString& path) {
  return (QStringLiteral("GET ") + path +
          QStringLiteral(" HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"))
      .toUtf8();
}

QByteArray postHeader(const QString& path, qsizetype bodyLength) {
  return (QStringLiteral("POST ") + path +
          QStringLiteral(" HTTP/1.1\r\nConnection: close\r\nContent-Length: ") +
          QString::number(bodyLength) + QStringLiteral("\r\n\r\n"))
      .toUtf8();
}

using AgentResponse = TesmoApiCaller::Reply;

QCoro::Task<AgentResponse> requestGet(QString address, QString path, qsizetype maxBody,
                                      std::shared_ptr<Connections> connections) {
  Outcome outcome =
      co_await exchange(address, getRequest(path), Mode::get, maxBody, std::move(connections));
  if (!outcome.failure && outcome.received.isEmpty()) {
    outcome.failure.emplace(
        QStringLiteral("The connection ended without an answer, address = %1").arg(address));
  }
  if (outcome.failure) {
    qCWarning(lc).noquote() << QStringLiteral("_requestGet uri: ") + path;
    qCWarning(lc).noquote() << QStringLiteral("_requestGet ex: ") + outcome.failure->toString();
    throw TesmoApiException(couldNotConnect, *outcome.failure);
  }
  if (outcome.tooLarge) {
    qCWarning(lc).noquote() << QStringLiteral(
                                   "_requestGet uri: %1: the reply is larger than %2 bytes")
                                   .arg(path)
                                   .arg(maxBody);
    throw TesmoApiException(QStringLiteral("Invalid data received."));
  }
  co_return TesmoApiCaller::readReply(std::move(outcome.received));
}

// A command: the reply is not read for its content, but the request must reach the agent.
QCoro::Task<> requestPost(QString address, QString path, QByteArray body,
                          std::shared_ptr<Connections> connections) {
  const QByteArray request = postHeader(path, body.size()) + body;
  const Outcome outcome = co_await exchange(address, request, Mode::post,
                                            TesmoApiCaller::maxJsonBytes, std::move(connections));
  if (!outcome.received.isEmpty()) {
    qCInfo(lc).noquote() << QStringLiteral("POST ret: ") + byteValues(outcome.received);
  }
  if (outcome.failure) {
    qCWarning(lc).noquote() << QStringLiteral("_requestPost uri: ") + path;
    qCWarning(lc).noquote() << QStringLiteral("_requestPost ex: ") + outcome.failure->toString();
  }
  // An agent that drops the connection after it has the whole request did get the command; one
  // that kept it past its time may have done anything, and is not taken at its word.
  if (!outcome.delivered || outcome.tooSlow) {
    throw outcome.failure ? TesmoApiException(couldNotConnect, *outcome.failure)
                          : TesmoApiException(couldNotConnect);
  }
}

QCoro::Task<> requestPostWithoutListening(QString address, QByteArray bytes,
                                          std::shared_ptr<Connections> connections) {
  const QString path = QStringLiteral("/QR_coad");
  const QByteArray request = postHeader(path, bytes.size()) + bytes;
  const Outcome outcome =
      co_await exchange(address, request, Mode::postWithoutListening, 0, std::move(connections));
  if (outcome.failure) {
    qCWarning(lc).noquote() << QStringLiteral("_requestPostWithoutListening uri: ") + path;
    qCWarning(lc).noquote() << QStringLiteral("_requestPostWithoutListening ex: ") +
                                   outcome.failure->toString();
  }
  if (!outcome.delivered) {
    throw outcome.failure ? TesmoApiException(couldNotConnect, *outcome.failure)
                          : TesmoApiException(couldNotConnect);
  }
}

QByteArray compactJson(const OrderedJson& value) {
  return QByteArray::fromStdString(value.dump());
}

// An integer member that fits the field; anything else keeps the default.
void takeInteger(const Json& object, const char* name, qint64& field) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) {
    return;
  }
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
      field = static_cast<qint64>(value);
    }
    return;
  }
  field = found->get<std::int64_t>();
}

QCoro::Task<ServerInfo> requestServerInfo(QString address,
                                          std::shared_ptr<Connections> connections) {
  const AgentResponse response = co_await requestGet(
      address, QStringLiteral("/ServerInfo"), TesmoApiCaller::maxJsonBytes, std::move(connections));
  co_return TesmoApiCaller::serverInfo(response.body);
}

QCoro::Task<bool> streamIntegration(QString address, std::shared_ptr<Connections> connections) {
  const AgentResponse response =
      co_await requestGet(address, QStringLiteral("/StreamIntegration"),
                          TesmoApiCaller::maxJsonBytes, std::move(connections));
  QString text;
  try {
    text = decodeUtf8Strictly(response.body);
  } catch (const FormatException&) {
    throw TesmoApiException(QStringLiteral("GET /StreamIntegration is unimplemented."));
  }
  const Json value = parseJson(text);
  if (!value.is_object()) {
    co_return false;
  }
  const auto enabled = value.find("Enabled");
  co_return enabled != value.end() && enabled->is_boolean() && enabled->get<bool>();
}

// The status code of a reply's status line ("HTTP/1.1 200 OK"), or 0 when it has none.
int statusCode(const QString& header) {
  const QStringView line = QStringView(header).left(header.indexOf(QLatin1Char('\r')));
  const auto parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return parts.size() >= 2 && parts[0].startsWith(QLatin1String("HTTP/")) ? parts[1].toInt() : 0;
}

// A file the agent sends (registration file, logs archive): only a 200 reply carries it. An error
// page saved as a backup would pass for the file.
QCoro::Task<QByteArray> file(QString address, QString path, qsizetype maxBody,
                             std::shared_ptr<Connections> connections) {
  const AgentResponse response =
      co_await requestGet(address, path, maxBody, std::move(connections));
  const int status = statusCode(response.header);
  if (status != 200) {
    qCWarning(lc).noquote()
        << QStringLiteral("GET %1 answered with status %2.").arg(path).arg(status);
    throw TesmoApiException(
        QStringLiteral("GET %1 answered with status %2.").arg(path).arg(status));
  }
  co_return response.body;
}

QCoro::Task<std::optional<QString>> customConfig(QString address,
                                                 std::shared_ptr<Connections> connections) {
  const AgentResponse response =
      co_await requestGet(address, QStringLiteral("/CustomConfig"), TesmoApiCaller::maxFileBytes,
                          std::move(connections));
  if (response.header.contains(QStringLiteral("404"))) {
    co_return std::nullopt;
  }
  co_return decodeUtf8Strictly(response.body);
}

QCoro::Task<> logInInfo(QString address, QString user, QString password,
                        std::shared_ptr<Connections> connections) {
  OrderedJson credentials;
  credentials["User"] = user.toStdString();
  credentials["Password"] = password.toStdString();
  const QString encrypted =
      co_await AesEncryption::encryptCloudRecIni(QString::fromStdString(credentials.dump()));
  co_await requestPost(address, QStringLiteral("/LogIn"), encrypted.toUtf8(),
                       std::move(connections));
}

QByteArray enabledBody(bool enabled) {
  OrderedJson value;
  value["Enabled"] = enabled;
  return compactJson(value);
}

}  // namespace

std::optional<qint64> TesmoApiCaller::contentLength(const QByteArray& header) {
  for (const QByteArray& line : header.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length") {
      continue;
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    bool ok = false;
    const qint64 length = value.size() <= 18 ? value.toLongLong(&ok) : -1;
    return ok && length >= 0 && !value.startsWith('+') ? std::optional<qint64>(length)
                                                       : std::nullopt;
  }
  return std::nullopt;
}

TesmoApiCaller::Reply TesmoApiCaller::readReply(QByteArray received) {
  // A reply that ends right after the empty line has an empty body, which is no error.
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end < 0) {
    throw TesmoApiException(QStringLiteral("Invalid data received."));
  }
  if (end + 4 > maxHeaderBytes) {
    throw TesmoApiException(QStringLiteral("Invalid data received."));
  }
  Reply reply;
  reply.header = decodeUtf8Strictly(received.left(end + 4));
  const std::optional<qint64> announced = contentLength(received.left(end + 4));
  const qsizetype body = received.size() - (end + 4);
  if (announced && body < *announced) {
    throw TesmoApiException(
        couldNotConnect,
        SocketException(QStringLiteral("The reply ended after %1 of the %2 bytes it announced")
                            .arg(body)
                            .arg(*announced)));
  }
  // Dropping the header in place keeps a large body (the logs archive) in its one buffer.
  received.remove(0, end + 4);
  if (announced) {
    received.truncate(*announced);
  }
  reply.body = std::move(received);
  return reply;
}

ServerInfo TesmoApiCaller::serverInfo(const QByteArray& body) {
  QString text;
  try {
    text = decodeUtf8Strictly(body);
  } catch (const FormatException&) {
    throw TesmoApiException(QStringLiteral("GET /ServerInfo is unimplemented."));
  }
  Json value;
  try {
    value = parseJson(text);
    qCInfo(lc).noquote() << QStringLiteral("body.length: %1").arg(text.size());
    qCInfo(lc).noquote() << QStringLiteral("body: ") + forLog(text);
  } catch (const FormatException& error) {
    qCInfo(lc).noquote() << QStringLiteral("Error(getServerInfo): ") + error.toString();
  }
  ServerInfo info;
  if (value.is_object()) {
    takeInteger(value, "APIVersion", info.apiVersion);
    takeInteger(value, "Enabled", info.enabled);
    takeInteger(value, "ClientStatus", info.clientStatus);
    const auto rights = value.find("AdminRightsHeld");
    if (rights != value.end() && rights->is_boolean()) {
      info.adminRightsHeld = rights->get<bool>();
    }
  }
  return info;
}

TesmoApiCaller::TesmoApiCaller(QString ipAddress)
    : ipAddress_(std::move(ipAddress)), connections_(std::make_shared<Connections>()) {}

TesmoApiCaller::~TesmoApiCaller() {
  connections_->endAll();
}

void TesmoApiCaller::setOnProgress(std::function<void()> onProgress) {
  connections_->onProgress = std::move(onProgress);
}

QCoro::Task<ServerInfo> TesmoApiCaller::getServerInfo() {
  return requestServerInfo(ipAddress_, connections_);
}

QCoro::Task<bool> TesmoApiCaller::getStreamIntegration() {
  return streamIntegration(ipAddress_, connections_);
}

QCoro::Task<QByteArray> TesmoApiCaller::getConfig() {
  return file(ipAddress_, QStringLiteral("/Config"), maxFileBytes, connections_);
}

QCoro::Task<QByteArray> TesmoApiCaller::getLogs() {
  return file(ipAddress_, QStringLiteral("/Logs"), maxLogsBytes, connections_);
}

QCoro::Task<std::optional<QString>> TesmoApiCaller::getCustomConfig() {
  return customConfig(ipAddress_, connections_);
}

QCoro::Task<> TesmoApiCaller::setClientEnabled(bool enabled) {
  return requestPost(ipAddress_, QStringLiteral("/Enabled"), enabledBody(enabled), connections_);
}

QCoro::Task<> TesmoApiCaller::setStreamIntegration(bool enabled) {
  return requestPost(ipAddress_, QStringLiteral("/StreamIntegration"), enabledBody(enabled),
                     connections_);
}

QCoro::Task<> TesmoApiCaller::setVideoSettings() {
  OrderedJson value;
  value["InitializationRequested"] = true;
  return requestPost(ipAddress_, QStringLiteral("/VideoSettings"), compactJson(value),
                     connections_);
}

QCoro::Task<> TesmoApiCaller::setLogInInfo(QString user, QString password) {
  return logInInfo(ipAddress_, std::move(user), std::move(password), connections_);
}

QCoro::Task<> TesmoApiCaller::setConnectionInfo(QString info) {
  return requestPost(ipAddress_, QStringLiteral("/QR_coad"), info.toUtf8(), connections_);
}

QCoro::Task<> TesmoApiCaller::setCustomConfig(QString text) {
  return requestPost(ipAddress_, QStringLiteral("/CustomConfig"), text.toUtf8(), connections_);
}

QCoro::Task<> TesmoApiCaller::setIniFileValues(QByteArray bytes) {
  return requestPostWithoutListening(ipAddress_, std::move(bytes), connections_);
}
