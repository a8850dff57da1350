// Counts heap allocations by who asked for them: the plug-in binary, the CUDA runtime stand-in
// shipped beside it, or anyone else (the test host, the benchmark). The benchmark executable
// replaces malloc and its relatives, so allocations made through operator new, std::string and
// the containers are seen too; each one is charged to the innermost caller outside the C and C++
// runtime libraries. Linux (glibc) only; elsewhere nothing is counted.
// ORVIX_BENCH_TRACE_ALLOCATIONS=1 prints the call stack of every plug-in allocation to stderr.
#pragma once

#include <cstdint>

namespace allocationCounter {

struct Counts {
    std::uint64_t plugin = 0;
    std::uint64_t standin = 0;
    std::uint64_t other = 0;
};

// Whether this build can count at all.
bool available();

// Starts counting from zero; `pluginFileName` is the file name of the loaded plug-in binary.
void start(const char* pluginFileName);
Counts stop();

}  // namespace allocationCounter
