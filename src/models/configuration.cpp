#include "models/configuration.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "models/aes_encryption.h"
#include "models/commons.h"

namespace {
Q_LOGGING_CATEGORY(lc, "configuration")

// Reading: members are looked up in a tree, so a file of many members parses in n log n.
using Json = nlohmann::json;
// Writing back keeps the members in their order. Its parser looks each member up in a list,
// which costs the square of the members of an object; OrderedBuilder below reads it linearly.
using OrderedJson = nlohmann::ordered_json;

// Writing JSON back recurses once per level: a deeper document could exhaust the stack, and no
// registration file comes anywhere near this.
constexpr int kMaxDepth = 512;

// The parser's message without the text it last read: that text may be part of a password.
QString errorText(const Json::exception& error) {
  const std::string message = error.what();
  return QString::fromStdString(message.substr(0, message.find("; last read:")));
}

// UTF-8 with malformed sequences replaced, and a leading byte order mark kept as a character
// (QString::fromUtf8 drops it, which would change a file that is to be kept as it stands).
QString decodeUtf8KeepingBom(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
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

// Builds an ordered_json value from parser events, finding each member of an open object in a
// hash table instead of the object's list. The result equals ordered_json::parse: members in the
// order of their first appearance, a repeated name keeping its first place and its last value.
class OrderedBuilder {
 public:
  using number_integer_t = OrderedJson::number_integer_t;
  using number_unsigned_t = OrderedJson::number_unsigned_t;
  using number_float_t = OrderedJson::number_float_t;
  using string_t = OrderedJson::string_t;
  using binary_t = OrderedJson::binary_t;

  explicit OrderedBuilder(OrderedJson& root) : root_(root) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(number_integer_t value) { return place(value); }
  bool number_unsigned(number_unsigned_t value) { return place(value); }
  bool number_float(number_float_t value, const string_t&) { return place(value); }
  bool string(string_t& value) { return place(std::move(value)); }
  bool binary(binary_t& value) { return place(OrderedJson::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(OrderedJson::object()); }
  bool start_array(std::size_t) { return open(OrderedJson::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Open& object = open_.back();
    auto& members = static_cast<OrderedJson::object_t::Container&>(
        object.value->get_ref<OrderedJson::object_t&>());
    const auto [found, fresh] = object.index.try_emplace(name, members.size());
    if (fresh) {
      members.emplace_back(std::move(name), nullptr);
    }
    member_ = &members[found->second].second;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  struct Open {
    OrderedJson* value;
    std::unordered_map<std::string, std::size_t> index;  // objects only: name -> place
  };

  // Puts `value` where the text has it: the root, the end of the open array, or the member just
  // named. Returns where it went through `placed`.
  bool place(OrderedJson value, OrderedJson** placed = nullptr) {
    OrderedJson* target = nullptr;
    if (open_.empty()) {
      target = &root_;
    } else if (open_.back().value->is_array()) {
      target = &open_.back().value->emplace_back();
    } else {
      target = member_;
    }
    *target = std::move(value);
    if (placed) {
      *placed = target;
    }
    return true;
  }

  bool open(OrderedJson empty) {
    OrderedJson* placed = nullptr;
    place(std::move(empty), &placed);
    open_.push_back({placed, {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  OrderedJson& root_;
  std::vector<Open> open_;
  OrderedJson* member_ = nullptr;
};

// The JSON value of `text`, or nothing when it is not JSON (logged after `logPrefix`).
template <typename Value>
std::optional<Value> readJson(const QString& text, const QString& logPrefix) {
  const std::string utf8 = text.toStdString();
  if (nestingDepth(utf8) > kMaxDepth) {
    qCInfo(lc).noquote() << logPrefix +
                                QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
    return std::nullopt;
  }
  try {
    if constexpr (std::is_same_v<Value, OrderedJson>) {
      OrderedJson value;
      OrderedBuilder builder(value);
      OrderedJson::sax_parse(utf8, &builder);
      return value;
    } else {
      return Value::parse(utf8);
    }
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
  encrypted_ = decodeUtf8KeepingBom(bytes);
  // The file's text itself stays out of the log: a file in the decrypted form holds the
  // passwords and the connection information in the clear.
  qCDebug(lc).noquote()
      << QStringLiteral("string(loadEncrypted): %1 characters").arg(encrypted_.size());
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
  decrypted_ = decodeUtf8KeepingBom(bytes);
  encrypted_.clear();
  // Malformed sequences became replacement characters, which may make the text longer.
  const qsizetype length =
      bytes.size() > AesEncryption::maxPlaintextLength ? bytes.size() : decrypted_.toUtf8().size();
  if (length > AesEncryption::maxPlaintextLength) {
    // Not read: its encrypted form could not be decrypted again.
    qCInfo(lc).noquote() << QStringLiteral(
                                "error(_parse_check): the text is %1 bytes long; a registration "
                                "file is at most %2")
                                .arg(length)
                                .arg(AesEncryption::maxPlaintextLength);
    co_return;
  }
  if (parseCheck(decrypted_)) {
    encrypted_ = co_await AesEncryption::encryptCloudRecIni(decrypted_);
  }
}

QCoro::Task<void> Configuration::update() {
  std::optional<OrderedJson> value =
      readJson<OrderedJson>(decrypted_, QStringLiteral("Error(update): "));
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
        QString::fromStdString(value->dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
  } else {
    decrypted_.clear();
  }
  encrypted_ = co_await AesEncryption::encryptCloudRecIni(decrypted_);
}

bool Configuration::parseCheck(const QString& text) {
  const std::optional<Json> value = readJson<Json>(text, QStringLiteral("error(_parse_check): "));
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
  const std::optional<Json> value = readJson<Json>(decrypted_, QStringLiteral("error(_parse): "));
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
