#pragma once

// What every part of the simulated service answers with: forms, JSON and HTML answers, scopes.
#include <QByteArray>
#include <QLoggingCategory>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cloud_world.h"
#include "http_server.h"

namespace answers {

Q_DECLARE_LOGGING_CATEGORY(lc)

qint64 nowMs();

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

std::string dumpJson(const Json& json);
HttpResponse jsonResponse(int status, const Json& body);
// A JSON answer {"detail": text}, as the service's framework gives its errors.
HttpResponse detail(int status, const std::string& text);
HttpResponse htmlResponse(int status, const QByteArray& html);
HttpResponse methodNotAllowed(const HttpRequest& request, const QByteArray& allowed);

std::vector<std::string> splitScope(const std::string& scope);
bool scopeHas(const std::string& scope, const std::string& wanted);

}  // namespace answers
