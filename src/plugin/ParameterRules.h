#pragma once
// The host-independent rules by which a parameter definition becomes a host parameter: digits,
// hint suffixes, integer conversion, vector channels, curve shapes and column widths.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "definition/DefinitionRecords.h"

// Digits shown for a step: max(1, ceil(-log10(increment))); none for a step of 0 or less.
std::optional<int> digitsForIncrement(double increment);

// The hint with " (width-dependent)", " (height-dependent)" or " (dimension-dependent)" appended
// for resDependent "width", "height" or "xy"; unchanged for any other text.
std::string hintWithResolutionSuffix(const std::string& hint, const std::string& resDependent);

// Truncation toward zero, clamped to the int range; NaN gives 0.
int truncateToInt(double value);

struct ChannelValues {
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
};

// The values of the component whose name is exactly `channelName` (the last one wins), or
// `fallback` when no component has that name.
ChannelValues componentChannel(const ParameterDefinition& parameter, const std::string& channelName,
                               const ChannelValues& fallback);

// Control points (position, value) of a curve's initial shape; unknown shapes are linear.
std::vector<std::pair<double, double>> curveControlPoints(const std::string& defaultShape);

// Slots of a column (5 per column) a parameter takes: 2 for "vec2" and "choice", else 1.
int columnSlotsForType(const std::string& type);

// Columns a list of widths fills, greedily packing 5 slots a column. An empty list fills 1.
int columnCountForWidths(const std::vector<int>& widths);
