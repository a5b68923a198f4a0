#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "models/cloud_settings.h"
#include "models/commons.h"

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
  // Writes the tokens to the secure storage. When it cannot (no Secret Service, a locked
  // collection, a storage that does not answer within a minute), the tokens stay in memory only
  // and serve until the program ends: storageFailure() says why, and later saves write nothing.
  QCoro::Task<> save();
  // Why the tokens could not be saved; empty while they could.
  const QString& storageFailure() const { return storageFailure_; }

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
  QCoro::Task<QByteArray> send(QNetworkReply* reply);
  // The body of a GET, checked to be UTF-8 (JSON is read from the bytes, never decoded whole).
  QCoro::Task<QByteArray> get(const QString& path, const QString& query = {});
  // The two ways to tokens: an authorization code (the login) or the refresh token.
  enum class Grant { code, refresh };
  QCoro::Task<bool> requestTokens(QList<std::pair<QString, QString>> fields, Grant grant);
  template <typename Record>
  QCoro::Task<QList<Record>> getAllPages(QString projectId, QString resource);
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
};
