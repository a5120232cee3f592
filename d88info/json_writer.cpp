/*
 * Appends JSON to the caller's string as its methods are called, with no tree in between. Two
 * pieces of state keep the structure right: a flag that says whether the next value needs a comma,
 * and a stack with the closing character of each open container. Callers have to nest the calls
 * properly, with a key before each value in an object and one end for each container, as nothing
 * here checks it. Text that needs escaping or repair goes through nlohmann-json; the rest is
 * copied.
 */
#include "d88info/json_writer.h"

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/shown_text.h"

namespace d88info::json {

namespace {

// Printable ASCII that needs no escape: most texts, and every name of the
// program's own, are written as they are.
bool plain(const std::string& s) {
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes above 0x7E fail too, so text() sends anything beyond ASCII down the path that
        // checks its UTF-8.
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

std::string textForm(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = platform::utf8SequenceAt(raw, at);
        if (n == 0) {
            text += "\xEF\xBF\xBD";
            // One byte is skipped for each replacement, so a valid sequence that follows a bad
            // byte is still found.
            ++at;
        } else {
            text.append(raw, at, n);
            at += n;
        }
    }
    return text;
}

namespace {

// Two lowercase hex digits a byte.
void appendHex(std::string& out, const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    for (const char c : raw) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 0x0F];
    }
}

}  // namespace

// Sets the flag for the value about to be written; object, array and key clear it again
// afterwards. An array of 1 and 2 gets no comma before the 1 and one before the 2, giving [1,2].
void JsonWriter::separate() {
    if (comma_) {
        out_ += ',';
    }
    comma_ = true;
}

void JsonWriter::put(const char* text) {
    out_.append(text, std::strlen(text));
}

JsonWriter& JsonWriter::object() {
    separate();
    out_ += '{';
    closers_.push_back('}');
    comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::array() {
    separate();
    out_ += '[';
    closers_.push_back(']');
    comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end() {
    // Needs an open container: back() on an empty vector is undefined.
    out_ += closers_.back();
    closers_.pop_back();
    // The closed container is itself a value, so what follows needs a comma. After an empty
    // container the flag would still be false without this.
    comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(const char* name, const char* suffix) {
    separate();
    out_ += '"';
    put(name);
    if (*suffix != '\0') {
        put(suffix);
    }
    out_ += '"';
    out_ += ':';
    // The value that follows is the key's, not the next of the container.
    comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    put("null");
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    put(value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::number(long long value) {
    separate();
    // A document holds thousands of numbers: no string for each.
    char digits[24];
    // The longest 64-bit value, with its sign, takes 20 characters, so the buffer is large enough.
    // to_chars writes no terminating zero, which is why the length comes from the returned
    // pointer.
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, static_cast<std::size_t>(r.ptr - digits));
    return *this;
}

// Written between quotes without escaping, so a quote, backslash or control character in the value
// would break the document.
JsonWriter& JsonWriter::name(const char* value) {
    separate();
    out_ += '"';
    put(value);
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
    // dump adds the quotes and the escapes. Valid text goes in as it is, and other text is
    // repaired by textForm first.
    const nlohmann::json string = validUtf8(value) ? value : textForm(value);
    out_ += string.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return *this;
}

JsonWriter& JsonWriter::textField(const char* k, const std::string& raw, bool alwaysHex) {
    key(k).text(raw);
    if (alwaysHex || !validUtf8(raw)) {
        key(k, "_hex");
        // Writes no comma here, because key has just cleared the flag, but sets it for the next
        // key. Hex digits need no escaping, so the string is built directly.
        separate();
        out_ += '"';
        appendHex(out_, raw);
        out_ += '"';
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
