// Putting together the lines a person reads, in English or Japanese.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// `form` with %1 … %9 replaced by values[0] … values[8]; a slot that has no
// value stays as it is.
std::string filled(std::string_view form, const std::vector<std::string>& values);

// Why the system refused, for a line in `language`: the reasons the tools
// meet most often (no such file, permission denied, is a directory, no
// space left, file too large, read-only file system, too many open files,
// input/output error) in the catalogue's words, any other as strerror
// gives it. The English words are strerror's own, so an English line reads
// as it always has.
std::string systemReason(int error, Language language);
// The same for a reason passed on as strerror's words, as the image reader
// passes it.
std::string systemReason(const std::string& systemWords, Language language);

}  // namespace platform
