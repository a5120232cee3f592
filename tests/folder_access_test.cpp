// Telling a person which folder the files went to, and whether it can be
// written at all.
#include "platform/folder_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderAccess, CurrentFolderIsAbsolute) {
    const std::string folder = platform::currentFolder();
    EXPECT_TRUE(fs::u8path(folder).is_absolute()) << folder;
    EXPECT_TRUE(fs::equivalent(fs::u8path(folder), fs::current_path()));
}

TEST(FolderAccess, WritableFolderIsSaidToBe) {
    testsupport::TempDir dir;
    EXPECT_TRUE(platform::mayCreateIn(testsupport::utf8(dir.path()).c_str()));
    // Trying leaves nothing behind.
    EXPECT_TRUE(dir.fileNames().empty());
}

#ifndef _WIN32
// Root may write any folder: a plain user shows what a read-only one is.
TEST(FolderAccess, ReadOnlyFolderOfAPlainUserIsSaidToBe) {
    const testsupport::PlainUser user = testsupport::plainUser();
    if (!user.available) {
        GTEST_SKIP() << user.why;
    }
    testsupport::TempDir dir;
    testsupport::giveTo(user, dir.path());
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    testsupport::giveTo(user, locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::string said = testsupport::asPlainUser(user, [&] {
        return std::string(platform::mayCreateIn(locked.c_str()) ? "writable" : "read-only") +
               (platform::mayCreateIn(dir.path().c_str()) ? ", beside it writable" : "");
    });
    EXPECT_EQ(said, "read-only, beside it writable");
}
#endif

}  // namespace
