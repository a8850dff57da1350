#pragma once
// Reads the analysis JSON as it streams in, event by event, keeping only what an analysis keeps:
// the few header values, the channel and stem names, the beat times and the frame values. No
// document tree is built, so a load costs about what its matrices cost. The rules that turn these
// into an analysis (defaults, messages, the order in which faults are reported) are the loader's;
// this only reads, within the limits of AnalysisLimits.h.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/AnalysisLimits.h"
#include "audio/AnalysisText.h"
#include "audio/FrameValues.h"

static_assert(analysis_limits::kMaxChannels <= 65535, "a row's length fits 16 bits");

// The loader's default channel order has this many names.
constexpr std::int32_t kDefaultChannelCount = 11;

// What the frames are read for: rows are cut at `columns` values, and a "frames" object is read
// for the entries named in `stems`.
struct FramePlan {
    std::int32_t columns = kDefaultChannelCount;
    std::vector<std::string> stems;
    bool operator==(const FramePlan& other) const { return columns == other.columns && stems == other.stems; }
    bool operator!=(const FramePlan& other) const { return !(*this == other); }
};

// One frame matrix as read: each row's values cut or padded with zeros to the plan's column
// count, row after row: the matrix the loader keeps. Each row's padded size is checked before it
// is kept.
struct MatrixDraft {
    bool present = false;  // its stem had an entry
    std::uint64_t rows = 0;
    FrameValues values;
    std::string error;  // the JSON library's type error for its first bad frame or value
};

// A list of names or numbers as read.
template <typename T>
struct ListDraft {
    bool present = false;
    bool isArray = false;
    std::vector<T> items;
    std::string error;  // the JSON library's type error for its first bad element
};

enum class FramesForm { Absent, Array, Object, Other };

struct AnalysisDraft {
    bool rootIsObject = false;
    // "format", "version", "metadata" and "timing" as found, with only the members the loader
    // reads; an array or object found where a value is expected stands in empty.
    nlohmann::json header = nlohmann::json::object();
    ListDraft<std::string> channels;
    ListDraft<std::string> stems;
    ListDraft<double> beats;
    FramesForm frames = FramesForm::Absent;
    FramePlan plan;                     // what the frames were read for
    // The frames came before the channels or stems that shape them: nothing of them was kept,
    // and only a reading for the real plan can tell what they hold.
    bool framesDeferred = false;
    std::vector<MatrixDraft> matrices;  // an array of frames: one; an object: one per distinct stem name
    std::string parseError;             // the parser's message, with the line and column, when the text is not JSON
    std::string refusal;                // a limit the text went over
};

// The plan that the channels and stems read so far ask for.
FramePlan framePlanOf(const AnalysisDraft& draft);

// For each stem of the plan, the matrix a "frames" object gives it: stems of one name share one,
// numbered in the order the names first appear.
std::vector<std::int32_t> stemMatrices(const FramePlan& plan);

// Reads the text from the source's start into `draft`. The frames are read for `plan` when one is
// given, else for the channels and stems read before them. False, with `sourceError` set, when the
// source cannot start or finishes with a verdict against its bytes.
bool readAnalysisJson(AnalysisTextSource& source, const FramePlan* plan, AnalysisDraft& draft,
                      std::string& sourceError);
