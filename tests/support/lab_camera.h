#pragma once

// The simulated camera (elvaro-lab-camera) for the agent tests: started with the test's own
// cameras on its own loopback addresses, and driven through the lab's control interface.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "support/lab_process.h"

// One request to the control interface of a simulated camera on 127.0.0.1:port: the status and
// the JSON answer; 0 and nothing when it does not answer.
std::pair<int, QJsonObject> cameraControl(quint16 port, const QByteArray& method,
                                          const QString& path, const QJsonObject& body = {});

// The state of one simulated camera, as its lab's control interface on 127.0.0.1:port tells it.
QJsonObject labCamera(quint16 port, const QString& address);

// Changes a simulated camera; false (with the lab's reason printed) when the lab refused.
bool setLabCamera(quint16 port, const QString& address, const QJsonObject& settings);

class LabCamera {
 public:
  // Starts one lab process with these cameras (members of the lab's camera file) and any further
  // flags (--cloud-control, say); nothing when it does not come up (the reason is printed).
  static std::unique_ptr<LabCamera> start(const QJsonArray& cameras,
                                          const QStringList& arguments = {});

  // One request to the control interface: the status and the JSON answer.
  std::pair<int, QJsonObject> control(const QByteArray& method, const QString& path,
                                      const QJsonObject& body = {});

  QJsonObject camera(const QString& address);

  // Changes a camera; false (with the lab's reason printed) when the lab refused.
  bool set(const QString& address, const QJsonObject& settings);

  // Every request the camera's agent received, byte for byte, oldest first.
  QList<QByteArray> requests(const QString& address);

  // The lab process's peak resident memory in bytes (VmHWM), or -1 when it cannot be read.
  qint64 peakMemory();

  // Every request the camera's firmware received (the challenged one and the answered one).
  QList<QByteArray> firmwareRequests(const QString& address);

  void clearFirmwareRequests(const QString& address);
  void clearRequests(const QString& address);

  // The lab's own cipher: the text of an encrypted body, or "" when it does not decrypt.
  QString decrypt(const QString& encrypted);

 private:
  LabCamera() = default;

  // A request log of the camera (route "requests" or "firmware-requests"), byte for byte.
  QList<QByteArray> recorded(const QString& address, const char* route);

  QTemporaryDir folder_;
  std::unique_ptr<LabProcess> process_;
  quint16 controlPort_ = 0;
};
