#include "cloud_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <variant>

#include "issued_secrets.h"
#include "login_page.h"

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_service")

constexpr size_t kRequestLogLimit = 2000;
constexpr int kMaxPageSize = 1000;
constexpr int kDefaultPageSize = 100;
const std::set<std::string> kKnownScopes = {"ident", "read", "write"};
const char* const kDefaultScope = "ident read write";

qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// application/x-www-form-urlencoded fields (also used for query strings), in their order.
struct Form {
  std::vector<std::pair<std::string, std::string>> fields;

  static Form parse(const QByteArray& data) {
    Form form;
    for (QByteArray piece : data.split('&')) {
      if (piece.isEmpty()) {
        continue;
      }
      piece.replace('+', ' ');
      const qsizetype equals = piece.indexOf('=');
      const QByteArray name = QByteArray::fromPercentEncoding(piece.left(equals));
      const QByteArray value =
          equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(piece.mid(equals + 1));
      form.fields.emplace_back(name.toStdString(), value.toStdString());
    }
    return form;
  }

  int count(const std::string& name) const {
    return int(std::count_if(fields.begin(), fields.end(),
                             [&](const auto& field) { return field.first == name; }));
  }
  bool has(const std::string& name) const { return count(name) > 0; }
  std::string value(const std::string& name) const {
    for (const auto& [key, value] : fields) {
      if (key == name) {
        return value;
      }
    }
    return {};
  }
  // The first parameter given more than once, or "".
  std::string repeated() const {
    for (const auto& [key, value] : fields) {
      if (count(key) > 1) {
        return key;
      }
    }
    return {};
  }
};

std::string dumpJson(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

HttpResponse jsonResponse(int status, const Json& body) {
  HttpResponse response;
  response.status = status;
  response.setHeader("Content-Type", "application/json");
  response.body = QByteArray::fromStdString(dumpJson(body));
  return response;
}

HttpResponse detail(int status, const std::string& text) {
  return jsonResponse(status, Json{{"detail", text}});
}

HttpResponse oauthError(int status, const std::string& error, const std::string& description) {
  HttpResponse response =
      jsonResponse(status, Json{{"error", error}, {"error_description", description}});
  response.setHeader("Cache-Control", "no-store");
  response.setHeader("Pragma", "no-cache");
  return response;
}

HttpResponse htmlResponse(int status, const QByteArray& html) {
  HttpResponse response;
  response.status = status;
  response.setHeader("Content-Type", "text/html; charset=utf-8");
  response.body = html;
  return response;
}

HttpResponse methodNotAllowed(const HttpRequest& request, const QByteArray& allowed) {
  HttpResponse response =
      detail(405, "Method \"" + request.method.toStdString() + "\" not allowed.");
  response.setHeader("Allow", allowed);
  return response;
}

std::string pct(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

HttpResponse redirectTo(const std::string& location) {
  HttpResponse response =
      htmlResponse(302, "<!DOCTYPE html><html><body>Redirecting.</body></html>\n");
  response.setHeader("Location", QByteArray::fromStdString(location));
  response.setHeader("Cache-Control", "no-store");
  return response;
}

std::string withQuery(const std::string& uri,
                      const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string result = uri;
  char separator = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : parameters) {
    result += separator + name + '=' + pct(value);
    separator = '&';
  }
  return result;
}

bool sameSecret(const std::string& a, const std::string& b) {
  // Constant time for equal lengths: the comparison does not tell how much of a guess was right.
  if (a.size() != b.size()) {
    return false;
  }
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

std::vector<std::string> splitScope(const std::string& scope) {
  std::vector<std::string> parts;
  for (const QString& part : QString::fromStdString(scope).split(' ', Qt::SkipEmptyParts)) {
    parts.push_back(part.toStdString());
  }
  return parts;
}

bool scopeHas(const std::string& scope, const std::string& wanted) {
  const auto parts = splitScope(scope);
  return std::find(parts.begin(), parts.end(), wanted) != parts.end();
}

bool validPkceText(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
  return pattern.match(QString::fromStdString(text)).hasMatch();
}

std::string s256(const std::string& verifier) {
  return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// Every string becomes a number and every number a string, recursively: the shape stays, the
// member types are wrong.
Json swapTypes(const Json& value) {
  if (value.is_object()) {
    Json result = Json::object();
    for (const auto& [key, member] : value.items()) {
      result[key] = swapTypes(member);
    }
    return result;
  }
  if (value.is_array()) {
    Json result = Json::array();
    for (const Json& item : value) {
      result.push_back(swapTypes(item));
    }
    return result;
  }
  if (value.is_string()) {
    return Json(value.get<std::string>().size());
  }
  if (value.is_number()) {
    return Json(value.dump());
  }
  return value;
}

QByteArray withInvalidUtf8(const QByteArray& body) {
  // Bytes that can never occur in UTF-8, put inside the first text value.
  static const QByteArray bad("\xff\xfe\xc3\x28", 4);
  const qsizetype at = body.indexOf(":\"");
  if (at < 0) {
    return "{\"detail\":\"" + bad + "\"}";
  }
  QByteArray result = body;
  result.insert(at + 2, bad);
  return result;
}

std::string baseUrl(const HttpRequest& request, const std::string& fallbackHost) {
  const QByteArray host = request.header("Host");
  return "https://" + (host.isEmpty() ? fallbackHost : host.toStdString());
}

struct Route {
  std::string projectId;
  std::string resource;  // "auth", "projects", "camera_groups", "cameras", "registrations"
};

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
  const QByteArray type = request.header("Content-Type").toLower();
  if (type.isEmpty() || type.startsWith("application/x-www-form-urlencoded")) {
    return Form::parse(request.body);
  }
  if (type.startsWith("application/json")) {
    const Json json = Json::parse(request.body.toStdString(), nullptr, false);
    if (!json.is_object()) {
      *error = detail(400, "JSON parse error.");
      return std::nullopt;
    }
    Form form;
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

const char* const kFaultModes[] = {"html", "not-json",     "invalid-utf8", "wrong-types",
                                   "slow", "unauthorized", "close",        "custom",
                                   "cut",  "cut-reset",    "truncated",    nullptr};

Json Fault::toJson() const {
  Json json = {{"path", path}, {"mode", mode}};
  if (!method.empty()) {
    json["method"] = method;
  }
  if (status) {
    json["status"] = status;
  }
  if (delayMs) {
    json["delay_ms"] = delayMs;
  }
  if (times >= 0) {
    json["times"] = times;
  }
  if (mode == "custom") {
    json["body"] = body;
    json["content_type"] = contentType;
    json["repeat"] = repeat;
  }
  if (mode == "truncated" && drop >= 0) {
    json["drop"] = drop;
  }
  if (!retryAfter.empty()) {
    json["retry_after"] = retryAfter;
  }
  if (!bodyContains.empty()) {
    json["body_contains"] = bodyContains;
  }
  return json;
}

std::optional<Fault> Fault::fromJson(const Json& json, std::string* error) {
  if (!json.is_object() || !json.contains("path") || !json["path"].is_string() ||
      !json.contains("mode") || !json["mode"].is_string()) {
    *error = "a fault needs \"path\" and \"mode\" (strings)";
    return std::nullopt;
  }
  Fault fault;
  fault.path = json["path"].get<std::string>();
  fault.mode = json["mode"].get<std::string>();
  bool known = false;
  for (const char* const* mode = kFaultModes; *mode; ++mode) {
    known = known || fault.mode == *mode;
  }
  if (!known) {
    *error = "unknown fault mode \"" + fault.mode + "\"";
    return std::nullopt;
  }
  fault.method = textMember(json, "method");
  const auto integer = [&](const char* name, int& target, int minimum) {
    if (!json.contains(name)) {
      return true;
    }
    if (!json[name].is_number_integer() || json[name].get<int>() < minimum) {
      *error =
          std::string("\"") + name + "\" must be an integer of at least " + std::to_string(minimum);
      return false;
    }
    target = json[name].get<int>();
    return true;
  };
  if (!integer("status", fault.status, 100) || !integer("delay_ms", fault.delayMs, 0) ||
      !integer("times", fault.times, 1) || !integer("repeat", fault.repeat, 1) ||
      !integer("drop", fault.drop, 0)) {
    return std::nullopt;
  }
  if (fault.status > 599) {
    *error = "\"status\" must be below 600";
    return std::nullopt;
  }
  fault.body = textMember(json, "body");
  if (json.contains("retry_after")) {
    const Json& value = json["retry_after"];
    if (value.is_number_integer() && value.get<long long>() >= 0) {
      fault.retryAfter = std::to_string(value.get<long long>());
    } else if (value.is_string()) {
      fault.retryAfter = value.get<std::string>();  // an HTTP date, or nonsense on purpose
    } else {
      *error = "\"retry_after\" must be seconds (at least 0) or a text";
      return std::nullopt;
    }
  }
  fault.bodyContains = textMember(json, "body_contains");
  fault.contentType = textMember(json, "content_type");
  if (fault.contentType.empty()) {
    fault.contentType = "application/json";
  }
  return fault;
}

std::optional<Fault> Fault::fromRule(const QString& rule, std::string* error) {
  const qsizetype equals = rule.indexOf(QLatin1Char('='));
  if (equals <= 0) {
    *error = "a fault is PATH=MODE[,status=N][,delay=MS][,times=N][,method=M]";
    return std::nullopt;
  }
  Json json = {{"path", rule.left(equals).toStdString()}};
  const QStringList parts = rule.mid(equals + 1).split(QLatin1Char(','));
  json["mode"] = parts.first().toStdString();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString key = parts[i].section(QLatin1Char('='), 0, 0);
    const QString value = parts[i].section(QLatin1Char('='), 1);
    if (key == QLatin1String("method")) {
      json["method"] = value.toUpper().toStdString();
      continue;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    const char* name = key == QLatin1String("status")  ? "status"
                       : key == QLatin1String("delay") ? "delay_ms"
                       : key == QLatin1String("times") ? "times"
                                                       : nullptr;
    if (!name || !ok) {
      *error = "bad fault option \"" + parts[i].toStdString() + "\"";
      return std::nullopt;
    }
    json[name] = number;
  }
  return fromJson(json, error);
}

CloudService::CloudService(CloudWorld& world, ServiceOptions options, QObject* parent)
    : QObject(parent), world_(world), options_(std::move(options)) {}

void CloudService::handle(const HttpRequest& request, HttpResponder responder) {
  if (request.path.startsWith("/lab/")) {
    finish(request, responder, control(request));
    return;
  }
  logRequest(request);
  const std::optional<Fault> fault = takeFault(request);
  if (!fault) {
    finish(request, responder, serve(request));
    return;
  }
  const auto answer = [this, request, responder, fault = *fault] {
    HttpResponse response = applyFault(fault, request);
    if (!fault.retryAfter.empty()) {
      response.setHeader("Retry-After", QByteArray::fromStdString(fault.retryAfter));
    }
    finish(request, responder, response);
  };
  if (fault->delayMs > 0) {
    QTimer::singleShot(fault->delayMs, this, answer);
  } else {
    answer();
  }
}

void CloudService::handleControl(const HttpRequest& request, HttpResponder responder) {
  finish(request, responder,
         request.path.startsWith("/lab/") ? control(request) : detail(404, "Not found."));
}

void CloudService::finish(const HttpRequest& request, const HttpResponder& responder,
                          const HttpResponse& response) {
  // Paths only: queries and bodies may carry codes, tokens and passwords.
  qCInfo(lc).noquote() << request.method << QString::fromUtf8(request.path)
                       << (response.dropConnection ? QStringLiteral("(dropped)")
                                                   : QString::number(response.status));
  responder.send(response);
}

std::optional<Fault> CloudService::takeFault(const HttpRequest& request) {
  const std::string path = request.path.toStdString();
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const bool pathMatches =
        !it->path.empty() && it->path.back() == '*'
            ? path.compare(0, it->path.size() - 1, it->path, 0, it->path.size() - 1) == 0
            : path == it->path;
    if (!pathMatches || (!it->method.empty() && it->method != request.method.toStdString()) ||
        (!it->bodyContains.empty() &&
         !request.body.contains(QByteArray::fromStdString(it->bodyContains)))) {
      continue;
    }
    Fault fault = *it;
    if (it->times > 0 && --it->times == 0) {
      faults_.erase(it);
    }
    return fault;
  }
  return std::nullopt;
}

void CloudService::logRequest(const HttpRequest& request) {
  Json headers = Json::array();
  for (const auto& [name, value] : request.headers) {
    headers.push_back(Json::array({name.toStdString(), value.toStdString()}));
  }
  requestLog_.push_back({{"seq", ++requestSequence_},
                         {"method", request.method.toStdString()},
                         {"path", request.path.toStdString()},
                         {"query", request.query.toStdString()},
                         {"headers", headers},
                         {"body", request.body.toStdString()},
                         {"body_base64", request.body.toBase64().toStdString()}});
  while (requestLog_.size() > kRequestLogLimit) {
    requestLog_.pop_front();
  }
}

HttpResponse CloudService::applyFault(const Fault& fault, const HttpRequest& request) {
  if (fault.mode == "html") {
    const int status = fault.status ? fault.status : 502;
    const QByteArray title = QByteArray::number(status) + ' ' + httpReasonPhrase(status);
    return htmlResponse(status, "<html>\r\n<head><title>" + title +
                                    "</title></head>\r\n<body>\r\n<center><h1>" + title +
                                    "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n"
                                    "</html>\r\n");
  }
  if (fault.mode == "not-json") {
    HttpResponse response;
    response.status = fault.status ? fault.status : 200;
    response.setHeader("Content-Type", "text/plain");
    response.body =
        "upstream connect error or disconnect/reset before headers. reset reason: "
        "connection termination";
    return response;
  }
  if (fault.mode == "unauthorized") {
    HttpResponse response = detail(401, "Authentication credentials were not provided.");
    response.setHeader("WWW-Authenticate", "Bearer realm=\"api\"");
    return response;
  }
  if (fault.mode == "close") {
    HttpResponse response;
    response.dropConnection = true;
    return response;
  }
  if (fault.mode == "custom") {
    HttpResponse response;
    response.status = fault.status ? fault.status : 200;
    response.setHeader("Content-Type", QByteArray::fromStdString(fault.contentType));
    response.body = QByteArray::fromStdString(fault.body).repeated(fault.repeat);
    return response;
  }
  HttpResponse response = serve(request);
  if (fault.status) {
    response.status = fault.status;
  }
  if (fault.mode == "cut" || fault.mode == "cut-reset") {
    response.cut = fault.mode == "cut" ? HttpResponse::Cut::close : HttpResponse::Cut::reset;
  }
  if (fault.mode == "truncated") {
    const qsizetype drop = fault.drop >= 0 ? fault.drop : response.body.size() / 2;
    response.body.chop(std::min(drop, response.body.size()));
  } else if (fault.mode == "invalid-utf8") {
    response.body = withInvalidUtf8(response.body);
  } else if (fault.mode == "wrong-types") {
    const Json json = Json::parse(response.body.toStdString(), nullptr, false);
    if (!json.is_discarded()) {
      response.body = QByteArray::fromStdString(dumpJson(swapTypes(json)));
    }
  }
  return response;  // "slow": the usual answer, late
}

HttpResponse CloudService::serve(const HttpRequest& request) {
  try {
    if (request.path == "/oauth/authorize/") {
      return authorize(request);
    }
    if (request.path == "/api/v1/auth/oauth/token/") {
      return token(request);
    }
    if (request.path.startsWith("/api/")) {
      return api(request);
    }
    return htmlResponse(404, "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>\n");
  } catch (const std::exception& error) {
    qCWarning(lc).noquote() << "internal error:" << error.what();
    return htmlResponse(500,
                        "<!DOCTYPE html><html><body><h1>Server Error (500)</h1></body>"
                        "</html>\n");
  }
}

// --- OAuth ---------------------------------------------------------------------------------

namespace {

struct AuthorizeRequest {
  const LabClient* client = nullptr;
  std::string redirectUri;
  bool redirectUriGiven = false;
  std::string state;
  bool stateGiven = false;
  std::string scope;
  std::string codeChallenge;
  std::string codeChallengeMethod;
  Form parameters;  // what the login form carries on
};

// Checks an authorization request. Errors about the client or the redirect URI are shown to the
// person (never sent to an unverified address); the other errors go back to the client.
std::variant<HttpResponse, AuthorizeRequest> checkAuthorizeRequest(const CloudWorld& world,
                                                                   const Form& form) {
  AuthorizeRequest request;
  request.parameters = form;
  if (form.count("client_id") != 1 || !world.findClient(form.value("client_id"))) {
    return htmlResponse(
        400, loginErrorPage("invalid_client", "The application asking for access is unknown."));
  }
  request.client = world.findClient(form.value("client_id"));
  if (form.count("redirect_uri") > 1) {
    return htmlResponse(400, loginErrorPage("invalid_request", "Duplicate redirect URI."));
  }
  if (form.has("redirect_uri")) {
    request.redirectUri = form.value("redirect_uri");
    request.redirectUriGiven = true;
    const auto& allowed = request.client->redirectUris;
    if (std::find(allowed.begin(), allowed.end(), request.redirectUri) == allowed.end()) {
      return htmlResponse(400, loginErrorPage("invalid_request", "Mismatching redirect URI."));
    }
  } else if (request.client->redirectUris.size() == 1) {
    request.redirectUri = request.client->redirectUris.front();
  } else {
    return htmlResponse(400, loginErrorPage("invalid_request", "Missing redirect URI."));
  }
  request.stateGiven = form.count("state") == 1;
  request.state = form.value("state");

  const auto fail = [&](const std::string& error, const std::string& description) {
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"error", error}, {"error_description", description}};
    if (request.stateGiven) {
      parameters.emplace_back("state", request.state);
    }
    return redirectTo(withQuery(request.redirectUri, parameters));
  };
  if (const std::string repeated = form.repeated(); !repeated.empty()) {
    return fail("invalid_request", "Duplicate " + repeated + " parameter.");
  }
  if (!form.has("response_type")) {
    return fail("invalid_request", "Missing response_type parameter.");
  }
  if (form.value("response_type") != "code") {
    return fail("unsupported_response_type", "Only the code response type is supported.");
  }
  request.scope = form.has("scope") ? form.value("scope") : kDefaultScope;
  const auto scopes = splitScope(request.scope);
  if (scopes.empty()) {
    return fail("invalid_scope", "Empty scope.");
  }
  for (const std::string& scope : scopes) {
    if (!kKnownScopes.count(scope)) {
      return fail("invalid_scope", "Unknown scope " + scope + ".");
    }
  }
  if (form.has("code_challenge_method") && !form.has("code_challenge")) {
    return fail("invalid_request", "Code challenge required.");
  }
  if (form.has("code_challenge")) {
    request.codeChallenge = form.value("code_challenge");
    request.codeChallengeMethod =
        form.has("code_challenge_method") ? form.value("code_challenge_method") : "plain";
    if (request.codeChallengeMethod != "S256" && request.codeChallengeMethod != "plain") {
      return fail("invalid_request", "Transform algorithm not supported.");
    }
    if (!validPkceText(request.codeChallenge)) {
      return fail("invalid_request", "Malformed code challenge.");
    }
  }
  return request;
}

HttpResponse issueCode(CloudWorld& world, const AuthorizeRequest& request, const std::string& email,
                       qint64 lifetimeSeconds) {
  AuthorizationCode code;
  code.clientId = request.client->id;
  code.userEmail = email;
  code.redirectUri = request.redirectUri;
  code.redirectUriGiven = request.redirectUriGiven;
  code.codeChallenge = request.codeChallenge;
  code.codeChallengeMethod = request.codeChallengeMethod;
  code.scope = request.scope;
  code.expiresAtMs = nowMs() + lifetimeSeconds * 1000;
  std::string value;
  do {
    value = randomToken(30);
  } while (world.codes.count(value));
  world.codes[value] = code;
  recordIssuedSecret("code", value);
  std::vector<std::pair<std::string, std::string>> parameters = {{"code", value}};
  if (request.stateGiven) {
    parameters.emplace_back("state", request.state);
  }
  qCInfo(lc).noquote() << "login approved for" << QString::fromStdString(email);
  return redirectTo(withQuery(request.redirectUri, parameters));
}

HttpResponse denied(const AuthorizeRequest& request) {
  std::vector<std::pair<std::string, std::string>> parameters = {
      {"error", "access_denied"}, {"error_description", "The user denied the request."}};
  if (request.stateGiven) {
    parameters.emplace_back("state", request.state);
  }
  return redirectTo(withQuery(request.redirectUri, parameters));
}

// The fields the login form sends back unchanged.
std::vector<std::pair<std::string, std::string>> carriedParameters(const Form& form) {
  std::vector<std::pair<std::string, std::string>> carried;
  for (const char* name : {"response_type", "client_id", "redirect_uri", "scope", "state",
                           "code_challenge", "code_challenge_method"}) {
    if (form.has(name)) {
      carried.emplace_back(name, form.value(name));
    }
  }
  return carried;
}

}  // namespace

HttpResponse CloudService::authorize(const HttpRequest& request) {
  const bool posted = request.method == "POST";
  if (!posted && request.method != "GET") {
    return methodNotAllowed(request, "GET, POST");
  }
  Form form = Form::parse(posted ? request.body : request.query);
  Form oauthFields;
  for (const auto& field : form.fields) {
    if (field.first != "email" && field.first != "password" && field.first != "action") {
      oauthFields.fields.push_back(field);
    }
  }
  auto checked = checkAuthorizeRequest(world_, oauthFields);
  if (auto* error = std::get_if<HttpResponse>(&checked)) {
    return *error;
  }
  const AuthorizeRequest& authorization = std::get<AuthorizeRequest>(checked);
  const auto carried = carriedParameters(oauthFields);
  if (!posted) {
    if (options_.autoDeny) {
      return denied(authorization);
    }
    if (!options_.autoApprove.empty()) {
      if (!world_.findUser(options_.autoApprove)) {
        return htmlResponse(500, loginErrorPage("server_error", "The automatic user is unknown."));
      }
      return issueCode(world_, authorization, options_.autoApprove, options_.codeLifetimeSeconds);
    }
    return htmlResponse(200, loginPage(carried, authorization.scope, {}, {}));
  }
  if (form.value("action") == "deny") {
    return denied(authorization);
  }
  const std::string email = form.value("email");
  const LabUser* user = world_.findUser(email);
  if (!user || !sameSecret(user->password, form.value("password"))) {
    qCInfo(lc).noquote() << "login refused";
    return htmlResponse(200, loginPage(carried, authorization.scope, email,
                                       "The e-mail address or the password is wrong."));
  }
  return issueCode(world_, authorization, user->email, options_.codeLifetimeSeconds);
}

HttpResponse CloudService::token(const HttpRequest& request) {
  if (request.method != "POST") {
    return methodNotAllowed(request, "POST");
  }
  const Form form = Form::parse(request.body);
  // Client authentication: HTTP Basic or the two form fields, not both.
  std::string clientId = form.value("client_id");
  std::string clientSecret = form.value("client_secret");
  const QByteArray authorization = request.header("Authorization");
  const bool basic = authorization.toLower().startsWith("basic ");
  if (basic) {
    if (form.has("client_secret")) {
      return oauthError(400, "invalid_request", "More than one client authentication method.");
    }
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6).trimmed());
    const qsizetype colon = decoded.indexOf(':');
    clientId = QByteArray::fromPercentEncoding(decoded.left(colon)).toStdString();
    clientSecret = colon < 0
                       ? std::string()
                       : QByteArray::fromPercentEncoding(decoded.mid(colon + 1)).toStdString();
  }
  const LabClient* client = world_.findClient(clientId);
  if (!client || !sameSecret(client->secret, clientSecret)) {
    HttpResponse response = oauthError(401, "invalid_client", "Client authentication failed.");
    if (basic) {
      response.setHeader("WWW-Authenticate", "Basic realm=\"oauth\"");
    }
    return response;
  }
  if (const std::string repeated = form.repeated(); !repeated.empty()) {
    return oauthError(400, "invalid_request", "Duplicate " + repeated + " parameter.");
  }
  const std::string grantType = form.value("grant_type");
  if (grantType.empty()) {
    return oauthError(400, "invalid_request", "Missing grant type.");
  }

  const auto issueTokens = [&](const std::string& email, const std::string& scope,
                               AuthorizationCode* fromCode) {
    std::string access, refresh;
    do {
      access = randomToken(30);
    } while (world_.accessTokens.count(access));
    do {
      refresh = randomToken(30);
    } while (world_.refreshTokens.count(refresh));
    world_.accessTokens[access] = {email, client->id, scope,
                                   nowMs() + options_.tokenLifetimeSeconds * 1000};
    world_.refreshTokens[refresh] = {email, client->id, scope, access};
    recordIssuedSecret("access_token", access);
    recordIssuedSecret("refresh_token", refresh);
    if (fromCode) {
      fromCode->accessTokens.push_back(access);
      fromCode->refreshTokens.push_back(refresh);
    }
    HttpResponse response = jsonResponse(200, Json{{"access_token", access},
                                                   {"expires_in", options_.tokenLifetimeSeconds},
                                                   {"token_type", "Bearer"},
                                                   {"scope", scope},
                                                   {"refresh_token", refresh}});
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Pragma", "no-cache");
    return response;
  };

  if (grantType == "authorization_code") {
    if (!form.has("code")) {
      return oauthError(400, "invalid_request", "Missing code parameter.");
    }
    const auto it = world_.codes.find(form.value("code"));
    if (it == world_.codes.end() || it->second.clientId != client->id) {
      return oauthError(400, "invalid_grant", "Invalid code.");
    }
    AuthorizationCode& code = it->second;
    if (code.used) {
      // A replayed code may have been stolen: what it gave is taken back.
      for (const std::string& access : code.accessTokens) {
        world_.accessTokens.erase(access);
      }
      for (const std::string& refresh : code.refreshTokens) {
        world_.refreshTokens.erase(refresh);
      }
      qCInfo(lc).noquote() << "an authorization code was used twice; its tokens are revoked";
      return oauthError(400, "invalid_grant", "Invalid code.");
    }
    if (nowMs() >= code.expiresAtMs) {
      return oauthError(400, "invalid_grant", "Code expired.");
    }
    if (form.has("redirect_uri") ? form.value("redirect_uri") != code.redirectUri
                                 : code.redirectUriGiven) {
      return oauthError(400, "invalid_grant", "Mismatching redirect URI.");
    }
    if (!code.codeChallenge.empty()) {
      if (!form.has("code_verifier")) {
        return oauthError(400, "invalid_request", "Code verifier required.");
      }
      const std::string verifier = form.value("code_verifier");
      recordIssuedSecret("code_verifier", verifier);
      const std::string derived = code.codeChallengeMethod == "S256" ? s256(verifier) : verifier;
      if (!validPkceText(verifier) || !sameSecret(derived, code.codeChallenge)) {
        return oauthError(400, "invalid_grant", "Code verifier does not match.");
      }
    } else if (form.has("code_verifier")) {
      return oauthError(400, "invalid_grant", "No code challenge was given for this code.");
    }
    code.used = true;
    return issueTokens(code.userEmail, code.scope, &code);
  }
  if (grantType == "refresh_token") {
    if (!form.has("refresh_token")) {
      return oauthError(400, "invalid_request", "Missing refresh token parameter.");
    }
    const auto it = world_.refreshTokens.find(form.value("refresh_token"));
    if (it == world_.refreshTokens.end() || it->second.clientId != client->id) {
      return oauthError(400, "invalid_grant", "Invalid refresh token.");
    }
    const RefreshToken old = it->second;
    std::string scope = old.scope;
    if (form.has("scope")) {
      for (const std::string& wanted : splitScope(form.value("scope"))) {
        if (!scopeHas(old.scope, wanted)) {
          return oauthError(400, "invalid_scope", "The scope exceeds the granted one.");
        }
      }
      scope = form.value("scope");
    }
    // Rotation: the old pair stops working.
    world_.refreshTokens.erase(it);
    world_.accessTokens.erase(old.accessToken);
    return issueTokens(old.userEmail, scope, nullptr);
  }
  return oauthError(400, "unsupported_grant_type", "Unsupported grant type.");
}

// --- REST ----------------------------------------------------------------------------------

HttpResponse CloudService::api(const HttpRequest& request) {
  const std::optional<Route> found = route(request.path);
  if (!found) {
    return detail(404, "Not found.");
  }
  // Authentication comes before the method check, as in the real service's framework.
  const QByteArray authorization = request.header("Authorization");
  if (!authorization.toLower().startsWith("bearer ")) {
    HttpResponse response = detail(401, "Authentication credentials were not provided.");
    response.setHeader("WWW-Authenticate", "Bearer realm=\"api\"");
    return response;
  }
  const auto tokenIt = world_.accessTokens.find(authorization.mid(7).trimmed().toStdString());
  if (tokenIt == world_.accessTokens.end() || nowMs() >= tokenIt->second.expiresAtMs) {
    HttpResponse response = detail(401, "Invalid or expired token.");
    response.setHeader("WWW-Authenticate", "Bearer realm=\"api\", error=\"invalid_token\"");
    return response;
  }
  const AccessToken access = tokenIt->second;
  const std::string neededScope = found->resource == "auth"            ? "ident"
                                  : found->resource == "registrations" ? "write"
                                                                       : "read";
  if (!scopeHas(access.scope, neededScope)) {
    return detail(403, "You do not have permission to perform this action.");
  }
  const QByteArray allowed = found->resource == "registrations" ? "POST" : "GET";
  if (request.method != allowed) {
    return methodNotAllowed(request, allowed);
  }
  const LabUser* user = world_.findUser(access.userEmail);
  if (!user) {
    return detail(401, "User inactive or deleted.");
  }
  if (found->resource == "auth") {
    return jsonResponse(
        200, Json{{"user", Json{{"id", user->id}, {"email", user->email}, {"name", user->name}}}});
  }

  const auto pageOf = [&](const std::vector<Json>& records) {
    const Form query = Form::parse(request.query);
    bool ok = true;
    const int page = query.has("page") ? QString::fromStdString(query.value("page")).toInt(&ok) : 1;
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
    const qint64 start = qint64(page - 1) * pageSize;
    const qint64 count = qint64(records.size());
    if (start >= count && page > 1 && options_.invalidPageNotFound) {
      return detail(404, "Invalid page.");
    }
    const std::string link = baseUrl(request, options_.defaultHost) + request.path.toStdString();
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
  if (std::find(visible.begin(), visible.end(), project) == visible.end()) {
    return detail(404, "Not found.");
  }
  if (found->resource == "camera_groups") {
    return pageOf(project->cameraGroups);
  }
  if (found->resource == "cameras") {
    const Form query = Form::parse(request.query);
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
  const std::string replacing = fields->value("replacing_camera");
  if (!replacing.empty() && !CloudWorld::findById(project->cameras, replacing)) {
    problems["replacing_camera"] = {"Invalid pk \"" + replacing + "\" - object does not exist."};
  }
  if (!problems.empty()) {
    return jsonResponse(400, problems);
  }
  Registration& registration = world_.registrations.emplace_back();
  registration.id = "crr-" + randomToken(12);
  registration.projectId = project->id;
  registration.cameraGroup = group;
  registration.name = fields->value("name");
  registration.replacingCamera = replacing;
  registration.connectionInfo = "ELV1." + randomToken(48);
  recordIssuedSecret("connection_info", registration.connectionInfo);
  registration.autoRegistration = world_.autoRegistration;
  const Json answer = {{"id", registration.id},
                       {"name", registration.name},
                       {"camera_group", registration.cameraGroup},
                       {"replacing_camera", replacing.empty() ? Json(nullptr) : Json(replacing)},
                       {"connection_info", registration.connectionInfo}};
  qCInfo(lc).noquote() << "registration request" << QString::fromStdString(registration.id)
                       << "for group" << QString::fromStdString(group);
  if (registration.autoRegistration && registration.autoRegistration->afterReads == 0) {
    world_.completeRegistration(registration, registration.autoRegistration->serialNumber,
                                registration.autoRegistration->modelName);
  }
  return jsonResponse(201, answer);
}

// --- control interface ---------------------------------------------------------------------

HttpResponse CloudService::control(const HttpRequest& request) {
  const std::string path = request.path.toStdString();
  const std::string method = request.method.toStdString();
  Json body = Json::object();
  if (!request.body.isEmpty()) {
    body = Json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object()) {
      return jsonResponse(400, Json{{"error", "the body must be a JSON object"}});
    }
  }
  const auto bad = [](const std::string& text) {
    return jsonResponse(400, Json{{"error", text}});
  };
  const auto text = [&](const char* name) {
    return textMember(body, name);
  };
  try {
    if (path == "/lab/state" && method == "GET") {
      Json state = world_.dump();
      state["faults"] = Json::array();
      for (const Fault& fault : faults_) {
        state["faults"].push_back(fault.toJson());
      }
      state["auto_approve"] =
          options_.autoApprove.empty() ? Json(nullptr) : Json(options_.autoApprove);
      state["auto_deny"] = options_.autoDeny;
      state["token_lifetime"] = options_.tokenLifetimeSeconds;
      return jsonResponse(200, state);
    }
    if (path == "/lab/cameras" && method == "POST") {
      LabProject* project = world_.findProject(text("project"));
      if (!project) {
        return bad("unknown project");
      }
      if (!CloudWorld::findById(project->cameraGroups, text("camera_group"))) {
        return bad("unknown camera_group");
      }
      const Json camera = world_.addCamera(*project, text("camera_group"), text("name"),
                                           text("serial_number"), text("model_name"), text("id"));
      return jsonResponse(201, camera);
    }
    if (path.rfind("/lab/cameras/", 0) == 0 && method == "DELETE") {
      return world_.removeCamera(path.substr(13))
                 ? jsonResponse(200, Json{{"deleted", path.substr(13)}})
                 : jsonResponse(404, Json{{"error", "no such camera"}});
    }
    if (path == "/lab/camera_groups" && method == "POST") {
      LabProject* project = world_.findProject(text("project"));
      if (!project || text("id").empty()) {
        return bad("a camera group needs a known \"project\" and an \"id\"");
      }
      return jsonResponse(201, world_.addCameraGroup(*project, text("id"), text("name")));
    }
    if (path == "/lab/registrations/complete" && method == "POST") {
      const std::string info = text("connection_info");
      const std::string id = text("registration");
      if (info.empty() && id.empty()) {
        return bad("give \"connection_info\" (or \"registration\")");
      }
      for (Registration& registration : world_.registrations) {
        if ((!info.empty() && registration.connectionInfo == info) ||
            (!id.empty() && registration.id == id)) {
          if (registration.completed) {
            return jsonResponse(409, Json{{"error", "the registration is complete already"},
                                          {"registration", registration.id}});
          }
          // A confirmation the service is slow to show: the camera appears only after that many
          // further reads of the project's camera list.
          const auto delay = world_.confirmationDelays.find(text("serial_number"));
          const auto any = world_.confirmationDelays.find("*");
          const auto found = delay != world_.confirmationDelays.end() ? delay : any;
          if (found != world_.confirmationDelays.end() && found->second > 0 &&
              !registration.autoRegistration) {
            registration.autoRegistration =
                AutoRegistration{text("serial_number"), text("model_name"), found->second};
            registration.readsSeen = 0;
            return jsonResponse(
                202, Json{{"registration", registration.id}, {"after_reads", found->second}});
          }
          const Json camera =
              world_.completeRegistration(registration, text("serial_number"), text("model_name"));
          return jsonResponse(200, Json{{"registration", registration.id}, {"camera", camera}});
        }
      }
      return jsonResponse(404, Json{{"error", "no registration request has this connection_info"}});
    }
    if (path == "/lab/registrations/auto" && method == "POST") {
      if (!body.contains("serial_number") || body["serial_number"].is_null()) {
        world_.autoRegistration.reset();
        return jsonResponse(200, Json{{"auto", nullptr}});
      }
      const int after = body.value("after_reads", 0);
      if (!body["serial_number"].is_string() || after < 0) {
        return bad("\"serial_number\" must be a string and \"after_reads\" at least 0");
      }
      world_.autoRegistration = AutoRegistration{text("serial_number"), text("model_name"), after};
      return jsonResponse(200, Json{{"auto",
                                     {{"serial_number", text("serial_number")},
                                      {"model_name", text("model_name")},
                                      {"after_reads", after}}}});
    }
    if (path == "/lab/registrations/delay" && method == "POST") {
      // {"serial_number": S or "*", "after_reads": N}; N = 0 removes the delay.
      const int after = body.value("after_reads", 0);
      if (text("serial_number").empty() || after < 0) {
        return bad("\"serial_number\" (or \"*\") and \"after_reads\" of at least 0");
      }
      if (after == 0) {
        world_.confirmationDelays.erase(text("serial_number"));
      } else {
        world_.confirmationDelays[text("serial_number")] = after;
      }
      return jsonResponse(200,
                          Json{{"serial_number", text("serial_number")}, {"after_reads", after}});
    }
    if (path == "/lab/requests" && method == "GET") {
      return jsonResponse(200, Json{{"requests", Json(requestLog_)}});
    }
    if (path == "/lab/requests" && method == "DELETE") {
      requestLog_.clear();
      return jsonResponse(200, Json{{"requests", Json::array()}});
    }
    if (path == "/lab/faults" && method == "GET") {
      Json list = Json::array();
      for (const Fault& fault : faults_) {
        list.push_back(fault.toJson());
      }
      return jsonResponse(200, Json{{"faults", list}});
    }
    if (path == "/lab/faults" && method == "POST") {
      std::string error;
      const std::optional<Fault> fault = Fault::fromJson(body, &error);
      if (!fault) {
        return bad(error);
      }
      faults_.push_back(*fault);
      return jsonResponse(201, fault->toJson());
    }
    if (path == "/lab/faults" && method == "DELETE") {
      faults_.clear();
      return jsonResponse(200, Json{{"faults", Json::array()}});
    }
    if (path == "/lab/oauth" && method == "POST") {
      if (body.contains("auto_approve")) {
        if (body["auto_approve"].is_null()) {
          options_.autoApprove.clear();
        } else if (!world_.findUser(text("auto_approve"))) {
          return bad("\"auto_approve\" names no user");
        } else {
          options_.autoApprove = text("auto_approve");
        }
      }
      if (body.contains("auto_deny")) {
        if (!body["auto_deny"].is_boolean()) {
          return bad("\"auto_deny\" must be true or false");
        }
        options_.autoDeny = body["auto_deny"].get<bool>();
      }
      for (const auto& [name, target] :
           {std::pair{"token_lifetime", &options_.tokenLifetimeSeconds},
            std::pair{"code_lifetime", &options_.codeLifetimeSeconds}}) {
        if (body.contains(name)) {
          if (!body[name].is_number_integer() || body[name].get<qint64>() < 1) {
            return bad(std::string("\"") + name + "\" must be a positive integer");
          }
          *target = body[name].get<qint64>();
        }
      }
      return jsonResponse(
          200, Json{{"auto_approve",
                     options_.autoApprove.empty() ? Json(nullptr) : Json(options_.autoApprove)},
                    {"auto_deny", options_.autoDeny},
                    {"token_lifetime", options_.tokenLifetimeSeconds},
                    {"code_lifetime", options_.codeLifetimeSeconds}});
    }
    if (path == "/lab/tokens/expire" && method == "POST") {
      const qint64 now = nowMs();
      for (auto& [value, access] : world_.accessTokens) {
        access.expiresAtMs = std::min(access.expiresAtMs, now);
      }
      return jsonResponse(200, Json{{"expired", world_.accessTokens.size()}});
    }
  } catch (const std::exception& error) {
    return bad(error.what());
  }
  return jsonResponse(404, Json{{"error", "no such control endpoint: " + method + " " + path}});
}
