#pragma once
// The few OS calls of the fake analysis program.

namespace fake {
void sleepMs(int ms);
long currentProcessId();
// Starts a copy of this program that keeps the inherited output open for `ms` milliseconds;
// its process id, or -1.
long startLingeringChild(int ms);
}  // namespace fake
