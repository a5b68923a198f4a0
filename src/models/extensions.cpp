#include "models/extensions.h"

#include <QNetworkReply>
#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include "models/commons.h"

QString decodeUtf8Strictly(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    throw FormatException(
        QStringLiteral("Invalid UTF-8 byte sequence in %1 bytes of data").arg(bytes.size()));
  }
  return text;
}

void checkUtf8Strictly(const QByteArray& bytes) {
  if (!QUtf8StringView(bytes).isValidUtf8()) {
    throw FormatException(
        QStringLiteral("Invalid UTF-8 byte sequence in %1 bytes of data").arg(bytes.size()));
  }
}

QString decodedBody(QNetworkReply& reply) {
  return decodeUtf8Strictly(reply.readAll());
}

namespace {

// The library's own document builder, stopped once the text holds more values than any answer of
// our peers comes near (a page of cameras holds a few thousand): fifteen megabytes of empty arrays
// would otherwise become half a gigabyte of document.
class BoundedDocumentBuilder {
 public:
  using Json = nlohmann::json;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BoundedDocumentBuilder(Json& result, qsizetype textBytes) : builder_(result), bytes_(textBytes) {}

  bool null() { return counted() && builder_.null(); }
  bool boolean(bool value) { return counted() && builder_.boolean(value); }
  bool number_integer(number_integer_t value) {
    return counted() && builder_.number_integer(value);
  }
  bool number_unsigned(number_unsigned_t value) {
    return counted() && builder_.number_unsigned(value);
  }
  bool number_float(number_float_t value, const string_t& text) {
    return counted() && builder_.number_float(value, text);
  }
  bool string(string_t& value) { return counted() && builder_.string(value); }
  bool binary(binary_t& value) { return counted() && builder_.binary(value); }
  bool start_object(std::size_t size) {
    return counted() && deeper() && builder_.start_object(size);
  }
  bool start_array(std::size_t size) { return counted() && deeper() && builder_.start_array(size); }
  bool key(string_t& name) { return builder_.key(name); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <class Error>
  bool parse_error(std::size_t position, const std::string& last, const Error& error) {
    return builder_.parse_error(position, last, error);  // throws
  }

 private:
  bool counted() {
    if (++values_ > kMaxJsonValues) {
      throw FormatException(QStringLiteral("JSON of %1 bytes holds more than %2 values")
                                .arg(bytes_)
                                .arg(kMaxJsonValues));
    }
    return true;
  }

  // Refused as the text opens the first level past the cap, before the rest of it is read.
  bool deeper() {
    if (++depth_ > kMaxJsonDepth) {
      throw FormatException(QStringLiteral("JSON of %1 bytes is nested deeper than %2 levels")
                                .arg(bytes_)
                                .arg(kMaxJsonDepth));
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> builder_;
  qsizetype bytes_;
  qsizetype values_ = 0;
  int depth_ = 0;
};

}  // namespace

nlohmann::json parseJson(const QByteArray& utf8) {
  try {
    nlohmann::json result;
    BoundedDocumentBuilder builder(result, utf8.size());
    nlohmann::json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder);
    return result;
  } catch (const nlohmann::json::parse_error& error) {
    throw FormatException(
        QStringLiteral("Not valid JSON at byte %1 of %2").arg(error.byte).arg(utf8.size()));
  } catch (const nlohmann::json::exception& error) {
    // A number too large for any type, say: the error's id tells which kind.
    throw FormatException(
        QStringLiteral("Not valid JSON (error %1) in %2 bytes").arg(error.id).arg(utf8.size()));
  }
}

nlohmann::json parseJson(const QString& text) {
  return parseJson(text.toUtf8());
}

QString forLog(const QString& body) {
  constexpr qsizetype limit = 4096;
  if (body.size() <= limit) {
    return body;
  }
  return body.left(limit) + QStringLiteral("… (%1 bytes in all)").arg(body.toUtf8().size());
}

QString forLog(const QByteArray& utf8) {
  constexpr qsizetype limit = 4096;
  if (utf8.size() <= limit) {
    return QString::fromUtf8(utf8);
  }
  return QString::fromUtf8(utf8.first(limit)) +
         QStringLiteral("… (%1 bytes in all)").arg(utf8.size());
}
