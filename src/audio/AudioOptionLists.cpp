/*
 * Each list is a function-local static built on its first call and kept for the program's life, so
 * callers may hold the returned references. The order of each list is the choice index the
 * parameters store.
 */
#include "audio/AudioOptionLists.h"

const std::vector<std::string>& audioSourceOptions() {
    // Index 0 is "None", so a source's number is its option index minus one.
    static const std::vector<std::string> options {
        "None",        "Onset Strength", "RMS Energy", "Beat Confidence", "Sub-bass",   "Bass",
        "Low-mid",     "Mid",            "High-mid",   "Highs",           "Brilliance", "Spectral Centroid",
        "Pulse",       "Downbeat",       "Beat 2",     "Beat 3",          "Beat 4",     "Beat 5",
        "Beat 6",      "Beat 7",         "Beat 8",     "Tap F1",          "Tap F2",     "Tap F3",
        "Tap F4"};
    return options;
}

const std::vector<std::string>& audioOperatorOptions() {
    static const std::vector<std::string> options {"Add", "Multiply", "Replace"};
    return options;
}

const std::vector<std::string>& stemModelOptions() {
    static const std::vector<std::string> options {"6-stem (htdemucs_6s)", "4-stem fine-tuned (htdemucs_ft)"};
    return options;
}
