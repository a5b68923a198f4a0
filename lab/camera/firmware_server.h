#pragma once

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <optional>

#include "camera.h"
#include "digest_auth.h"
#include "firmware_api.h"
#include "firmware_key.h"

class QTcpSocket;

// The firmware's HTTP/1.1 server of one camera, on its address and the firmware port: Digest
// authentication on every request, keep-alive connections, bodies sent as the socket drains,
// and the camera's firmware fault modes.
class FirmwareServer : public QObject {
  Q_OBJECT
 public:
  FirmwareServer(Camera& camera, FirmwareKey& key, quint16 port, QObject* parent = nullptr);

  // Listens while the camera has a firmware, its fault is not "refuse" and it is not busy after
  // a format; stops otherwise. Returns an error text when it cannot listen.
  std::optional<QString> updateListening();

  // Request bodies above this are answered 413; headers above kMaxHeaderSize 431.
  static constexpr qsizetype kMaxBodySize = qsizetype(1024) * 1024;
  static constexpr qsizetype kMaxHeaderSize = qsizetype(64) * 1024;

  // For the connections.
  Camera& camera() { return camera_; }
  DigestAuth& auth() { return auth_; }
  FirmwareApi& api() { return api_; }
  // The SD card was formatted and `socket` carries the answer: the firmware goes away (every
  // other connection is dropped, nothing listens) for the camera's formatSeconds.
  void goAway(QTcpSocket* socket);

 private:
  void accept();
  void dropConnections(QTcpSocket* except);

  Camera& camera_;
  quint16 port_;
  QTcpServer server_;
  QTimer back_;
  bool away_ = false;
  DigestAuth auth_;
  FirmwareApi api_;
};
