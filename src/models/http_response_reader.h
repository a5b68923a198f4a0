#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <optional>

// Reads one HTTP/1.1 response as its bytes arrive, in time linear in them: the status line, the
// headers (at most 64 KiB of them), and the body delimited by Content-Length, by chunked transfer
// coding or by the end of the connection. Informational (1xx) answers are skipped. A body with a
// known length is read straight into its one buffer.
//
// Nothing the peer sends is trusted: a malformed answer, a body over the limit or a connection
// that ends before the announced end is an error, never a shorter answer.
class HttpResponseReader {
 public:
  explicit HttpResponseReader(qsizetype maxBody) : maxBody_(maxBody) {}

  // Takes what the device holds now.
  void read(QIODevice& device);
  // Takes these bytes (what read() does with bytes that are not a body of known length).
  void feed(const char* data, qsizetype size);
  // The connection has ended: a body delimited by the end is whole now, anything else is cut.
  void finish();

  bool complete() const { return state_ == State::complete; }
  const std::optional<QString>& error() const { return error_; }
  // True once any byte arrived: for the time-out, which counts from the last progress.
  bool started() const { return started_; }

  int statusCode() const { return statusCode_; }
  // Header names in lower case; a header that comes more than once has its values joined by ", ".
  const QMap<QString, QString>& headers() const { return headers_; }
  QByteArray takeBody() { return std::move(body_); }
  // The body bytes taken so far (of every chunk, not of the framing).
  qsizetype bodyBytes() const { return body_.size(); }

  static constexpr qsizetype maxHeaderBytes = 64 * 1024;

 private:
  enum class State {
    statusLine,
    headers,
    body,
    chunkSize,
    chunkData,
    chunkEnd,
    trailers,
    complete
  };
  enum class Framing { length, chunked, close };

  void fail(const QString& message);
  // One line of the head or of the chunk framing, without its line end; false when it is not
  // complete yet.
  bool takeLine(const char*& data, const char* end, QByteArray& line);
  void statusLine(const QByteArray& line);
  void headerLine(const QByteArray& line);
  void headersEnded();
  void chunkSizeLine(const QByteArray& line);
  void appendBody(const char* data, qsizetype size);

  qsizetype maxBody_;
  State state_ = State::statusLine;
  Framing framing_ = Framing::close;
  std::optional<QString> error_;
  bool started_ = false;
  QByteArray line_;
  qsizetype headBytes_ = 0;
  int statusCode_ = 0;
  QMap<QString, QString> headers_;
  QByteArray body_;
  qsizetype remaining_ = 0;  // of the body (length) or of the current chunk
};
