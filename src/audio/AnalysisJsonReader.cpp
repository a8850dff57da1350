/*
 * Reads an analysis JSON text as a stream of SAX events into an AnalysisDraft, without building
 * the document tree. readAnalysisJson feeds chunks from an AnalysisTextSource to a
 * JsonStreamParser, which calls the AnalysisHandler. The handler keeps a stack of Levels whose
 * Place says which container is open, and roleOfNext turns that place and the last key into the
 * Role of the next value. Header values are captured as JSON, names and beat times go into lists,
 * and frame rows are appended straight into matrices padded to the plan's column count. A broken
 * limit becomes a refusal that stops the parse, while a wrongly typed name, beat or frame value
 * only records an error on its list or matrix.
 */
#include "audio/AnalysisJsonReader.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_map>

#include "audio/AnalysisLimits.h"
#include "audio/JsonStreamParser.h"

using nlohmann::json;
namespace limits = analysis_limits;

namespace {

// The library's own type error for a value that is not of the wanted kind, as a conversion of
// the same value would throw it.
template <typename Wanted>
std::string conversionError(const json& value) {
    try {
        (void)value.get<Wanted>();
    } catch (const json::exception& error) {
        return error.what();
    }
    // Reached only if the value does convert, which leaves no library message to copy.
    return "type error";
}

std::string notAnArray(const char* typeName) {
    // Used where a row or stem matrix is not an array; the message names the kind found instead.
    return json::type_error::create(302, std::string("type must be array, but is ") + typeName, nullptr).what();
}

// Padding may build at most this many bytes of matrix per byte of significant text (an empty
// row "[]," padded to the eleven default channels is 44 bytes from 3), beyond a small allowance.
constexpr std::uint64_t kMaxMatrixBytesPerTextByte = 16;
// Example: with 10,000 significant bytes, padded frames may take 16 × 10,000 + 65,536 = 225,536
// bytes, that is 56,384 float values, before a refusal.
constexpr std::uint64_t kPaddingAllowance = 64 * 1024;

std::string tooManyValues() {
    return "Analysis too large: its frames need more than " + std::to_string(limits::kMaxFrameValues) +
           " values (frames x channels over the distinct stems)";
}

// Where the value being read sits, and so what it is for.
enum class Place : std::uint8_t { Skip, Root, Metadata, Timing, Channels, Stems, Beats, Matrix, Row, StemMatrices };

// What the next value is for; roleOfNext derives it from the top Level.
enum class Role : std::uint8_t {
    Skip,
    Document,
    Capture,  // a header value kept as it is
    MetadataValue,
    TimingValue,
    ChannelsValue,
    StemsValue,
    BeatsValue,
    FramesValue,
    Name,  // an element of the channel or stem names
    Beat,
    Row,
    FrameValue,
    StemMatrix,
};

// One open container. A Level is pushed for every container, skipped ones included, so each end
// event pops the level its start pushed.
struct Level {
    Place place = Place::Skip;
    Role next = Role::Skip;         // objects: the role of the value after the current key
    const char* member = nullptr;   // Capture: the member's name
    std::int32_t matrix = -1;       // Matrix, Row: the matrix; StemMatrices: the current key's
    std::uint64_t column = 0;       // Row: values seen
};

class AnalysisHandler : public nlohmann::json_sax<json> {
public:
    // When plan is not null, it fixes the columns and stems before the file is read, so
    // startFrames never defers.
    AnalysisHandler(AnalysisDraft& draft, const FramePlan* plan) : draft_(draft), fixedPlan_(plan) {
        // The stack never grows past kMaxNesting levels, so this reservation holds it for the
        // whole parse.
        stack_.reserve(limits::kMaxNesting);
    }
    // text_ supplies significantBytes for the padding bound; while it is null, the bound is the
    // allowance alone.
    void watch(const JsonStreamParser* text) { text_ = text; }

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool value) override {
        // Inside a row, booleans count as the frame values 1 and 0; elsewhere they are kept as
        // scalars.
        if (inRow()) return frameValue(value ? 1.0 : 0.0);
        return scalar(json(value));
    }
    bool number_integer(number_integer_t value) override {
        if (inRow()) return frameValue(static_cast<double>(value));
        // Numbers inside beat_times become beat times; a non-number there goes through scalar and
        // records a type error.
        if (inBeats()) return beat(static_cast<double>(value));
        return scalar(json(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (inRow()) return frameValue(static_cast<double>(value));
        if (inBeats()) return beat(static_cast<double>(value));
        return scalar(json(value));
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (inRow()) return frameValue(value);
        if (inBeats()) return beat(value);
        return scalar(json(value));
    }
    bool string(string_t& value) override {
        // Strings in a channel or stem list are names; every other string is a scalar value.
        if (roleOfNext() == Role::Name) return name(value);
        return scalar(json(std::move(value)));
    }
    bool binary(binary_t&) override { return true; }  // not in JSON text
    bool start_object(std::size_t) override { return startContainer(true); }
    bool start_array(std::size_t) override { return startContainer(false); }
    bool end_object() override { return endContainer(); }
    bool end_array() override { return endContainer(); }
    bool key(string_t& name) override;
    // A syntax error is stored as parseError and stops the parse by returning false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        draft_.parseError = error.what();
        return false;
    }

private:
    bool inRow() const { return !stack_.empty() && stack_.back().place == Place::Row; }
    bool inBeats() const { return !stack_.empty() && stack_.back().place == Place::Beats; }
    Role roleOfNext() const;
    json& captureTarget();
    bool scalar(json value);
    bool startContainer(bool isObject);
    bool endContainer();
    bool frameValue(double value);
    bool beat(double value);
    bool name(std::string& value);
    void startFrames(FramesForm form);
    void startMatrix(std::int32_t index);
    void failMatrix(std::int32_t index, const std::string& error);
    void finishMatrix(std::int32_t index);
    // A broken limit stores its reason and returns false, which stops the SAX parse.
    bool refuse(const std::string& why) {
        draft_.refusal = why;
        return false;
    }
    bool append(FrameValues& values, float value);
    ListDraft<std::string>& names() {
        // Meant only for a top level of Channels or Stems; any other place picks the stems list.
        return stack_.back().place == Place::Channels ? draft_.channels : draft_.stems;
    }

    MatrixDraft* matrixAt(std::int32_t index) {
        // While frames are deferred there are no matrices, so every matrix operation through here
        // does nothing.
        if (draft_.framesDeferred || index < 0 || static_cast<std::size_t>(index) >= draft_.matrices.size()) return nullptr;
        return &draft_.matrices[static_cast<std::size_t>(index)];
    }
    // Drops any matrix built so far and zeroes the totals tied to them; the frames are then only
    // noted.
    void defer() {
        draft_.framesDeferred = true;
        draft_.matrices = {};
        reserved_ = 0;
        paddedValues_ = 0;
    }

    AnalysisDraft& draft_;
    const FramePlan* fixedPlan_;
    const JsonStreamParser* text_ = nullptr;  // what the parser was handed so far
    std::vector<Level> stack_;
    // Maps a stem name to its matrix index for the current frames object; repeated names share one
    // index.
    std::unordered_map<std::string, std::int32_t> stemMatrix_;
    bool planSettled_ = false;         // the frames' plan came from what the file said before them
    std::uint64_t reserved_ = 0;       // entries held by the matrices' buffers
    std::uint64_t paddedValues_ = 0;   // the matrices' rows x the plan's columns
};

// Objects report the role their last key chose, and arrays give every element one role. Before any
// level exists, the next value is the document itself.
Role AnalysisHandler::roleOfNext() const {
    if (stack_.empty()) return Role::Document;
    const Level& top = stack_.back();
    switch (top.place) {
        case Place::Skip: return Role::Skip;
        case Place::Root:
        case Place::Metadata:
        case Place::Timing:
        case Place::StemMatrices: return top.next;
        case Place::Channels:
        case Place::Stems: return Role::Name;
        case Place::Beats: return Role::Beat;
        case Place::Matrix: return Role::Row;
        case Place::Row:
            // With 3 columns, the row [1,2,3,4] gives FrameValue for its first three values and
            // Skip for the fourth.
            return top.column < static_cast<std::uint64_t>(draft_.plan.columns) ? Role::FrameValue : Role::Skip;
    }
    return Role::Skip;
}

bool AnalysisHandler::key(string_t& name) {
    if (stack_.empty()) return true;
    Level& top = stack_.back();
    // Each key clears the previous member's role, so the value of an unknown key is skipped.
    top.next = Role::Skip;
    top.member = nullptr;
    switch (top.place) {
        case Place::Root: {
            static const struct {
                const char* name;
                Role role;
            } kMembers[] = {{"format", Role::Capture},         {"version", Role::Capture},
                            {"metadata", Role::MetadataValue}, {"timing", Role::TimingValue},
                            {"channel_order", Role::ChannelsValue}, {"stems", Role::StemsValue},
                            {"frames", Role::FramesValue},     {"beat_times", Role::BeatsValue}};
            // The member pointer comes from a static table, which outlives the handler, as Level
            // keeps only the pointer. A key repeated in the file is matched again, so its last
            // value wins.
            for (const auto& member : kMembers) {
                if (name == member.name) {
                    top.next = member.role;
                    top.member = member.name;
                }
            }
            break;
        }
        case Place::Metadata:
            if (name == "source_file") {
                top.next = Role::Capture;
                top.member = "source_file";
            }
            break;
        case Place::Timing:
            // These string literals have static storage, so the member pointer stays valid after
            // the loop.
            for (const char* member : {"analysis_rate", "fps", "duration_seconds", "total_frames"}) {
                if (name == member) {
                    top.next = Role::Capture;
                    top.member = member;
                }
            }
            break;
        case Place::StemMatrices: {
            // Keys not among the plan's stems are skipped; matrix keeps the found index for the
            // value that follows.
            const auto found = stemMatrix_.find(name);
            if (found != stemMatrix_.end()) {
                top.next = Role::StemMatrix;
                top.matrix = found->second;
            }
            break;
        }
        default: break;
    }
    return true;
}

json& AnalysisHandler::captureTarget() {
    const Level& top = stack_.back();
    // operator[] creates the metadata or timing object and the member when either is absent.
    if (top.place == Place::Metadata) return draft_.header["metadata"][top.member];
    if (top.place == Place::Timing) return draft_.header["timing"][top.member];
    return draft_.header[top.member];
}

bool AnalysisHandler::scalar(json value) {
    switch (roleOfNext()) {
        case Role::Capture: captureTarget() = std::move(value); break;
        case Role::MetadataValue: draft_.header["metadata"] = std::move(value); break;
        case Role::TimingValue: draft_.header["timing"] = std::move(value); break;
        // A scalar where a list was expected still marks the list present, but not as an array, so
        // framePlanOf ignores it.
        case Role::ChannelsValue: draft_.channels = {true, false, {}, {}}; break;
        case Role::StemsValue: draft_.stems = {true, false, {}, {}}; break;
        case Role::BeatsValue: draft_.beats = {true, false, {}, {}}; break;
        case Role::FramesValue:
            // Frames given as a scalar are noted as Other, and matrices from an earlier frames
            // member are dropped.
            draft_.frames = FramesForm::Other;
            draft_.framesDeferred = false;
            draft_.matrices.clear();
            reserved_ = 0;
            paddedValues_ = 0;
            break;
        case Role::Name:
            if (names().error.empty()) names().error = conversionError<std::string>(value);
            break;
        case Role::Beat:
            if (draft_.beats.error.empty()) draft_.beats.error = conversionError<double>(value);
            break;
        // A row that is not an array fails its whole matrix.
        case Role::Row: failMatrix(stack_.back().matrix, notAnArray(value.type_name())); break;
        case Role::FrameValue:
            failMatrix(stack_.back().matrix, conversionError<float>(value));
            // The value is still counted, so the values after it keep their columns against the
            // limit.
            ++stack_.back().column;
            break;
        case Role::StemMatrix: {
            const std::int32_t index = stack_.back().matrix;
            // Starting the matrix first marks the stem present; the error then drops its values.
            startMatrix(index);
            failMatrix(index, notAnArray(value.type_name()));
            break;
        }
        default: break;
    }
    return true;
}

bool AnalysisHandler::startContainer(bool isObject) {
    // The stack's size is the current depth, so a container opening at depth kMaxNesting is
    // refused.
    if (stack_.size() >= static_cast<std::size_t>(limits::kMaxNesting)) {
        return refuse("Analysis refused: the JSON is nested deeper than " + std::to_string(limits::kMaxNesting) +
                      " levels");
    }
    const Role role = roleOfNext();
    // Made only where a value stands in for the container: most containers are rows and groups.
    const auto standIn = [isObject] { return isObject ? json::object() : json::array(); };
    Level level;
    switch (role) {
        case Role::Document:
            // A root that is not an object is noted, and everything inside it is skipped.
            draft_.rootIsObject = isObject;
            if (isObject) level.place = Place::Root;
            break;
        case Role::Capture: captureTarget() = standIn(); break;
        case Role::MetadataValue:
            draft_.header["metadata"] = standIn();
            if (isObject) level.place = Place::Metadata;
            break;
        case Role::TimingValue:
            draft_.header["timing"] = standIn();
            if (isObject) level.place = Place::Timing;
            break;
        case Role::ChannelsValue:
            // An object where a list was expected marks the list present but not an array, and its
            // contents are skipped.
            draft_.channels = {true, !isObject, {}, {}};
            if (!isObject) level.place = Place::Channels;
            break;
        case Role::StemsValue:
            draft_.stems = {true, !isObject, {}, {}};
            if (!isObject) level.place = Place::Stems;
            break;
        case Role::BeatsValue:
            draft_.beats = {true, !isObject, {}, {}};
            if (!isObject) level.place = Place::Beats;
            break;
        case Role::FramesValue:
            // An array of frames is a single matrix, index 0; an object holds one matrix per stem
            // key.
            startFrames(isObject ? FramesForm::Object : FramesForm::Array);
            if (isObject) {
                level.place = Place::StemMatrices;
            } else {
                level.place = Place::Matrix;
                level.matrix = 0;
                startMatrix(0);
            }
            break;
        case Role::Name:
            // A container where a name or beat was expected records the type error once; its
            // contents are read under a Skip level.
            if (names().error.empty()) names().error = conversionError<std::string>(standIn());
            break;
        case Role::Beat:
            if (draft_.beats.error.empty()) draft_.beats.error = conversionError<double>(standIn());
            break;
        case Role::Row:
            // Row and stem-matrix levels take their matrix index from the parent level.
            level.matrix = stack_.back().matrix;
            if (isObject) {
                failMatrix(level.matrix, notAnArray("object"));
            } else {
                level.place = Place::Row;
            }
            break;
        case Role::FrameValue:
            failMatrix(stack_.back().matrix, conversionError<float>(standIn()));
            ++stack_.back().column;
            break;
        case Role::StemMatrix:
            level.matrix = stack_.back().matrix;
            startMatrix(level.matrix);
            if (isObject) {
                failMatrix(level.matrix, notAnArray("object"));
            } else {
                level.place = Place::Matrix;
            }
            break;
        case Role::Skip: break;
    }
    stack_.push_back(level);
    return true;
}

bool AnalysisHandler::endContainer() {
    if (stack_.empty()) return true;
    const Level top = stack_.back();
    stack_.pop_back();
    // Closing a matrix array trims its last block.
    if (top.place == Place::Matrix) {
        finishMatrix(top.matrix);
        return true;
    }
    if (top.place != Place::Row) return true;
    MatrixDraft* built = matrixAt(top.matrix);
    if (built == nullptr || !built->error.empty()) return true;
    MatrixDraft& matrix = *built;
    const std::uint64_t columns = static_cast<std::uint64_t>(draft_.plan.columns);
    // The size the frames will have once padded is checked before anything is kept for a row.
    paddedValues_ += columns;
    if (paddedValues_ > limits::kMaxFrameValues) return refuse(tooManyValues());
    // What padding builds is bounded by the text it comes from: a real analysis holds its values,
    // so only rows far shorter than the channel list (empty rows under a thousand empty names)
    // go over this.
    const std::uint64_t paddedBytes = paddedValues_ * sizeof(float);
    // The bound grows with the text read so far, so a row is judged against the text up to it.
    if (paddedBytes > kMaxMatrixBytesPerTextByte * (text_ == nullptr ? 0 : text_->significantBytes()) + kPaddingAllowance) {
        return refuse("Analysis refused: its frames pad out to more than " +
                      std::to_string(kMaxMatrixBytesPerTextByte) + " bytes of values per byte of text (" +
                      std::to_string(paddedValues_ / columns) + " frames x " + std::to_string(columns) + " channels)");
    }
    // Short rows are padded where they are read: the matrix is built at its final shape.
    for (std::uint64_t column = std::min(top.column, columns); column < columns; ++column) {
        if (!append(matrix.values, 0.0f)) return false;
    }
    ++matrix.rows;
    return true;
}

void AnalysisHandler::startFrames(FramesForm form) {
    draft_.frames = form;
    // A fixed plan wins; otherwise the plan comes from the channels and stems read so far.
    draft_.plan = fixedPlan_ != nullptr ? *fixedPlan_ : framePlanOf(draft_);
    // The plan is settled when it is fixed, or when the channels are known and either the frames
    // are one array or the stems are known too.
    planSettled_ = fixedPlan_ != nullptr || (draft_.channels.present && (form == FramesForm::Array || draft_.stems.present));
    draft_.framesDeferred = false;
    draft_.matrices.clear();
    reserved_ = 0;
    paddedValues_ = 0;
    stemMatrix_.clear();
    // Frames met before the channels or stems that shape them are only noted: the loader reads
    // them again once it knows those, so nothing built now would be kept.
    if (!planSettled_) {
        defer();
        return;
    }
    if (form == FramesForm::Array) {
        draft_.matrices.resize(1);
        return;
    }
    const std::vector<std::int32_t> indices = stemMatrices(draft_.plan);
    // Names and indices line up by position in plan.stems; for a repeated name emplace keeps the
    // first entry, which holds the same index.
    for (std::size_t i = 0; i < indices.size(); ++i) stemMatrix_.emplace(draft_.plan.stems[i], indices[i]);
    // The matrix count is the highest index plus one, that is the number of distinct stem names:
    // stems ["a","b","a"] give indices 0, 1, 0 and two matrices.
    draft_.matrices.resize(indices.empty() ? 0 : static_cast<std::size_t>(*std::max_element(indices.begin(), indices.end())) + 1);
}

// A matrix starts again (a stem named twice in the object keeps its last entry). Nothing is
// reserved for a frame count the timing declares: the blocks a matrix grows in are never copied,
// so the rows cost what they hold whether or not their count was declared, and a count the rows
// do not bear out costs nothing.
void AnalysisHandler::startMatrix(std::int32_t index) {
    MatrixDraft* built = matrixAt(index);
    if (built == nullptr) return;
    MatrixDraft& matrix = *built;
    // The old matrix's room and padded rows come off the totals first, so a restarted matrix is
    // not counted twice.
    reserved_ -= matrix.values.capacity();
    paddedValues_ -= matrix.rows * static_cast<std::uint64_t>(draft_.plan.columns);
    matrix = MatrixDraft{};
    matrix.present = true;
}

// A finished matrix gives back the room its last block holds beyond its rows.
void AnalysisHandler::finishMatrix(std::int32_t index) {
    MatrixDraft* matrix = matrixAt(index);
    if (matrix == nullptr) return;
    const std::uint64_t before = matrix->values.capacity();
    matrix->values.shrinkToFit();
    reserved_ -= before - matrix->values.capacity();
}

void AnalysisHandler::failMatrix(std::int32_t index, const std::string& error) {
    MatrixDraft* built = matrixAt(index);
    if (built == nullptr || !built->error.empty()) return;
    MatrixDraft& matrix = *built;
    // Only the first error is kept; the values are dropped and their room is given back to the
    // shared total.
    matrix.error = error;
    reserved_ -= matrix.values.capacity();
    matrix.values = FrameValues{};
}

// Every block of the matrices counts against one limit (with one block's room to spare), so
// nothing a file declares can make the reading hold more than the limit allows.
bool AnalysisHandler::append(FrameValues& values, float value) {
    const std::uint64_t capacity = values.capacity();
    const std::uint64_t after = values.capacityAfterGrowth();
    if (after > capacity) {
        // The room still free is the limit plus one block, minus what all matrices hold, and
        // growth past it is refused before any allocation. reserved_ rises only after passing this
        // check, so it never exceeds the limit plus one block and the subtraction cannot
        // underflow.
        if (after - capacity > limits::kMaxFrameValues + FrameValues::kBlockValues - reserved_) {
            return refuse(tooManyValues());
        }
    }
    try {
        values.push_back(value);
    } catch (const std::bad_alloc&) {
        return refuse("Analysis refused: out of memory for " + std::to_string(after) + " frame values");
    }
    // Capacity is counted rather than size, because each block is held whole once it is allocated.
    reserved_ += values.capacity() - capacity;
    return true;
}

bool AnalysisHandler::frameValue(double value) {
    Level& row = stack_.back();
    // The column is counted even when the value is dropped, so values past plan.columns stay
    // skipped.
    const std::uint64_t column = row.column++;
    if (column >= static_cast<std::uint64_t>(draft_.plan.columns)) return true;
    MatrixDraft* matrix = matrixAt(row.matrix);
    if (matrix == nullptr || !matrix->error.empty()) return true;
    constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
    // Values beyond float range are clamped to the largest float rather than becoming infinite:
    // 1e40 is stored as about 3.4e38.
    return append(matrix->values, static_cast<float>(std::max(-kFloatMax, std::min(kFloatMax, value))));
}

bool AnalysisHandler::beat(double value) {
    ListDraft<double>& beats = draft_.beats;
    if (!beats.error.empty()) return true;
    // Beats are capped at kMaxBeats, and one more refuses the whole analysis.
    if (beats.items.size() >= limits::kMaxBeats) {
        return refuse("Analysis refused: more than " + std::to_string(limits::kMaxBeats) + " beat times");
    }
    beats.items.push_back(value);
    return true;
}

bool AnalysisHandler::name(std::string& value) {
    const bool channels = stack_.back().place == Place::Channels;
    ListDraft<std::string>& list = names();
    if (!list.error.empty()) return true;
    // Channel and stem lists have separate caps, and a name past either cap or over kMaxNameBytes
    // refuses the analysis.
    const std::size_t most = channels ? limits::kMaxChannels : limits::kMaxStems;
    if (list.items.size() >= most) {
        return refuse(std::string("Analysis refused: more than ") + std::to_string(most) +
                      (channels ? " channels" : " stems"));
    }
    if (value.size() > limits::kMaxNameBytes) {
        return refuse(std::string("Analysis refused: a ") + (channels ? "channel" : "stem") + " name longer than " +
                      std::to_string(limits::kMaxNameBytes) + " bytes");
    }
    list.items.push_back(std::move(value));
    return true;
}

}  // namespace

// Only arrays shape the plan: a missing list or one that is not an array leaves FramePlan's own
// default for that part.
FramePlan framePlanOf(const AnalysisDraft& draft) {
    FramePlan plan;
    if (draft.channels.present && draft.channels.isArray) {
        plan.columns = static_cast<std::int32_t>(draft.channels.items.size());
    }
    if (draft.stems.present && draft.stems.isArray) plan.stems = draft.stems.items;
    return plan;
}

// Each stem name maps to the index of its first appearance, so repeated names share one matrix.
std::vector<std::int32_t> stemMatrices(const FramePlan& plan) {
    std::vector<std::int32_t> indices;
    std::unordered_map<std::string, std::int32_t> seen;
    for (const std::string& name : plan.stems) {
        const auto entry = seen.emplace(name, static_cast<std::int32_t>(seen.size())).first;
        indices.push_back(entry->second);
    }
    return indices;
}

bool readAnalysisJson(AnalysisTextSource& source, const FramePlan* plan, AnalysisDraft& draft,
                      std::string& sourceError) {
    // Both outputs are reset first, so nothing from an earlier read survives.
    draft = AnalysisDraft{};
    sourceError.clear();
    if (!source.start(sourceError)) return false;
    AnalysisHandler handler(draft, plan);
    // The parser's depth limit sits one above the handler's, so the handler's refusal, with its
    // own message, comes first.
    JsonStreamParser parser(handler, limits::kMaxTokenBytes, static_cast<std::size_t>(limits::kMaxNesting) + 1);
    handler.watch(&parser);
    bool going = true;
    const char* chunk = nullptr;
    // Feeding ends at the end of the source or as soon as the parser stops; after a stop, next is
    // not called again.
    for (std::size_t size = source.next(chunk); size > 0 && going; size = going ? source.next(chunk) : 0) {
        going = parser.feed(chunk, size);
    }
    // finish runs only when every chunk was taken, so a parse that stopped early gets no further
    // end-of-text error.
    if (going) parser.finish();
    // A token over the length limit is reported as a refusal in place of the parse error it
    // caused.
    if (parser.tokenTooLong()) {
        draft.refusal = "Analysis refused: the JSON text holds a string or number longer than " +
                        std::to_string(limits::kMaxTokenBytes) + " bytes";
    } else if (draft.refusal.empty() && !parser.error().empty()) {
        draft.parseError = parser.error();
    }
    // The return value is the source's own success; refusals and parse errors are left in the
    // draft.
    return source.finish(sourceError);
}
