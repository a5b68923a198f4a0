#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Reading and changing the JSON of the cameras' LAPI answers: every member that is missing or of
// the wrong kind is a FormatException, never one of the JSON library's errors. A member whose
// value is null counts as missing, as the firmware sends "Data": null where it has nothing to say.
namespace lapi {

// A member of an object, or nothing (also when `object` is not an object).
const nlohmann::json* member(const nlohmann::json& object, const char* name);
[[noreturn]] void wrongType(const nlohmann::json& value, const char* expected, const char* name);
qint64 integerOf(const nlohmann::json& object, const char* name);
QString textOf(const nlohmann::json& object, const char* name);
const nlohmann::json& objectOf(const nlohmann::json& object, const char* name);
// The object member `name` of `object`, for a change to write into; made when `object` has none.
nlohmann::json& objectToChange(nlohmann::json& object, const char* name);
// The integer code `name` of a "Response" object; -1 when it has none.
qint64 codeOf(const nlohmann::json& response, const char* name);
// The code test: "ResponseCode", "SubResponseCode" and "StatusCode" of "Response" all 0.
bool passesCodeTest(const nlohmann::json& answer);
// "Response" → "Data" of an answer.
const nlohmann::json& dataOf(const nlohmann::json& answer);

}  // namespace lapi
