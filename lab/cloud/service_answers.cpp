/*
 * Builds the service's JSON, HTML and 405 answers, with error texts passing through detail() and
 * jsonResponse() to dumpJson(), and splits scope lists for membership tests.
 */
#include "service_answers.h"

#include <QDateTime>
#include <QString>

namespace answers {

Q_LOGGING_CATEGORY(lc, "cloud_service")

qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// The replace handler puts U+FFFD where a string holds invalid UTF-8; the library's default
// handler would throw instead. The output is compact, with no space after a colon, which
// withInvalidUtf8() relies on.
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

std::vector<std::string> splitScope(const std::string& scope) {
  std::vector<std::string> parts;
  for (const QString& part : QString::fromStdString(scope).split(' ', Qt::SkipEmptyParts)) {
    parts.push_back(part.toStdString());
  }
  return parts;
}

// Compares whole scope names, so "read" is not found in "read_all write".
bool scopeHas(const std::string& scope, const std::string& wanted) {
  const auto parts = splitScope(scope);
  return std::find(parts.begin(), parts.end(), wanted) != parts.end();
}

}  // namespace answers
