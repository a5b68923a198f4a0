#include "models/lapi_json.h"

#include "models/commons.h"

using Json = nlohmann::json;

namespace lapi {

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

void wrongType(const Json& value, const char* expected, const char* name) {
  throw FormatException(
      QStringLiteral("type '%1' is not a subtype of type '%2' ('%3')")
          .arg(QLatin1String(value.type_name()), QLatin1String(expected), QLatin1String(name)));
}

qint64 integerOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value || !value->is_number_integer()) {
    wrongType(value ? *value : Json(), "int", name);
  }
  return value->get<qint64>();
}

QString textOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value || !value->is_string()) {
    wrongType(value ? *value : Json(), "String", name);
  }
  return QString::fromStdString(value->get<std::string>());
}

const Json& objectOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value || !value->is_object()) {
    wrongType(value ? *value : Json(), "Map", name);
  }
  return *value;
}

Json& objectToChange(Json& object, const char* name) {
  if (!object.is_object()) {
    wrongType(object, "Map", name);
  }
  Json& value = object[name];
  if (value.is_null()) {
    value = Json::object();
  }
  if (!value.is_object()) {
    wrongType(value, "Map", name);
  }
  return value;
}

qint64 codeOf(const Json& response, const char* name) {
  const Json* value = member(response, name);
  return value && value->is_number_integer() ? value->get<qint64>() : -1;
}

bool passesCodeTest(const Json& answer) {
  const Json* response = member(answer, "Response");
  return response && codeOf(*response, "ResponseCode") == 0 &&
         codeOf(*response, "SubResponseCode") == 0 && codeOf(*response, "StatusCode") == 0;
}

const Json& dataOf(const Json& answer) {
  return objectOf(objectOf(answer, "Response"), "Data");
}

}  // namespace lapi
