#include "models/local_device_connector.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/delays.h"
#include "models/digest_authentication.h"
#include "models/extensions.h"
#include "models/http_response_reader.h"
#include "models/lapi_json.h"
#include "models/request_deadline.h"
#include "models/socket_wakeup.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_connector")

void logInfo(const QString& line) {
  qCInfo(lc).noquote() << line;
}

template <typename Map>
QString mapText(const Map& map) {
  QStringList entries;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    entries.append(it.key() + QStringLiteral(": ") + it.value());
  }
  return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// --- Response decoding -----------------------------------------------------------------------

QString charsetOf(const QString& contentType) {
  for (const QString& part : contentType.split(QLatin1Char(';'))) {
    const QString trimmed = part.trimmed();
    if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
      // 8 is the length of "charset=". From text/plain; Charset="UTF-8" the result is utf-8:
      // quotes removed and lower case, as HttpResponse::text() compares exact names.
      QString value = trimmed.mid(8).trimmed();
      value.remove(QLatin1Char('"'));
      return value.toLower();
    }
  }
  return {};
}

// The decoded body, or the JSON reader's format error.
Json decodeOrThrow(const HttpResponse& response) {
  return parseJson(response.text());
}

// The decoded body, or nothing (logged as "Error(<name>): ...") when it is not JSON.
std::optional<Json> decodeOrLog(const HttpResponse& response, const char* name) {
  try {
    return parseJson(response.text());
  } catch (const FormatException& error) {
    logInfo(QStringLiteral("Error(%1): ").arg(QLatin1String(name)) + error.toString());
  } catch (const DecodingException& error) {
    logInfo(QStringLiteral("Error(%1): ").arg(QLatin1String(name)) + error.toString());
  }
  return std::nullopt;
}

QString jsonText(const Json& value) {
  return QString::fromStdString(value.dump());
}

// HTTP 200 and the three LAPI codes 0.
bool lapiSucceeded(const HttpResponse& response, const Json& value) {
  return response.statusCode == 200 && lapi::passesCodeTest(value);
}

// The body as a log line shows it: at most 4 KiB of it.
QString bodyForLog(const HttpResponse& response) {
  // Binary answers are reported by their size, so that logging one does not make an otherwise good
  // request fail.
  try {
    return forLog(response.text());
  } catch (const DecodingException&) {
    return QStringLiteral("(%1 bytes that are not text)").arg(response.bytes.size());
  }
}

void logResponse(const HttpResponse& response, bool withBody = true) {
  logInfo(QStringLiteral("response.statusCode: %1").arg(response.statusCode));
  logInfo(QStringLiteral("response.headers: ") + mapText(response.headers));
  if (withBody) {
    logInfo(QStringLiteral("response.body: ") + bodyForLog(response));
  }
}

const QString notImplemented = QStringLiteral("This function is not implemented.");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Response

QString HttpResponse::text() const {
  // The name is looked up in lower case, as HttpResponseReader stores it. UTF-8 is decoded
  // strictly and ASCII is checked byte by byte; any other charset, or none, is read as Latin-1,
  // where every byte is a character and nothing can fail.
  const QString charset = charsetOf(headers.value(QStringLiteral("content-type")));
  if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
    try {
      return decodeUtf8Strictly(bytes);
    } catch (const FormatException& error) {
      // Changed into another type so that callers can tell undecodable bytes from malformed JSON:
      // bodyForLog() catches only the former.
      throw DecodingException(error.message());
    }
  }
  if (charset == QLatin1String("us-ascii") || charset == QLatin1String("ascii")) {
    for (const char byte : bytes) {
      // char may be signed, and then a byte such as 0xE9 would be negative and pass a plain
      // comparison with 127.
      if (static_cast<unsigned char>(byte) > 127) {
        throw DecodingException(
            QStringLiteral("Invalid value in input: %1").arg(static_cast<unsigned char>(byte)));
      }
    }
  }
  return QString::fromLatin1(bytes);
}

// ---------------------------------------------------------------------------------------------
// Transport

struct LocalDeviceConnector::Requests : OpenSockets {};

namespace {

using Requests = LocalDeviceConnector::Requests;

// One request on a connection of its own, and its whole answer.
QCoro::Task<HttpResponse> exchange(QString host, quint16 port, QByteArray request,
                                   qsizetype maxBody, std::shared_ptr<Requests> requests) {
  std::unique_ptr<QTcpSocket, SocketDisposer> socket(new QTcpSocket);
  QTcpSocket* const raw = socket.get();
  // The camera is on the LAN: a proxy of the computer (for the web) is never the way to it.
  raw->setProxy(QNetworkProxy::NoProxy);
  SocketWakeup wakeup(raw);
  HttpResponseReader reader(maxBody);
  std::optional<QString> failure;
  bool ended = false;
  requests->open.append(raw);

  // A peer that sends nothing for this long has gone; every byte it sends starts the wait again.
  QTimer silence;
  silence.setSingleShot(true);
  // Shrunk with the other waits in tests, but never below what a busy machine needs to answer.
  silence.setInterval(std::max(delays::scaled(30000ms), std::chrono::milliseconds(2000)));
  QObject::connect(&silence, &QTimer::timeout, raw, [&] {
    failure = QStringLiteral("No answer for %1 s.").arg(30);
    raw->abort();
    wakeup.notify();
  });
  // Each byte restarts the silence, so a drip never ends it; this bounds the whole request.
  qint64 written = 0;
  RequestDeadline deadline([&] { return written + reader.bodyBytes(); },
                           [&] {
                             failure = RequestDeadline::failureText();
                             raw->abort();
                             wakeup.notify();
                           });
  QObject::connect(raw, &QAbstractSocket::connected, raw, [&] {
    raw->write(request);
    silence.start();
  });
  QObject::connect(raw, &QAbstractSocket::bytesWritten, raw, [&](qint64 count) {
    written += count;
    silence.start();
  });
  QObject::connect(raw, &QIODevice::readyRead, raw, [&] {
    silence.start();
    reader.read(*raw);
    if (reader.complete() || reader.error()) {
      wakeup.notify();
    }
  });
  QObject::connect(raw, &QAbstractSocket::errorOccurred, raw,
                   [&](QAbstractSocket::SocketError error) {
                     // The peer closing its side ends a body that runs to the close.
                     if (error != QAbstractSocket::RemoteHostClosedError && !failure) {
                       failure = raw->errorString();
                     }
                     wakeup.notify();
                   });
  QObject::connect(raw, &QAbstractSocket::stateChanged, raw,
                   [&](QAbstractSocket::SocketState state) {
                     if (state == QAbstractSocket::UnconnectedState) {
                       ended = true;
                       wakeup.notify();
                     }
                   });
  silence.start();
  deadline.start();
  raw->connectToHost(host, port);
  while (!ended && !failure && !reader.complete() && !reader.error()) {
    co_await wakeup.next();
  }
  silence.stop();
  deadline.stop();
  if (!failure && !reader.complete() && !reader.error()) {
    reader.read(*raw);
    reader.finish();
  }
  requests->release(raw);
  const QString where = QStringLiteral(", address = %1, port = %2").arg(host).arg(port);
  if (failure) {
    throw HttpClientException(*failure + where);
  }
  if (reader.error()) {
    throw HttpClientException(*reader.error() + where);
  }
  HttpResponse response;
  response.statusCode = reader.statusCode();
  response.headers = reader.headers();
  response.bytes = reader.takeBody();
  co_return response;
}

QByteArray requestBytes(const QString& method, const QString& host, quint16 port,
                        const QByteArray& target, const QString& authorization,
                        const QByteArray& body, bool hasBody) {
  // `target` has to arrive percent-encoded, as it goes into the request line unchanged. Port 80,
  // the default of HTTP, is left out of the Host line.
  QByteArray head = method.toLatin1() + ' ' + target + " HTTP/1.1\r\nHost: " + host.toUtf8();
  if (port != 80) {
    head += ':' + QByteArray::number(port);
  }
  head += "\r\nConnection: close\r\n";
  if (!authorization.isEmpty()) {
    head += "Authorization: " + authorization.toUtf8() + "\r\n";
  }
  // hasBody, not the body's size, decides: a PUT without content, such as the one of logIn(),
  // still sends Content-Length: 0, which tells the camera not to wait for more.
  if (hasBody) {
    head += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n";
  }
  return head + "\r\n" + body;
}

}  // namespace

LocalDeviceConnector::LocalDeviceConnector()
    : random([] { return QRandomGenerator::system()->bounded(quint32(4294967295u)); }),
      requests_(std::make_shared<Requests>()) {}

LocalDeviceConnector::~LocalDeviceConnector() {
  // Requests still waiting share this object, so it stays valid for them after the connector is
  // gone; their sockets are ended here.
  requests_->endAll();
}

std::unique_ptr<LocalDeviceConnector> LocalDeviceConnector::fromVendor(const QString& vendor) {
  // The name is compared exactly, with case; any other vendor, an empty name included, gets the
  // Vivotek connector, whose logIn() succeeds without a request.
  if (vendor == QLatin1String("Uniview")) {
    return std::make_unique<UniviewLocalDeviceConnector>();
  }
  return std::make_unique<VivotekLocalDeviceConnector>();
}

std::unique_ptr<LocalDeviceConnector> LocalDeviceConnector::forCamera(const QString& vendor,
                                                                      const QString& ipAddress,
                                                                      const QString& userName,
                                                                      const QString& password) {
  std::unique_ptr<LocalDeviceConnector> connector = fromVendor(vendor);
  connector->ipAddress = ipAddress;
  connector->userName = userName;
  connector->password = password;
  return connector;
}

QCoro::Task<HttpResponse> LocalDeviceConnector::requestHttpGet(QString host, QString path,
                                                               std::optional<QString> query,
                                                               qsizetype maxBody) {
  return request(QStringLiteral("GET"), std::move(host), std::move(path), std::move(query), {},
                 maxBody);
}

QCoro::Task<HttpResponse> LocalDeviceConnector::requestHttpPost(QString host, QString path,
                                                                QString body) {
  return request(QStringLiteral("POST"), std::move(host), std::move(path), {}, body.toUtf8(),
                 defaultMaxBody);
}

QCoro::Task<HttpResponse> LocalDeviceConnector::requestHttpPut(QString host, QString path,
                                                               QString body) {
  return request(QStringLiteral("PUT"), std::move(host), std::move(path), {}, body.toUtf8(),
                 defaultMaxBody);
}

QCoro::Task<HttpResponse> LocalDeviceConnector::request(QString method, QString host, QString path,
                                                        std::optional<QString> query,
                                                        QByteArray body, qsizetype maxBody) {
  // A QUrl holding only path and query encodes to the request target: /a with the query
  // FilePath=/x y gives /a?FilePath=/x%20y.
  QUrl url;
  url.setPath(path);
  if (query) {
    url.setQuery(*query);
  }
  const QByteArray target = url.toEncoded();
  const bool hasBody = method != QLatin1String("GET");
  // Copied before the first wait, so both exchanges use the same port and the same list whatever
  // happens to the members meanwhile.
  const quint16 port = this->port;
  std::shared_ptr<Requests> requests = requests_;
  // Sent without credentials, because the Digest answer needs the nonce from the camera's
  // challenge. Any status but 401, errors such as 404 included, goes back to the caller as it is.
  HttpResponse first = co_await exchange(
      host, port, requestBytes(method, host, port, target, {}, body, hasBody), maxBody, requests);
  if (first.statusCode != 401) {
    co_return first;
  }
  const auto challenge = first.headers.constFind(QStringLiteral("www-authenticate"));
  // A 401 that cannot be answered will not pass by asking again: it is an authentication
  // failure, not a camera that does not answer yet.
  if (challenge == first.headers.constEnd()) {
    throw AuthenticationException(QStringLiteral("The camera answered 401 without a challenge."));
  }
  // Challenges of other schemes leave the map empty, so a camera that offers only Basic is refused
  // below and the password is not sent in the clear.
  const ChallengeParameters parameters = authenticationHeaders(*challenge);
  logInfo(QStringLiteral("headers: ") + mapText(parameters));
  if (parameters.isEmpty()) {
    throw AuthenticationException(
        QStringLiteral("The camera's challenge is not a Digest challenge."));
  }
  const QString authorization = authorizationString(method, path, parameters);
  HttpResponse second = co_await exchange(
      host, port, requestBytes(method, host, port, target, authorization, body, hasBody), maxBody,
      requests);
  // There is no third attempt: the credentials were already part of this request, so a second 401
  // ends with an exception.
  if (second.statusCode == 401) {
    throw AuthenticationException(QStringLiteral("Password error."));
  }
  co_return second;
}

ChallengeParameters LocalDeviceConnector::authenticationHeaders(const QString& challenge) {
  return digest_authentication::challengeParameters(challenge);
}

QString LocalDeviceConnector::authorizationString(const QString& method, const QString& uri,
                                                  const ChallengeParameters& parameters) {
  return digest_authentication::authorization(method, uri, parameters, userName, password,
                                              nonceCount_, random);
}

// The operations a vendor's connector may lack.
namespace {
template <typename T>
QCoro::Task<T> notImplementedTask() {
  // Inside a coroutine the exception is stored in the task and reaches the caller at co_await, not
  // at the call.
  throw LocalDeviceException(notImplemented);
  // Not reached, but co_return is what makes this function a coroutine; without it the exception
  // would leave the call directly.
  co_return T{};
}
}  // namespace

QCoro::Task<SDCardQuotas> LocalDeviceConnector::getSDCardQuotas() {
  return notImplementedTask<SDCardQuotas>();
}
QCoro::Task<bool> LocalDeviceConnector::setSDCardQuotas(qint64, qint64, qint64, qint64) {
  return notImplementedTask<bool>();
}
QCoro::Task<QString> LocalDeviceConnector::getLogsFileURL() {
  return notImplementedTask<QString>();
}
QCoro::Task<QByteArray> LocalDeviceConnector::getLogsFileValues(QString) {
  return notImplementedTask<QByteArray>();
}
QCoro::Task<Json> LocalDeviceConnector::getNetworkInterface() {
  return notImplementedTask<Json>();
}
QCoro::Task<bool> LocalDeviceConnector::setNetworkInterface(Json) {
  return notImplementedTask<bool>();
}
QCoro::Task<Json> LocalDeviceConnector::getWiFiConfiguration() {
  return notImplementedTask<Json>();
}
QCoro::Task<bool> LocalDeviceConnector::setWiFiConfiguration(Json&, QString, int, int, QString) {
  return notImplementedTask<bool>();
}
QCoro::Task<bool> LocalDeviceConnector::putWiFiConfiguration(Json) {
  return notImplementedTask<bool>();
}
QCoro::Task<Json> LocalDeviceConnector::getWiFiIPV4() {
  return notImplementedTask<Json>();
}
QCoro::Task<bool> LocalDeviceConnector::putWiFiIPV4(Json) {
  return notImplementedTask<bool>();
}
QCoro::Task<Json> LocalDeviceConnector::getWiFiScanInfo() {
  return notImplementedTask<Json>();
}
QCoro::Task<Json> LocalDeviceConnector::getWiFiLinkStatus() {
  return notImplementedTask<Json>();
}

// ---------------------------------------------------------------------------------------------
// The readers of the firmware's answers

namespace lapi {

bool loggedIn(const HttpResponse& response) {
  const std::optional<Json> value = decodeOrLog(response, "logIn");
  const Json* envelope = value ? member(*value, "Response") : nullptr;
  // The login counts by ResponseCode alone. Wrong credentials do not get this far, as request()
  // throws after the second 401; an answer that is not JSON gives false.
  if (envelope && codeOf(*envelope, "ResponseCode") == 0) {
    logInfo(QStringLiteral("login: succeed!"));
    return true;
  }
  return false;
}

QList<User> users(const HttpResponse& response) {
  QList<User> users;
  Json value;
  try {
    value = decodeOrThrow(response);
  } catch (const Exception& failure) {
    // An answer that cannot be read says nothing about the users: taken for an empty list, it
    // sent the restorer to create a user the camera may have already.
    logInfo(QStringLiteral("Error(getUsers): ") + failure.toString());
    throw LapiException(QStringLiteral("Getting users failed."), failure);
  }
  const Json* envelope = member(value, "Response");
  const Json* data = envelope ? member(*envelope, "Data") : nullptr;
  const Json* count = data ? member(*data, "Num") : nullptr;
  const Json* list = data ? member(*data, "UserDetailInfoList") : nullptr;
  // Readable but without the count or the list: no users. This differs from an unreadable answer,
  // which throws above.
  if (!count || !list) {
    return users;
  }
  if (!count->is_number_integer()) {
    wrongType(*count, "int", "Num");
  }
  if (!list->is_array()) {
    wrongType(*list, "List<dynamic>", "UserDetailInfoList");
  }
  const qint64 num = count->get<qint64>();
  // Num leads, not the list's length: entries past Num are ignored, and Num 3 with two entries
  // throws at index 2 with the range 0..1.
  for (qint64 i = 0; i < num; ++i) {
    if (i >= qint64(list->size())) {
      throw RangeException(QStringLiteral("Invalid value: Not in inclusive range 0..%1: %2")
                               .arg(list->size() - 1)
                               .arg(i));
    }
    const Json& entry = (*list)[size_t(i)];
    // An entry without one of the three members is skipped, while one that has them with a wrong
    // type or null throws in integerOf() or textOf(). The first key is matched as spelt here.
    if (!entry.is_object() || !entry.contains("UerID") || !entry.contains("UserName") ||
        !entry.contains("Level")) {
      continue;
    }
    users.append(
        User{integerOf(entry, "UerID"), textOf(entry, "UserName"), integerOf(entry, "Level")});
  }
  logInfo(QStringLiteral("decoded: %1 users").arg(users.size()));
  return users;
}

PublicKey publicKey(const HttpResponse& response) {
  Json value;
  try {
    value = decodeOrThrow(response);
  } catch (const Exception& failure) {
    throw LapiException(QStringLiteral("Getting public key failed."), failure);
  }
  logInfo(QStringLiteral("decoded: ") + forLog(jsonText(value)));
  const Json* envelope = member(value, "Response");
  const Json* data = envelope ? member(*envelope, "Data") : nullptr;
  if (!data) {
    throw LapiException(QStringLiteral("Making public key failed."));
  }
  PublicKey key;
  // Both parts or none: with one of them missing the key stays empty and the check below throws.
  if (member(*data, "RSAPublicKeyE") && member(*data, "RSAPublicKeyN")) {
    key.exponentHex = textOf(*data, "RSAPublicKeyE");
    key.modulusHex = textOf(*data, "RSAPublicKeyN");
  }
  if (key.exponentHex.isEmpty()) {
    throw LapiException(QStringLiteral("RSA e is empty."));
  }
  return key;
}

bool isJsonObject(const HttpResponse& response, const char* logName) {
  const std::optional<Json> value = decodeOrLog(response, logName);
  return value && value->is_object();
}

bool succeeded(const HttpResponse& response) {
  const Json value = decodeOrThrow(response);
  logInfo(QStringLiteral("decoded: ") + forLog(jsonText(value)));
  return lapiSucceeded(response, value);
}

// The "Data" object of a 200 answer, checked as the quota and log operations check it.
const Json& checkedData(const HttpResponse& response, const Json& value,
                        const QString& statusFailed, const QString& responseMissing,
                        const QString& dataMissing) {
  // The checks go from the outside in, each with the caller's own message. The result refers into
  // `value`, so callers keep the decoded answer in a variable of their own while they use it.
  if (response.statusCode != 200) {
    throw LapiException(statusFailed);
  }
  const Json* envelope = member(value, "Response");
  if (!envelope) {
    throw LapiException(responseMissing);
  }
  const Json* data = member(*envelope, "Data");
  if (!data) {
    throw LapiException(dataMissing);
  }
  return *data;
}

Json decodedAndLogged(const HttpResponse& response) {
  Json value = decodeOrThrow(response);
  logInfo(QStringLiteral("decoded: ") + forLog(jsonText(value)));
  return value;
}

SDCardQuotas sdCardQuotas(const HttpResponse& response) {
  const Json value = decodedAndLogged(response);
  const Json& data = checkedData(response, value, QStringLiteral("Getting storage quota failed."),
                                 QStringLiteral("Getting response failed."),
                                 QStringLiteral("Getting data failed"));
  for (const char* name : {"TotalCapability", "RecordQuota", "PictureQuota", "AIPictureQuota"}) {
    if (!member(data, name)) {
      throw LapiException(QStringLiteral("Quotas not found."));
    }
  }
  for (const char* name : {"RecordQuota", "PictureQuota", "AIPictureQuota"}) {
    // Called for its check alone: a quota that is not an integer throws although just the total is
    // returned.
    integerOf(data, name);
  }
  return SDCardQuotas{integerOf(data, "TotalCapability")};
}

QString logsFileUrl(const HttpResponse& response) {
  const Json value = decodedAndLogged(response);
  const Json& data = checkedData(response, value, QStringLiteral("Getting file URL failed."),
                                 QStringLiteral("Getting response failed"),
                                 QStringLiteral("Getting data failed."));
  if (!member(data, "URL")) {
    throw LapiException(QStringLiteral("Getting URL failed."));
  }
  return textOf(data, "URL");
}

bool logsFilePacked(const HttpResponse& response) {
  const Json value = decodedAndLogged(response);
  const Json& data = checkedData(response, value, QStringLiteral("Getting pack status failed."),
                                 QStringLiteral("Getting response failed."),
                                 QStringLiteral("Getting data failed."));
  const Json* status = member(data, "Status");
  if (!status) {
    throw LapiException(QStringLiteral("Getting status failed."));
  }
  // Any status but the integer 2 gives false, also one of another type, which does not throw here.
  return status->is_number_integer() && status->get<qint64>() == 2;
}

Json object(const HttpResponse& response) {
  Json value = decodeOrThrow(response);
  if (!value.is_object()) {
    wrongType(value, "Map<String, dynamic>", "answer");
  }
  logInfo(QStringLiteral("decoded: ") + forLog(jsonText(value)));
  return value;
}

}  // namespace lapi

// ---------------------------------------------------------------------------------------------
// Uniview

namespace {

const QString usersPath = QStringLiteral("/LAPI/V1.1/System/Security/User");

// OrderedJson keeps the order of insertion, so the members are sent in the order written here;
// plain Json would sort them by name.
OrderedJson publicKeyJson(const PublicKey& key) {
  OrderedJson value;
  value["RSAPublicKeyE"] = key.exponentHex.toStdString();
  value["RSAPublicKeyN"] = key.modulusHex.toStdString();
  return value;
}

}  // namespace

// Encrypts with RSA and PKCS #1 v1.5 padding and returns Base64. The padding is random, so the
// same password gives a different text each time. A modulus of 1024 bits yields 128 bytes, or 172
// Base64 characters, and takes at most 117 bytes of password; a longer one ends in
// CipherException.
QString UniviewLocalDeviceConnector::encryptPassword(const PublicKey& key,
                                                     const QString& password) {
  const auto fail = [](const char* what) {
    // Takes the oldest queued OpenSSL error and clears the rest, so that a later failure does not
    // report a stale one.
    const unsigned long code = ERR_get_error();
    char reason[256] = "unknown";
    if (code != 0) {
      ERR_error_string_n(code, reason, sizeof reason);
    }
    ERR_clear_error();
    return CipherException(
        QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(reason)));
  };
  const QByteArray modulus = key.modulusHex.toLatin1();
  const QByteArray exponent = key.exponentHex.toLatin1();
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // BN_hex2bn returns how many digits it read and stops at the first other character: 10001 gives
  // 5 of 5, while "10 01" gives 2 of 5 and is refused.
  const bool hexadecimal = BN_hex2bn(&n, modulus.constData()) == modulus.size() &&
                           BN_hex2bn(&e, exponent.constData()) == exponent.size();
  // Owned before the check below throws, so a number already allocated is freed. When the first
  // conversion fails the second is not tried and e stays null, which BN_free accepts.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> ownN(n, BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> ownE(e, BN_free);
  if (!hexadecimal) {
    throw CipherException(QStringLiteral("The camera's public key is not hexadecimal."));
  }
  // The builder keeps pointers to n and e until OSSL_PARAM_BLD_to_param, so both have to live at
  // least that long.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(),
                                                                          OSSL_PARAM_BLD_free);
  if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e)) {
    throw fail("The camera's public key cannot be used");
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
      OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromData(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* rawKey = nullptr;
  if (!params || !fromData || EVP_PKEY_fromdata_init(fromData.get()) <= 0 ||
      EVP_PKEY_fromdata(fromData.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    throw fail("The camera's public key cannot be used");
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(rawKey, EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.get(), nullptr), EVP_PKEY_CTX_free);
  const QByteArray plain = password.toUtf8();
  const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
  size_t length = 0;
  // With a null output EVP_PKEY_encrypt only reports the largest size the result can have, from
  // which the buffer is made.
  if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(context.get(), nullptr, &length, in, size_t(plain.size())) <= 0) {
    throw fail("The password cannot be encrypted");
  }
  QByteArray cipher(qsizetype(length), Qt::Uninitialized);
  if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length, in,
                       size_t(plain.size())) <= 0) {
    throw fail("The password cannot be encrypted");
  }
  cipher.resize(qsizetype(length));
  return QString::fromLatin1(cipher.toBase64());
}

QCoro::Task<HttpResponse> UniviewLocalDeviceConnector::get(QString path,
                                                           std::optional<QString> query,
                                                           bool withBody) {
  // withBody false is for file downloads: another size limit applies, and the body is neither
  // logged nor kept in lastAnswer_.
  HttpResponse response = co_await requestHttpGet(ipAddress, std::move(path), std::move(query),
                                                  withBody ? defaultMaxBody : maxFileBody);
  logResponse(response, withBody);
  if (withBody) {
    keepAnswer(response);
  }
  co_return response;
}

QCoro::Task<HttpResponse> UniviewLocalDeviceConnector::put(QString path, QString body) {
  HttpResponse response = co_await requestHttpPut(ipAddress, std::move(path), std::move(body));
  logResponse(response);
  keepAnswer(response);
  co_return response;
}

void UniviewLocalDeviceConnector::keepAnswer(const HttpResponse& response) {
  // Overwritten by each get with a body and each put, so it holds the latest such answer,
  // shortened as in the log.
  lastAnswer_ = QStringLiteral("HTTP %1: ").arg(response.statusCode) + bodyForLog(response);
}

QCoro::Task<bool> UniviewLocalDeviceConnector::logIn() {
  co_return lapi::loggedIn(co_await put(QStringLiteral("/LAPI/V1.0/System/Security/Login"), {}));
}

QCoro::Task<> UniviewLocalDeviceConnector::getSystemTime() {
  HttpResponse response;
  try {
    response = co_await get(QStringLiteral("/LAPI/V1.0/System/Time"));
  } catch (const HttpClientException& failure) {
    throw LapiException(QStringLiteral("Getting system time failed."), failure);
  }
  // The time is just logged and not returned, so an answer that is not JSON still completes
  // normally; a transport failure has already become a LapiException.
  if (const std::optional<Json> value = decodeOrLog(response, "getSystemTime")) {
    logInfo(QStringLiteral("decoded: ") + forLog(jsonText(*value)));
  }
}

QCoro::Task<QList<User>> UniviewLocalDeviceConnector::getUsers() {
  co_return lapi::users(co_await get(usersPath));
}

QCoro::Task<PublicKey> UniviewLocalDeviceConnector::getPublicKey() {
  co_return lapi::publicKey(co_await get(QStringLiteral("/LAPI/V1.1/System/Security/RSA")));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::postUser(OrderedJson user, const char* logName) {
  HttpResponse response =
      co_await requestHttpPost(ipAddress, usersPath, QString::fromStdString(user.dump()));
  logResponse(response);
  co_return lapi::isJsonObject(response, logName);
}

QCoro::Task<bool> UniviewLocalDeviceConnector::addUser(QString name, QString password,
                                                       qint64 level) {
  // The key is fetched again for each call. The PIN and the key sent with it have to belong
  // together, so both come from this one answer.
  const PublicKey key = co_await getPublicKey();
  const QString pin = encryptPassword(key, password);
  logInfo(QStringLiteral("encrypted.base64: ") + pin);
  OrderedJson user;
  user["RSAPublicKey"] = publicKeyJson(key);
  user["PIN"] = pin.toStdString();
  user["ID"] = -1;
  user["UserName"] = name.toStdString();
  user["Level"] = level;
  co_return co_await postUser(std::move(user), "addUser");
}

QCoro::Task<bool> UniviewLocalDeviceConnector::setUserPassword(QString id, QString name,
                                                               QString password, QString level) {
  const PublicKey key = co_await getPublicKey();
  OrderedJson user;
  user["RSAPublicKey"] = publicKeyJson(key);
  user["PIN"] = encryptPassword(key, password).toStdString();
  user["ID"] = id.toStdString();
  user["UserName"] = name.toStdString();
  user["Level"] = level.toStdString();
  co_return co_await postUser(std::move(user), "setUserPassword");
}

QCoro::Task<bool> UniviewLocalDeviceConnector::setUserPermission(QString name,
                                                                 qint64 basePermission) {
  OrderedJson body;
  body["UserName"] = name.toStdString();
  body["BasePermission"] = basePermission;
  const HttpResponse response =
      co_await put(QStringLiteral("/LAPI/V1.0/System/Security/User/BasePermission"),
                   QString::fromStdString(body.dump()));
  co_return lapi::isJsonObject(response, "setUserPermission");
}

QCoro::Task<bool> UniviewLocalDeviceConnector::formatSDCard() {
  co_return lapi::succeeded(
      co_await put(QStringLiteral("/LAPI/V1.0/Channel/0/Media/SDFormat"), {}));
}

QCoro::Task<SDCardQuotas> UniviewLocalDeviceConnector::getSDCardQuotas() {
  co_return lapi::sdCardQuotas(co_await get(QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota")));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::setSDCardQuotas(qint64 total, qint64 record,
                                                               qint64 picture, qint64 aiPicture) {
  OrderedJson body;
  body["StoreCapacityUnit"] = 1;
  body["RecordUsedCapability"] = 0;
  body["PictureUsedCapability"] = 0;
  body["AIPictureUsedCapacity"] = 0;
  body["UsedCapacity"] = 0;
  body["TotalCapability"] = total;
  body["RecordQuota"] = record;
  body["PictureQuota"] = picture;
  body["AIPictureQuota"] = aiPicture;
  co_return co_await putJson(QStringLiteral("/LAPI/V1.0/Channels/0/Storage/Quota"), body.dump());
}

QCoro::Task<QString> UniviewLocalDeviceConnector::getLogsFileURL() {
  co_return lapi::logsFileUrl(co_await get(QStringLiteral("/LAPI/V1.0/System/Diagnosis/FileURL")));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::getLogsFilePacked(QString filePath) {
  // request() percent-encodes characters a query cannot hold, such as a space, so the path is
  // passed as it is.
  co_return lapi::logsFilePacked(
      co_await get(QStringLiteral("/LAPI/V1.0/System/Diagnosis/PackStatus"),
                   QStringLiteral("FilePath=") + filePath));
}

QCoro::Task<QByteArray> UniviewLocalDeviceConnector::getLogsFileValues(QString filePath) {
  HttpResponse response = co_await get(QStringLiteral("/LAPI/V1.0/System/FileDownload/FileStream"),
                                       QStringLiteral("FilePath=") + filePath, false);
  // The status is checked here because no reader of lapi sees this answer: the bytes are a file,
  // not JSON.
  if (response.statusCode != 200) {
    throw LapiException(QStringLiteral("Getting file stream failed."));
  }
  co_return std::move(response.bytes);
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getJson(QString path) {
  co_return lapi::object(co_await get(std::move(path)));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::putJson(QString path, std::string body) {
  const QString text = QString::fromStdString(body);
  logInfo(QStringLiteral("body: ") + forLog(text));
  co_return lapi::succeeded(co_await put(std::move(path), text));
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getNetworkInterface() {
  // Not a coroutine itself: it hands on getJson()'s task, which took the path by value and so does
  // not depend on this call.
  return getJson(QStringLiteral("/LAPI/V1.0/Network/Interfaces/1"));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::setNetworkInterface(Json interface) {
  return putJson(QStringLiteral("/LAPI/V1.0/Network/Interfaces/1"), interface.dump());
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getWiFiConfiguration() {
  return getJson(QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration"));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::setWiFiConfiguration(Json& configuration,
                                                                    QString ssid,
                                                                    int authenticationMode,
                                                                    int encryptionType,
                                                                    QString password) {
  if (!configuration.is_object()) {
    lapi::wrongType(configuration, "Map", "Data");
  }
  configuration["Enabled"] = 1;
  configuration["Mode"] = 0;
  Json& normal = lapi::objectToChange(configuration, "NormalCfg");
  normal["SSID"] = ssid.toStdString();
  normal["EncryptType"] = encryptionType;
  normal["AuthMode"] = authenticationMode;
  const PublicKey key = co_await getPublicKey();
  normal["Key"] = encryptPassword(key, password).toStdString();
  configuration["RSAPublicKey"] = {{"RSAPublicKeyE", key.exponentHex.toStdString()},
                                   {"RSAPublicKeyN", key.modulusHex.toStdString()}};
  co_return co_await putWiFiConfiguration(configuration);
}

QCoro::Task<bool> UniviewLocalDeviceConnector::putWiFiConfiguration(Json configuration) {
  return putJson(QStringLiteral("/LAPI/V1.0/NetWork/WiFi/Configuration"), configuration.dump());
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getWiFiIPV4() {
  return getJson(QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4"));
}

QCoro::Task<bool> UniviewLocalDeviceConnector::putWiFiIPV4(Json settings) {
  return putJson(QStringLiteral("/LAPI/V1.0/Channels/0/NetWork/WiFi/IPV4"), settings.dump());
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getWiFiScanInfo() {
  return getJson(QStringLiteral("/LAPI/V1.0/NetWork/WiFi/ScanInfo"));
}

QCoro::Task<Json> UniviewLocalDeviceConnector::getWiFiLinkStatus() {
  return getJson(QStringLiteral("/LAPI/V1.0/NetWork/WiFi/LinkStatus"));
}

// ---------------------------------------------------------------------------------------------
// Vivotek: answers at once

QCoro::Task<bool> VivotekLocalDeviceConnector::logIn() {
  // True without any request, so it says nothing about the user name or password.
  co_return true;
}
QCoro::Task<> VivotekLocalDeviceConnector::getSystemTime() {
  co_return;
}
QCoro::Task<QList<User>> VivotekLocalDeviceConnector::getUsers() {
  co_return {};
}
QCoro::Task<bool> VivotekLocalDeviceConnector::addUser(QString, QString, qint64) {
  // false reports that nothing was done, where the defaults of LocalDeviceConnector for other
  // operations throw.
  co_return false;
}
QCoro::Task<bool> VivotekLocalDeviceConnector::setUserPermission(QString, qint64) {
  co_return false;
}
QCoro::Task<bool> VivotekLocalDeviceConnector::setUserPassword(QString, QString, QString, QString) {
  co_return false;
}
QCoro::Task<bool> VivotekLocalDeviceConnector::formatSDCard() {
  co_return false;
}
QCoro::Task<bool> VivotekLocalDeviceConnector::getLogsFilePacked(QString) {
  // Answers as packed at once, so a caller that repeats the question until it is true does not
  // wait.
  co_return true;
}
