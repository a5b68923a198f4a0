#pragma once

// A task that nobody keeps is work that nobody watches: its failure would vanish. Every such start
// goes through startDetached (models/detached.h); declaring the task type nodiscard, before QCoro
// defines it, makes the compiler refuse any other. The build puts this in front of every source
// file of the program.
namespace QCoro {
template <typename T>
class [[nodiscard]] Task;
}  // namespace QCoro
