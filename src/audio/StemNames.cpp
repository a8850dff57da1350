/*
 * Maps analysis stem names to colour kinds, fixed-size labels and the selection kept across a list
 * rebuild. stemKindIndex and makeShortStemLabel share hasStemPrefix; makeSelectedStemName applies
 * the same test inline.
 */
#include "audio/StemNames.h"

#include <cstring>

namespace {

bool hasStemPrefix(const std::string& name) {
    // The prefix alone ("ZELK_") is a name of its own, not an empty prefixed one.
    return name.size() >= 6 && name.compare(0, 5, kStemPrefix) == 0;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::int32_t stemKindIndex(const std::string& stemName) {
    // Only a real prefix is removed, so "ZELK_drums" gives kind 1 while "ZELK_" alone is matched
    // and hashed as it stands.
    const std::string name = hasStemPrefix(stemName) ? stemName.substr(5) : stemName;
    static const char* const kKnown[] = {"mix",   "drums",   "bass", "vocals",     "guitar",
                                         "piano", "other",   "synth", "strings",   "wind",
                                         "percussion", "background_vocals", "effects"};
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(sizeof(kKnown) / sizeof(kKnown[0])); ++i) {
        if (name == kKnown[i]) return i;
    }
    // Every byte counts as a signed char, so names with bytes of 0x80 and above hash the same
    // way on every platform the analysis program's names were classified on.
    std::uint32_t h = 0;
    for (const char c : name) {
        h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    // h % 4 is 0 to 3, so unknown names get kinds 13 to 16, just after the 13 known kinds (0 to
    // 12).
    return 13 + static_cast<std::int32_t>(h % 4u);
}

void makeShortStemLabel(const std::string& stemName, char* out, std::size_t limit) {
    // `out` must hold limit + 1 bytes: the terminator goes at index `written`, which can reach
    // `limit`. For "ZELK_drums" with limit 6 it holds "Z_DRUM".
    if (out == nullptr) return;
    std::size_t written = 0;
    std::string rest = stemName;
    if (hasStemPrefix(stemName)) {
        for (const char c : std::string("Z_")) {
            if (written < limit) out[written++] = c;
        }
        rest = stemName.substr(5);
    }
    for (const char c : rest) {
        if (written >= limit) break;
        out[written++] = upper(c);
    }
    out[written] = '\0';
}

std::vector<std::string> stemPlaceholderOptions() {
    std::vector<std::string> options {"Mix"};
    for (int i = 1; i < kStemPlaceholderCount; ++i) options.push_back("Stem " + std::to_string(i));
    return options;
}

int stemSelectionAfterRebuild(int oldIndex, const std::vector<std::string>& previousStems,
                              const std::vector<std::string>& newStems) {
    const int count = static_cast<int>(newStems.size());
    // With no previous names the index is kept by position alone, or falls back to 0.
    if (previousStems.empty()) return (oldIndex >= 0 && oldIndex < count) ? oldIndex : 0;
    if (oldIndex < 0 || oldIndex >= static_cast<int>(previousStems.size())) return 0;
    const std::string& name = previousStems[static_cast<std::size_t>(oldIndex)];
    if (name.empty()) return 0;
    for (int i = 0; i < count; ++i) {
        if (newStems[static_cast<std::size_t>(i)] == name) return i;
    }
    return 0;
}

void makeSelectedStemName(const std::string& stemName, char (&out)[8]) {
    const std::string rest = (stemName.size() > 5 && stemName.compare(0, 5, kStemPrefix) == 0)
                                 ? stemName.substr(5)
                                 : stemName;
    std::size_t i = 0;
    for (; i < rest.size() && i < 7; ++i) out[i] = upper(rest[i]);
    // i is at most 7, so at least one zero byte always ends the name. For "vocals_lead" it holds
    // "VOCALS_".
    std::memset(out + i, 0, sizeof(out) - i);
}
