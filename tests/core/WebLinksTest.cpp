/*
 * Tests buildActionURL, which maps an exact, case-sensitive action name and a ProductConfig to an
 * address or to "", and URLOpener::openURL, which hands an address to an opener chosen through an
 * environment variable. The test points that variable at a helper whose arguments and exit status
 * are controlled through further variables.
 */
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
    // A default-constructed ProductConfig carries a fixed base address.
    EXPECT_EQ(ProductConfig {}.baseURL, "https://quillonvfx.com");
}

// The opener gets the address as one argument; nothing in it is run as a command.
TEST(WebLinksTest, OpensAddressesWithoutAShell) {
    TempFolder folder;
    const std::string argsFile = folder.file("args.txt");
    const testing_support::ScopedEnv opener("ORVIX_URL_OPENER", ORVIX_TEST_URL_OPENER);
    const testing_support::ScopedEnv record("ORVIX_TEST_OPENER_RECORD", argsFile);

    const std::string pwned = folder.file("pwned");
    const std::string url = "https://quillonvfx.com/docs/x?product=x;touch " + pwned + " $(touch " + pwned +
                            ") `touch " + pwned + "` && touch " + pwned;
    EXPECT_TRUE(URLOpener::openURL(url));
    // The record holds the argument count and then each argument, so "1" plus the whole address
    // shows every shell metacharacter stayed inside a single argument.
    EXPECT_EQ(readFile(argsFile), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(pwned));

    {
        // A nonzero opener exit status makes openURL return false.
        const testing_support::ScopedEnv failing("ORVIX_TEST_OPENER_STATUS", "3");
        EXPECT_FALSE(URLOpener::openURL("https://quillonvfx.com/audio?product=x"));
    }

    std::filesystem::remove(argsFile);
    // An empty address is refused before any opener runs, so the record file removed above is not
    // written again.
    EXPECT_FALSE(URLOpener::openURL(""));
    EXPECT_FALSE(std::filesystem::exists(argsFile));
}
