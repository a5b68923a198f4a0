#include "diagnosis_archive.h"

#include <zlib.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace {
constexpr qsizetype kBlock = 512;
constexpr qsizetype kStoredBlock = 65535;  // the most one stored deflate block holds
constexpr qsizetype kTextBlocks = 16;      // up to 8 KiB of log lines
const QByteArray kName = QByteArrayLiteral("diag.tar");
constexpr quint32 kTime = 1714564800;  // 2024-05-01 12:00:00 UTC

// The deflate stream's size for `tar` bytes kept in stored blocks of at most 65535 bytes.
qsizetype deflated(qsizetype tar) {
  return tar + 5 * ((tar + kStoredBlock - 1) / kStoredBlock);
}

// Appends the tar bytes as stored deflate blocks, keeping the gzip trailer's CRC and length.
class StoredDeflate {
 public:
  StoredDeflate(QByteArray& out, qsizetype total) : out_(out), total_(total) {}

  void append(const char* data, qsizetype size) {
    while (size > 0) {
      if (blockLeft_ == 0) {
        blockLeft_ = std::min(kStoredBlock, total_ - written_);
        const bool last = written_ + blockLeft_ == total_;
        out_.append(last ? '\x01' : '\x00');
        const auto length = static_cast<quint16>(blockLeft_);
        char bytes[4];
        qToLittleEndian(length, bytes);
        qToLittleEndian(static_cast<quint16>(~length), bytes + 2);
        out_.append(bytes, 4);
      }
      const qsizetype take = std::min(size, blockLeft_);
      out_.append(data, take);
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(take));
      written_ += take;
      blockLeft_ -= take;
      data += take;
      size -= take;
    }
  }
  void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

  quint32 crc() const { return static_cast<quint32>(crc_); }
  qsizetype written() const { return written_; }

 private:
  QByteArray& out_;
  qsizetype total_;
  qsizetype written_ = 0;
  qsizetype blockLeft_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
};

void octal(char* field, qsizetype width, quint64 value) {
  // width - 1 digits and a NUL, as tar writes numbers
  const QByteArray digits =
      QByteArray::number(value, 8).rightJustified(static_cast<int>(width - 1), '0');
  std::memcpy(field, digits.constData(), static_cast<size_t>(width - 1));
  field[width - 1] = '\0';
}

QByteArray tarHeader(const QByteArray& name, qsizetype size) {
  QByteArray header(kBlock, '\0');
  char* h = header.data();
  std::memcpy(h, name.constData(), static_cast<size_t>(name.size()));
  octal(h + 100, 8, 0644);
  octal(h + 108, 8, 0);
  octal(h + 116, 8, 0);
  octal(h + 124, 12, static_cast<quint64>(size));
  octal(h + 136, 12, kTime);
  std::memset(h + 148, ' ', 8);
  h[156] = '0';
  std::memcpy(h + 257,
              "ustar\0"
              "00",
              8);
  std::memcpy(h + 265, "root", 4);
  std::memcpy(h + 297, "root", 4);
  quint32 sum = 0;
  for (const char c : header) {
    sum += static_cast<unsigned char>(c);
  }
  const QByteArray check = QByteArray::number(sum, 8).rightJustified(6, '0');
  std::memcpy(h + 148, check.constData(), 6);
  h[154] = '\0';
  h[155] = ' ';
  return header;
}

QByteArray logLines(qsizetype size) {
  QByteArray text;
  text.reserve(size + 128);
  for (int line = 0; text.size() < size; ++line) {
    text += "May  1 12:" + QByteArray::number(line / 60 % 60).rightJustified(2, '0') + ':' +
            QByteArray::number(line % 60).rightJustified(2, '0') +
            " IPC user.info lapi_server[812]: heartbeat " + QByteArray::number(line) +
            ", storage ok\n";
  }
  text.truncate(size);
  return text;
}
}  // namespace

std::optional<QByteArray> diagnosis_archive::make(qsizetype size) {
  if (size == 0) {
    return QByteArray();
  }
  if (size < kMinimum || size > kMaximum) {
    return std::nullopt;
  }
  // Fixed parts: the gzip header with its name (10 + 9 bytes) and the trailer (8 bytes). The tar
  // is the largest whole number of 512-byte blocks that leaves room for a comment of at least its
  // closing NUL; the comment takes the rest.
  const qsizetype fixed = 10 + kName.size() + 1 + 8;
  qsizetype tar = (size - fixed - 1) / kBlock * kBlock;
  while (deflated(tar) > size - fixed - 1) {
    tar -= kBlock;
  }
  const qsizetype comment = size - fixed - deflated(tar);  // with its NUL

  QByteArray out;
  out.reserve(size);
  out.append("\x1f\x8b\x08\x18", 4);  // magic, deflate, FNAME and FCOMMENT
  char time[4];
  qToLittleEndian(kTime, time);
  out.append(time, 4);
  out.append("\x00\x03", 2);  // no extra flags, Unix
  out.append(kName);
  out.append('\0');
  const QByteArray words = QByteArrayLiteral("IPC diagnostic package. ");
  for (qsizetype i = 0; i < comment - 1; ++i) {
    out.append(words[i % words.size()]);
  }
  out.append('\0');

  StoredDeflate deflate(out, tar);
  const qsizetype space = tar - 3 * kBlock;  // after the log's header and the tar's end
  const qsizetype textBlocks = std::min(space / kBlock, kTextBlocks);
  deflate.append(tarHeader(QByteArrayLiteral("diag/messages"), textBlocks * kBlock));
  deflate.append(logLines(textBlocks * kBlock));
  const qsizetype rest = space - textBlocks * kBlock;
  if (rest >= kBlock) {
    const qsizetype padding = rest - kBlock;
    deflate.append(tarHeader(QByteArrayLiteral("diag/core.bin"), padding));
    // Incompressible, as a core dump nearly is; seeded so that one size gives one archive.
    QRandomGenerator random(static_cast<quint32>(size));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qsizetype done = 0; done < padding; done += chunk.size()) {
      random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      deflate.append(chunk.constData(), std::min(chunk.size(), padding - done));
    }
  }
  deflate.append(QByteArray(2 * kBlock, '\0'));
  Q_ASSERT(deflate.written() == tar);

  char trailer[8];
  qToLittleEndian(deflate.crc(), trailer);
  qToLittleEndian(static_cast<quint32>(tar), trailer + 4);
  out.append(trailer, 8);
  Q_ASSERT(out.size() == size);
  return out;
}
