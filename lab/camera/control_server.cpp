/*
 * Answers the lab's control interface over HTTP, with JSON in both directions. handleRequest()
 * splits the path into parts and tries the routes in turn: the camera list, the cloud URL, the
 * cipher, then a single camera with its logs. A branch that has written a reply returns true; a
 * request no branch takes falls through to false, and the HTTP server then calls missingHandler()
 * for the 404. It keeps no state of its own here: reads and changes go to the CameraLab and its
 * cameras.
 */
#include "control_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>

#include "camera_lab.h"

namespace {
Q_LOGGING_CATEGORY(lc, "control_server")

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

// The library's default error handler throws on text that is not UTF-8, so `replace` is what lets
// such a reply be sent at all. The indent of -1 puts everything on one line.
QByteArray encoded(const Json& body) {
  // Texts a test stored may be any bytes; they come back with replacement characters.
  return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Parsing runs with exceptions off, so bad input, an empty body included, comes back as a
// discarded value and becomes nullopt. The body `null` is valid JSON and does give a value, so
// callers still have to check the type.
std::optional<Json> jsonBody(const QHttpServerRequest& request) {
  auto value = Json::parse(request.body().toStdString(), nullptr, false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

// The agent's log, or the firmware's, which also tells which requests were kept in part only.
Json requestLog(const QList<RecordedRequest>& requests, bool firmware) {
  Json list = Json::array();
  for (const RecordedRequest& request : requests) {
    // "base64" holds the exact bytes. "text" is for reading only, since sequences that are not
    // UTF-8 are replaced in it and cannot be recovered.
    Json entry{{"time", request.time.toString(Qt::ISODateWithMs).toStdString()},
               {"peer", request.peer.toStdString()},
               {"complete", request.complete},
               {"base64", request.bytes.toBase64().toStdString()},
               {"text", QString::fromUtf8(request.bytes).toStdString()}};
    if (firmware) {
      entry["truncated"] = request.truncated;
    }
    list.push_back(entry);
  }
  return Json{{"requests", list}};
}

Json probeLog(const Camera& camera) {
  Json list = Json::array();
  for (const RecordedProbe& probe : camera.probes) {
    list.push_back(Json{{"time", probe.time.toString(Qt::ISODateWithMs).toStdString()},
                        {"peer", probe.peer.toStdString()},
                        {"kind", probe.kind.toStdString()},
                        {"answered", probe.answered},
                        {"broadcast", probe.broadcast},
                        {"base64", probe.bytes.toBase64().toStdString()}});
  }
  return Json{{"probes", list}};
}
}  // namespace

bool ControlServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  const auto respond = [](const QHttpServerRequest& request, QTcpSocket* socket, const Json& body,
                          Status status = Status::Ok) {
    makeResponder(request, socket).write(encoded(body), "application/json", status);
  };
  const auto fail = [&](const QHttpServerRequest& request, QTcpSocket* socket, Status status,
                        const QString& why) {
    respond(request, socket, Json{{"error", why.toStdString()}}, status);
  };
  // Empty parts are dropped, so "/cameras/" and "//cameras" both match the route of "/cameras".
  const QStringList parts = request.url().path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const Method method = request.method();

  if (parts == QStringList{QStringLiteral("cameras")} && method == Method::Get) {
    Json list = Json::array();
    for (const auto& camera : lab_.cameras()) {
      list.push_back(camera->toJson());
    }
    respond(request, socket, Json{{"cameras", list}});
    return true;
  }

  if (parts == QStringList{QStringLiteral("cloud-control")} && method == Method::Put) {
    const auto body = jsonBody(request);
    // A body without a text "url" is turned into "-", a relative URL with no scheme.
    // setCloudControl() refuses that, so a malformed body and an unsuitable URL share one error
    // reply. An empty text is different: it is accepted and turns the cloud off.
    const QUrl url =
        body && body->is_object() && body->contains("url") && (*body)["url"].is_string()
            ? QUrl(QString::fromStdString((*body)["url"].get<std::string>()), QUrl::StrictMode)
            : QUrl(QStringLiteral("-"));
    if (const auto refused = lab_.setCloudControl(url)) {
      fail(request, socket, Status::BadRequest, *refused);
      return true;
    }
    respond(request, socket, Json{{"url", url.toString().toStdString()}});
    return true;
  }

  // A part other than "encrypt" or "decrypt" gets no reply in here. It also fails the camera test
  // further down and so ends as a 404.
  if (parts.size() == 2 && parts[0] == QLatin1String("cipher") && method == Method::Post) {
    const auto body = jsonBody(request);
    if (parts[1] == QLatin1String("encrypt")) {
      if (!body || !body->is_object() || !body->contains("text") || !(*body)["text"].is_string()) {
        fail(request, socket, Status::BadRequest, QStringLiteral("expected {\"text\": ...}"));
        return true;
      }
      // The name is optional: when it is absent or not a text, an empty name is passed on instead
      // of the request being refused.
      QString keyName;
      if (body->contains("keyName") && (*body)["keyName"].is_string()) {
        keyName = QString::fromStdString((*body)["keyName"].get<std::string>());
      }
      const auto encrypted = lab_.cipher().encrypt(
          QByteArray::fromStdString((*body)["text"].get<std::string>()), keyName);
      if (!encrypted) {
        // 422 marks a well-formed request the cipher could not carry out, while 400 above is for a
        // body of the wrong shape. Decryption keeps the same split.
        fail(request, socket, Status::UnprocessableEntity, QStringLiteral("no such key"));
        return true;
      }
      respond(request, socket, Json{{"encrypted", encrypted->toStdString()}});
      return true;
    }
    if (parts[1] == QLatin1String("decrypt")) {
      if (!body || !body->is_object() || !body->contains("encrypted") ||
          !(*body)["encrypted"].is_string()) {
        fail(request, socket, Status::BadRequest, QStringLiteral("expected {\"encrypted\": ...}"));
        return true;
      }
      QString why;
      const auto decrypted = lab_.cipher().decrypt(
          QByteArray::fromStdString((*body)["encrypted"].get<std::string>()), &why);
      if (!decrypted) {
        fail(request, socket, Status::UnprocessableEntity, why);
        return true;
      }
      // The decrypted bytes may not be UTF-8; encoded() then puts replacement characters in
      // "text".
      respond(request, socket,
              Json{{"text", decrypted->plain.toStdString()},
                   {"keyName", decrypted->keyName.toStdString()}});
      return true;
    }
  }

  if (parts.size() >= 2 && parts.size() <= 3 && parts[0] == QLatin1String("cameras")) {
    // The lookup comes before the method and the third part are examined, so an unknown address
    // gives this 404 whatever else was asked.
    Camera* camera = lab_.camera(parts[1]);
    if (!camera) {
      fail(request, socket, Status::NotFound, QStringLiteral("no camera ") + parts[1]);
      return true;
    }
    if (parts.size() == 2) {
      if (method == Method::Get) {
        respond(request, socket, camera->toJson());
        return true;
      }
      // The three methods are handled alike.
      if (method == Method::Patch || method == Method::Post || method == Method::Put) {
        const auto body = jsonBody(request);
        if (!body) {
          fail(request, socket, Status::BadRequest, QStringLiteral("the body is not JSON"));
          return true;
        }
        // Goes through the lab and not straight to the camera, because the lab also updates the
        // listeners after the change. The reply below is built afterwards and so shows the
        // resulting state.
        if (auto error = lab_.apply(*camera, *body)) {
          fail(request, socket, Status::BadRequest, *error);
          return true;
        }
        respond(request, socket, camera->toJson());
        return true;
      }
    } else if (parts[2] == QLatin1String("requests") || parts[2] == QLatin1String("probes") ||
               parts[2] == QLatin1String("firmware-requests")) {
      const bool requests = parts[2] == QLatin1String("requests");
      const bool firmware = parts[2] == QLatin1String("firmware-requests");
      if (method == Method::Get) {
        respond(request, socket,
                requests   ? requestLog(camera->requests, false)
                : firmware ? requestLog(camera->firmwareRequests, true)
                           : probeLog(*camera));
        return true;
      }
      if (method == Method::Delete) {
        if (requests) {
          camera->requests.clear();
        } else if (firmware) {
          // This log is cleared by the camera itself, which keeps a private byte count,
          // firmwareLogBytes_, beside the list. The other two are plain lists and can be emptied
          // directly.
          camera->clearFirmwareRequests();
        } else {
          camera->probes.clear();
        }
        // An explicit empty object, since a default-constructed Json would be sent as `null`.
        respond(request, socket, Json::object());
        return true;
      }
    }
  }
  // Reached for an unknown path and also for a known one with a method it does not handle, such as
  // DELETE on a camera: both become a 404, not a 405.
  return false;
}

// Called by the HTTP server once handleRequest() has returned false. It builds the same {"error":
// ...} form as `fail` there, so clients can read every error reply of this class in one way.
void ControlServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  qCInfo(lc).noquote() << "no control route for" << request.url().path();
  const Json body{
      {"error",
       QStringLiteral("no such control request: %1").arg(request.url().path()).toStdString()}};
  makeResponder(request, socket).write(encoded(body), "application/json", Status::NotFound);
}
