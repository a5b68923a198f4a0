/*
 * Builds a zip archive in memory whose length is fixed in advance. make() takes the headers' share
 * off the asked size, has logText() produce that many bytes of log lines, and then writes local
 * header, content, central directory and end record in file order through the little-endian
 * helpers.
 */
#include "logs_archive.h"

#include <zlib.h>

#include <QtEndian>

namespace {
const QByteArray kMemberName = QByteArrayLiteral("agent.log");

void put16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

QByteArray logText(qsizetype size) {
  QByteArray text;
  text.reserve(size);
  for (int line = 0; text.size() < size; ++line) {
    text += QByteArrayLiteral("2024-04-01 12:00:00.000 INFO agent: heartbeat ") +
            QByteArray::number(line) + '\n';
  }
  // The last line may be cut in the middle, because the byte count matters here and not whole
  // lines.
  text.truncate(size);
  return text;
}
}  // namespace

std::optional<QByteArray> logs_archive::make(qsizetype size) {
  if (size == 0) {
    return QByteArray();
  }
  if (size < kOverhead || size > kMaximum) {
    return std::nullopt;
  }
  // For a size of 200 the content is 84 bytes, since the headers take 116; at exactly 116 the
  // member is empty.
  const QByteArray content = logText(size - kOverhead);
  const auto crc = static_cast<quint32>(crc32(crc32(0, nullptr, 0),
                                              reinterpret_cast<const Bytef*>(content.constData()),
                                              static_cast<uInt>(content.size())));
  const auto length = static_cast<quint32>(content.size());
  // DOS time keeps the hour from bit 11 and DOS date the years since 1980 from bit 9, so both give
  // 2024-04-01 12:00, like the log lines.
  const quint16 dosTime = 12 << 11;
  const quint16 dosDate = ((2024 - 1980) << 9) | (4 << 5) | 1;

  QByteArray out;
  out.reserve(size);
  put32(out, 0x04034b50);  // local file header
  put16(out, 10);          // version needed
  put16(out, 0);           // flags
  put16(out, 0);           // stored
  put16(out, dosTime);
  put16(out, dosDate);
  put32(out, crc);
  put32(out, length);
  put32(out, length);
  put16(out, static_cast<quint16>(kMemberName.size()));
  put16(out, 0);
  out += kMemberName;
  out += content;

  // Offset and size are measured from the output itself; for a size of 200 they are 123 and 55,
  // which leaves 22 bytes for the end record.
  const auto centralOffset = static_cast<quint32>(out.size());
  put32(out, 0x02014b50);  // central directory header
  put16(out, 20);          // made by
  put16(out, 10);
  put16(out, 0);
  put16(out, 0);
  put16(out, dosTime);
  put16(out, dosDate);
  put32(out, crc);
  put32(out, length);
  put32(out, length);
  put16(out, static_cast<quint16>(kMemberName.size()));
  put16(out, 0);  // extra
  put16(out, 0);  // comment
  put16(out, 0);  // disk
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, 0);  // local header offset
  out += kMemberName;
  const auto centralSize = static_cast<quint32>(out.size()) - centralOffset;

  put32(out, 0x06054b50);  // end of central directory
  put16(out, 0);
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, centralSize);
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}
