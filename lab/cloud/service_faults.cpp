/*
 * Lets a test make the service answer wrongly. A fault is built by fromJson(), directly or from a
 * short text rule through fromRule(), and toJson() shows it again. takeFault() picks the first
 * fault in faults_ that fits a request and uses up one of its turns if they are limited;
 * applyFault() then makes the answer. Some modes invent the answer outright, the others let
 * serve() handle the request and then alter the result.
 */
#include "cloud_service.h"
#include "service_answers.h"

// Answering wrongly on purpose: the faults a test sets up, matched to requests and applied.
using namespace answers;

namespace {

// Every string becomes a number and every number a string, recursively: the shape stays, the
// member types are wrong.
Json swapTypes(const Json& value) {
  // {"id": "cam1", "n": 5} becomes {"id": 4, "n": "5"}: a text turns into its length in bytes.
  // Member names, booleans and null stay as they are.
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
  // The search needs compact JSON, without a space after the colon. In {"id":"a"} the match is at
  // 5 and the bytes go in at 7, just after the opening quote. A body without a match is replaced
  // by an error object that carries the bytes.
  const qsizetype at = body.indexOf(":\"");
  if (at < 0) {
    return "{\"detail\":\"" + bad + "\"}";
  }
  QByteArray result = body;
  result.insert(at + 2, bad);
  return result;
}

}  // namespace

// fromJson() accepts just these names and stops at the closing nullptr, which has to stay last. A
// new mode also needs its branch in applyFault(), or it acts like "slow".
const char* const kFaultModes[] = {"html", "not-json",     "invalid-utf8", "wrong-types",
                                   "slow", "unauthorized", "close",        "custom",
                                   "cut",  "cut-reset",    "truncated",    nullptr};

// Leaves out options that are unset, and body and drop for modes that do not use them. "times"
// shows the turns left, because takeFault() counts down in the stored fault.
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
  // A missing member is a success and keeps the fault's default. The || chain below stops at the
  // first bad member, so *error describes that one.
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

// Translates the rule into the JSON form and leaves the checks of mode and ranges to fromJson().
// "/api/x=slow,delay=500,times=2" becomes {"path": "/api/x", "mode": "slow", "delay_ms": 500,
// "times": 2}. The path ends at the first "=", so it cannot contain one.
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
      // takeFault() compares methods exactly, so "get" has to become "GET".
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
    // Copied first because erase() invalidates the iterator. With times = 2 the second match
    // brings the count to 0 and removes the fault; a fault without a limit stays until cleared.
    Fault fault = *it;
    if (it->times > 0 && --it->times == 0) {
      faults_.erase(it);
    }
    return fault;
  }
  return std::nullopt;
}

HttpResponse CloudService::applyFault(const Fault& fault, const HttpRequest& request) {
  // The modes up to "custom" return without calling serve(), so the request is not carried out. A
  // status of 0 means none was given.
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
  // From here on the request is really carried out: whatever serve() changes stays changed,
  // although the client may get a damaged answer.
  HttpResponse response = serve(request);
  if (fault.status) {
    response.status = fault.status;
  }
  if (fault.mode == "cut" || fault.mode == "cut-reset") {
    response.cut = fault.mode == "cut" ? HttpResponse::Cut::close : HttpResponse::Cut::reset;
  }
  if (fault.mode == "truncated") {
    // The body is shortened before Content-Length is added, so the answer arrives complete but its
    // content breaks off, unlike in the cut modes. Of 100 bytes, 50 go by default; drop = 3 leaves
    // 97 and drop = 500 leaves none.
    const qsizetype drop = fault.drop >= 0 ? fault.drop : response.body.size() / 2;
    response.body.chop(std::min(drop, response.body.size()));
  } else if (fault.mode == "invalid-utf8") {
    response.body = withInvalidUtf8(response.body);
  } else if (fault.mode == "wrong-types") {
    const Json json = Json::parse(response.body.toStdString(), nullptr, false);
    // A body that is not JSON, such as an HTML page, passes unchanged.
    if (!json.is_discarded()) {
      response.body = QByteArray::fromStdString(dumpJson(swapTypes(json)));
    }
  }
  return response;  // "slow": the usual answer, late
}
