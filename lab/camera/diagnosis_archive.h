#pragma once

#include <QByteArray>
#include <optional>

// The firmware's diagnostic log archive: a gzip'd tar that is exactly `size` bytes long. The tar
// holds "diag/messages" (log lines) and, when there is room, "diag/core.bin" of incompressible
// bytes. The gzip stream keeps the tar in stored deflate blocks, whose size is known in advance,
// and a header comment takes up the last few bytes, so any size from kMinimum on comes out exact.
namespace diagnosis_archive {

// Gzip header with name and an empty comment, one tar header and the tar's end, and the trailer.
constexpr qsizetype kMinimum = 10 + 9 + 1 + (3 * 512 + 5) + 8;
constexpr qsizetype kMaximum = qsizetype(512) * 1024 * 1024;

// Nothing when `size` is neither 0 nor within [kMinimum, kMaximum]; 0 gives an empty body.
std::optional<QByteArray> make(qsizetype size);

}  // namespace diagnosis_archive
