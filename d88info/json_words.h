// The parts of d88info's JSON document, each made as a value of
// nlohmann-json's ordered_json, so that keys keep the order they are put in.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d88info/report_model.h"

namespace d88info::json {

// The library's own serializer, under a name of d88info's: the document's
// values are of a type of d88info's own, whose destruction is its own too.
template <typename T, typename SFINAE = void>
struct Serializer : nlohmann::adl_serializer<T, SFINAE> {};

// nlohmann-json's ordered_json, keys in the order they are put in.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, double, std::allocator, Serializer>;

}  // namespace d88info::json

// The library takes a value apart on a list of its own, which it allocates:
// a destructor that allocates ends the program when memory has run out,
// when an allocation fails inside it or while such a failure unwinds. The
// document is a few levels deep, so each value's children are destroyed
// before it, one within the other, and nothing is allocated.
template <>
inline void d88info::json::Json::json_value::destroy(nlohmann::detail::value_t t) {
    using nlohmann::detail::value_t;
    switch (t) {
        case value_t::object: {
            std::allocator<object_t> alloc;
            std::allocator_traits<decltype(alloc)>::destroy(alloc, object);
            std::allocator_traits<decltype(alloc)>::deallocate(alloc, object, 1);
            break;
        }
        case value_t::array: {
            std::allocator<array_t> alloc;
            std::allocator_traits<decltype(alloc)>::destroy(alloc, array);
            std::allocator_traits<decltype(alloc)>::deallocate(alloc, array, 1);
            break;
        }
        case value_t::string: {
            std::allocator<string_t> alloc;
            std::allocator_traits<decltype(alloc)>::destroy(alloc, string);
            std::allocator_traits<decltype(alloc)>::deallocate(alloc, string, 1);
            break;
        }
        case value_t::binary: {
            std::allocator<binary_t> alloc;
            std::allocator_traits<decltype(alloc)>::destroy(alloc, binary);
            std::allocator_traits<decltype(alloc)>::deallocate(alloc, binary, 1);
            break;
        }
        default:
            break;
    }
}

namespace d88info::json {

const char* outcomeName(Outcome outcome);
const char* readStatusName(d88::ReadStatus status);
const char* scanEndName(d88::ScanEnd end);

// Text that may hold anything, made valid UTF-8: each byte that is not
// part of valid UTF-8 becomes U+FFFD.
Json textOf(const std::string& raw);
// One of the program's own names, or null for none.
Json nameOrNull(const char* name);
// A list of names of the program's own (files of the set, disk labels).
Json names(const std::vector<std::string>& list);
// Puts `key` with the text of `raw` into `object` and, when that is not
// the raw bytes or `alwaysHex`, `key` + "_hex" with the raw bytes.
void putText(Json& object, const char* key, const std::string& raw, bool alwaysHex = false);
// An object with the path as "path" (and "path_hex").
Json pathOf(const std::string& path);

Json stopOf(const RunStop& stop);
Json sectorsOf(const std::vector<DoubtfulSector>& sectors);
Json joinPlanOf(const JoinPlan& plan);

Json diskOf(const DiskReport& disk, const std::vector<PlanRead>& steps, bool listSectors);
Json imageOf(const ImageReport& image, bool listSectors);
Json joinedOf(const JoinedReport& joined);
Json mergeOf(const MergeAdvice& advice);

}  // namespace d88info::json
