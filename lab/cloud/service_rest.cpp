/*
 * Answers the REST calls from the shared world_, using the access tokens that the OAuth side
 * stores there. route() turns the path into a resource, and api() then passes the request through
 * a fixed series of checks: token, scope, method, user and project. Lists leave through one paging
 * helper, while a registration request has its body read by bodyFields(), is validated as a whole
 * and is added to the world.
 */
#include <QRegularExpression>

#include "cloud_service.h"
#include "issued_secrets.h"
#include "service_answers.h"

// The REST interface: projects, camera groups, cameras and registration requests.
using namespace answers;

namespace {

constexpr int kMaxPageSize = 1000;
constexpr int kDefaultPageSize = 100;

// Builds the links between pages from the host the client called, so that they lead back to the
// same address; the configured host serves when the header is missing.
std::string baseUrl(const HttpRequest& request, const std::string& fallbackHost) {
  const QByteArray host = request.header("Host");
  return "https://" + (host.isEmpty() ? fallbackHost : host.toStdString());
}

struct Route {
  // Empty for "auth" and "projects", which belong to no single project.
  std::string projectId;
  std::string resource;  // "auth", "projects", "camera_groups", "cameras", "registrations"
};

// Paths must match in full, with the closing slash. "/api/v1/projects/p1/cameras/" gives project
// "p1" and resource "cameras"; without the last slash it gives nothing, and api() answers 404.
std::optional<Route> route(const QByteArray& path) {
  if (path == "/api/v1/auth/") {
    return Route{{}, "auth"};
  }
  if (path == "/api/v1/projects/") {
    return Route{{}, "projects"};
  }
  static const QRegularExpression projectPath(QStringLiteral(
      "^/api/v1/projects/([^/]+)/(camera_groups|cameras|cameraregistrationrequests_v2)/$"));
  const auto match = projectPath.match(QString::fromUtf8(path));
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  const QString resource = match.captured(2);
  return Route{match.captured(1).toStdString(),
               resource == QLatin1String("cameraregistrationrequests_v2") ? "registrations"
                                                                          : resource.toStdString()};
}

// The fields of a body that is a form or JSON object of strings.
std::optional<Form> bodyFields(const HttpRequest& request, HttpResponse* error) {
  // Compared by its beginning, as parameters may follow: "application/json; charset=utf-8" counts
  // as JSON. A request without a type is read as a form.
  const QByteArray type = request.header("Content-Type").toLower();
  if (type.isEmpty() || type.startsWith("application/x-www-form-urlencoded")) {
    return Form::parse(request.body);
  }
  if (type.startsWith("application/json")) {
    // The last argument turns exceptions off: broken text gives a discarded value, which is no
    // object, so it ends in the same 400 as an array or a bare number.
    const Json json = Json::parse(request.body.toStdString(), nullptr, false);
    if (!json.is_object()) {
      *error = detail(400, "JSON parse error.");
      return std::nullopt;
    }
    Form form;
    // Brings JSON to the shape of a form: strings as they are, other values as their JSON text (12
    // becomes "12"). A null is left out, so a required field set to null is reported as missing.
    for (const auto& [key, value] : json.items()) {
      if (value.is_string()) {
        form.fields.emplace_back(key, value.get<std::string>());
      } else if (!value.is_null()) {
        form.fields.emplace_back(key, value.dump());
      }
    }
    return form;
  }
  *error = detail(415, "Unsupported media type \"" + type.toStdString() + "\" in request.");
  return std::nullopt;
}

}  // namespace

HttpResponse CloudService::api(const HttpRequest& request) {
  const std::optional<Route> found = route(request.path);
  if (!found) {
    return detail(404, "Not found.");
  }
  // Authentication comes before the method check, as in the real service's framework.
  const QByteArray authorization = request.header("Authorization");
  // The scheme is matched in any case; its seven characters with the blank are what mid(7) skips.
  if (!authorization.toLower().startsWith("bearer ")) {
    HttpResponse response = detail(401, "Authentication credentials were not provided.");
    response.setHeader("WWW-Authenticate", "Bearer realm=\"api\"");
    return response;
  }
  const auto tokenIt = world_.accessTokens.find(authorization.mid(7).trimmed().toStdString());
  // A token stops working at the very millisecond of its expiry. One that was revoked is gone from
  // the map and gets the same answer.
  if (tokenIt == world_.accessTokens.end() || nowMs() >= tokenIt->second.expiresAtMs) {
    HttpResponse response = detail(401, "Invalid or expired token.");
    response.setHeader("WWW-Authenticate", "Bearer realm=\"api\", error=\"invalid_token\"");
    return response;
  }
  const AccessToken access = tokenIt->second;
  // Each resource needs one scope: "ident" for the account, "write" for registrations, "read" for
  // the lists. None implies another here, so a token needs "write" to register and "read" to list.
  const std::string neededScope = found->resource == "auth"            ? "ident"
                                  : found->resource == "registrations" ? "write"
                                                                       : "read";
  if (!scopeHas(access.scope, neededScope)) {
    return detail(403, "You do not have permission to perform this action.");
  }
  // Registrations accept POST alone, and the other resources GET alone.
  const QByteArray allowed = found->resource == "registrations" ? "POST" : "GET";
  if (request.method != allowed) {
    return methodNotAllowed(request, allowed);
  }
  // The token holds only the e-mail address, so the user is looked up on each call and may have
  // gone since the token was issued.
  const LabUser* user = world_.findUser(access.userEmail);
  if (!user) {
    return detail(401, "User inactive or deleted.");
  }
  if (found->resource == "auth") {
    return jsonResponse(
        200, Json{{"user", Json{{"id", user->id}, {"email", user->email}, {"name", user->name}}}});
  }

  // Cuts one page out of the records. With 250 records and a size of 100, page 3 starts at 200,
  // holds 50 and has no next link, since 300 is past the count.
  const auto pageOf = [&](const std::vector<Json>& records) {
    const Form query = Form::parse(request.query);
    bool ok = true;
    const int page = query.has("page") ? QString::fromStdString(query.value("page")).toInt(&ok) : 1;
    // A page that is no number, or is below 1, is an error, while a bad page_size falls back to
    // the default and one of 5000 is lowered to 1000.
    if (!ok || page < 1) {
      return detail(404, "Invalid page.");
    }
    int pageSize = kDefaultPageSize;
    if (query.has("page_size")) {
      const int asked = QString::fromStdString(query.value("page_size")).toInt(&ok);
      if (ok && asked > 0) {
        pageSize = std::min(asked, kMaxPageSize);
      }
    }
    // Widened before multiplying: a page near the top of int times 1000 would overflow 32 bits.
    const qint64 start = qint64(page - 1) * pageSize;
    const qint64 count = qint64(records.size());
    // Page 1 is valid even for an empty list. For later pages past the end, the option chooses
    // between this 404 and an empty page.
    if (start >= count && page > 1 && options_.invalidPageNotFound) {
      return detail(404, "Invalid page.");
    }
    const std::string link = baseUrl(request, options_.defaultHost) + request.path.toStdString();
    // The links repeat the size in force, not the one asked for, so following them keeps the same
    // page borders.
    const auto pageLink = [&](int number) {
      return Json(link + "?page=" + std::to_string(number) +
                  "&page_size=" + std::to_string(pageSize));
    };
    Json results = Json::array();
    for (qint64 i = start; i < std::min(count, start + pageSize); ++i) {
      results.push_back(records[size_t(i)]);
    }
    return jsonResponse(
        200, Json{{"count", count},
                  {"next", start + pageSize < count ? pageLink(page + 1) : Json(nullptr)},
                  {"previous", page > 1 ? pageLink(page - 1) : Json(nullptr)},
                  {"results", results}});
  };

  if (found->resource == "projects") {
    std::vector<Json> records;
    for (const LabProject* project : world_.projectsOf(user->email)) {
      records.push_back(project->record);
    }
    return pageOf(records);
  }
  LabProject* project = world_.findProject(found->projectId);
  if (!project) {
    return detail(404, "Not found.");
  }
  const auto visible = world_.projectsOf(user->email);
  // Compares addresses, so projectsOf() and findProject() must hand out pointers to the same
  // objects. A project hidden from the user is answered like one that does not exist.
  if (std::find(visible.begin(), visible.end(), project) == visible.end()) {
    return detail(404, "Not found.");
  }
  if (found->resource == "camera_groups") {
    return pageOf(project->cameraGroups);
  }
  if (found->resource == "cameras") {
    const Form query = Form::parse(request.query);
    // Only the first page counts as a new read; counting later pages too would make one pass over
    // a long list look like several.
    if (!query.has("page") || query.value("page") == "1") {
      world_.noteCameraListRead(project->id);  // a new read of the whole list starts
    }
    return pageOf(project->cameras);
  }

  // A camera registration request.
  HttpResponse error;
  const std::optional<Form> fields = bodyFields(request, &error);
  if (!fields) {
    return error;
  }
  // Gathers the problems of all fields, so that one answer names them all. Each field holds a list
  // of messages, which the braces around the text create.
  Json problems = Json::object();
  if (!fields->has("name")) {
    problems["name"] = {"This field is required."};
  } else if (fields->value("name").empty()) {
    problems["name"] = {"This field may not be blank."};
  }
  const std::string group = fields->value("camera_group");
  if (!fields->has("camera_group")) {
    problems["camera_group"] = {"This field is required."};
  } else if (!CloudWorld::findById(project->cameraGroups, group)) {
    problems["camera_group"] = {"Invalid pk \"" + group + "\" - object does not exist."};
  }
  // Missing and empty both mean that no camera is replaced; the answer then shows null.
  const std::string replacing = fields->value("replacing_camera");
  if (!replacing.empty() && !CloudWorld::findById(project->cameras, replacing)) {
    problems["replacing_camera"] = {"Invalid pk \"" + replacing + "\" - object does not exist."};
  }
  if (!problems.empty()) {
    return jsonResponse(400, problems);
  }
  // Nothing is added to the world before this point, so a refused request leaves no trace there.
  Registration& registration = world_.registrations.emplace_back();
  registration.id = "crr-" + randomToken(12);
  registration.projectId = project->id;
  registration.cameraGroup = group;
  registration.name = fields->value("name");
  registration.replacingCamera = replacing;
  registration.connectionInfo = "ELV1." + randomToken(48);
  recordIssuedSecret("connection_info", registration.connectionInfo);
  registration.autoRegistration = world_.autoRegistration;
  // Put together before the registration may be completed below, so the answer shows it as it was
  // created.
  const Json answer = {{"id", registration.id},
                       {"name", registration.name},
                       {"camera_group", registration.cameraGroup},
                       {"replacing_camera", replacing.empty() ? Json(nullptr) : Json(replacing)},
                       {"connection_info", registration.connectionInfo}};
  qCInfo(lc).noquote() << "registration request" << QString::fromStdString(registration.id)
                       << "for group" << QString::fromStdString(group);
  // Zero reads means completed at once, before the client has its answer; with any other number it
  // stays open here.
  if (registration.autoRegistration && registration.autoRegistration->afterReads == 0) {
    world_.completeRegistration(registration, registration.autoRegistration->serialNumber,
                                registration.autoRegistration->modelName);
  }
  return jsonResponse(201, answer);
}
