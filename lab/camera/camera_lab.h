#pragma once

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>
#include <vector>

#include "agent_cipher.h"
#include "agent_server.h"
#include "camera.h"
#include "discovery_responder.h"
#include "firmware_key.h"
#include "firmware_server.h"

class ControlServer;

// The whole simulated site: every camera with its agent, its firmware and its discovery answers,
// the control interface, and the hook that tells the simulated cloud about new registrations.
class CameraLab : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString keysFile;
    quint16 agentPort = 60013;
    quint16 discoveryPort = 3702;
    quint16 firmwarePort = 80;  // 0: no firmware servers
    int maxProbeDelayMs = 500;
    quint16 controlPort = 0;
    QUrl cloudControl;  // empty: registrations complete without a cloud
    QString cloudCaFile;
    bool broadcastProbes = false;
  };

  CameraLab(Options options, AgentCipher::KeyTable keys, std::vector<CameraSettings> cameras);
  ~CameraLab() override;

  // Starts every listener. Returns an error text when one cannot start.
  std::optional<QString> start();
  // What the READY line tells: the control address and the cameras' endpoints.
  Json readyInfo() const;

  Camera* camera(const QString& address);
  const std::vector<std::unique_ptr<Camera>>& cameras() const { return cameras_; }
  // Changes a camera's settings and its agent's and firmware's listening state.
  std::optional<QString> apply(Camera& camera, const Json& settings);
  const AgentCipher& cipher() const { return cipher_; }
  // Where registrations are reported from now on: an http(s) URL of the simulated cloud's
  // control interface, or empty to complete them without a cloud. Returns why a URL is refused.
  std::optional<QString> setCloudControl(const QUrl& url);

 private:
  void connectionInfoReceived(Camera& camera, const QString& info);
  void completeRegistration(Camera& camera, const QString& info);

  Options options_;
  AgentCipher cipher_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::vector<std::unique_ptr<AgentServer>> agents_;
  FirmwareKey firmwareKey_;
  std::vector<std::unique_ptr<FirmwareServer>> firmwares_;
  std::unique_ptr<DiscoveryResponder> discovery_;
  std::unique_ptr<ControlServer> control_;
  QNetworkAccessManager network_;
  QSslConfiguration cloudSsl_;
  quint16 controlPort_ = 0;
};
