// The POSIX stand-in behaves like the Win32 calls where POSIX alone would not.
#include <gtest/gtest.h>

#include "file.h"
#include "../testutil.h"

class StandIn : public ScratchDirTest {};

TEST_F(StandIn, RenameRefusesAReadOnlyTargetOrADirectory)
{
    // rename(2) replaces both, for root even a file without write bits.
    writeBytes("ro.ini", "old");
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_read);
    std::filesystem::create_directory("dir.ini");
    for (const char* target : {"ro.ini", "dir.ini"}) {
        writeBytes("new", "new");
        try {
            fileprim::moveOver("new", target);
            ADD_FAILURE() << target << " was replaced";
        } catch (const FileException& e) {
            EXPECT_EQ(e.errorCode(), win32error::kAccessDenied) << target;
            EXPECT_EQ(e.path(), target);
        }
    }
    EXPECT_EQ(readBytes("ro.ini"), "old");
    EXPECT_TRUE(std::filesystem::is_directory("dir.ini"));
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}
