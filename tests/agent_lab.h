#pragma once

// The simulated camera (elvaro-lab-camera) for the agent tests: started with the test's own
// cameras on its own loopback addresses, and driven through the lab's control interface.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/lab_process.h"

// One request to the control interface of a simulated camera on 127.0.0.1:port: the status and
// the JSON answer; 0 and nothing when it does not answer.
inline std::pair<int, QJsonObject> cameraControl(quint16 port, const QByteArray& method,
                                                 const QString& path,
                                                 const QJsonObject& body = {}) {
  const QByteArray payload =
      body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(3000)) {
    return {0, {}};
  }
  socket.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
  QByteArray reply;
  qsizetype headerEnd = -1;
  qsizetype length = -1;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000 && socket.waitForReadyRead(2000)) {
    reply += socket.readAll();
    headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd >= 0 && length < 0) {
      for (const QByteArray& line : reply.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
          length = line.mid(15).trimmed().toLongLong();
        }
      }
    }
    if (headerEnd >= 0 && length >= 0 && reply.size() >= headerEnd + 4 + length) {
      break;
    }
  }
  return {reply.mid(9, 3).toInt(), QJsonDocument::fromJson(reply.mid(headerEnd + 4)).object()};
}

// The state of one simulated camera, as its lab's control interface on 127.0.0.1:port tells it.
inline QJsonObject labCamera(quint16 port, const QString& address) {
  return cameraControl(port, "GET", QStringLiteral("/cameras/") + address).second;
}

// Changes a simulated camera; false (with the lab's reason printed) when the lab refused.
inline bool setLabCamera(quint16 port, const QString& address, const QJsonObject& settings) {
  const auto [status, body] =
      cameraControl(port, "PATCH", QStringLiteral("/cameras/") + address, settings);
  if (status != 200) {
    qWarning("PATCH %s: %d %s", qPrintable(address), status,
             QJsonDocument(body).toJson(QJsonDocument::Compact).constData());
  }
  return status == 200;
}

class AgentLab {
 public:
  // Starts one lab process with these cameras (members of the lab's camera file) and any further
  // flags (--cloud-control, say); nothing when it does not come up (the reason is printed).
  static std::unique_ptr<AgentLab> start(const QJsonArray& cameras,
                                         const QStringList& arguments = {}) {
    auto lab = std::unique_ptr<AgentLab>(new AgentLab);
    if (!lab->folder_.isValid()) {
      return nullptr;
    }
    QFile file(lab->folder_.filePath(QStringLiteral("cameras.json")));
    if (!file.open(QIODevice::WriteOnly)) {
      return nullptr;
    }
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("cameras"), cameras}}).toJson());
    file.close();
    lab->process_ =
        LabProcess::start(QStringLiteral("elvaro-lab-camera"),
                          QStringList{QStringLiteral("--cameras"), file.fileName(),
                                      QStringLiteral("--probe-delay-max-ms"), QStringLiteral("0")} +
                              arguments);
    if (!lab->process_) {
      return nullptr;
    }
    const QJsonObject ready = QJsonDocument::fromJson(lab->process_->readyLine().toUtf8()).object();
    lab->controlPort_ = static_cast<quint16>(ready.value(QStringLiteral("controlPort")).toInt());
    if (lab->controlPort_ == 0) {
      return nullptr;
    }
    return lab;
  }

  // One request to the control interface: the status and the JSON answer.
  std::pair<int, QJsonObject> control(const QByteArray& method, const QString& path,
                                      const QJsonObject& body = {}) {
    return cameraControl(controlPort_, method, path, body);
  }

  QJsonObject camera(const QString& address) { return labCamera(controlPort_, address); }

  // Changes a camera; false (with the lab's reason printed) when the lab refused.
  bool set(const QString& address, const QJsonObject& settings) {
    return setLabCamera(controlPort_, address, settings);
  }

  // Every request the camera's agent received, byte for byte, oldest first.
  QList<QByteArray> requests(const QString& address) { return recorded(address, "requests"); }

  // The lab process's peak resident memory in bytes (VmHWM), or -1 when it cannot be read.
  qint64 peakMemory() {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_->process().processId()));
    if (!status.open(QIODevice::ReadOnly)) {
      return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) {
        return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
      }
    }
    return -1;
  }

  // Every request the camera's firmware received (the challenged one and the answered one).
  QList<QByteArray> firmwareRequests(const QString& address) {
    return recorded(address, "firmware-requests");
  }

  void clearFirmwareRequests(const QString& address) {
    control("DELETE", QStringLiteral("/cameras/%1/firmware-requests").arg(address));
  }

  void clearRequests(const QString& address) {
    control("DELETE", QStringLiteral("/cameras/%1/requests").arg(address));
  }

  // The lab's own cipher: the text of an encrypted body, or "" when it does not decrypt.
  QString decrypt(const QString& encrypted) {
    return control("POST", QStringLiteral("/cipher/decrypt"),
                   {{QStringLiteral("encrypted"), encrypted}})
        .second.value(QStringLiteral("text"))
        .toString();
  }

 private:
  AgentLab() = default;

  // A request log of the camera (route "requests" or "firmware-requests"), byte for byte.
  QList<QByteArray> recorded(const QString& address, const char* route) {
    QList<QByteArray> result;
    const QJsonArray list =
        control("GET", QStringLiteral("/cameras/%1/%2").arg(address, QLatin1String(route)))
            .second.value(QStringLiteral("requests"))
            .toArray();
    for (const QJsonValue& request : list) {
      result.append(QByteArray::fromBase64(
          request.toObject().value(QStringLiteral("base64")).toString().toLatin1()));
    }
    return result;
  }

  QTemporaryDir folder_;
  std::unique_ptr<LabProcess> process_;
  quint16 controlPort_ = 0;
};
