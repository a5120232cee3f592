// What each system says of the program's standard streams, and how bytes
// reach them: the system half of platform/console.h.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace platform {

// Of platform/console.h, which includes nothing of this.
enum class Stream;
enum class ConsoleKind;

// Whether a person reads the stream as it is written.
bool attachedToTerminal(Stream which);
// How a stream is written to, by whether it is a terminal.
ConsoleKind kindOf(bool terminal);

// Writes all `n` bytes as they are; false, with `error` set, when a write
// fails.
bool writeStreamBytes(Stream which, const char* s, std::size_t n, std::error_code& error);
// Writes UTF-8 text where the stream is a console that takes text rather
// than bytes; elsewhere as bytes.
bool writeConsoleText(Stream which, const std::string& utf8, std::error_code& error);

// `error` worded as the system words it.
std::string errorTextOf(const std::error_code& error);

}  // namespace platform
