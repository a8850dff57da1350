#include "core/WebLinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/TempFolder.h"

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

TEST(WebLinksTest, BuildsTheAddressOfEachAction) {
    const ProductConfig config {"https://example.test", "orvix_veil"};
    EXPECT_EQ(buildActionURL("help", config), "https://example.test/docs/orvix_veil?product=orvix_veil");
    EXPECT_EQ(buildActionURL("audio", config), "https://example.test/audio?product=orvix_veil");
    EXPECT_EQ(buildActionURL("Help", config), "");
    EXPECT_EQ(buildActionURL("", config), "");
    EXPECT_EQ(ProductConfig {}.baseURL, "https://quillonvfx.com");
}

// The opener gets the address as one argument; nothing in it is run as a command.
TEST(WebLinksTest, OpensAddressesWithoutAShell) {
    TempFolder folder;
    const std::string recorder = folder.file("opener.sh");
    const std::string argsFile = folder.file("args.txt");
    writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile + "'\nexit \"${OPENER_STATUS:-0}\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    ::setenv("ORVIX_URL_OPENER", recorder.c_str(), 1);

    const std::string pwned = folder.file("pwned");
    const std::string url = "https://quillonvfx.com/docs/x?product=x;touch " + pwned + " $(touch " + pwned +
                            ") `touch " + pwned + "` && touch " + pwned;
    EXPECT_TRUE(URLOpener::openURL(url));
    EXPECT_EQ(readFile(argsFile), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(pwned));

    ::setenv("OPENER_STATUS", "3", 1);
    EXPECT_FALSE(URLOpener::openURL("https://quillonvfx.com/audio?product=x"));
    ::unsetenv("OPENER_STATUS");

    std::filesystem::remove(argsFile);
    EXPECT_FALSE(URLOpener::openURL(""));
    EXPECT_FALSE(std::filesystem::exists(argsFile));
    ::unsetenv("ORVIX_URL_OPENER");
}
