// A JSON document written as it is walked, with no tree of it in memory:
// a long listing costs its text, not a node for every ID. The structure is
// written here; every text from outside is escaped by nlohmann-json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d88info::json {

class JsonWriter {
  public:
    // Appends to `out`.
    explicit JsonWriter(std::string& out) : out_(out) { closers_.reserve(16); }

    JsonWriter& object();
    JsonWriter& array();
    JsonWriter& end();
    // The key of the next value in an object: one of the program's own
    // names, plain ASCII, and `suffix` after it.
    JsonWriter& key(const char* name, const char* suffix = "");

    JsonWriter& null();
    JsonWriter& boolean(bool value);
    JsonWriter& number(long long value);
    // One of the program's own names as a string value, plain ASCII.
    JsonWriter& name(const char* value);
    // Text that may hold anything, made valid UTF-8 (U+FFFD for each byte
    // that is not part of valid UTF-8) and escaped.
    JsonWriter& text(const std::string& value);

    // A key and its value.
    JsonWriter& field(const char* k, bool v) { return key(k).boolean(v); }
    JsonWriter& field(const char* k, int v) { return key(k).number(v); }
    JsonWriter& field(const char* k, long v) { return key(k).number(v); }
    JsonWriter& field(const char* k, long long v) { return key(k).number(v); }
    JsonWriter& field(const char* k, unsigned long v) {
        return key(k).number(static_cast<long long>(v));
    }
    JsonWriter& field(const char* k, unsigned long long v) {
        return key(k).number(static_cast<long long>(v));
    }
    JsonWriter& field(const char* k, const char* v) {
        return v != nullptr ? key(k).name(v) : key(k).null();
    }
    // `key` with the text form of `raw` and, when that is not the raw bytes
    // or `alwaysHex`, `key` + "_hex" with the raw bytes.
    JsonWriter& textField(const char* k, const std::string& raw, bool alwaysHex = false);
    // A list of the program's own names (the files of the set, disk labels).
    JsonWriter& names(const char* k, const std::vector<std::string>& list);

  private:
    // Writes the comma before a value, unless it is the first of its
    // container or follows its key.
    void separate();
    void put(const char* text);

    std::string& out_;
    std::vector<char> closers_;  // of each open container
    bool comma_ = false;
};

// Whether `raw` is valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool validUtf8(const std::string& raw);
// `raw` with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string textForm(const std::string& raw);

}  // namespace d88info::json
