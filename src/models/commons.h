#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <optional>

// A camera on the local network: found by discovery or entered by its address.
struct Device {
  Device(QString ipAddress, QString name, QString modelName, QString serialNumber,
         QString vendor = QStringLiteral("Uniview"));

  QString ipAddress;
  QString name;
  QString modelName;
  QString serialNumber;
  QString vendor;
};

// What the program supports for the cameras of one vendor.
struct DeviceSpecification {
  static DeviceSpecification fromVendor(const QString& vendor);

  QString adminUserName;
  bool deviceRestorationSupported = false;
  bool sdCardFormattingSupported = false;
  bool networkSettingSupported = false;
  bool logReceivingSupported = false;
};

// The stack at the moment an exception was made, written out only when someone asks.
class StackTrace {
 public:
  static StackTrace current();
  QString toString() const;

 private:
  struct Frames;
  std::shared_ptr<const Frames> frames_;
};

// Every failure the program reports is an Exception: it knows its own text form and the stack
// it was made on, and it can be copied so that a wrapping exception can keep it as its cause.
class Exception : public std::exception {
 public:
  Exception();
  const char* what() const noexcept override;
  virtual QString toString() const = 0;
  virtual std::shared_ptr<const Exception> clone() const = 0;
  const StackTrace& stackTrace() const { return stackTrace_; }

 private:
  StackTrace stackTrace_;
  mutable std::string what_;
};

// Thrown into every wait on a client (cloud, agent, camera firmware) that was destroyed while the
// wait was in flight, on a later turn of the event loop. It is deliberately not an Exception: no
// error step catches it, so it unwinds the awaiting coroutine (whose owner is going away too)
// without touching that owner, and the detach helper ends the work quietly.
class ClientClosed {};

// Lower-level failures (HTTP client, socket, format, range, decoding): "TypeName: message".
class LowLevelException : public Exception {
 public:
  QString toString() const override;
  const QString& message() const { return message_; }

 protected:
  LowLevelException(const char* typeName, QString message);

 private:
  const char* typeName_;
  QString message_;
};

#define ELVARO_LOW_LEVEL_EXCEPTION(Name)                                             \
  class Name : public LowLevelException {                                            \
   public:                                                                           \
    explicit Name(QString message) : LowLevelException(#Name, std::move(message)) {} \
    std::shared_ptr<const Exception> clone() const override {                        \
      return std::make_shared<Name>(*this);                                          \
    }                                                                                \
  };

ELVARO_LOW_LEVEL_EXCEPTION(HttpClientException)
ELVARO_LOW_LEVEL_EXCEPTION(SocketException)
ELVARO_LOW_LEVEL_EXCEPTION(FormatException)
ELVARO_LOW_LEVEL_EXCEPTION(RangeException)
ELVARO_LOW_LEVEL_EXCEPTION(DecodingException)
ELVARO_LOW_LEVEL_EXCEPTION(FileSystemException)
ELVARO_LOW_LEVEL_EXCEPTION(CipherException)
// A failure that is not one of ours (a library's std::exception) that escaped a piece of work:
// it is handled as any failure, so that no screen is left waiting on it.
ELVARO_LOW_LEVEL_EXCEPTION(UnexpectedException)
#undef ELVARO_LOW_LEVEL_EXCEPTION

// An input/output failure of one of the program's clients, with the failure that led to it:
// "TypeName: message, causeException: <cause>, caseStackTrace: <cause's stack>".
class IOException : public Exception {
 public:
  QString toString() const override;
  const QString& message() const { return message_; }
  const std::shared_ptr<const Exception>& causeException() const { return causeException_; }
  const std::optional<QString>& caseStackTrace() const { return caseStackTrace_; }

 protected:
  IOException(const char* typeName, QString message);
  IOException(const char* typeName, QString message, const Exception& cause);

 private:
  const char* typeName_;
  QString message_;
  std::shared_ptr<const Exception> causeException_;
  std::optional<QString> caseStackTrace_;
};

// An HTTP failure; the request URI is carried for completeness but never set by the program.
class HttpException : public IOException {
 public:
  const std::optional<QString>& uri() const { return uri_; }

 protected:
  using IOException::IOException;

 private:
  std::optional<QString> uri_;
};

#define ELVARO_IO_EXCEPTION(Name, Base)                                                       \
  class Name : public Base {                                                                  \
   public:                                                                                    \
    explicit Name(QString message) : Base(#Name, std::move(message)) {}                       \
    Name(QString message, const Exception& cause) : Base(#Name, std::move(message), cause) {} \
    std::shared_ptr<const Exception> clone() const override {                                 \
      return std::make_shared<Name>(*this);                                                   \
    }                                                                                         \
  };

ELVARO_IO_EXCEPTION(CloudCamApiException, IOException)
ELVARO_IO_EXCEPTION(TesmoApiException, IOException)
ELVARO_IO_EXCEPTION(LapiException, IOException)
ELVARO_IO_EXCEPTION(LocalDeviceException, IOException)
ELVARO_IO_EXCEPTION(AuthenticationException, HttpException)
#undef ELVARO_IO_EXCEPTION
