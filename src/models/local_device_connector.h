#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "models/digest_authentication.h"

// One answer of the camera's firmware.
struct HttpResponse {
  int statusCode = 0;
  QMap<QString, QString> headers;  // names in lower case; repeated headers joined with ", "
  QByteArray bytes;

  // The body decoded with the charset the content type names: UTF-8, Latin-1 or ASCII (under
  // their usual names), Latin-1 for any other or none. Throws DecodingException for bytes that
  // are invalid in that charset. Decoded when asked for: a log archive is never turned into text.
  QString text() const;
};

struct User {
  qint64 id = 0;
  QString userName;
  qint64 level = 0;
};

struct PublicKey {
  QString modulusHex;
  QString exponentHex;
};

struct SDCardQuotas {
  qint64 totalCapability = 0;  // megabytes
};

// The readers of the firmware's answers, one per operation that reads more than the status: pure,
// so that a fuzzer can feed them anything. Each throws what its operation throws.
namespace lapi {
bool loggedIn(const HttpResponse& response);
QList<User> users(const HttpResponse& response);
PublicKey publicKey(const HttpResponse& response);
bool isJsonObject(const HttpResponse& response, const char* logName);
bool succeeded(const HttpResponse& response);
SDCardQuotas sdCardQuotas(const HttpResponse& response);
QString logsFileUrl(const HttpResponse& response);
bool logsFilePacked(const HttpResponse& response);
nlohmann::json object(const HttpResponse& response);
}  // namespace lapi

// The camera firmware's own HTTP interface, with Digest authentication (MD5, qop "auth"). A
// connector belongs to the dialog that made it; the caller sets the address and credentials.
//
// Every request answers the camera's challenge: a first request without credentials, then the
// same request with the Authorization header. A request gives up after 30 s (scaled) without
// progress, and when it runs past its overall time (RequestDeadline: a camera that drips its
// answer does not hold it for ever), as the HTTP client's own failure (HttpClientException), like
// a refused connection or a reply cut short. Like every client of the program, destroying a
// connector ends each of its requests still awaited on a later turn of the event loop with
// ClientClosed.
class LocalDeviceConnector {
 public:
  // "Uniview" (exactly) gives the Uniview connector; any other text the Vivotek placeholder.
  static std::unique_ptr<LocalDeviceConnector> fromVendor(const QString& vendor);
  // The connector of one camera, logging in with these credentials.
  static std::unique_ptr<LocalDeviceConnector> forCamera(const QString& vendor,
                                                         const QString& ipAddress,
                                                         const QString& userName,
                                                         const QString& password);

  LocalDeviceConnector();
  virtual ~LocalDeviceConnector();
  LocalDeviceConnector(const LocalDeviceConnector&) = delete;
  LocalDeviceConnector& operator=(const LocalDeviceConnector&) = delete;

  QString ipAddress = QStringLiteral("127.0.0.1");
  QString userName = QStringLiteral("admin");
  QString password;
  // The HTTP port: the default, 80, on every camera. Tests and the lab may move it.
  quint16 port = 80;
  // Draws one value uniform in 0 to 4294967294 from a cryptographically secure source.
  std::function<quint32()> random;
  qint64 nonceCount() const { return nonceCount_; }
  // The status and the body (at most 4 KiB of it) of the last answer read as JSON: what a
  // refusal quotes, so that "Copy exception" shows what the camera said.
  const QString& lastAnswer() const { return lastAnswer_; }

  // --- The camera operations --------------------------------------------------------------
  virtual QCoro::Task<bool> logIn() = 0;
  virtual QCoro::Task<> getSystemTime() = 0;
  virtual QCoro::Task<QList<User>> getUsers() = 0;
  virtual QCoro::Task<bool> addUser(QString name, QString password, qint64 level) = 0;
  virtual QCoro::Task<bool> setUserPermission(QString name, qint64 basePermission) = 0;
  virtual QCoro::Task<bool> setUserPassword(QString id, QString name, QString password,
                                            QString level) = 0;
  virtual QCoro::Task<bool> formatSDCard() = 0;
  virtual QCoro::Task<bool> getLogsFilePacked(QString filePath) = 0;
  virtual QCoro::Task<SDCardQuotas> getSDCardQuotas();
  virtual QCoro::Task<bool> setSDCardQuotas(qint64 total, qint64 record, qint64 picture,
                                            qint64 aiPicture);
  virtual QCoro::Task<QString> getLogsFileURL();
  virtual QCoro::Task<QByteArray> getLogsFileValues(QString filePath);
  virtual QCoro::Task<nlohmann::json> getNetworkInterface();
  virtual QCoro::Task<bool> setNetworkInterface(nlohmann::json interface);
  virtual QCoro::Task<nlohmann::json> getWiFiConfiguration();
  // `configuration` is the "Data" object of a getWiFiConfiguration answer; it is changed in
  // place before it is sent.
  virtual QCoro::Task<bool> setWiFiConfiguration(nlohmann::json& configuration, QString ssid,
                                                 int authenticationMode, int encryptionType,
                                                 QString password);
  virtual QCoro::Task<bool> putWiFiConfiguration(nlohmann::json configuration);
  virtual QCoro::Task<nlohmann::json> getWiFiIPV4();
  virtual QCoro::Task<bool> putWiFiIPV4(nlohmann::json settings);
  virtual QCoro::Task<nlohmann::json> getWiFiScanInfo();
  virtual QCoro::Task<nlohmann::json> getWiFiLinkStatus();

  // --- The transport ------------------------------------------------------------------------
  QCoro::Task<HttpResponse> requestHttpGet(QString host, QString path,
                                           std::optional<QString> query = {},
                                           qsizetype maxBody = defaultMaxBody);
  QCoro::Task<HttpResponse> requestHttpPost(QString host, QString path, QString body);
  QCoro::Task<HttpResponse> requestHttpPut(QString host, QString path, QString body);

  // The parameters of the Digest challenge in a WWW-Authenticate value; empty when it holds no
  // Digest challenge. Values are token or quoted-string (unescaped), whatever they contain.
  static ChallengeParameters authenticationHeaders(const QString& challenge);
  // The Authorization value answering the challenge for this request; counts the header.
  QString authorizationString(const QString& method, const QString& uri,
                              const ChallengeParameters& parameters);

  // What a firmware answer may hold: JSON answers stay small; a log archive may be large.
  static constexpr qsizetype defaultMaxBody = 16 * 1024 * 1024;
  static constexpr qsizetype maxFileBody = qsizetype(1) << 30;

  struct Requests;  // requests in flight; shared with them

 protected:
  QString lastAnswer_;

 private:
  QCoro::Task<HttpResponse> request(QString method, QString host, QString path,
                                    std::optional<QString> query, QByteArray body,
                                    qsizetype maxBody);

  qint64 nonceCount_ = 0;
  std::shared_ptr<Requests> requests_;
};

// The LAPI interface of Uniview cameras.
class UniviewLocalDeviceConnector : public LocalDeviceConnector {
 public:
  QCoro::Task<bool> logIn() override;
  QCoro::Task<> getSystemTime() override;
  QCoro::Task<QList<User>> getUsers() override;
  QCoro::Task<bool> addUser(QString name, QString password, qint64 level) override;
  QCoro::Task<bool> setUserPermission(QString name, qint64 basePermission) override;
  QCoro::Task<bool> setUserPassword(QString id, QString name, QString password,
                                    QString level) override;
  QCoro::Task<bool> formatSDCard() override;
  QCoro::Task<SDCardQuotas> getSDCardQuotas() override;
  QCoro::Task<bool> setSDCardQuotas(qint64 total, qint64 record, qint64 picture,
                                    qint64 aiPicture) override;
  QCoro::Task<QString> getLogsFileURL() override;
  QCoro::Task<bool> getLogsFilePacked(QString filePath) override;
  QCoro::Task<QByteArray> getLogsFileValues(QString filePath) override;
  QCoro::Task<nlohmann::json> getNetworkInterface() override;
  QCoro::Task<bool> setNetworkInterface(nlohmann::json interface) override;
  QCoro::Task<nlohmann::json> getWiFiConfiguration() override;
  QCoro::Task<bool> setWiFiConfiguration(nlohmann::json& configuration, QString ssid,
                                         int authenticationMode, int encryptionType,
                                         QString password) override;
  QCoro::Task<bool> putWiFiConfiguration(nlohmann::json configuration) override;
  QCoro::Task<nlohmann::json> getWiFiIPV4() override;
  QCoro::Task<bool> putWiFiIPV4(nlohmann::json settings) override;
  QCoro::Task<nlohmann::json> getWiFiScanInfo() override;
  QCoro::Task<nlohmann::json> getWiFiLinkStatus() override;

  QCoro::Task<PublicKey> getPublicKey();
  // The password encrypted with the camera's key (RSA, PKCS#1 v1.5), in base64.
  static QString encryptPassword(const PublicKey& key, const QString& password);

 private:
  QCoro::Task<HttpResponse> get(QString path, std::optional<QString> query = {},
                                bool withBody = true);
  QCoro::Task<HttpResponse> put(QString path, QString body);
  QCoro::Task<nlohmann::json> getJson(QString path);
  QCoro::Task<bool> putJson(QString path, std::string body);
  QCoro::Task<bool> postUser(nlohmann::ordered_json user, const char* logName);
  void keepAnswer(const HttpResponse& response);
};

// Vivotek cameras: nothing is sent; each operation answers at once.
class VivotekLocalDeviceConnector : public LocalDeviceConnector {
 public:
  QCoro::Task<bool> logIn() override;
  QCoro::Task<> getSystemTime() override;
  QCoro::Task<QList<User>> getUsers() override;
  QCoro::Task<bool> addUser(QString name, QString password, qint64 level) override;
  QCoro::Task<bool> setUserPermission(QString name, qint64 basePermission) override;
  QCoro::Task<bool> setUserPassword(QString id, QString name, QString password,
                                    QString level) override;
  QCoro::Task<bool> formatSDCard() override;
  QCoro::Task<bool> getLogsFilePacked(QString filePath) override;
};
