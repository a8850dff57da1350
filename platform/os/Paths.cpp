/*
 * Joins two path parts so that exactly one separator, slash or backslash, falls between them.
 */
#include "os/Os.h"

namespace orvix::os {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (name.empty()) return dir;
    const bool dirEnds = isSeparator(dir.back());
    const bool nameStarts = isSeparator(name.front());
    // Both sides carry one: "a/" and "/b" give "a/b", dropping the name's first character.
    if (dirEnds && nameStarts) return dir + name.substr(1);
    if (dirEnds || nameStarts) return dir + name;
    return dir + pathSeparator() + name;
}


}  // namespace orvix::os
