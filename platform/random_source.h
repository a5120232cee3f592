// The system's source of unpredictable bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `size` bytes from the source: 0, or the errno code of its failure.
int fillRandom(std::uint8_t* out, std::size_t size);

}  // namespace platform
