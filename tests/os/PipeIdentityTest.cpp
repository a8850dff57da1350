// A path may name a pipe (\\.\pipe\..., or \\server\pipe\... from a project file): its server may
// learn who opened it, never act as the user.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "os/LogFile.h"
#include "os/Os.h"
#include "os/RegularFile.h"
#include "os/windows/WideText.h"
#include "support/TestEnvironment.h"

namespace {

// A pipe server that, once a client has opened the pipe, reads how far it may act as that client.
class PipeServer {
public:
    PipeServer() {
        name_ = "\\\\.\\pipe\\orvix-identity-" + std::to_string(GetCurrentProcessId());
        pipe_ = CreateNamedPipeW(orvix::os::widen(name_).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
    }
    ~PipeServer() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    bool ready() const { return pipe_ != INVALID_HANDLE_VALUE; }
    const std::string& name() const { return name_; }

    // The level the server gets by impersonating the connected client; -1 when it gets none.
    int clientImpersonationLevel() {
        char byte = 0;
        DWORD got = 0;
        ReadFile(pipe_, &byte, 1, &got, nullptr);
        if (!ImpersonateNamedPipeClient(pipe_)) return -1;
        HANDLE token = nullptr;
        int level = -1;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
            SECURITY_IMPERSONATION_LEVEL value = SecurityAnonymous;
            DWORD size = 0;
            if (GetTokenInformation(token, TokenImpersonationLevel, &value, sizeof value, &size)) level = value;
            CloseHandle(token);
        }
        RevertToSelf();
        return level;
    }

private:
    std::string name_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(PipeIdentity, APipesServerCanIdentifyButNeverImpersonateTheUser) {
    if (underWine()) GTEST_SKIP() << "Wine lets a pipe's server impersonate whatever the client asked for";
    PipeServer server;
    ASSERT_TRUE(server.ready());
    HANDLE client = orvix::os::openSystemFile(server.name(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(client, "x", 1, &written, nullptr);
    const int level = server.clientImpersonationLevel();
    CloseHandle(client);
    EXPECT_LE(level, static_cast<int>(SecurityIdentification));
}

// What the check above sees on Windows, checked at the call under Wine: every file the plug-in
// opens asks for identification only.
std::vector<DWORD> recordedFlags;

HANDLE WINAPI recordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
    recordedFlags.push_back(flags);
    return CreateFileW(path, access, share, security, disposition, flags, model);
}

TEST(PipeIdentity, EveryFileOpenAsksForIdentificationOnly) {
    testing_support::TempFolder temp;
    const std::string file = temp.file("preset.xml");
    recordedFlags.clear();
    orvix::os::detail::setCreateFileCall(&recordingCreateFile);
    std::string error;
    EXPECT_TRUE(orvix::os::replaceFileAtomically(file, "<preset/>", &error)) << error;
    std::string content;
    EXPECT_EQ(orvix::os::readRegularFile(file, 1024, content), orvix::os::FileReadStatus::Ok);
    EXPECT_TRUE(orvix::os::AppendOnlyFile::open(temp.file("log.txt")).isOpen());
    PipeServer server;
    EXPECT_EQ(orvix::os::readRegularFile(server.name(), 1024, content), orvix::os::FileReadStatus::NotRegularFile);
    orvix::os::detail::setCreateFileCall(nullptr);

    EXPECT_GE(recordedFlags.size(), 4u);
    for (const DWORD flags : recordedFlags) {
        EXPECT_EQ(flags & (SECURITY_SQOS_PRESENT | SECURITY_CONTEXT_TRACKING | SECURITY_EFFECTIVE_ONLY | 0x30000u),
                  static_cast<DWORD>(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
    }
}

}  // namespace
