/*
 * Turns the bytes of an HTTP/1.x answer into status, headers and body with a state machine that
 * can stop at any byte and go on with the next call. read() takes bytes from the device and hands
 * them to feed(), except for a body of known length, which it reads in place. headersEnded()
 * chooses the framing, and remaining_ then counts down the body or the current chunk. The first
 * error stops both loops for good. When the connection closes, finish() has to be called after the
 * last bytes were fed, since a body without a length is complete only then.
 */
#include "models/http_response_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Bounds one line; the lines of the head and the trailers together are bounded by maxHeaderBytes
// as well.
constexpr qsizetype maxLineBytes = 8 * 1024;

// A large body is written once, page after page: on Linux its buffer asks for huge pages, which
// saves most of the page faults of the first touch (they cost more than the copy itself).
void preferHugePages(QByteArray& buffer) {
#ifdef __linux__
  constexpr std::uintptr_t huge = 2 * 1024 * 1024;
  if (buffer.capacity() < qsizetype(4 * huge)) {
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  // The range is shrunk to whole huge pages inside the buffer, so no neighbouring memory is
  // touched: a buffer of 10 MiB starting at 3 MiB gives 4 to 12 MiB.
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + std::uintptr_t(buffer.capacity())) & ~(huge - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  Q_UNUSED(buffer);
#endif
}

bool isDigits(const QByteArray& text) {
  // An empty text would satisfy all_of, so it is ruled out first.
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The first message is kept, so a later consequence does not hide the cause.
void HttpResponseReader::fail(const QString& message) {
  if (!error_) {
    error_ = message;
  }
}

void HttpResponseReader::read(QIODevice& device) {
  while (!error_ && state_ != State::complete) {
    const qint64 available = device.bytesAvailable();
    if (available <= 0) {
      return;
    }
    started_ = true;
    if (state_ == State::body && framing_ == Framing::length) {
      // Straight into the body's own buffer, which was sized from Content-Length.
      const qsizetype want = std::min<qsizetype>(available, remaining_);
      const qsizetype start = body_.size();
      body_.resize(start + want);
      const qint64 got = device.read(body_.data() + start, want);
      // Cut back to what really came: with 100 bytes held, 50 wanted and 30 read, the size goes to
      // 150 and back to 130. A failed read (-1) counts as 0.
      body_.resize(start + std::max<qint64>(got, 0));
      remaining_ -= std::max<qint64>(got, 0);
      if (got <= 0) {
        return;
      }
      if (remaining_ == 0) {
        state_ = State::complete;
      }
      continue;
    }
    // The head, the chunk framing, or a body that ends with the connection: in pieces, so that a
    // flood is cut at the limit instead of being read whole first.
    char piece[16 * 1024];
    const qint64 got = device.read(piece, std::min<qint64>(available, sizeof piece));
    if (got <= 0) {
      return;
    }
    feed(piece, got);
  }
}

void HttpResponseReader::feed(const char* data, qsizetype size) {
  const char* const end = data + size;
  if (size > 0) {
    started_ = true;
  }
  QByteArray line;
  while (data < end && !error_ && state_ != State::complete) {
    switch (state_) {
      case State::statusLine:
      case State::headers:
      case State::trailers: {
        const char* const before = data;
        const bool whole = takeLine(data, end, line);
        // Counts line ends too and is not reset, so interim answers and trailers share the one
        // limit with the headers.
        headBytes_ += data - before;
        if (headBytes_ > maxHeaderBytes) {
          fail(QStringLiteral("The answer's header is larger than %1 bytes.").arg(maxHeaderBytes));
          return;
        }
        if (!whole) {
          return;
        }
        if (state_ == State::statusLine) {
          statusLine(line);
        } else if (state_ == State::headers) {
          line.isEmpty() ? headersEnded() : headerLine(line);
        } else if (line.isEmpty()) {
          state_ = State::complete;
        }
        break;
      }
      // For "5\r\nhello\r\n0\r\n\r\n": the size line gives 5, chunkData takes hello, chunkEnd
      // reads the empty line, the size 0 leads to trailers, and the last empty line completes.
      case State::chunkSize:
      case State::chunkEnd: {
        if (!takeLine(data, end, line)) {
          return;
        }
        if (state_ == State::chunkEnd) {
          line.isEmpty() ? void(state_ = State::chunkSize)
                         : fail(QStringLiteral("A chunk does not end where its size says."));
        } else {
          chunkSizeLine(line);
        }
        break;
      }
      case State::body:
      case State::chunkData: {
        qsizetype take = end - data;
        if (state_ == State::chunkData || framing_ == Framing::length) {
          take = std::min(take, remaining_);
        }
        appendBody(data, take);
        data += take;
        if (state_ == State::chunkData || framing_ == Framing::length) {
          remaining_ -= take;
          if (remaining_ == 0) {
            state_ = state_ == State::chunkData ? State::chunkEnd : State::complete;
          }
        }
        break;
      }
      case State::complete:
        return;
    }
  }
}

void HttpResponseReader::finish() {
  if (error_ || state_ == State::complete) {
    return;
  }
  if (state_ == State::body && framing_ == Framing::close) {
    state_ = State::complete;
    return;
  }
  fail(state_ == State::statusLine && !started_
           ? QStringLiteral("The connection ended without an answer.")
           : QStringLiteral("The connection ended before the whole answer arrived."));
}

bool HttpResponseReader::takeLine(const char*& data, const char* end, QByteArray& line) {
  const char* const newline = static_cast<const char*>(std::memchr(data, '\n', end - data));
  const char* const stop = newline ? newline : end;
  // Checked before appending, so line_ keeps within the limit while a line arrives in parts.
  if (line_.size() + (stop - data) > maxLineBytes) {
    fail(QStringLiteral("A line of the answer is longer than %1 bytes.").arg(maxLineBytes));
    data = end;
    return false;
  }
  line_.append(data, stop - data);
  if (!newline) {
    data = end;
    return false;
  }
  data = newline + 1;
  // Tested on line_, not on the input, because the \r may have come in an earlier piece than the
  // \n. A bare \n ends a line too.
  if (line_.endsWith('\r')) {
    line_.chop(1);
  }
  line = std::exchange(line_, {});
  return true;
}

void HttpResponseReader::statusLine(const QByteArray& line) {
  // "HTTP/1.1 200 OK"; the reason may be missing.
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[1].size() != 3 ||
      !isDigits(parts[1])) {
    fail(QStringLiteral("The answer has no HTTP status line."));
    return;
  }
  statusCode_ = parts[1].toInt();
  // Drops the headers of an interim answer read before.
  headers_.clear();
  state_ = State::headers;
}

void HttpResponseReader::headerLine(const QByteArray& line) {
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0) {
    fail(QStringLiteral("A header line of the answer has no name."));
    return;
  }
  const QString name = QString::fromLatin1(line.left(colon).trimmed()).toLower();
  const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
  // Two Content-Length headers of 5 become "5, 5", which headersEnded() then refuses as not being
  // digits.
  auto found = headers_.find(name);
  if (found == headers_.end()) {
    headers_.insert(name, value);
  } else {
    *found += QStringLiteral(", ") + value;
  }
}

void HttpResponseReader::headersEnded() {
  if (statusCode_ >= 100 && statusCode_ < 200) {
    state_ = State::statusLine;  // an interim answer; the real one follows
    return;
  }
  const QString coding = headers_.value(QStringLiteral("transfer-encoding")).toLower();
  const auto length = headers_.constFind(QStringLiteral("content-length"));
  if (statusCode_ == 204 || statusCode_ == 304) {
    state_ = State::complete;
  } else if (!coding.isEmpty() && coding != QLatin1String("identity")) {
    if (!coding.endsWith(QLatin1String("chunked"))) {
      fail(QStringLiteral("The answer's transfer coding is not supported."));
      return;
    }
    framing_ = Framing::chunked;
    state_ = State::chunkSize;
  } else if (length != headers_.constEnd()) {
    const QByteArray text = length->toLatin1();
    // 18 digits fit into 64 bits, so the conversion cannot overflow. The limit is checked before
    // the reserve below, so a huge announced length allocates nothing.
    if (!isDigits(text) || text.size() > 18) {
      fail(QStringLiteral("The answer's Content-Length is not a length."));
      return;
    }
    remaining_ = text.toLongLong();
    if (remaining_ > maxBody_) {
      fail(QStringLiteral("The answer is larger than %1 bytes.").arg(maxBody_));
      return;
    }
    framing_ = Framing::length;
    body_.reserve(remaining_);
    preferHugePages(body_);
    // An empty body completes here, since feed() would wait for a byte that does not come.
    state_ = remaining_ == 0 ? State::complete : State::body;
  } else {
    framing_ = Framing::close;
    state_ = State::body;
  }
}

void HttpResponseReader::chunkSizeLine(const QByteArray& line) {
  const qsizetype extension = line.indexOf(';');
  const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
  bool ok = false;
  // 15 hex digits are 60 bits and fit; a longer size leaves ok false. "1a;x=y" gives 26.
  const qsizetype chunk = size.size() <= 15 ? size.toLongLong(&ok, 16) : 0;
  if (!ok || chunk < 0 || size.startsWith('-') || size.startsWith('+')) {
    fail(QStringLiteral("A chunk size of the answer is not a number."));
    return;
  }
  if (chunk == 0) {
    state_ = State::trailers;
    return;
  }
  // Subtracting instead of adding keeps the comparison from overflowing.
  if (chunk > maxBody_ - body_.size()) {
    fail(QStringLiteral("The answer is larger than %1 bytes.").arg(maxBody_));
    return;
  }
  remaining_ = chunk;
  state_ = State::chunkData;
}

void HttpResponseReader::appendBody(const char* data, qsizetype size) {
  if (size > maxBody_ - body_.size()) {
    fail(QStringLiteral("The answer is larger than %1 bytes.").arg(maxBody_));
    return;
  }
  if (body_.size() + size > body_.capacity()) {
    // Doubling keeps the copying linear in the body's size when no length was announced.
    body_.reserve(std::max(body_.size() + size, 2 * body_.capacity()));
  }
  body_.append(data, size);
}
