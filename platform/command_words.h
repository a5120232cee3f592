// Names written into commands that a person is to type or paste: each name
// one word, whatever characters it holds, so that the command does what it
// says. Only for names that show as they are (platform/shown_text.h): a
// command on the screen must read as it runs.
#pragma once

#include <string>

namespace platform {

// A name as one word of a POSIX shell command: as it is where that is safe,
// otherwise in single quotes, with each quote written '\''.
std::string shellWord(const std::string& name);

// Why a name cannot be one word of a Windows cmd command, or nullptr.
const char* cmdTrouble(const std::string& name);

// A name as one word of a Windows cmd command, with Windows' separators and
// in double quotes where it needs them; only for names cmdTrouble passes.
std::string cmdWord(const std::string& name);

// The system whose commands a person is given: Windows (cmd, which
// PowerShell runs too) or POSIX (sh), the one the program runs on.
enum class CommandSystem { kPosix, kWindows };
CommandSystem commandSystem();

// `name` as a path a command cannot take for an option: "./-n.d88" for
// "-n.d88"; other names as they are.
std::string commandPath(const std::string& name);

// A name as one word of a command for `system`'s shell: cmd on Windows,
// sh elsewhere.
std::string commandWord(const std::string& name, CommandSystem system = commandSystem());

// How a person runs the program `name` ("d88info") that lies beside the
// program running: by its bare name where PATH leads to that same program,
// else by its path, as one word of a command. The bare name where no such
// program lies beside it, or the system does not say where it runs from.
std::string programCommand(const std::string& name);

// The file of the program running, absolute, UTF-8; empty when unknown.
std::string runningProgram();
// The file a bare command `file` starts: the first folder of PATH that
// holds it; empty when none does.
std::string foundOnPath(const std::string& file);
// What a program's file name ends in: ".exe" on Windows.
extern const char kProgramSuffix[];

}  // namespace platform
