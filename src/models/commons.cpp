/*
 * Records the stack as an exception is constructed and renders it as text only when asked or when
 * another exception wraps it. what() goes through the virtual toString(), where a wrapper nests
 * the text of its cause. Per-vendor camera defaults are also chosen here.
 */
#include "models/commons.h"

#include <boost/stacktrace.hpp>
#include <sstream>

Device::Device(QString ipAddress, QString name, QString modelName, QString serialNumber,
               QString vendor)
    : ipAddress(std::move(ipAddress)),
      name(std::move(name)),
      modelName(std::move(modelName)),
      serialNumber(std::move(serialNumber)),
      vendor(std::move(vendor)) {}

DeviceSpecification DeviceSpecification::fromVendor(const QString& vendor) {
  // The match is exact: "uniview" in lower case gets "root" with every feature off.
  if (vendor == QLatin1String("Uniview")) {
    return {QStringLiteral("admin"), true, true, true, true};
  }
  return {QStringLiteral("root"), false, false, false, false};
}

struct StackTrace::Frames {
  boost::stacktrace::stacktrace trace;
};

StackTrace StackTrace::current() {
  StackTrace result;
  // Skip the frames of this function and of the exception constructor that called it.
  result.frames_ = std::make_shared<const Frames>(Frames{boost::stacktrace::stacktrace(2, 64)});
  return result;
}

QString StackTrace::toString() const {
  if (!frames_) {
    return {};
  }
  std::ostringstream text;
  text << frames_->trace;
  return QString::fromStdString(text.str()).trimmed();
}

Exception::Exception() : stackTrace_(StackTrace::current()) {}

const char* Exception::what() const noexcept {
  try {
    // Kept in a member because the returned pointer must outlive this call; the next what()
    // replaces it.
    what_ = toString().toStdString();
  } catch (...) {
    return "Exception";
  }
  return what_.c_str();
}

LowLevelException::LowLevelException(const char* typeName, QString message)
    : typeName_(typeName), message_(std::move(message)) {}

QString LowLevelException::toString() const {
  return QLatin1String(typeName_) + QStringLiteral(": ") + message_;
}

IOException::IOException(const char* typeName, QString message)
    : typeName_(typeName), message_(std::move(message)) {}

// The cause is cloned because the caught object may be gone when this one is read; its stack is
// rendered at once.
IOException::IOException(const char* typeName, QString message, const Exception& cause)
    : typeName_(typeName),
      message_(std::move(message)),
      causeException_(cause.clone()),
      caseStackTrace_(cause.stackTrace().toString()) {}

// Without a cause both trailing fields read "null"; a chain of causes prints outermost first.
QString IOException::toString() const {
  static const QString null = QStringLiteral("null");
  return QLatin1String(typeName_) + QStringLiteral(": ") + message_ +
         QStringLiteral(", causeException: ") +
         (causeException_ ? causeException_->toString() : null) +
         QStringLiteral(", caseStackTrace: ") + caseStackTrace_.value_or(null);
}
