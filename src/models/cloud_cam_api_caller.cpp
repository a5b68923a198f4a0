#include "models/cloud_cam_api_caller.h"

#include <QtCore/qdeadlinetimer.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QAbstractHttpServer>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTcpServer>
#include <QUrlQuery>
#include <coroutine>
#include <nlohmann/json.hpp>

#include "models/extensions.h"

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_cam_api_caller")

using Json = nlohmann::json;

const QString mask = QStringLiteral("********");
const QString keychainService = QStringLiteral("Elvaro Assistant");
const QString accessTokenKey = QStringLiteral("accessTokenProduction");
const QString expiresKey = QStringLiteral("expiresProduction");
const QString refreshTokenKey = QStringLiteral("refreshTokenProduction");
const QString proxyCredentialsKey = QStringLiteral("proxyCredentialsProduction");

void logInfo(const QString& line) {
  qCInfo(lc).noquote() << line;
}

// Replaces the values of the named JSON members in a body text, so that it can be logged.
QString masked(QString body, const QStringList& members) {
  for (const QString& member : members) {
    // Group 1 is the quoted name with its colon; group 2 is either a quoted string, escaped quotes
    // included, or a bare value up to the next comma, bracket, brace or white space. For the
    // member "access_token", {"access_token": "ab", "expires_in": 5} becomes {"access_token":
    // "********", "expires_in": 5}.
    const QRegularExpression value(
        QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)")
            .arg(QRegularExpression::escape(member)));
    body.replace(value, QStringLiteral("\\1\"") + mask + QLatin1Char('"'));
  }
  return body;
}

// The length counts random bytes, not characters: 16 bytes give 22 characters and 32 bytes give
// 43, as the padding is dropped. The alphabet needs no escaping in a URL.
QString randomUrlSafeText(int bytes) {
  QByteArray random(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(random.begin(), random.end());
  return QString::fromLatin1(
      random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) {
      body += '&';
    }
    // Both parts are encoded so that a "&" or "=" inside a value cannot split the field: "a&b" is
    // sent as "a%26b".
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

// The body as text in the character set the response declares (Latin-1 when it declares none).
QString bodyInDeclaredCharset(QNetworkReply& reply, const QByteArray& body) {
  const QString contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
  static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
  const auto match = charsetPattern.match(contentType);
  if (match.hasMatch()) {
    // A header such as text/html; charset="utf-8" yields utf-8 without the quotes. A name the
    // decoder does not know falls through to Latin-1, which has a character for each byte and so
    // cannot fail.
    QStringDecoder decoder(match.captured(1).toLatin1().constData());
    if (decoder.isValid()) {
      return decoder.decode(body);
    }
  }
  return QString::fromLatin1(body);
}

QString jsonText(const Json& object, const char* member) {
  // A value that is not an object counts as one without the member, and both are reported as type
  // 'null'. For {"id": 5} the message names type 'number' instead.
  const auto value = object.is_object() ? object.find(member) : object.end();
  if (value == object.end() || !value->is_string()) {
    throw FormatException(
        QStringLiteral("type '%1' is not a subtype of type 'String' ('%2')")
            .arg(QString::fromLatin1(value == object.end() ? "null" : value->type_name()),
                 QLatin1String(member)));
  }
  return QString::fromStdString(value->get<std::string>());
}

// Checks presence only: a member whose value is null passes here and makes jsonText() throw later.
bool hasMembers(const Json& object, std::initializer_list<const char*> members) {
  for (const char* member : members) {
    if (!object.contains(member)) {
      return false;
    }
  }
  return true;
}

// Left undefined on purpose of the specialisations below: recordsOf() compiles only for a record
// type that has one. Each lists the members an element must have and builds the record by
// position, so the order in read() must follow the order of the record's fields.
template <typename Record>
struct RecordReader;

template <>
struct RecordReader<CameraGroup> {
  static constexpr std::initializer_list<const char*> members = {"id", "name"};
  static CameraGroup read(const Json& e) { return {jsonText(e, "id"), jsonText(e, "name")}; }
};

template <>
struct RecordReader<Camera> {
  static constexpr std::initializer_list<const char*> members = {"id", "name", "model_name",
                                                                 "serial_number", "camera_group"};
  static Camera read(const Json& e) {
    return {jsonText(e, "id"), jsonText(e, "name"), jsonText(e, "model_name"),
            jsonText(e, "serial_number"), jsonText(e, "camera_group")};
  }
};

template <>
struct RecordReader<Project> {
  static constexpr std::initializer_list<const char*> members = {"id", "name"};
  static Project read(const Json& e) { return {jsonText(e, "id"), jsonText(e, "name")}; }
};

// The records of every element of `results` that has all the members a record needs.
template <typename Record>
QList<Record> recordsOf(const Json& value) {
  QList<Record> records;
  // The null value left behind by a failed parse ends here too and gives an empty list.
  if (!value.is_object() || !value.contains("results") || !value["results"].is_array()) {
    return records;
  }
  for (const Json& element : value["results"]) {
    // An element without a needed member is skipped, while one whose member is not text makes
    // read() throw and fails the whole list.
    if (element.is_object() && hasMembers(element, RecordReader<Record>::members)) {
      records.append(RecordReader<Record>::read(element));
    }
  }
  return records;
}

QString proxyName(const QNetworkProxy& proxy) {
  return proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
}

// The system's proxy settings, read for every request (they may change while the program runs),
// and the proxy each request was given noted for the messages that name it.
// The pair the user gave goes with the proxy it is for, as one written in the proxy variables
// ("http://user:password@host:port") would: Qt answers the proxy's challenge with it, and a pair
// it refused is asked for through the proxyAuthenticationRequired signal.
template <typename Credentials>
class SystemProxyFactory : public QNetworkProxyFactory {
 public:
  SystemProxyFactory(std::shared_ptr<QString> lastProxy, std::shared_ptr<Credentials> credentials)
      : lastProxy_(std::move(lastProxy)), credentials_(std::move(credentials)) {}

  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    QList<QNetworkProxy> proxies = systemProxyForQuery(query);
    lastProxy_->clear();
    for (QNetworkProxy& proxy : proxies) {
      if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy) {
        *lastProxy_ = proxyName(proxy);
        if (*credentials_ && (*credentials_)->first == *lastProxy_) {
          proxy.setUser((*credentials_)->second.user);
          proxy.setPassword((*credentials_)->second.password);
        }
        break;
      }
    }
    return proxies;
  }

 private:
  std::shared_ptr<QString> lastProxy_;
  std::shared_ptr<Credentials> credentials_;
};

qint64 nowMicros() {
  using namespace std::chrono;
  // Wall clock time rather than a steady clock, because the expiry is compared with a value saved
  // by an earlier run of the program.
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The loopback HTTP server that receives the browser's redirect at the end of a login.
class LoopbackServer : public QAbstractHttpServer {
 public:
  explicit LoopbackServer(CloudCamApiCaller& caller) : caller_(caller) {}

 protected:
  // Gives the same page to whatever is requested; whether the request is the awaited redirect is
  // decided afterwards by receiveRedirect().
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const QString page = caller_.loginCompleteMessage.value_or(
                             QStringLiteral("Authenticated. Please close this website.")) +
                         QLatin1Char('\n');
    makeResponder(request, socket)
        .write(page.toUtf8(), "text/html; charset=utf-8", QHttpServerResponder::StatusCode::Ok);
    // Only path and query are handed on, still encoded, so that receiveRedirect() decodes each
    // item exactly once.
    QUrl uri;
    uri.setPath(request.url().path());
    uri.setQuery(request.url().query(QUrl::FullyEncoded), QUrl::StrictMode);
    // The caller may close this server; let the request finish first.
    QMetaObject::invokeMethod(
        &caller_,
        [caller = QPointer<CloudCamApiCaller>(&caller_), uri] {
          if (caller) {
            caller->receiveRedirect(uri);
          }
        },
        Qt::QueuedConnection);
    // Marks the request as handled, which keeps the server from calling missingHandler().
    return true;
  }

  // The base class demands this override; it has nothing to do because handleRequest() accepts
  // each request.
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  CloudCamApiCaller& caller_;
};

CloudCamApiCaller::CloudCamApiCaller(CloudSettings settings, BrowserLauncher openBrowser,
                                     QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      openBrowser_(std::move(openBrowser)),
      network_(std::make_unique<QNetworkAccessManager>()),
      lastProxy_(std::make_shared<QString>()),
      proxyCredentials_(std::make_shared<StoredProxyCredentials>()) {
  // On purpose, not by Qt's default: the cloud is reached the way the system's browser reaches the
  // web, through its proxy when it has one.
  network_->setProxyFactory(
      new SystemProxyFactory<StoredProxyCredentials>(lastProxy_, proxyCredentials_));
  connect(network_.get(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
          &CloudCamApiCaller::offerProxyCredentials);
  // Read once: every request of a paged read would otherwise parse the file again.
  if (!settings_.extraCaFile.isEmpty()) {
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_->addCaCertificates(QSslCertificate::fromPath(settings_.extraCaFile));
  }
}

// Waits for a reply to finish, resumed on a later turn of the event loop as usual. The client
// keeps every wait: when it is destroyed first, the wait ends on a later turn too, with
// ClientClosed, and never touches the reply or the client again.
class CloudCamApiCaller::ReplyWait {
 public:
  ReplyWait(QNetworkReply* reply, QList<ReplyWait*>& waits) : reply_(reply), waits_(&waits) {}

  // A reply that has already finished is not waited for, so it never enters the list and
  // await_resume() runs at once.
  bool await_ready() const noexcept { return reply_->isFinished(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    waits_->append(this);
    // Once: a reply that fails part-way may report finished more than once.
    connection_ = QObject::connect(
        reply_, &QNetworkReply::finished, reply_, [this] { resume(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  }
  // Runs inside the waiting coroutine, so the exception appears there at its co_await.
  void await_resume() const {
    if (closed_) {
      throw ClientClosed();
    }
  }

  // The client is going away: the reply goes with it, and whoever waits resumes later.
  void close() {
    // Cut off first, because one suspension may be resumed only once and the call posted below is
    // now the one to do it.
    QObject::disconnect(connection_);
    closed_ = true;
    waits_ = nullptr;
    // Posted to the application object, since calls queued for the client would vanish with it.
    // The handle is copied, so the call needs nothing from this object.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiting = waiting_] { waiting.resume(); },
        Qt::QueuedConnection);
  }

 private:
  void resume() {
    QObject::disconnect(connection_);
    // Leaves the list before resuming, so the client's destructor cannot close a wait that is
    // over. Resuming may run the coroutine past its co_await and destroy this object; nothing may
    // follow it.
    waits_->removeOne(this);
    waiting_.resume();
  }

  QNetworkReply* reply_;
  QList<ReplyWait*>* waits_;
  std::coroutine_handle<> waiting_;
  QMetaObject::Connection connection_;
  bool closed_ = false;
};

CloudCamApiCaller::~CloudCamApiCaller() {
  // Runs before the members are destroyed, so the waits are detached before network_ deletes its
  // replies. The list is emptied first, and close() does not touch it.
  for (ReplyWait* wait : std::exchange(waits_, {})) {
    wait->close();
  }
}

// ---------------------------------------------------------------------------------------------
// Browser login

QCoro::Task<> CloudCamApiCaller::authorize(ErrorHandler onError, std::function<void()> onReceived) {
  // A server left from an earlier login would still hold the port and make the new listen() fail.
  server_.reset();
  auto server = std::make_unique<LoopbackServer>(*this);
  // listen() returns the bound port, and 0 when it could not bind.
  if (server->listen(QHostAddress(QHostAddress::LocalHost), loopbackPort) == 0) {
    const QString reason = server->servers().isEmpty()
                               ? QStringLiteral("address in use")
                               : server->servers().constFirst()->errorString();
    throw CloudCamApiException(
        QStringLiteral("Could not listen on 127.0.0.1:%1.").arg(loopbackPort),
        SocketException(reason));
  }
  for (QTcpServer* listener : server->servers()) {
    connect(listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
      if (onServerError_) {
        onServerError_(
            CloudCamApiException(QStringLiteral("Error occurred when HttpServer is listening.")));
      }
    });
  }
  // Server and handlers are taken over only once listening has worked; before that a failure is
  // reported by the exception and not through onError.
  server_ = std::move(server);
  onServerError_ = std::move(onError);
  onReceived_ = std::move(onReceived);
  // A random state ties the redirect to this login; PKCE ties the code to this program.
  state_ = randomUrlSafeText(16);
  // Must stay unchanged until prepareBearerToken() sends it. The browser's address carries only
  // its SHA-256 hash, so the code seen in the redirect is not enough to obtain tokens.
  codeVerifier_ = randomUrlSafeText(32);
  const QString challenge = QString::fromLatin1(
      QCryptographicHash::hash(codeVerifier_.toLatin1(), QCryptographicHash::Sha256)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  const QString url = QStringLiteral("https://") + settings_.host +
                      QStringLiteral("/oauth/authorize/?response_type=code&client_id=") +
                      settings_.clientId +
                      QStringLiteral(
                          "&redirect_url=http%3a%2f%2flocalhost%3a3000%2foauth%2fredirect%2f"
                          "&scope=ident+read+write&state=") +
                      state_ + QStringLiteral("&code_challenge=") + challenge +
                      QStringLiteral("&code_challenge_method=S256");
  // The redirect address in the text is percent-encoded already; parsing the text as encoded keeps
  // "%3a" from being encoded a second time.
  openBrowser_(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
  co_return;
}

void CloudCamApiCaller::cancelLogin() {
  if (server_) {
    logInfo(QStringLiteral("The login was given up before the redirect came."));
    // server_ is null at once although the server itself goes on a later turn, so a redirect
    // already queued is ignored by receiveRedirect().
    server_.release()->deleteLater();
  }
  onReceived_ = {};
  onServerError_ = {};
}

void CloudCamApiCaller::receiveRedirect(const QUrl& uri) {
  const QUrlQuery query(uri);
  // The log gets a copy with the code masked, as the code could still be traded for tokens; the
  // checks below use the original.
  QUrlQuery maskedQuery = query;
  if (query.hasQueryItem(QStringLiteral("code"))) {
    maskedQuery.removeAllQueryItems(QStringLiteral("code"));
    maskedQuery.addQueryItem(QStringLiteral("code"), mask);
  }
  QUrl maskedUri = uri;
  maskedUri.setQuery(maskedQuery);
  logInfo(QStringLiteral("uri: ") + maskedUri.toString(QUrl::FullyEncoded));
  const QString text = uri.toString(QUrl::FullyEncoded);
  // No server means that no login is waiting. A browser's request for "/favicon.ico" lacks the
  // word and leaves the server listening for the real redirect.
  if (!server_ || !text.contains(QLatin1String("redirect"))) {
    return;
  }
  // A request without this login's state is not the service's redirect: it changes nothing.
  if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_) {
    logInfo(QStringLiteral("The redirect does not carry this login's state; ignored."));
    return;
  }
  // An item that is missing gives an empty text, so each accepted redirect also clears the code or
  // error of an earlier login. The error is cut to 100 characters.
  code_ = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  loginError_ = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(100);
  if (query.hasQueryItem(QStringLiteral("code"))) {
    logInfo(QStringLiteral("_code: ") + mask);
  }
  if (query.hasQueryItem(QStringLiteral("error"))) {
    logInfo(QStringLiteral("error: ") +
            query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
  }
  server_.release()->deleteLater();
  // The handler is taken out before it is called, so it runs once and may start a new login that
  // sets another handler.
  if (auto onReceived = std::exchange(onReceived_, {})) {
    onReceived();
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens

qint64 CloudCamApiCaller::expiryFrom(qint64 nowMicrosSinceEpoch, qint64 expiresIn) {
  // Microseconds and seconds go in, milliseconds come out: 1,700,000,000,000,000 with a lifetime
  // of 3600 gives 1,700,003,600,000.
  return (nowMicrosSinceEpoch + expiresIn * 1'000'000) / 1000;
}

bool CloudCamApiCaller::hasAccessToken() const {
  // expires_ is in milliseconds and is scaled up for the comparison. The value 0 set by
  // initLogInfo() is long past, and a token counts as expired at the very microsecond of its
  // expiry.
  return nowMicros() < expires_ * 1000;
}

// (g++ 12 cannot keep a braced list alive across co_await: the fields are built first.)
QCoro::Task<bool> CloudCamApiCaller::prepareBearerToken() {
  QList<std::pair<QString, QString>> fields;
  fields.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
  fields.append({QStringLiteral("client_id"), settings_.clientId});
  fields.append({QStringLiteral("client_secret"), settings_.clientSecret});
  fields.append({QStringLiteral("redirect_uri"), QLatin1String(redirectUri)});
  fields.append({QStringLiteral("code"), code_});
  // The service hashes this and compares it with the challenge from authorize(), so code and
  // verifier must come from the same login.
  fields.append({QStringLiteral("code_verifier"), codeVerifier_});
  co_return co_await requestTokens(std::move(fields), Grant::code);
}

QCoro::Task<bool> CloudCamApiCaller::refreshBearerToken() {
  // Without a refresh token nothing is sent, and the result is the same as for a refused refresh.
  if (refreshToken_.isEmpty()) {
    co_return false;
  }
  QList<std::pair<QString, QString>> fields;
  fields.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
  fields.append({QStringLiteral("client_id"), settings_.clientId});
  fields.append({QStringLiteral("client_secret"), settings_.clientSecret});
  fields.append({QStringLiteral("refresh_token"), refreshToken_});
  co_return co_await requestTokens(std::move(fields), Grant::refresh);
}

QCoro::Task<bool> CloudCamApiCaller::requestTokens(QList<std::pair<QString, QString>> fields,
                                                   Grant grant) {
  const bool refreshing = grant == Grant::refresh;
  const QString logName =
      refreshing ? QStringLiteral("refresh token") : QStringLiteral("prepare token");
  QNetworkRequest tokenRequest = request(QStringLiteral("/api/v1/auth/oauth/token/"));
  tokenRequest.setRawHeader("authorization", QByteArray());
  tokenRequest.setRawHeader("accept", QByteArray());
  tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                         QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = nullptr;
  const QByteArray form = formBody(fields);
  const std::function<QNetworkReply*()> issue = [&] {
    return network_->post(tokenRequest, form);
  };
  const QByteArray bytes = co_await sendThroughProxy(issue, reply);
  const QString body = bodyInDeclaredCharset(*reply, bytes);
  reply->deleteLater();
  logInfo(QStringLiteral("body(%1): ").arg(logName) +
          forLog(masked(body, {QStringLiteral("access_token"), QStringLiteral("refresh_token")})));
  Json value;
  try {
    value = parseJson(body);
  } catch (const FormatException& error) {
    if (!refreshing) {
      throw;
    }
    logInfo(QStringLiteral("Error(refreshBearerToken): ") + error.toString());
  }
  if (!value.is_object() || !hasMembers(value, {"access_token", "expires_in", "refresh_token"})) {
    const auto error = value.is_object() ? value.find("error") : value.end();
    if (!refreshing && loginError_.isEmpty() && error != value.end() && error->is_string()) {
      loginError_ = QString::fromStdString(error->get<std::string>()).left(100);
    }
    co_return false;
  }
  if (!value["expires_in"].is_number_integer()) {
    throw FormatException(QStringLiteral("type '%1' is not a subtype of type 'int' ('expires_in')")
                              .arg(QString::fromLatin1(value["expires_in"].type_name())));
  }
  const QString accessToken = jsonText(value, "access_token");
  const QString refreshToken = jsonText(value, "refresh_token");
  accessToken_ = accessToken;
  expires_ = expiryFrom(nowMicros(), value["expires_in"].get<qint64>());
  refreshToken_ = refreshToken;
  logInfo(QStringLiteral("_accessToken: ") + mask);
  logInfo(QStringLiteral("_expires: ") + QString::number(expires_));
  logInfo(QStringLiteral("_refreshToken: ") + mask);
  co_return true;
}

// ---------------------------------------------------------------------------------------------
// Secure storage

namespace {

template <typename Job>
std::unique_ptr<Job> keychainJob(const QString& key) {
  auto job = std::make_unique<Job>(keychainService);
  // QtKeychain jobs delete themselves after finishing by default; here the unique_ptr owns the
  // job, and callers read its result after it has finished.
  job->setAutoDelete(false);
  job->setKey(key);
  return job;
}

// A storage that shows an unlock prompt waits for the user; one that never answers must not hold
// the login for ever.
constexpr std::chrono::seconds storageTimeout{60};

// Runs a job; false when the storage did not answer in time. The job is then left to delete itself
// whenever it ends, and `job` is empty.
template <typename Job>
QCoro::Task<bool> finish(std::unique_ptr<Job>& job) {
  job->start();
  const auto finished = co_await qCoro(job.get(), &QKeychain::Job::finished,
                                       std::chrono::milliseconds(storageTimeout));
  if (!finished) {
    job->setAutoDelete(true);
    job.release();
    co_return false;
  }
  co_return true;
}

QString timeoutText() {
  return QStringLiteral("The secure storage did not answer within %1 s.")
      .arg(std::chrono::seconds(storageTimeout).count());
}

void throwOnStorageError(const QKeychain::Job& job, const QString& key) {
  // A missing entry is no failure: before the first login there is nothing to read, and deleting
  // what is not there leaves the wanted state.
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
    throw CloudCamApiException(QStringLiteral("Secure storage failed for %1.").arg(key),
                               FileSystemException(job.errorString()));
  }
}

}  // namespace

QCoro::Task<> CloudCamApiCaller::load() {
  // The secure storage answers on a later turn of the event loop, when this client may be gone.
  QPointer<CloudCamApiCaller> self(this);
  QString values[3];
  const QString keys[3] = {accessTokenKey, expiresKey, refreshTokenKey};
  bool present[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    auto job = keychainJob<QKeychain::ReadPasswordJob>(keys[i]);
    const bool answered = co_await finish(job);
    if (!self) {
      throw ClientClosed();
    }
    if (!answered) {
      throw CloudCamApiException(QStringLiteral("Secure storage failed for %1.").arg(keys[i]),
                                 FileSystemException(timeoutText()));
    }
    throwOnStorageError(*job, keys[i]);
    present[i] = job->error() == QKeychain::NoError;
    values[i] = job->textData();
  }
  if (present[0]) {
    accessToken_ = values[0];
  }
  bool ok = false;
  const qint64 expires = values[1].toLongLong(&ok);
  if (present[1] && ok) {
    expires_ = expires;
  }
  if (present[2]) {
    refreshToken_ = values[2];
  }
  // The proxy's credentials, given in an earlier run; a missing or unreadable entry is none.
  auto job = keychainJob<QKeychain::ReadPasswordJob>(proxyCredentialsKey);
  const bool answered = co_await finish(job);
  if (!self) {
    throw ClientClosed();
  }
  if (answered && job->error() == QKeychain::NoError) {
    const Json entry = Json::parse(job->textData().toStdString(), nullptr, false);
    if (entry.is_object() && entry.contains("proxy") && entry["proxy"].is_string() &&
        entry.contains("user") && entry["user"].is_string() && entry.contains("password") &&
        entry["password"].is_string()) {
      proxyCredentials_->emplace(
          QString::fromStdString(entry["proxy"].get<std::string>()),
          ProxyCredentials{QString::fromStdString(entry["user"].get<std::string>()),
                           QString::fromStdString(entry["password"].get<std::string>())});
    }
  }
}

QCoro::Task<> CloudCamApiCaller::setProxyCredentials(QString proxy, ProxyCredentials credentials) {
  QPointer<CloudCamApiCaller> self(this);
  proxyCredentials_->emplace(proxy, credentials);
  ++credentialsVersion_;
  if (!storageFailure_.isEmpty()) {
    co_return;  // kept in memory, like the tokens
  }
  auto job = keychainJob<QKeychain::WritePasswordJob>(proxyCredentialsKey);
  job->setTextData(QString::fromStdString(Json{
      {"proxy", proxy.toStdString()},
      {"user", credentials.user.toStdString()},
      {"password",
       credentials.password.toStdString()}}.dump()));
  const bool answered = co_await finish(job);
  if (!self) {
    throw ClientClosed();
  }
  if (!answered || job->error() != QKeychain::NoError) {
    qCWarning(lc).noquote() << QStringLiteral(
                                   "Secure storage failed for %1: %2 The proxy's user name and "
                                   "password are kept in memory only until the program ends.")
                                   .arg(proxyCredentialsKey,
                                        answered ? job->errorString() : timeoutText());
  }
}

QCoro::Task<> CloudCamApiCaller::save() {
  if (!storageFailure_.isEmpty()) {
    co_return;  // the tokens live in memory for the rest of the run; the user has been told why
  }
  QPointer<CloudCamApiCaller> self(this);
  const std::pair<QString, QString> entries[3] = {{accessTokenKey, accessToken_},
                                                  {expiresKey, QString::number(expires_)},
                                                  {refreshTokenKey, refreshToken_}};
  QStringList written;
  for (const auto& [key, value] : entries) {
    auto job = keychainJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    const bool answered = co_await finish(job);
    // A login saved as the program closes is still saved whole: the entries were copied.
    if (answered && job->error() == QKeychain::NoError) {
      written.append(key);
      continue;
    }
    // No Secret Service, a locked collection, a storage that does not answer: the login goes on
    // with the tokens in memory only (never anywhere in the clear), until the program ends.
    const QString failure = answered ? job->errorString() : timeoutText();
    qCWarning(lc).noquote() << QStringLiteral(
                                   "Secure storage failed for %1: %2 The tokens are kept in "
                                   "memory only until the program ends.")
                                   .arg(key, failure);
    // Entries of this login already written would outlive it with the others missing.
    for (const QString& stale : std::as_const(written)) {
      auto remove = keychainJob<QKeychain::DeletePasswordJob>(stale);
      co_await finish(remove);
    }
    if (!self) {
      throw ClientClosed();
    }
    storageFailure_ = failure;
    Q_EMIT tokensKeptInMemoryOnly();
    co_return;
  }
  if (!self) {
    throw ClientClosed();
  }
}

QCoro::Task<> CloudCamApiCaller::removeSaved() {
  QPointer<CloudCamApiCaller> self(this);
  for (const QString& key : {accessTokenKey, expiresKey, refreshTokenKey}) {
    auto job = keychainJob<QKeychain::DeletePasswordJob>(key);
    const bool answered = co_await finish(job);
    if (!self) {
      throw ClientClosed();
    }
    if (!answered) {
      throw CloudCamApiException(QStringLiteral("Secure storage failed for %1.").arg(key),
                                 FileSystemException(timeoutText()));
    }
    throwOnStorageError(*job, key);
  }
}

// Forgets the tokens in memory but not the stored ones. Afterwards hasAccessToken() is false and
// refreshBearerToken() gives up without a request.
void CloudCamApiCaller::initLogInfo() {
  accessToken_.clear();
  expires_ = 0;
  refreshToken_.clear();
}

// ---------------------------------------------------------------------------------------------
// REST resources

QNetworkRequest CloudCamApiCaller::request(const QString& path, const QString& query) const {
  QUrl url(QStringLiteral("https://") + settings_.host + path);
  if (!query.isEmpty()) {
    url.setQuery(query);
  }
  QNetworkRequest request(url);
  // The token is copied into the request as it is built, so a refreshed one takes effect from the
  // next request on.
  request.setRawHeader("authorization", "Bearer " + accessToken_.toUtf8());
  request.setRawHeader("accept", "application/json");
  // The bearer token must never reach another host.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  if (tls_) {
    request.setSslConfiguration(*tls_);
  }
  return request;
}

// Waits for the reply and returns its body. A failure before any answer (no route, refused
// connection, TLS), an answer cut short or ended by a network error, and an answer larger than
// any the service sends throw HttpClientException; a whole answer of any status is a body.
QCoro::Task<QByteArray> CloudCamApiCaller::send(QNetworkReply* reply, Status* status) {
  // Taken as it arrives, so that the reply's own buffer never holds a second copy of the answer.
  auto body = std::make_shared<QByteArray>();
  QObject::connect(reply, &QIODevice::readyRead, reply,
                   [reply, body] { body->append(reply->readAll()); });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply](qint64 received, qint64 total) {
                     if (received > maxAnswerBytes || total > maxAnswerBytes) {
                       reply->setProperty("tooLarge", true);
                       reply->abort();
                     }
                   });
  co_await ReplyWait(reply, waits_);
  // The network's own failures (below 100) and a broken answer (ProtocolFailure); the other
  // codes only name the status of a whole answer (400 is ProtocolInvalidOperationError, say).
  const QNetworkReply::NetworkError error = reply->error();
  const bool transportFailed =
      (error > QNetworkReply::NoError && error < 100) || error == QNetworkReply::ProtocolFailure;
  if (reply->property("tooLarge").toBool()) {
    reply->deleteLater();
    throw HttpClientException(
        QStringLiteral("The answer is larger than %1 bytes.").arg(maxAnswerBytes));
  }
  if (error >= QNetworkReply::ProxyConnectionRefusedError &&
      error <= QNetworkReply::UnknownProxyError) {
    const QString proxy = *lastProxy_;
    const QString reason = reply->errorString();
    reply->deleteLater();
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) {
      throw ProxyException(
          proxy, true, reason,
          QStringLiteral("The proxy %1 asks for a user name and password: %2").arg(proxy, reason));
    }
    throw ProxyException(
        proxy, false, reason,
        QStringLiteral("The cloud service could not be reached through the proxy %1: %2")
            .arg(proxy, reason));
  }
  if (transportFailed || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    const QString message = reply->errorString();
    reply->deleteLater();
    // Through a proxy, the failure to reach the service is told with the proxy's name: it may be
    // the proxy's own ("Proxy denied connection"), which the user's network staff can look into.
    if (!lastProxy_->isEmpty()) {
      throw ProxyException(
          *lastProxy_, false, message,
          QStringLiteral("The cloud service could not be reached through the proxy %1: %2")
              .arg(*lastProxy_, message));
    }
    throw HttpClientException(message);
  }
  body->append(reply->readAll());
  if (status) {
    status->code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->hasRawHeader("Retry-After")) {
      status->retryAfter =
          retryAfterOf(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
    }
  }
  co_return std::move(*body);
}

QCoro::Task<QByteArray> CloudCamApiCaller::sendThroughProxy(std::function<QNetworkReply*()> issue,
                                                            QNetworkReply*& reply, Status* status) {
  QPointer<CloudCamApiCaller> self(this);
  bool givenJustNow = false;
  for (int round = 0;; ++round) {
    const int version = credentialsVersion_;
    reply = issue();
    std::optional<ProxyException> asked;
    try {
      co_return co_await send(reply, status);
    } catch (const ProxyException& failure) {
      // A proxy that refuses a pair over CONNECT ends the tunnel without asking again (Qt then
      // reports "Error communicating with HTTP proxy"): right after a pair was given, any failure
      // of the proxy is its refusal of that pair.
      if (!failure.authenticationRequired() && !givenJustNow) {
        throw;
      }
      asked = failure;
    }
    givenJustNow = false;
    // (Out of the handler: a coroutine cannot wait inside one.)
    if (!self) {
      throw ClientClosed();
    }
    if (credentialsVersion_ != version) {
      continue;  // credentials given meanwhile, for another request
    }
    if (!prompt_ || prompting_ || round >= 5) {
      throw *asked;
    }
    const bool refused = *proxyCredentials_ && (*proxyCredentials_)->first == asked->proxy();
    // The prompt ends however it ends (a failure of it included), and the client may be gone.
    struct Prompting {
      QPointer<CloudCamApiCaller> client;
      ~Prompting() {
        if (client) {
          client->prompting_ = false;
        }
      }
    };
    std::optional<ProxyCredentials> given;
    {
      prompting_ = true;
      const Prompting prompting{self};
      const ProxyCredentialsPrompt prompt = prompt_;
      // (Not inside the awaited call: GCC 12 miscompiles a ?: beside a co_await.)
      const QString refusal = refused ? asked->reason() : QString();
      given = co_await prompt(asked->proxy(), refusal);
    }
    if (!self) {
      throw ClientClosed();
    }
    if (!given) {
      throw *asked;  // the user cancelled
    }
    co_await setProxyCredentials(asked->proxy(), *given);
    if (!self) {
      throw ClientClosed();
    }
    givenJustNow = true;
  }
}

void CloudCamApiCaller::offerProxyCredentials(const QNetworkProxy& proxy, QAuthenticator*) {
  // Qt asks only when the proxy refused the pair it carried, or it carried none: the request then
  // fails with the proxy's refusal, and sendThroughProxy asks the user.
  const QString name = proxyName(proxy);
  if (*proxyCredentials_ && (*proxyCredentials_)->first == name) {
    logInfo(QStringLiteral("The proxy %1 refused the user name and password given.").arg(name));
  } else {
    logInfo(QStringLiteral("The proxy %1 asks for a user name and password.").arg(name));
  }
}

void CloudCamApiCaller::setProxyCredentialsPrompt(ProxyCredentialsPrompt prompt) {
  prompt_ = std::move(prompt);
}

QString CloudCamApiCaller::proxyInUse() const {
  return *lastProxy_;
}

ServiceStatusException::ServiceStatusException(int status,
                                               std::optional<std::chrono::seconds> retryAfter,
                                               QString message)
    : IOException("ServiceStatusException", std::move(message)),
      status_(status),
      retryAfter_(retryAfter) {}

std::optional<std::chrono::seconds> CloudCamApiCaller::retryAfterOf(const QByteArray& value,
                                                                    const QDateTime& now) {
  const QByteArray text = value.trimmed();
  if (text.isEmpty() || text.size() > 64) {
    return std::nullopt;
  }
  qint64 seconds = -1;
  bool digits = true;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
  }
  if (digits) {
    // More digits than any sensible wait: the cap applies.
    seconds = text.size() > 9 ? maxRetryAfter.count() : text.toLongLong();
  } else {
    // HTTP dates name their zone "GMT", which the RFC 2822 reader takes only as an offset.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QLatin1String(" GMT"))) {
      date.chop(4);
      date += QLatin1String(" +0000");
    }
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid()) {
      return std::nullopt;
    }
    seconds = std::max<qint64>(0, now.secsTo(at));
  }
  return std::chrono::seconds(std::min<qint64>(seconds, maxRetryAfter.count()));
}

void CloudCamApiCaller::checkStatus(const Status& status, const QByteArray& body) {
  if (status.code >= 200 && status.code < 300) {
    return;
  }
  // The service's own words, when it sent some in its usual form ({"detail": ...} or the
  // problems of each field), cut to one short line.
  QString said;
  const auto [isObject, value] = isJsonString(body);
  if (isObject) {
    for (const auto& [member, content] : value->items()) {
      const Json& first = content.is_array() && !content.empty() ? content.front() : content;
      if (first.is_string()) {
        said = member == "detail" ? QString::fromStdString(first.get<std::string>())
                                  : QString::fromStdString(member) + QStringLiteral(": ") +
                                        QString::fromStdString(first.get<std::string>());
        break;
      }
    }
  }
  said = said.simplified().left(200);
  QString message = QStringLiteral("The service answered %1").arg(status.code);
  if (!said.isEmpty()) {
    message += QStringLiteral(": ") + said;
  }
  throw ServiceStatusException(status.code, status.retryAfter, message);
}

QCoro::Task<QByteArray> CloudCamApiCaller::get(const QString& path, const QString& query) {
  QNetworkReply* reply = nullptr;
  const QNetworkRequest toSend = request(path, query);
  const std::function<QNetworkReply*()> issue = [&] {
    return network_->get(toSend);
  };
  const QByteArray body = co_await sendThroughProxy(issue, reply);
  reply->deleteLater();
  checkUtf8Strictly(body);
  co_return body;
}

QCoro::Task<QString> CloudCamApiCaller::getAuthenticatedUser() {
  QByteArray body;
  try {
    body = co_await get(QStringLiteral("/api/v1/auth/"));
  } catch (const Exception& failure) {
    throw CloudCamApiException(QStringLiteral("Authentication failed."), failure);
  }
  logInfo(QStringLiteral("body(auth): ") + forLog(body));
  Json value;
  try {
    value = parseJson(body);
  } catch (const FormatException& error) {
    throw CloudCamApiException(QStringLiteral("Decoding JSON failed."), error);
  }
  QString email;
  // Each level is checked before it is entered, so an answer of another shape leaves the address
  // empty and ends in the exception below.
  if (value.is_object() && value.contains("user") && value["user"].is_object() &&
      value["user"].contains("email") && value["user"]["email"].is_string()) {
    email = QString::fromStdString(value["user"]["email"].get<std::string>());
  }
  if (email.isEmpty()) {
    throw CloudCamApiException(QStringLiteral("Parsing JSON failed."));
  }
  co_return email;
}

QCoro::Task<QList<Project>> CloudCamApiCaller::getProjects() {
  const QByteArray body =
      co_await get(QStringLiteral("/api/v1/projects/"), QStringLiteral("page=1&page_size=100"));
  logInfo(QStringLiteral("body(project): ") + forLog(body));
  Json value;
  try {
    value = parseJson(body);
  } catch (const FormatException& error) {
    // Only logged: value stays null, and recordsOf() makes an empty list of it.
    logInfo(QStringLiteral("Error(getProjects): ") + error.toString());
  }
  co_return recordsOf<Project>(value);
}

template <typename Record>
QCoro::Task<QList<Record>> CloudCamApiCaller::getAllPages(QString projectId, QString resource,
                                                          bool checked) {
  QList<Record> all;
  for (int page = 1;; ++page) {
    const QString path = QStringLiteral("/api/v1/projects/") + projectId + resource;
    const QString query = QStringLiteral("page=%1&page_size=100").arg(page);
    QByteArray body;
    if (checked) {
      QNetworkReply* reply = nullptr;
      const QNetworkRequest toSend = request(path, query);
      const std::function<QNetworkReply*()> issue = [&] {
        return network_->get(toSend);
      };
      Status status;
      body = co_await sendThroughProxy(issue, reply, &status);
      reply->deleteLater();
      checkUtf8Strictly(body);
      // A service may answer a page past the end with "Invalid page." (404).
      if (page > 1 && status.code == 404) {
        co_return all;
      }
      checkStatus(status, body);
    } else {
      body = co_await get(path, query);
    }
    const auto [isObject, value] = isJsonString(body);
    if (checked && !isObject) {
      throw FormatException(QStringLiteral("A page of the list is not a JSON object."));
    }
    const QList<Record> records = isObject ? recordsOf<Record>(*value) : QList<Record>();
    if (records.isEmpty()) {
      co_return all;
    }
    all += records;
  }
}

QCoro::Task<QList<CameraGroup>> CloudCamApiCaller::getCameraGroups(QString projectId) {
  co_return co_await getAllPages<CameraGroup>(projectId, QStringLiteral("/camera_groups/"));
}

QCoro::Task<QList<Camera>> CloudCamApiCaller::getCameras(QString projectId) {
  co_return co_await getAllPages<Camera>(projectId, QStringLiteral("/cameras/"));
}

QCoro::Task<QList<Camera>> CloudCamApiCaller::getCamerasChecked(QString projectId) {
  co_return co_await getAllPages<Camera>(projectId, QStringLiteral("/cameras/"), true);
}

QNetworkReply* CloudCamApiCaller::postRegistration(
    const QString& projectId, const QString& cameraGroupId, const QString& name,
    const std::optional<QString>& replacingCameraID) {
  QList<std::pair<QString, QString>> fields;
  fields.append({QStringLiteral("name"), name});
  fields.append({QStringLiteral("camera_group"), cameraGroupId});
  if (replacingCameraID) {
    fields.append({QStringLiteral("replacing_camera"), *replacingCameraID});
  }
  QNetworkRequest registration = request(QStringLiteral("/api/v1/projects/") + projectId +
                                         QStringLiteral("/cameraregistrationrequests_v2/"));
  registration.setHeader(QNetworkRequest::ContentTypeHeader,
                         QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
  return network_->post(registration, formBody(fields));
}

QCoro::Task<QString> CloudCamApiCaller::registrationAnswer(QString projectId, QString cameraGroupId,
                                                           QString name,
                                                           std::optional<QString> replacingCameraID,
                                                           bool checked) {
  QNetworkReply* reply = nullptr;
  const std::function<QNetworkReply*()> issue = [&] {
    return postRegistration(projectId, cameraGroupId, name, replacingCameraID);
  };
  Status status;
  const QByteArray bytes = co_await sendThroughProxy(issue, reply, &status);
  reply->deleteLater();
  if (checked) {
    // A refusal or a busy service, whatever its page is written in.
    checkStatus(status, bytes);
  }
  const QString body = decodeUtf8Strictly(bytes);
  logInfo(QStringLiteral("body(resist): ") +
          forLog(masked(body, {QStringLiteral("connection_info")})));
  co_return body;
}

QCoro::Task<QString> CloudCamApiCaller::requestCameraRegistration(QString projectId,
                                                                  QString cameraGroupId,
                                                                  QString name) {
  const QString body = co_await registrationAnswer(std::move(projectId), std::move(cameraGroupId),
                                                   std::move(name), std::nullopt, true);
  Json value;
  try {
    value = parseJson(body);
  } catch (const FormatException& error) {
    throw CloudCamApiException(QStringLiteral("The registration answer is not JSON."), error);
  }
  if (!value.is_object() || !value.contains("connection_info")) {
    throw CloudCamApiException(QStringLiteral("The service sent no connection information."));
  }
  const QString info = jsonText(value, "connection_info");
  if (info.isEmpty()) {
    throw CloudCamApiException(QStringLiteral("The service sent no connection information."));
  }
  co_return info;
}

QCoro::Task<QString> CloudCamApiCaller::startCameraRegistration(
    QString projectId, QString cameraGroupId, QString name,
    std::optional<QString> replacingCameraID) {
  const QString body =
      co_await registrationAnswer(std::move(projectId), std::move(cameraGroupId), std::move(name),
                                  std::move(replacingCameraID), false);
  Json value;
  try {
    value = parseJson(body);
  } catch (const FormatException& error) {
    logInfo(QStringLiteral("Error(startCameraRegistration): ") + error.toString());
  }
  if (!value.is_object() || !value.contains("connection_info")) {
    co_return QString();
  }
  co_return jsonText(value, "connection_info");
}

// This method and the two after it apply the rules of the network reads to a page that is already
// parsed.
QList<Project> CloudCamApiCaller::projectsIn(const Json& page) {
  return recordsOf<Project>(page);
}

QList<CameraGroup> CloudCamApiCaller::cameraGroupsIn(const Json& page) {
  return recordsOf<CameraGroup>(page);
}

QList<Camera> CloudCamApiCaller::camerasIn(const Json& page) {
  return recordsOf<Camera>(page);
}

// The flag says whether the text is a JSON object, not merely valid JSON: "[1]" gives false with
// the array, broken text gives false with no value.
std::pair<bool, std::optional<nlohmann::json>> CloudCamApiCaller::isJsonString(
    const QByteArray& text) {
  try {
    Json value = parseJson(text);
    // Asked before the value is moved into the result, after which it no longer holds the parsed
    // data.
    const bool isObject = value.is_object();
    return {isObject, std::move(value)};
  } catch (const FormatException& error) {
    logInfo(QStringLiteral("Error(isJsonString): ") + error.toString());
    return {false, std::nullopt};
  }
}
