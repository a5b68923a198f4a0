/*
 * Builds and runs a simulated site of cameras and carries each registration to its end. start()
 * brings up an agent and, unless the firmware port is 0, a firmware server per camera, then one
 * discovery responder for them all, and the control interface last. Agents hand connection
 * information to connectionInfoReceived(), which completes the registration at once or first posts
 * it to the configured cloud and waits for a 2xx answer. The cameras belong to cameras_ and the
 * servers work on references to them, so apply() changes a camera first and then has the servers
 * update their listening.
 */
#include "camera_lab.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "control_server.h"

namespace {
Q_LOGGING_CATEGORY(lc, "camera_lab")
}

// Each Camera is a heap object of its own, so the references and pointers that start() hands to
// the servers stay valid when the vector grows. The list is taken by value, which lets its
// settings be moved out.
CameraLab::CameraLab(Options options, AgentCipher::KeyTable keys,
                     std::vector<CameraSettings> cameras)
    : options_(std::move(options)), cipher_(std::move(keys)) {
  for (CameraSettings& settings : cameras) {
    cameras_.push_back(std::make_unique<Camera>(std::move(settings)));
  }
}

// Defined here because the header only forward-declares ControlServer, and destroying its
// unique_ptr needs the complete type.
CameraLab::~CameraLab() = default;

std::optional<QString> CameraLab::start() {
  // The authorities from the file are added to the default ones, not put in their place. The
  // result goes into the cloud request alone and does not become the application's default.
  cloudSsl_ = QSslConfiguration::defaultConfiguration();
  if (!options_.cloudCaFile.isEmpty()) {
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(options_.cloudCaFile);
    if (authorities.isEmpty()) {
      return QStringLiteral("no PEM certificate in %1").arg(options_.cloudCaFile);
    }
    cloudSsl_.addCaCertificates(authorities);
  }
  std::vector<Camera*> all;
  for (const auto& camera : cameras_) {
    all.push_back(camera.get());
    auto agent = std::make_unique<AgentServer>(
        *camera, cipher_, options_.agentPort,
        [this](Camera& target, const QString& info) { connectionInfoReceived(target, info); });
    if (auto error = agent->updateListening()) {
      return error;
    }
    agents_.push_back(std::move(agent));
    if (options_.firmwarePort != 0) {
      auto firmware =
          std::make_unique<FirmwareServer>(*camera, firmwareKey_, options_.firmwarePort);
      if (auto error = firmware->updateListening()) {
        return error;
      }
      firmwares_.push_back(std::move(firmware));
    }
  }
  discovery_ =
      std::make_unique<DiscoveryResponder>(all, options_.discoveryPort, options_.maxProbeDelayMs);
  if (auto error = discovery_->start(options_.broadcastProbes)) {
    return error;
  }
  control_ = std::make_unique<ControlServer>(*this);
  // When the option is 0 the system picks a free port, so the port really taken is kept for
  // readyInfo(). A result of 0 means that listening failed.
  controlPort_ = control_->listen(QHostAddress::LocalHost, options_.controlPort);
  if (controlPort_ == 0) {
    return QStringLiteral("the control interface cannot listen on 127.0.0.1:%1")
        .arg(options_.controlPort);
  }
  return std::nullopt;
}

Json CameraLab::readyInfo() const {
  Json cameras = Json::array();
  for (const auto& camera : cameras_) {
    cameras.push_back(Json{{"address", camera->settings().address.toString().toStdString()},
                           {"vendor", camera->settings().vendor.toStdString()},
                           {"serial", camera->settings().serial.toStdString()}});
  }
  return Json{{"control", QStringLiteral("127.0.0.1:%1").arg(controlPort_).toStdString()},
              {"controlPort", controlPort_},
              {"agentPort", options_.agentPort},
              {"discoveryPort", options_.discoveryPort},
              {"firmwarePort", options_.firmwarePort},
              {"cameras", cameras}};
}

// Compares parsed addresses, not their texts. Gives null both for a text that is no address and
// for an address no camera has; the lab keeps ownership of the result.
Camera* CameraLab::camera(const QString& address) {
  QHostAddress wanted;
  if (!wanted.setAddress(address)) {
    return nullptr;
  }
  for (const auto& camera : cameras_) {
    if (camera->settings().address == wanted) {
      return camera.get();
    }
  }
  return nullptr;
}

// The camera checks the settings first, so a rejected change returns before a listener is touched.
// Then every agent and firmware server updates its listening, not just this camera's. A listener's
// error comes after the settings were replaced, so they stay changed.
std::optional<QString> CameraLab::apply(Camera& camera, const Json& settings) {
  if (auto error = camera.apply(settings)) {
    return error;
  }
  for (const auto& agent : agents_) {
    if (auto error = agent->updateListening()) {
      return error;
    }
  }
  for (const auto& firmware : firmwares_) {
    if (auto error = firmware->updateListening()) {
      return error;
    }
  }
  return std::nullopt;
}

std::optional<QString> CameraLab::setCloudControl(const QUrl& url) {
  const QString scheme = url.scheme();
  // An empty URL skips the check because it means working without a cloud. A relative one such as
  // "lab/x" has an empty scheme and is refused, which leaves the previous URL in force.
  if (!url.isEmpty() &&
      (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))) {
    return QStringLiteral("expected {\"url\": an http or https URL, or \"\"}");
  }
  options_.cloudControl = url;
  return std::nullopt;
}

void CameraLab::connectionInfoReceived(Camera& camera, const QString& info) {
  if (!camera.settings().registers) {
    qCInfo(lc).noquote() << camera.settings().address.toString()
                         << "keeps the connection information without registering";
    return;
  }
  if (options_.cloudControl.isEmpty()) {
    completeRegistration(camera, info);
    return;
  }
  const CameraSettings& settings = camera.settings();
  // The simulated cloud's control interface completes the registration whose connection
  // information this is, with the camera's serial number and model.
  QUrl base = options_.cloudControl;
  // resolved() replaces whatever follows the last slash of the base path: "/api" would become
  // "/registrations/complete", while "/api/" becomes "/api/registrations/complete".
  if (!base.path().endsWith(QLatin1Char('/'))) {
    base.setPath(base.path() + QLatin1Char('/'));
  }
  QNetworkRequest request(base.resolved(QUrl(QStringLiteral("registrations/complete"))));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setSslConfiguration(cloudSsl_);
  const Json body{{"connection_info", info.toStdString()},
                  {"serial_number", settings.serial.toStdString()},
                  {"model_name", settings.model.toStdString()}};
  QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(body.dump()));
  // The answer arrives later from the event loop, so the callback keeps the address and looks the
  // camera up again instead of holding a reference to it.
  const QString address = settings.address.toString();
  connect(reply, &QNetworkReply::finished, this, [this, reply, address, info] {
    reply->deleteLater();
    Camera* target = this->camera(address);
    if (!target) {
      return;
    }
    // Without an HTTP answer the attribute is missing and the status reads 0. Integer division
    // accepts 200 to 299: 204 / 100 is 2, while 404 / 100 is 4.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool accepted = reply->error() == QNetworkReply::NoError && status / 100 == 2;
    target->cloudNotifications.push_back(
        Json{{"status", status},
             {"accepted", accepted},
             {"error", accepted ? "" : reply->errorString().toStdString()}});
    qCInfo(lc).noquote() << address << "cloud answered the registration with status" << status;
    if (accepted) {
      completeRegistration(*target, info);
    }
  });
}

void CameraLab::completeRegistration(Camera& camera, const QString& info) {
  const CameraSettings& settings = camera.settings();
  // The administrator's password goes in only while admin rights are held, otherwise the member is
  // an empty text. "pass" is new on each call: 64 random bits in base 36, at most 13 characters.
  const Json file{
      {"device",
       {{"admin_pass", settings.adminRightsHeld ? settings.password.toStdString() : ""},
        {"serial_num", settings.serial.toStdString()},
        {"user", "elvaro"},
        {"pass", QString::number(QRandomGenerator::system()->generate64(), 36).toStdString()}}},
      {"cloud", {{"connection_info", info.toStdString()}}}};
  if (const auto encrypted = cipher_.encrypt(QByteArray::fromStdString(file.dump()))) {
    camera.setConfig(*encrypted);
  } else {
    qCWarning(lc).noquote() << settings.address.toString()
                            << "no key \"1\" to \"4\": the registration file cannot be made";
  }
  // Status 3 is one of the two values Camera::registered() accepts. This and the zero countdown
  // are set even when encryption gave nothing, in which case the config stays as it was.
  camera.setClientStatus(3);
  camera.setListeningSeconds(0);
  qCInfo(lc).noquote() << settings.address.toString() << "registered";
}
