#pragma once

#include <QByteArray>
#include <optional>

// A zip archive of agent log lines that is exactly `size` bytes long: one stored (uncompressed)
// member "agent.log" whose text is padded to fill the size. Zero gives an empty body.
namespace logs_archive {

// The smallest archive that holds the member (its headers without content).
constexpr qsizetype kOverhead = 30 + 9 + 46 + 9 + 22;
constexpr qsizetype kMaximum = qsizetype(512) * 1024 * 1024;

// Nothing when `size` is neither 0 nor within [kOverhead, kMaximum].
std::optional<QByteArray> make(qsizetype size);

}  // namespace logs_archive
