// A child process for the OS layer's process tests, the same program on every OS. It carries out
// its arguments in order and flushes after each step:
//   out TEXT      TEXT and a newline on standard output
//   err TEXT      TEXT and a newline on standard error
//   partial TEXT  TEXT with no line end
//   crlf TEXT     TEXT and a CR LF line end
//   lines N       N numbered lines ("line 0" ...) on standard output
//   sleep MS      waits MS milliseconds
//   exit CODE     ends with CODE
//   args ...      every further argument on a line of its own between [ and ], exactly as received
// Started under the name "zenity" (a link to it) it stands in for the file dialog instead: a GTK
// notice on standard error, then the path in $ORVIX_TEST_DIALOG_CHOICE on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
#include <shellapi.h>

namespace {

// The arguments as the parent passed them, in UTF-8: the C runtime's argv would have gone through
// the ANSI code page and lost what it lacks.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &narrow[0], size, nullptr, nullptr);
        narrow.resize(narrow.size() - 1);
        arguments.push_back(narrow);
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    const std::vector<std::string> utf8 = utf8Arguments();
    std::vector<char*> utf8Pointers;
    for (const std::string& argument : utf8) utf8Pointers.push_back(const_cast<char*>(argument.c_str()));
    if (!utf8Pointers.empty()) {
        argc = static_cast<int>(utf8Pointers.size());
        argv = utf8Pointers.data();
    }
#endif
    // Binary standard streams: the line ends are the ones asked for, on Windows too.
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const char* name = std::strrchr(argv[0], '/');
    name = name != nullptr ? name + 1 : argv[0];
    if (std::strcmp(name, "zenity") == 0) {
        std::fprintf(stderr, "Gtk-Message: 00:51:07.123: GtkDialog mapped without a transient parent. "
                             "This is discouraged.\n");
        std::fflush(stderr);
        const char* choice = std::getenv("ORVIX_TEST_DIALOG_CHOICE");
        std::printf("%s\n", choice != nullptr ? choice : "");
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (std::strcmp(step, "args") == 0) {
            for (++i; i < argc; ++i) std::printf("[%s]\n", argv[i]);
            break;
        }
        ++i;
        if (std::strcmp(step, "out") == 0) {
            std::printf("%s\n", value);
        } else if (std::strcmp(step, "err") == 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", value);
        } else if (std::strcmp(step, "partial") == 0) {
            std::printf("%s", value);
        } else if (std::strcmp(step, "crlf") == 0) {
            std::printf("%s\r\n", value);
        } else if (std::strcmp(step, "lines") == 0) {
            for (long n = 0; n < std::atol(value); ++n) std::printf("line %ld\n", n);
        } else if (std::strcmp(step, "sleep") == 0) {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(value)));
        } else if (std::strcmp(step, "exit") == 0) {
            std::fflush(stdout);
            return std::atoi(value);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step);
            return 100;
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    return 0;
}
