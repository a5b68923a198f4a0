#include "models/configuration.h"

#include <QLoggingCategory>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "models/aes_encryption.h"
#include "models/commons.h"

namespace {
Q_LOGGING_CATEGORY(lc, "configuration")

using Json = nlohmann::ordered_json;

// Writing JSON back recurses once per level: a deeper document could exhaust the stack, and no
// registration file comes anywhere near this.
constexpr int kMaxDepth = 512;

// The parser's message without the text it last read: that text may be part of a password.
QString errorText(const Json::exception& error) {
  const std::string message = error.what();
  return QString::fromStdString(message.substr(0, message.find("; last read:")));
}

// The deepest nesting of arrays and objects in a JSON text; brackets inside strings do not count.
int nestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The JSON value of `text`, or nothing when it is not JSON (logged after `logPrefix`).
std::optional<Json> parseJson(const QString& text, const QString& logPrefix) {
  const std::string utf8 = text.toStdString();
  if (nestingDepth(utf8) > kMaxDepth) {
    qCInfo(lc).noquote() << logPrefix +
                                QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
    return std::nullopt;
  }
  try {
    return Json::parse(utf8);
  } catch (const Json::exception& error) {
    qCInfo(lc).noquote() << logPrefix + errorText(error);
  }
  return std::nullopt;
}

std::optional<QString> textMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return QString::fromStdString(found->get<std::string>());
}

}  // namespace

QCoro::Task<void> Configuration::loadEncrypted(QByteArray bytes) {
  encrypted_ = QString::fromUtf8(bytes);
  qCDebug(lc).noquote() << QStringLiteral("string(loadEncrypted): ") + encrypted_;
  adminPassword.reset();
  user_.reset();
  userPassword_.reset();
  decrypted_ = co_await AesEncryption::decryptCloudRecIni(encrypted_);
  if (!parseCheck(decrypted_)) {
    decrypted_.clear();
  }
  parse();
}

QCoro::Task<void> Configuration::loadDecrypted(QByteArray bytes) {
  decrypted_ = QString::fromUtf8(bytes);
  encrypted_.clear();
  if (parseCheck(decrypted_)) {
    encrypted_ = co_await AesEncryption::encryptCloudRecIni(decrypted_);
  }
}

QCoro::Task<void> Configuration::update() {
  std::optional<Json> value = parseJson(decrypted_, QStringLiteral("Error(update): "));
  if (value && value->is_object()) {
    const auto device = value->find("device");
    if (device != value->end() && device->is_object()) {
      // Assigning to an existing member keeps its place in the member order.
      if (adminPassword) {
        (*device)["admin_pass"] = adminPassword->toStdString();
      }
      if (user_) {
        (*device)["user"] = user_->toStdString();
      }
      if (userPassword_) {
        (*device)["pass"] = userPassword_->toStdString();
      }
    }
    decrypted_ =
        QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    decrypted_.clear();
  }
  encrypted_ = co_await AesEncryption::encryptCloudRecIni(decrypted_);
}

bool Configuration::parseCheck(const QString& text) {
  const std::optional<Json> value = parseJson(text, QStringLiteral("error(_parse_check): "));
  if (!value || !value->is_object()) {
    return false;
  }
  const auto device = value->find("device");
  if (device == value->end() || !device->is_object()) {
    return false;
  }
  for (const char* member : {"admin_pass", "serial_num", "user", "pass"}) {
    if (!device->contains(member)) {
      return false;
    }
  }
  return true;
}

void Configuration::parse() {
  if (decrypted_.isEmpty()) {
    return;
  }
  const std::optional<Json> value = parseJson(decrypted_, QStringLiteral("error(_parse): "));
  if (!value || !value->is_object()) {
    return;
  }
  const auto device = value->find("device");
  if (device == value->end() || !device->is_object()) {
    return;
  }
  adminPassword = textMember(*device, "admin_pass");
  user_ = textMember(*device, "user");
  userPassword_ = textMember(*device, "pass");
}
