// Paths coming back from Windows' wide-character calls: narrowed only when the code page holds
// every character, the UTF-8 system code page included.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "os/windows/WideText.h"

namespace {

// One row: the wide input, the code page to narrow into, whether narrowExactly should report
// success, and the exact bytes expected in the output, which are empty whenever it fails.
struct NarrowingCase {
    const char* name;
    unsigned codePage;
    std::wstring wide;
    bool exact;
    std::string narrow;
};

}  // namespace

// Each failing row expects an empty output, so a partial conversion must never be left behind; the
// row named best fit expects failure, so a character the code page could only approximate does not
// count as held.
TEST(WideText, NarrowsOnlyWhatTheCodePageHolds) {
    const NarrowingCase cases[] = {
        {"empty", 1252, L"", true, ""},
        {"Western in Western", 1252, L"C:\\M\u00e9dia\\song.wav", true, "C:\\M\xe9" "dia\\song.wav"},
        {"Japanese in Western", 1252, L"C:\\\u97f3\u697d\\song.wav", false, ""},
        {"best fit only in Western", 1252, L"C:\\\u0100\\song.wav", false, ""},
        {"lone surrogate in Western", 1252, std::wstring(L"C:\\") + wchar_t(0xD800) + L".wav", false, ""},
        {"Western in UTF-8", CP_UTF8, L"C:\\M\u00e9dia\\song.wav", true, "C:\\M\xc3\xa9" "dia\\song.wav"},
        {"Japanese in UTF-8", CP_UTF8, L"C:\\\u97f3\u697d\\song.wav", true,
         "C:\\\xe9\x9f\xb3\xe6\xa5\xbd\\song.wav"},
        {"beyond the BMP in UTF-8", CP_UTF8, L"C:\\\U0001F3B5.wav", true, "C:\\\xf0\x9f\x8e\xb5.wav"},
        {"lone surrogate in UTF-8", CP_UTF8, std::wstring(L"C:\\") + wchar_t(0xD800) + L".wav", false, ""},
    };
    for (const NarrowingCase& c : cases) {
        // Starting from a non-empty string proves the output is overwritten in every case,
        // including the empty-input row, where success must still leave "".
        std::string narrow = "left over";
        EXPECT_EQ(orvix::os::narrowExactly(c.wide, c.codePage, narrow), c.exact) << c.name;
        EXPECT_EQ(narrow, c.narrow) << c.name;
    }
}

// The plug-in's texts are UTF-8 whatever the system's ANSI code page.
TEST(WideText, Utf8RoundTrips) {
    const std::string utf8 = "C:\\Users\\\xc5\x81ukasz\\\xe6\x97\xa5\xe6\x9c\xac\\\xc3\xa9 one.wav";
    const std::wstring wide = orvix::os::widen(utf8);
    EXPECT_EQ(wide, L"C:\\Users\\\u0141ukasz\\\u65e5\u672c\\\u00e9 one.wav");
    std::string narrow;
    // This overload takes no code page; getting back exactly the starting bytes shows it narrows
    // to UTF-8.
    ASSERT_TRUE(orvix::os::narrowExactly(wide, narrow));
    EXPECT_EQ(narrow, utf8);
    // Bytes that are not UTF-8 widen to an empty string, so a malformed name becomes no name
    // rather than some other one.
    EXPECT_EQ(orvix::os::widen("C:\\\xff\xfe.wav"), L"") << "not UTF-8: names no file";
    // A lone low surrogate has no UTF-8 form, so narrowing fails, and the next line checks that
    // the path left in narrow by the round trip was cleared.
    EXPECT_FALSE(orvix::os::narrowExactly(std::wstring(L"C:\\") + wchar_t(0xDC00) + L".wav", narrow));
    EXPECT_EQ(narrow, "");
}
