// Names in any script, handed over as UTF-8 the way OpenFX hosts hand them, reach Windows whole:
// each check looks at the name Windows itself holds (through a wide call), not at a round trip
// through the plug-in's own layer, which would hide a name mangled the same way both ways.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "os/Os.h"
#include "os/ProcessTree.h"
#include "os/RegularFile.h"
#include "support/TestEnvironment.h"

namespace {

using namespace orvix::os;
using testing_support::TempFolder;

struct ScriptName {
    const char* script;
    std::string utf8;
    std::wstring wide;
};

// é (Latin-1), Ł (Central European: absent from the Western code page), 日本 (Japanese).
const std::vector<ScriptName>& scriptNames() {
    static const std::vector<ScriptName> names = {
        {"Western", "M\xc3\xa9" "dia", L"M\u00e9dia"},
        {"Central European", "\xc5\x81ukasz", L"\u0141ukasz"},
        {"Japanese", "\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"},
    };
    return names;
}

std::wstring wideTemp(const TempFolder& temp) {
    return std::wstring(temp.path.begin(), temp.path.end());  // the temporary folder's name is ASCII
}

bool wideExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Sets a variable in the process environment in UTF-16 for one scope.
class ScopedWideEnv {
public:
    ScopedWideEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        had_ = size != 0;
        if (had_) {
            old_.assign(size, L'\0');
            old_.resize(GetEnvironmentVariableW(name, &old_[0], size));
        }
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedWideEnv() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedWideEnv(const ScopedWideEnv&) = delete;
    ScopedWideEnv& operator=(const ScopedWideEnv&) = delete;

private:
    std::wstring name_;
    std::wstring old_;
    bool had_ = false;
};

TEST(WindowsNames, FilesAndFoldersKeepTheirNamesInEveryScript) {
    for (const ScriptName& name : scriptNames()) {
        SCOPED_TRACE(name.script);
        TempFolder temp;
        const std::string folder = joinPath(temp.path, name.utf8 + "\\presets");
        const std::wstring wideFolder = wideTemp(temp) + L"\\" + name.wide + L"\\presets";
        ASSERT_TRUE(createDirectories(folder));
        EXPECT_TRUE(isDirectory(folder));
        EXPECT_TRUE(wideExists(wideFolder)) << "the folder has another name on disk";

        const std::string file = joinPath(folder, name.utf8 + ".xml");
        std::string error;
        ASSERT_TRUE(replaceFileAtomically(file, "<preset/>", &error)) << error;
        EXPECT_TRUE(wideExists(wideFolder + L"\\" + name.wide + L".xml"));
        EXPECT_TRUE(fileExists(file));

        const std::vector<DirEntry> entries = listDirectory(folder);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, name.utf8 + ".xml");

        std::string content;
        EXPECT_EQ(readRegularFile(file, 1024, content), FileReadStatus::Ok);
        EXPECT_EQ(content, "<preset/>");

        const std::string renamed = joinPath(folder, name.utf8 + " 2.xml");
        ASSERT_TRUE(renameFile(file, renamed));
        EXPECT_TRUE(wideExists(wideFolder + L"\\" + name.wide + L" 2.xml"));
        EXPECT_TRUE(removeFile(renamed));
        EXPECT_FALSE(wideExists(wideFolder + L"\\" + name.wide + L" 2.xml"));
    }
}

TEST(WindowsNames, TheEnvironmentIsReadInUtf16) {
    const ScopedWideEnv appData(L"APPDATA", L"C:\\users\\\u0141ukasz\\AppData\\Roaming\\\u65e5\u672c");
    EXPECT_EQ(appDataFolder(), "C:\\users\\\xc5\x81ukasz\\AppData\\Roaming\\\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(getEnv("APPDATA"), appDataFolder());
    EXPECT_TRUE(hasEnv("APPDATA"));
}

// Without %APPDATA% the user's own roaming folder, never a folder all users share.
TEST(WindowsNames, WithoutAppDataTheUsersRoamingFolderIsUsed) {
    const ScopedWideEnv appData(L"APPDATA", nullptr);
    const std::string folder = appDataFolder();
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder, fallbackDataFolder());
    EXPECT_TRUE(isDirectory(folder)) << folder;
}

// The analysis program is started from a folder named in any script, with arguments in any
// script, through both ways the plug-in starts programs.
class WindowsNamedProgram : public testing::Test {
protected:
    void SetUp() override {
        const std::string source = ORVIX_TEST_CHILD;
        const std::wstring wideSource(source.begin(), source.end());
        const std::wstring wideFolder = wideTemp(temp) + L"\\\u65e5\u672c \u0141\u00e9";
        ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(wideSource.c_str(), (wideFolder + L"\\child.exe").c_str(), TRUE));
        program = joinPath(temp.path, "\xe6\x97\xa5\xe6\x9c\xac \xc5\x81\xc3\xa9\\child.exe");
    }

    std::vector<std::string> arguments() const {
        std::vector<std::string> args = {"args"};
        for (const ScriptName& name : scriptNames()) args.push_back("C:\\audio\\" + name.utf8 + ".wav");
        return args;
    }
    std::vector<std::string> expectedLines() const {
        std::vector<std::string> lines;
        for (const ScriptName& name : scriptNames()) lines.push_back("[C:\\audio\\" + name.utf8 + ".wav]");
        return lines;
    }

    TempFolder temp;
    std::string program;
};

TEST_F(WindowsNamedProgram, ChildProcessGetsItsArgumentsWhole) {
    std::string error;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(program, arguments(), &error);
    ASSERT_TRUE(child) << error;
    std::vector<std::string> lines;
    for (std::string line; child->readLine(line);) lines.push_back(line);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(lines, expectedLines());
}

TEST_F(WindowsNamedProgram, ProcessTreeGetsItsCommandLineWhole) {
    ProcessCommand command;
    command.program = program;
    command.windowsCommandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments()) command.windowsCommandLine += " \"" + argument + "\"";
    ProcessStartError error;
    std::unique_ptr<ProcessTree> tree = ProcessTree::start(command, error);
    ASSERT_TRUE(tree) << error.message << " " << error.systemError;
    std::string output;
    char buffer[256];
    for (std::size_t got; (got = tree->read(buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    int exitCode = -1;
    EXPECT_TRUE(tree->wait(10000, exitCode));
    EXPECT_EQ(exitCode, 0);
    std::string expected;
    for (const std::string& line : expectedLines()) expected += line + "\n";
    EXPECT_EQ(output, expected);
}

}  // namespace
