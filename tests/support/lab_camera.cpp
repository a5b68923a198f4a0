/*
 * Runs the simulated camera program for a test and talks to it over a small hand-written HTTP
 * client. LabCamera::start() writes the cameras to a JSON file, starts the process on it and takes
 * the control port from its READY line. After that the methods go through cameraControl(), one
 * blocking connection per request, except peakMemory(), which reads /proc. The free functions do
 * the same for a lab known just by its port.
 */
#include "support/lab_camera.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

#include "support/loopback.h"

// Works with the socket's blocking calls, so it needs no running event loop, and events of the
// calling thread wait until it returns.
std::pair<int, QJsonObject> cameraControl(quint16 port, const QByteArray& method,
                                          const QString& path, const QJsonObject& body) {
  // An empty object counts as no body: the request then carries Content-Length 0 rather than "{}".
  const QByteArray payload =
      body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  QTcpSocket socket;
  socket.connectToHost(loopback::kHost, port);
  if (!socket.waitForConnected(3000)) {
    return {0, {}};
  }
  socket.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + loopback::kHost.toLatin1() +
               "\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
  QByteArray reply;
  qsizetype headerEnd = -1;
  qsizetype length = -1;
  QElapsedTimer timer;
  timer.start();
  // Ends when the reply is complete, when 2 seconds bring no new data or the peer closes, or after
  // about 10 seconds in all. What has arrived by then is parsed as it is.
  while (timer.elapsed() < 10000 && socket.waitForReadyRead(2000)) {
    reply += socket.readAll();
    // Searched in the whole reply so far, because the blank line may be split between two reads.
    headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd >= 0 && length < 0) {
      for (const QByteArray& line : reply.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
          // "content-length:" has 15 characters, and trimming drops the "\r" that splitting at
          // "\n" leaves: "Content-Length: 42\r" gives 42.
          length = line.mid(15).trimmed().toLongLong();
        }
      }
    }
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 80 and length 42 the reply is whole at
    // 126 bytes.
    if (headerEnd >= 0 && length >= 0 && reply.size() >= headerEnd + 4 + length) {
      break;
    }
  }
  // In "HTTP/1.1 200 OK" the status is the three characters from position 9. An empty reply gives
  // 0, and a body cut short does not parse and gives an empty object beside the status.
  return {reply.mid(9, 3).toInt(), QJsonDocument::fromJson(reply.mid(headerEnd + 4)).object()};
}

QJsonObject labCamera(quint16 port, const QString& address) {
  return cameraControl(port, "GET", QStringLiteral("/cameras/") + address).second;
}

bool setLabCamera(quint16 port, const QString& address, const QJsonObject& settings) {
  const auto [status, body] =
      cameraControl(port, "PATCH", QStringLiteral("/cameras/") + address, settings);
  // An unreachable lab comes back as status 0 and so takes this path too.
  if (status != 200) {
    qWarning("PATCH %s: %d %s", qPrintable(address), status,
             QJsonDocument(body).toJson(QJsonDocument::Compact).constData());
  }
  return status == 200;
}

std::unique_ptr<LabCamera> LabCamera::start(const QJsonArray& cameras,
                                            const QStringList& arguments) {
  // The constructor is private, so std::make_unique cannot reach it. Each early return below
  // destroys this object, and with it a process already started.
  auto lab = std::unique_ptr<LabCamera>(new LabCamera);
  if (!lab->folder_.isValid()) {
    return nullptr;
  }
  QFile file(lab->folder_.filePath(QStringLiteral("cameras.json")));
  if (!file.open(QIODevice::WriteOnly)) {
    return nullptr;
  }
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("cameras"), cameras}}).toJson());
  // Closing writes out the buffered data, which must be in the file before the lab reads it.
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
  // A READY line that is not a JSON object, or has no controlPort, gives 0 here and counts as a
  // failed start.
  lab->controlPort_ = static_cast<quint16>(ready.value(QStringLiteral("controlPort")).toInt());
  if (lab->controlPort_ == 0) {
    return nullptr;
  }
  return lab;
}

std::pair<int, QJsonObject> LabCamera::control(const QByteArray& method, const QString& path,
                                               const QJsonObject& body) {
  return cameraControl(controlPort_, method, path, body);
}

QJsonObject LabCamera::camera(const QString& address) {
  return labCamera(controlPort_, address);
}

bool LabCamera::set(const QString& address, const QJsonObject& settings) {
  return setLabCamera(controlPort_, address, settings);
}

QList<QByteArray> LabCamera::requests(const QString& address) {
  return recorded(address, "requests");
}

// Works on Linux while the process runs. The kernel gives the value in kB: "VmHWM:   12345 kB"
// becomes 12345 * 1024 = 12641280.
qint64 LabCamera::peakMemory() {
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

QList<QByteArray> LabCamera::firmwareRequests(const QString& address) {
  return recorded(address, "firmware-requests");
}

void LabCamera::clearFirmwareRequests(const QString& address) {
  control("DELETE", QStringLiteral("/cameras/%1/firmware-requests").arg(address));
}

void LabCamera::clearRequests(const QString& address) {
  control("DELETE", QStringLiteral("/cameras/%1/requests").arg(address));
}

QString LabCamera::decrypt(const QString& encrypted) {
  return control("POST", QStringLiteral("/cipher/decrypt"),
                 {{QStringLiteral("encrypted"), encrypted}})
      .second.value(QStringLiteral("text"))
      .toString();
}

// The lab sends each request as base64, since a JSON string cannot hold arbitrary bytes. A failed
// call and an empty log both give an empty list.
QList<QByteArray> LabCamera::recorded(const QString& address, const char* route) {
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
