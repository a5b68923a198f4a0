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
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "models/cloud_settings.h"
#include "models/commons.h"

class QDateTime;
class QNetworkAccessManager;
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

// The one client of the Elvaro cloud service: browser login with a loopback redirect, tokens kept
// in the platform's secure storage, and the REST resources the program reads and writes.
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
  QCoro::Task<> save();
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
};
