#pragma once
// An analysis result waiting for its instance to take it: the choice of audio file it was made
// for, where it came from (a run of the analysis program, or a read of an existing analysis) and
// what the read gave.

#include <cstdint>
#include <string>

#include "audio/SharedAnalysisLoads.h"

struct AnalysisArrival {
    std::uint64_t choice = 0;
    bool fromRun = false;
    bool runSucceeded = false;  // fromRun: the program ended well (else nothing was read)
    std::string audioPath;      // fromRun: the file analysed
    std::string analysisPath;   // the analysis file read
    AnalysisLoadResult load;
};
