// What a cut leaves of a file, and which of two copies of it stays: the
// rules d88cut writes files by and d88info reports them by.
#pragma once

#include "d88/sector.h"

namespace cutter {

enum class Outcome { kComplete, kShort, kNotWritten };

// A file of `length` bytes of which `usable` came before its run stopped
// for `stop`: none of it is no file, and neither is a run the image failed
// or whose disk's headers ran on past the budget, whatever came of it.
inline Outcome outcomeOf(int usable, int length, d88::ReadStatus stop) {
    if (usable <= 0 || stop == d88::ReadStatus::kReadError ||
        stop == d88::ReadStatus::kHeadersRunOn) {
        return Outcome::kNotWritten;
    }
    return usable < length ? Outcome::kShort : Outcome::kComplete;
}

// Whether a copy of a file that came out `offered` takes the place of the
// one a run holds, which came out `held`. A later copy of a disk replaces
// an earlier one's file, but a damaged copy never undoes a complete file.
inline bool replaces(Outcome offered, Outcome held) {
    return offered == Outcome::kComplete ||
           (offered == Outcome::kShort && held != Outcome::kComplete);
}

}  // namespace cutter
