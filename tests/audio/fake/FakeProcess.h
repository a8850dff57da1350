#pragma once
// The few OS calls of the fake analysis program.

#include <string>

namespace fake {
void sleepMs(int ms);
long currentProcessId();
// Starts a copy of this program that keeps the inherited output open for `ms` milliseconds;
// its process id, or -1.
long startLingeringChild(int ms);
// The pipes this process holds open, one "<descriptor> <pipe identity>" a line; "unknown" where
// the system does not tell.
std::string openPipes();
// Puts `from` in the place of `to` in one step, as careful programs replace their result.
bool replaceFile(const std::string& from, const std::string& to);
}  // namespace fake
