// A file's POSIX access ACL, in the binary form the system keeps it in the
// attribute system.posix_acl_access: a version (2, four bytes) and then
// entries of eight bytes each (a tag and rights of two bytes, an id of
// four), all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The name of the attribute that holds a file's access ACL.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
// The one of a folder's default ACL, which its new files' access ACLs come
// from.
constexpr const char* kDefaultAccessListAttribute = "system.posix_acl_default";

// For a file whose access ACL is `acl` and whose mode is `mode`: the mode
// that gives no one a right the ACL did not, when the ACL itself cannot be
// kept. The owner's bits stay; the group gets what the ACL gave the owning
// group (its entry as the mask lets it through, where the mode's group
// bits are the mask's); neither the group nor others get more than any
// named user or group had, who would fall to them. False when `acl` is not
// such a list.
bool modeWithoutAccessList(const std::uint8_t* acl, std::size_t size, std::uint32_t mode,
                           std::uint32_t& narrowed);

}  // namespace platform
