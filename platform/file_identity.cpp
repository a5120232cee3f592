/*
 * Compares identities by device and file number, so one unknown side makes them unequal.
 */
#include "platform/file_identity.h"

namespace platform {

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

bool operator!=(const FileIdentity& a, const FileIdentity& b) {
    return !(a == b);
}

}  // namespace platform
