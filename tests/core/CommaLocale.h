#pragma once
// Switches LC_NUMERIC to a locale whose decimal point is a comma (as some hosts do) for the
// lifetime of the object. Uses an installed German or French locale, or compiles one into a
// temporary folder when the machine has the locale sources. active() tells whether it worked.

#include <clocale>
#include <cstdlib>
#include <string>

#include "core/TempFolder.h"

namespace testing_support {

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR",
                                 "German_Germany.1252", "French_France.1252"}) {
            if (use(name)) return;
        }
#if !defined(_WIN32)
        const std::string command = "localedef -i de_DE -f UTF-8 '" + folder.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        testing_support::setEnv("LOCPATH", folder.path.c_str());
        if (!use("de_DE.UTF-8")) testing_support::unsetEnv("LOCPATH");
#endif
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, "C");
        testing_support::unsetEnv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }

private:
    bool use(const char* name) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) return false;
        active_ = std::localeconv()->decimal_point[0] == ',';
        if (!active_) std::setlocale(LC_NUMERIC, "C");
        return active_;
    }

    TempFolder folder;
    bool active_ = false;
};

}  // namespace testing_support
