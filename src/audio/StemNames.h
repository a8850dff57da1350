#pragma once
// Stem names of an analysis as the stem choices and the visualiser show them: the colour kind
// and short label of a stem, and which stem a slot keeps when the list is rebuilt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stems of the maker's own separation models carry this prefix; kinds and labels ignore it.
constexpr const char* kStemPrefix = "ZELK_";

// Number of stem options before an analysis is loaded: "Mix", then "Stem 1" to "Stem 15".
constexpr int kStemPlaceholderCount = 16;

// Colour kind of a stem: 0 mix, 1 drums ... 12 effects for the known names (exact, case
// sensitive, prefix removed); any other name 13 to 16 from a hash of its bytes.
std::int32_t stemKindIndex(const std::string& stemName);

// Writes an upper-case label of at most `limit` characters and a zero byte into `out`, which
// holds limit + 1 bytes: "Z_" plus the rest for a prefixed name, else the name itself.
void makeShortStemLabel(const std::string& stemName, char* out, std::size_t limit);

// The placeholder options: "Mix", "Stem 1" ... "Stem 15".
std::vector<std::string> stemPlaceholderOptions();

// The option a slot selects after its stem list was rebuilt from `newStems`: with no previous
// list the old index when it is still in range; otherwise the first stem named like the one
// the old index selected in `previousStems`; 0 when that stem is gone.
int stemSelectionAfterRebuild(int oldIndex, const std::vector<std::string>& previousStems,
                              const std::vector<std::string>& newStems);

// The selected stem's name as the visualiser writes it: the prefix dropped, at most 7
// characters, upper case, zero-terminated in 8 bytes.
void makeSelectedStemName(const std::string& stemName, char (&out)[8]);
