// User data is kept only in a folder nobody but the user can change: the fallback when no
// variable names one is the user's own home, and a folder that another user made (or made a link)
// is refused with a message that names it.

#include "os/posix/PrivateFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/Os.h"
#include "support/TestEnvironment.h"

namespace {

using namespace orvix::os;
using testing_support::TempFolder;

TEST(PrivateFolder, OnlyAFolderOfTheUsersOwnThatNobodyElseMayWriteIsPrivate) {
    TempFolder scratch;
    const std::string own = scratch.file("own");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const std::string shared = scratch.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string groupWritable = scratch.file("group");
    ASSERT_EQ(::mkdir(groupWritable.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(groupWritable.c_str(), 0770), 0);
    const std::string link = scratch.file("link");
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    const std::string file = scratch.file("file");
    testing_support::writeFile(file, "x");
    const struct {
        std::string path;
        std::string problem;  // "" for a private folder
    } cases[] = {
        {own, ""},
        {shared, shared + " may be written by other users"},
        {groupWritable, groupWritable + " may be written by other users"},
        {link, link + " is a link"},
        {file, file + " is not a folder"},
        {scratch.file("missing"), scratch.file("missing") + " cannot be used ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string problem = posix::privateFolderProblem(c.path);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        }
    }
}

TEST(PrivateFolder, AFolderAnotherUserOwnsIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    TempFolder scratch;
    const std::string theirs = scratch.file("theirs");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(posix::privateFolderProblem(theirs), theirs + " belongs to another user (uid 65534)");
}

// With no variable naming a folder, user data goes to the user's own home: never to a shared
// folder such as /var/tmp, where another user could have made the folder first.
TEST(PrivateFolder, TheFallbackIsTheAccountsOwnHomeOrNothing) {
    const std::string home = posix::accountHomeFolder();
    const std::string homeProblem = home.empty() ? "this user has no home folder" : posix::privateFolderProblem(home);
    std::string problem;
    const std::string folder = fallbackDataFolder(&problem);
    if (homeProblem.empty()) {
        EXPECT_EQ(folder, joinPath(home, ".config"));
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_EQ(folder, "");
        EXPECT_EQ(problem, homeProblem);
    }
    EXPECT_NE(folder.rfind("/var/tmp", 0), 0u) << folder;
    EXPECT_NE(folder.rfind("/tmp", 0), 0u) << folder;
}

}  // namespace
