#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

#include "models/cloud_settings.h"
#include "models/commons.h"

class QAuthenticator;
class QDateTime;
class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;
class QNetworkRequest;
class LoopbackServer;

struct Project {
  QString id;
  QString name;
};

struct CameraGroup {
  QString id;
  QString name;
};

struct Camera {
  QString id;
  QString name;
  QString modelName;
  QString serialNumber;
  QString cameraGroup;  // id of the camera group the camera belongs to
};

// An answer of the service whose status says the request was not done: a refusal (4xx), a
// failure of the service (5xx), or a request to come back later (429, 503), with the wait the
// service asked for in Retry-After.
class ServiceStatusException : public IOException {
 public:
  ServiceStatusException(int status, std::optional<std::chrono::seconds> retryAfter,
                         QString message);
  std::shared_ptr<const Exception> clone() const override {
    return std::make_shared<ServiceStatusException>(*this);
  }
  int status() const { return status_; }
  // The wait the service asked for; none when it named none.
  const std::optional<std::chrono::seconds>& retryAfter() const { return retryAfter_; }
  // The service asks to be tried again later.
  bool busy() const { return status_ == 429 || status_ == 503; }

 private:
  int status_;
  std::optional<std::chrono::seconds> retryAfter_;
};

// The cloud could not be reached through the system's proxy: the proxy could not be reached, or
// refused the connection, or asks for a user name and password it was not given (or refused
// those given). The message names the proxy (host and port, never its credentials).
class ProxyException : public LowLevelException {
 public:
  // `reason`: what the proxy (or the way to it) answered, as the network layer tells it.
  ProxyException(QString proxy, bool authenticationRequired, QString reason, QString message)
      : LowLevelException("ProxyException", std::move(message)),
        proxy_(std::move(proxy)),
        reason_(std::move(reason)),
        authenticationRequired_(authenticationRequired) {}
  std::shared_ptr<const Exception> clone() const override {
    return std::make_shared<ProxyException>(*this);
  }
  const QString& proxy() const { return proxy_; }
  const QString& reason() const { return reason_; }
  bool authenticationRequired() const { return authenticationRequired_; }

 private:
  QString proxy_;
  QString reason_;
  bool authenticationRequired_;
};

// A user name and password for a proxy.
struct ProxyCredentials {
  QString user;
  QString password;
};

// The one client of the Elvaro cloud service: browser login with a loopback redirect, tokens kept
// in the platform's secure storage, and the REST resources the program reads and writes.
//
// The cloud is reached through the system's proxy settings, read for every request (on Linux the
// proxy variables, http_proxy, https_proxy, all_proxy and no_proxy, and the desktop's settings;
// on Windows and macOS the system's), so that it works from a company network; the cameras on the
// LAN never are (their clients use no proxy). A proxy that asks for credentials gets those the
// user gave, kept in the secure storage like the tokens; without them, or when it refuses them,
// the prompt set with setProxyCredentialsPrompt is asked and the request tried again.
class CloudCamApiCaller : public QObject {
  Q_OBJECT

 public:
  // Opens a URL in the system browser; returns whether the platform took it.
  using BrowserLauncher = std::function<bool(const QUrl&)>;
  using ErrorHandler = std::function<void(const Exception&)>;

  static constexpr quint16 loopbackPort = 3000;
  // No answer of the service comes near this (a page of 100 cameras is a few tens of KiB).
  static constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;
  static constexpr const char* redirectUri = "http://localhost:3000/oauth/redirect/";

  CloudCamApiCaller(CloudSettings settings, BrowserLauncher openBrowser, QObject* parent = nullptr);
  ~CloudCamApiCaller() override;

  // The page the loopback server shows the browser after the redirect ("loginComplete"); the
  // login panel sets it in the user's language each time it is drawn. English when unset.
  std::optional<QString> loginCompleteMessage;

  // Starts the loopback server on 127.0.0.1:3000 and opens the service's login page in the
  // browser. onReceived runs once the redirect has arrived; onError if the server fails while
  // listening. Throws CloudCamApiException when the port cannot be taken.
  QCoro::Task<> authorize(ErrorHandler onError, std::function<void()> onReceived);
  bool loginInProgress() const { return server_ != nullptr; }
  // Gives up a login whose redirect has not come: the loopback server stops listening, and a
  // later redirect finds no one.
  void cancelLogin();

  // Exchanges the authorization code for tokens; true when they were obtained.
  QCoro::Task<bool> prepareBearerToken();
  // Exchanges the refresh token for new tokens; true when they were renewed.
  QCoro::Task<bool> refreshBearerToken();
  // True while the access token is unexpired (no network).
  bool hasAccessToken() const;

  QCoro::Task<> load();
  // Writes the tokens to the secure storage. When it cannot (no Secret Service, a locked
  // collection, a storage that does not answer within a minute), the tokens stay in memory only
  // and serve until the program ends: storageFailure() says why, and later saves write nothing.
  QCoro::Task<> save();
  // Why the tokens could not be saved; empty while they could.
  const QString& storageFailure() const { return storageFailure_; }

  // Asks the user for the credentials of `proxy` (host:port); `refusal` is the proxy's answer to
  // the pair last given, empty when none was. Nothing when the user cancels.
  using ProxyCredentialsPrompt =
      std::function<QCoro::Task<std::optional<ProxyCredentials>>(QString proxy, QString refusal)>;
  void setProxyCredentialsPrompt(ProxyCredentialsPrompt prompt);
  // Gives the credentials for `proxy` (host:port) and keeps them in the secure storage (in memory
  // only when it cannot be written, like the tokens).
  QCoro::Task<> setProxyCredentials(QString proxy, ProxyCredentials credentials);
  // The proxy the last cloud request went through (host:port); empty when it went direct.
  QString proxyInUse() const;
  // How many times a request was sent again after the user gave proxy credentials.
  int proxyCredentialRounds() const { return credentialsVersion_; }

 Q_SIGNALS:
  // The first save that could not write the tokens: from now on they live in memory only.
  void tokensKeptInMemoryOnly();

 public:
  QCoro::Task<> removeSaved();
  void initLogInfo();

  QCoro::Task<QString> getAuthenticatedUser();
  QCoro::Task<QList<Project>> getProjects();
  QCoro::Task<QList<CameraGroup>> getCameraGroups(QString projectId);
  QCoro::Task<QList<Camera>> getCameras(QString projectId);
  QCoro::Task<QString> startCameraRegistration(QString projectId, QString cameraGroupId,
                                               QString name,
                                               std::optional<QString> replacingCameraID = {});

  // The same requests, read by their status as well: for work that must not take an error page
  // for an answer (a batch that would register a camera twice after an empty list, or send an
  // empty connection information). A status other than 2xx is a ServiceStatusException; a list
  // page that is not a JSON object is a FormatException; a registration answer without
  // connection information is a CloudCamApiException.
  QCoro::Task<QList<Camera>> getCamerasChecked(QString projectId);
  QCoro::Task<QString> requestCameraRegistration(QString projectId, QString cameraGroupId,
                                                 QString name);

  // The wait a Retry-After value asks for: whole seconds, or an HTTP date after `now`; nothing
  // when it is neither. Capped at maxRetryAfter, so that a service cannot hold work for ever.
  static std::optional<std::chrono::seconds> retryAfterOf(const QByteArray& value,
                                                          const QDateTime& now);
  static constexpr std::chrono::seconds maxRetryAfter{120};

  // The records of one page of the service's answer: each element of "results" that has the
  // members a record needs. A member of the wrong type throws FormatException.
  static QList<Project> projectsIn(const nlohmann::json& page);
  static QList<CameraGroup> cameraGroupsIn(const nlohmann::json& page);
  static QList<Camera> camerasIn(const nlohmann::json& page);

  // (true, value) for a JSON object, (false, value) for other JSON, (false, none) for non-JSON.
  static std::pair<bool, std::optional<nlohmann::json>> isJsonString(const QByteArray& text);

  // The instant `expiresIn` seconds after `nowMicros`, in whole milliseconds since the epoch.
  static qint64 expiryFrom(qint64 nowMicros, qint64 expiresIn);

  const QString& host() const { return settings_.host; }
  const QString& code() const { return code_; }
  // Why the last code exchange gave no tokens, as the peer named it: the login page's redirect
  // error ("access_denied" when the user cancelled there) or the token answer's "error"
  // ("invalid_grant"); empty when neither named one.
  const QString& loginError() const { return loginError_; }
  const QString& accessToken() const { return accessToken_; }
  qint64 expires() const { return expires_; }
  const QString& refreshToken() const { return refreshToken_; }

 private:
  friend class LoopbackServer;

  QNetworkRequest request(const QString& path, const QString& query = {}) const;
  class ReplyWait;
  // The status of a whole answer and its Retry-After.
  struct Status {
    int code = 0;
    std::optional<std::chrono::seconds> retryAfter;
  };
  QCoro::Task<QByteArray> send(QNetworkReply* reply, Status* status = nullptr);
  // Throws ServiceStatusException unless the status is 2xx.
  static void checkStatus(const Status& status, const QByteArray& body);
  QNetworkReply* postRegistration(const QString& projectId, const QString& cameraGroupId,
                                  const QString& name,
                                  const std::optional<QString>& replacingCameraID);
  // Posts a camera registration and returns its answer's text (logged with the connection
  // information masked); `checked` refuses an answer whose status is not 2xx first.
  QCoro::Task<QString> registrationAnswer(QString projectId, QString cameraGroupId, QString name,
                                          std::optional<QString> replacingCameraID, bool checked);
  // Issues a request with `issue` and waits for it as send() does; when a proxy asks for
  // credentials it was not given, or refused those given, asks the user and issues the request
  // again (a request that meets the proxy while the prompt is open fails with the proxy's
  // refusal). `reply` is the last reply issued; `status`, when given, gets its status.
  QCoro::Task<QByteArray> sendThroughProxy(std::function<QNetworkReply*()> issue,
                                           QNetworkReply*& reply, Status* status = nullptr);
  void offerProxyCredentials(const QNetworkProxy& proxy, QAuthenticator* authenticator);
  // The body of a GET, checked to be UTF-8 (JSON is read from the bytes, never decoded whole).
  QCoro::Task<QByteArray> get(const QString& path, const QString& query = {});
  // The two ways to tokens: an authorization code (the login) or the refresh token.
  enum class Grant { code, refresh };
  QCoro::Task<bool> requestTokens(QList<std::pair<QString, QString>> fields, Grant grant);
  template <typename Record>
  QCoro::Task<QList<Record>> getAllPages(QString projectId, QString resource, bool checked = false);
  void receiveRedirect(const QUrl& uri);

  CloudSettings settings_;
  BrowserLauncher openBrowser_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::optional<QSslConfiguration> tls_;  // with the extra CA, when the settings name one
  std::unique_ptr<LoopbackServer> server_;
  ErrorHandler onServerError_;
  std::function<void()> onReceived_;
  QString state_;
  QString codeVerifier_;

  QList<ReplyWait*> waits_;  // requests being awaited
  QString code_;
  QString loginError_;
  QString accessToken_;
  qint64 expires_ = 0;
  QString refreshToken_;
  QString storageFailure_;

  std::shared_ptr<QString> lastProxy_;  // written by the proxy factory
  ProxyCredentialsPrompt prompt_;
  // The proxy (host:port) and its pair, shared with the proxy factory that hands them to it.
  using StoredProxyCredentials = std::optional<std::pair<QString, ProxyCredentials>>;
  std::shared_ptr<StoredProxyCredentials> proxyCredentials_;
  int credentialsVersion_ = 0;
  bool prompting_ = false;
};
