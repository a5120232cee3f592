/*
 * Turns a name into one word of a shell command, with separate quoting rules for sh and for cmd,
 * and works out how a person would call a program lying next to the running one. The quoting
 * functions only look at the string. programCommand also asks the system where it runs from and
 * what PATH finds, and a full path it settles on goes through commandWord.
 */
#include "platform/command_words.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_identity.h"

namespace platform {

std::string shellWord(const std::string& name) {
    // An empty name is not plain: it becomes '' and so still counts as an argument.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
        // Without the cast, bytes from 0x80 up could reach isalnum as negative values, which it
        // does not accept.
        return std::isalnum(static_cast<unsigned char>(ch)) != 0 ||
               std::strchr("_-./+:,=@%", ch) != nullptr;
    });
    if (plain) {
        return name;
    }
    std::string out = "'";
    for (char ch : name) {
        // A quote closes the quoted run, stands escaped, and opens a new run: it's becomes
        // 'it'\''s'.
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return out + "'";
}

// cmd expands %…% even inside double quotes, and !…! where delayed
// expansion is on; a double quote ends the quoting and a control character
// the line.
const char* cmdTrouble(const std::string& name) {
    for (const char ch : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters below
        // 0x20.
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '%') {
            return "holds %, which cmd expands even in double quotes";
        }
        if (ch == '!') {
            return "holds !, which cmd expands where delayed expansion is on";
        }
        if (ch == '"') {
            return "holds a double quote, which cmd cannot take inside a quoted name";
        }
        if (u < 0x20 || u == 0x7F) {
            return "holds a control character, which would end the command";
        }
    }
    return nullptr;
}

std::string cmdWord(const std::string& name) {
    std::string word = name;
    // Done before the plain test, which knows only the backslash: a/b.d88 becomes a\b.d88 and
    // needs no quotes.
    std::replace(word.begin(), word.end(), '/', '\\');
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) {
        const unsigned char u = static_cast<unsigned char>(ch);
        return u >= 0x80 || std::isalnum(u) != 0 || std::strchr("_-.\\:", ch) != nullptr;
    });
    return plain ? word : "\"" + word + "\"";
}

std::string commandPath(const std::string& name) {
    return name.rfind('-', 0) == 0 ? "./" + name : name;
}

std::string commandWord(const std::string& name, CommandSystem system) {
    return system == CommandSystem::kWindows ? cmdWord(name) : shellWord(name);
}

std::string programCommand(const std::string& name) {
    const std::string self = runningProgram();
    if (self.empty()) {
        return name;
    }
    const std::string file = name + kProgramSuffix;
    const std::string beside =
        (std::filesystem::u8path(self).parent_path() / std::filesystem::u8path(file)).u8string();
    const FileIdentity there = identityOf(beside.c_str());
    // With no identity to compare, the program counts as not lying there.
    if (!there.known) {
        return name;
    }
    const std::string found = foundOnPath(file);
    // Files are compared, not path texts, so a PATH entry that spells the same folder differently
    // still allows the bare name.
    if (!found.empty() && identityOf(found.c_str()) == there) {
        return name;
    }
    return commandWord(beside);
}

}  // namespace platform
