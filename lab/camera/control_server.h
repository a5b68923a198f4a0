#pragma once

#include <QAbstractHttpServer>

class CameraLab;

// JSON in, JSON out on 127.0.0.1: what tests read and set on the cameras (see README.md).
class ControlServer : public QAbstractHttpServer {
 public:
  explicit ControlServer(CameraLab& lab) : lab_(lab) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  CameraLab& lab_;
};
