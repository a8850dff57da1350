/*
 * Implements the shared helpers of the instance tests. On first use, scratchFolder makes one
 * temporary folder for the whole program and uses environment variables to point the plug-in's
 * public directory, APPDATA, the URL opener and its record file at it. A namespace-scope reference
 * forces this during static initialisation, before any test loads a plug-in, and a registered
 * gtest environment deletes the folder at the end. LogWatch remembers the size of an effect's log
 * file when it is made and returns only what follows. openedUrls parses the opener's record file,
 * polling until enough entries have arrived.
 */
#include "InstanceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TestEnvironment.h"

namespace instancetest {

namespace {

std::string makeScratchFolder() {
    // Removed by the test environment below when the program ends.
    static testing_support::TempFolder made("orvix_instance_tests_");
    // If no folder could be made, nothing is redirected and every path helper yields a bare file
    // name.
    if (made.path.empty()) return "";
    // Appending an empty component gives the path a trailing separator, so later names can be
    // joined by plain string concatenation.
    const std::string folder = (std::filesystem::path(made.path) / "").string();

    // The URL opener stand-in records every address it is given.
    testing_support::setEnv("ORVIX_PUBLIC_DIR", folder);
    testing_support::setEnv("ORVIX_URL_OPENER", ORVIX_TEST_URL_OPENER);
    testing_support::setEnv("ORVIX_TEST_OPENER_RECORD", folder + "opened_urls.txt");
    testing_support::setEnv("APPDATA", folder);
    return folder;
}

// A file that cannot be opened reads as an empty string, which LogWatch treats as an empty log.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The environment must be in place before any plug-in is loaded; the folder goes with the program.
class ScratchFolderEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        // Errors go into the error_code instead of throwing, so a folder that is already gone does
        // not disturb the end of the program.
        if (!scratchFolder().empty()) std::filesystem::remove_all(scratchFolder(), ignored);
    }
};

// Initialised at static initialisation of this file, this runs makeScratchFolder before main and
// so before any test loads a plug-in.
const std::string& folderAtStartup = scratchFolder();
::testing::Environment* const scratchEnvironment = ::testing::AddGlobalTestEnvironment(new ScratchFolderEnvironment);

}  // namespace

const std::string& scratchFolder() {
    static const std::string folder = makeScratchFolder();
    return folder;
}

std::string logPath(const std::string& effectId) { return scratchFolder() + effectId + "_plugin_log.txt"; }

std::string openedUrlsPath() { return scratchFolder() + "opened_urls.txt"; }

// The offset is the log's size at construction, or zero when the file does not exist yet.
LogWatch::LogWatch(std::string effectId) : path(logPath(effectId)) { startOffset = readFile(path).size(); }

std::string LogWatch::text() const {
    const std::string all = readFile(path);
    // A rotation or a new session starts a new file: then everything in it is new.
    return all.size() >= startOffset ? all.substr(startOffset) : all;
}

bool LogWatch::contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

int LogWatch::count(const std::string& fragment) const {
    const std::string all = text();
    int found = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" in "aaa" counts twice.
    for (std::size_t at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + 1)) ++found;
    return found;
}

void flushPluginLog(orvix::testhost::TestHost& host, orvix::testhost::EffectInstance& instance) {
    // A render with null in and out arguments is the malformed action; its status is ignored.
    host.callMainEntry(kOfxImageEffectActionRender, instance.handle(), nullptr, nullptr);
}

std::vector<std::string> openedUrls(std::size_t expected) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        lines.clear();
        // Each run of the opener recorded its argument count, then its arguments.
        std::istringstream text(readFile(openedUrlsPath()));
        // A count line that is not a number reads as zero through atoi, so it takes no URL lines
        // and the next line is read as a count.
        for (std::string count; std::getline(text, count);) {
            std::string url;
            for (int i = 0; i < std::atoi(count.c_str()) && std::getline(text, url); ++i) lines.push_back(url);
        }
        // With expected 0 the first read returns at once; otherwise the file is reread every 20 ms
        // until two seconds have passed.
        if (lines.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
}

// A missing record file reads as no URLs in openedUrls.
void clearOpenedUrls() { std::remove(openedUrlsPath().c_str()); }

std::unique_ptr<orvix::testhost::TestHost> loadedHost(const std::string& bundle,
                                                      const orvix::testhost::HostConfig& config) {
    auto host = std::make_unique<orvix::testhost::TestHost>(config);
    std::string error;
    // EXPECT rather than ASSERT, so a failed load is reported and the host is still returned to
    // the test.
    EXPECT_TRUE(host->loadBinary(bundle, &error)) << error;
    EXPECT_EQ(host->describeAll(), kOfxStatOK);
    return host;
}

orvix::testhost::RenderRequest atTime(double time) {
    orvix::testhost::RenderRequest request;
    request.time = time;
    return request;
}

orvix::testhost::HostImage solidImage(int width, int height, float r, float g, float b, float a) {
    orvix::testhost::HostImage image(width, height);
    image.fill(orvix::testhost::RGBA{r, g, b, a});
    return image;
}

}  // namespace instancetest
