/*
 * Writes JSON straight into out_ as the calls come, without building a tree. separate() runs
 * before each key and value and decides on the comma, from afterKey_ and from first_. first_ and
 * closers_ grow and shrink together, one entry for each open object or array. The caller keeps the
 * order: a key() before each value in an object, and one end() for each object() or array().
 */
#include "tools/json_writer.h"

#include <nlohmann/json.hpp>

#include "platform/shown_text.h"

namespace d88info::json {

namespace {

// Printable ASCII that needs no escape: most texts, and every name of the
// program's own, are written as they are.
bool plain(const std::string& s) {
    // The range test also sends 0x7F and all bytes above it to the slower path.
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool validUtf8(const std::string& raw) {
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = platform::utf8SequenceAt(raw, at);
        if (n == 0) {
            return false;
        }
        at += n;
    }
    return true;
}

// One U+FFFD for each bad byte, as the walk goes on by a single byte after it.
std::string textForm(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = platform::utf8SequenceAt(raw, at);
        if (n == 0) {
            text += "\xEF\xBF\xBD";
            ++at;
        } else {
            text.append(raw, at, n);
            at += n;
        }
    }
    return text;
}

std::string hexOf(const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(raw.size() * 2);
    for (const char c : raw) {
        const unsigned char u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

// A value after its key needs no comma, and at the top level there is no container to ask. For
// {"a":1,"b":2}, key "a" clears the first mark, 1 uses up afterKey_, and key "b" finds the mark
// cleared and writes the comma.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
    } else if (!first_.empty()) {
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::object() {
    // Must run before the push: the comma belongs to the enclosing container, not to the new one.
    separate();
    out_ += '{';
    first_.push_back(true);
    closers_.push_back('}');
    return *this;
}

JsonWriter& JsonWriter::array() {
    separate();
    out_ += '[';
    first_.push_back(true);
    closers_.push_back(']');
    return *this;
}

// Needs an open container, as back() on an empty stack is undefined. The outer container's mark
// was cleared when this one was opened, so what follows gets its comma.
JsonWriter& JsonWriter::end() {
    out_ += closers_.back();
    closers_.pop_back();
    first_.pop_back();
    return *this;
}

// The name is written without escaping, so it must hold no quote, backslash or control character.
JsonWriter& JsonWriter::key(const char* name) {
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::number(long long value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

// Unescaped like key(): for fixed words and hex digits, while text from outside belongs in text().
JsonWriter& JsonWriter::name(const char* value) {
    separate();
    out_ += '"';
    out_ += value;
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::text(const std::string& value) {
    separate();
    if (plain(value)) {
        out_ += '"';
        out_ += value;
        out_ += '"';
        return *this;
    }
    // The library does the quoting and escaping, on a string already made valid.
    const nlohmann::json string = validUtf8(value) ? value : textForm(value);
    out_ += string.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return *this;
}

JsonWriter& JsonWriter::textField(const char* k, const std::string& raw, bool alwaysHex) {
    key(k).text(raw);
    if (alwaysHex || !validUtf8(raw)) {
        // Hex digits need no escaping, so name() will do. The temporary strings live to the end of
        // the statement, and both calls copy them into out_.
        key((std::string(k) + "_hex").c_str()).name(hexOf(raw).c_str());
    }
    return *this;
}

JsonWriter& JsonWriter::names(const char* k, const std::vector<std::string>& list) {
    key(k).array();
    for (const std::string& n : list) {
        text(n);
    }
    return end();
}

}  // namespace d88info::json
