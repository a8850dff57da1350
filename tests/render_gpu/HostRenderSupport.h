#pragma once
// Shared pieces of the whole-frame tests through the test host: render requests, plain images,
// loading a bundle, and writing out what the plug-in's log still holds back.

#include <memory>

#include "host/TestHost.h"

namespace gputest {

orvix::testhost::RenderRequest atTime(double time, double scale = 1.0);

// width x height of one colour; `padding` extra bytes after each row.
orvix::testhost::HostImage solid(int width, int height, orvix::testhost::RGBA colour, int padding = 0);

// width x height of smooth colour waves, shifted by `phase`, all at `alpha`: every pixel differs
// from its neighbours, so a misplaced or missing texel shows.
orvix::testhost::HostImage wave(int width, int height, float phase, float alpha);

// A host that has loaded and described `bundle` (failures are test failures).
std::unique_ptr<orvix::testhost::TestHost> loaded(const char* bundle, const orvix::testhost::HostConfig& config);

// Entries below ERROR wait in the plug-in's log buffer until an ERROR entry writes them out, and
// the module stays loaded until the process ends: one kernel launch failed on purpose does that
// (the frame it fails, or the step it skips, logs an ERROR). That frame's own entries count in
// the log too. Answers the status of that frame.
OfxStatus flushPluginLog(orvix::testhost::EffectInstance& instance);

}  // namespace gputest
