#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QUrlQuery>
#include <deque>

#include "camera.h"
#include "firmware_key.h"

// One authenticated request to the firmware.
struct FirmwareRequest {
  QByteArray method;
  QString path;  // without the query
  QUrlQuery query;
  QByteArray body;
  QString user;  // who logged in
};

// What the firmware answers: a LAPI envelope, or raw bytes (the log archive).
struct FirmwareAnswer {
  int status = 200;
  Json json;  // the envelope; null when `bytes` is the body
  QByteArray contentType;
  QByteArray bytes;
  bool sdCardFormatted = false;  // the server goes away for a while once this is sent
};

// LAPI result codes of the envelope.
enum class LapiCode {
  succeed = 0,
  failed = 1,
  notSupported = 2,
  notExist = 3,
  invalidParameter = 4,
  noPermission = 5,
  alreadyExist = 6,
};

// The LAPI paths of one camera: carries out a request on the camera's state and makes the answer.
class FirmwareApi {
 public:
  FirmwareApi(Camera& camera, FirmwareKey& key) : camera_(camera), key_(key) {}

  FirmwareAnswer answer(const FirmwareRequest& request);

  // {"Response": {..., "Data": data}} for `path` with the code's texts.
  static Json envelope(const QString& path, LapiCode code, const Json& data = nullptr,
                       int createdId = -1);
  // The same envelope, every member of its "Data" of another JSON type.
  static Json withWrongTypes(Json envelope);

  // Log archives kept for download at once; older paths are forgotten (404).
  static constexpr std::size_t kArchivePaths = 16;

 private:
  FirmwareAnswer users(const FirmwareRequest& request);
  FirmwareAnswer changeUser(const FirmwareRequest& request, const Json& body);
  FirmwareAnswer basePermission(const FirmwareRequest& request);
  FirmwareAnswer formatSdCard(const FirmwareRequest& request);
  FirmwareAnswer quota(const FirmwareRequest& request);
  FirmwareAnswer logs(const FirmwareRequest& request);
  FirmwareAnswer putObject(const FirmwareRequest& request, Json& target);
  // Why an encrypted password in `holder` (its "RSAPublicKey" and the cipher text) is refused;
  // on success `plain` holds the password.
  std::optional<QString> decryptPassword(const Json& holder, const Json& cipherText,
                                         QString& plain);

  struct Packing {
    QString path;
    QElapsedTimer since;
    double seconds = 0;
  };
  const Packing* packing(const QString& path) const;

  Camera& camera_;
  FirmwareKey& key_;
  std::deque<Packing> packings_;
  int archives_ = 0;
};
