#pragma once
// Shared pieces of the audio tests through the test host: one log folder for the process, an
// APPDATA with or without the (fake) analysis program, analysis files, and hosts with a test
// plug-in loaded and described.

#include <memory>
#include <string>
#include <vector>

#include "host/TestHost.h"

namespace audiohost {

inline const char* const kFilter = "OfxImageEffectContextFilter";
inline const char* const kTransition = "OfxImageEffectContextTransition";

// Points APPDATA at a folder that holds the analysis program (installed) or not. Describe in
// context tests it, so set it before loading.
void useAnalysisProgram(bool installed);

// A folder for analysis files, alive for the whole test program.
std::string scratchFile(const std::string& name);

// An analysis JSON: 11 channels per stem, every frame the same; channel 1 (RMS) is `rms`, the
// others `level`; beats at the given times; stems by name (empty: one mix without names).
std::string writeAnalysis(const std::string& name, const std::vector<std::string>& stems, float rms,
                          float level = 0.25f, const std::vector<double>& beats = {});

// Loads the bundle, describes it and creates an instance in `context`.
struct Loaded {
    std::unique_ptr<orvix::testhost::TestHost> host;
    std::unique_ptr<orvix::testhost::EffectInstance> instance;
};
Loaded load(const std::string& bundle, const orvix::testhost::HostConfig& config, const std::string& context);

// The parameter's string property list, and its parent group ("" when none).
std::vector<std::string> strings(const orvix::testhost::TestHost& host, const std::string& context,
                                 const std::string& param, const char* property);
std::string parentOf(const orvix::testhost::TestHost& host, const std::string& context, const std::string& param);

// The options of a choice on the instance.
std::vector<std::string> options(orvix::testhost::EffectInstance& instance, const std::string& choice);

// A main-thread action that changes nothing: an instance-changed for a parameter that only logs.
OfxStatus mainThreadAction(orvix::testhost::EffectInstance& instance);

// Main-thread actions until a chosen analysis, read off the main thread, is published ("audio_status"
// no longer says "Loading analysis..."). False when that takes longer than a generous while.
bool awaitChosenAnalysis(orvix::testhost::EffectInstance& instance);

orvix::testhost::HostImage solid(int width, int height, float r, float g, float b, float a = 1.0f);

}  // namespace audiohost
