// The steps of a replacement on Windows that the tests fail from inside the
// process. Nothing outside a process makes one of its system calls fail under
// wine, as strace does for the Linux tests; so each step below calls the
// fault set here, if any, before it runs: the random source, the creation of
// the temporary, its removal with its handle, each write, keeping it past its
// handle, its rename and its removal by name. Only the tests set a fault.
#pragma once

#include <cstddef>

namespace platform {

enum class ReplaceStep { kRandom, kCreate, kDiscard, kWrite, kKeep, kRename, kRemove };

// Given the step and the name it acts on (the temporary's; the file's own
// for kRename; empty for kRandom), returns 0 to let the step run or the
// errno code it fails with. At kWrite it may lower `size`: a short write.
using ReplaceStepFault = int (*)(ReplaceStep step, const char* name, std::size_t& size);

// nullptr lets every step run.
void setReplaceStepFault(ReplaceStepFault fault);

// What the fault says of `step`: 0 when no fault is set.
int replaceStepFault(ReplaceStep step, const char* name, std::size_t& size);

}  // namespace platform
