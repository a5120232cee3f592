// Running out of memory as a failure the program can say, not a crash.
#pragma once

namespace platform {

// Sets memory aside that the first allocation to fail gives back before it
// throws std::bad_alloc: the exception itself and whatever the unwinding
// of it allocates come out of that, so that it reaches the handler that
// says why the program stops. Sets it aside again when it was given back;
// false when it cannot be set aside, for there is no memory to run in.
bool setMemoryAside();

}  // namespace platform
