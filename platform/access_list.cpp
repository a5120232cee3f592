/*
 * Folds a POSIX access ACL into plain mode bits that grant nobody more than the list did. The
 * bytes are checked for shape, read entry by entry in whatever order they stand, and combined once
 * all are seen. A list of another version or with an unknown tag yields false and leaves narrowed
 * untouched.
 */
#include "platform/access_list.h"

namespace platform {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

enum Tag : std::uint16_t {
    kUserObject = 0x01,
    kUser = 0x02,
    kGroupObject = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};

std::uint32_t le16(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8;
}

std::uint32_t le32(const std::uint8_t* at) {
    return le16(at) | le16(at + 2) << 16;
}

}  // namespace

bool modeWithoutAccessList(const std::uint8_t* acl, std::size_t size, std::uint32_t mode,
                           std::uint32_t& narrowed) {
    // The first test keeps the subtraction from wrapping and the version read inside the buffer.
    if (size < kHeaderSize || (size - kHeaderSize) % kEntrySize != 0 || le32(acl) != kVersion) {
        return false;
    }
    std::uint32_t owningGroup = 0;
    std::uint32_t other = 0;
    // Stays at all rights without a mask entry, so nothing is held back.
    std::uint32_t mask = 07;
    // What every named user and group has at least, before the mask.
    std::uint32_t named = 07;
    for (std::size_t at = kHeaderSize; at < size; at += kEntrySize) {
        const std::uint32_t rights = le16(acl + at + 2) & 07;
        switch (le16(acl + at)) {
            case kUserObject:
                break;
            case kUser:
            case kGroup:
                named &= rights;
                break;
            case kGroupObject:
                owningGroup = rights;
                break;
            case kMask:
                mask = rights;
                break;
            case kOther:
                other = rights;
                break;
            default:
                return false;
        }
    }
    const std::uint32_t least = named & mask;
    // For mode 0670 with a named user r--, owning group rwx, mask rwx and other ---: least is 4,
    // the group gets 7 & 7 & 4 = 4, giving 0640.
    narrowed = (mode & ~std::uint32_t{077}) | (owningGroup & mask & least) << 3 | (other & least);
    return true;
}

}  // namespace platform
