/*
 * Stateless helpers that turn definition values into host parameter settings: display digits from
 * a step, resolution suffixes on hints, clamped double-to-int truncation, per-channel lookups in
 * vector components, default curve shapes and greedy column packing. None of them keeps state or
 * touches the host, so callers may use them in any order.
 */
#include "plugin/ParameterRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<int> digitsForIncrement(double increment)
{
    // Written as a negated comparison so that NaN, zero and negative steps all give no digits.
    if (!(increment > 0.0)) {
        return std::nullopt;
    }
    // Example: 0.01 gives 2 after snapping, while 0.5 gives about 0.30, which ceil turns into 1.
    double exponent = -std::log10(increment);
    // An infinite step ("inf" parses as a number) would make the int conversion undefined.
    if (std::isinf(exponent)) {
        return 1;
    }
    // log10 of a power of ten can miss by one ulp; snap so that 0.001 gives 3 and not 4.
    const double nearest = std::round(exponent);
    if (std::fabs(exponent - nearest) < 1e-9) {
        exponent = nearest;
    }
    // Even the smallest denormal step gives 324, so the conversion cannot overflow.
    return std::max(1, static_cast<int>(std::ceil(exponent)));
}

std::string hintWithResolutionSuffix(const std::string& hint, const std::string& resDependent)
{
    if (resDependent == "width") {
        return hint + " (width-dependent)";
    }
    if (resDependent == "height") {
        return hint + " (height-dependent)";
    }
    if (resDependent == "xy") {
        return hint + " (dimension-dependent)";
    }
    return hint;
}

int truncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The limits are checked before the cast because casting an out-of-range double to int is
    // undefined; 3e9 gives INT_MAX and -2.7 truncates to -2.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

ChannelValues componentChannel(const ParameterDefinition& parameter, const std::string& channelName,
                               const ChannelValues& fallback)
{
    ChannelValues values = fallback;
    // Each match overwrites the previous one, and all three fields are replaced together, so no
    // value from the fallback survives a match.
    for (const VectorComponent& component : parameter.components) {
        if (component.name == channelName) {
            values.defaultValue = component.defaultValue;
            values.minValue = component.minValue;
            values.maxValue = component.maxValue;
        }
    }
    return values;
}

std::vector<std::pair<double, double>> curveControlPoints(const std::string& defaultShape)
{
    if (defaultShape == "ease_in") {
        return {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}};
    }
    if (defaultShape == "ease_out") {
        return {{0.0, 0.0}, {0.5, 0.75}, {1.0, 1.0}};
    }
    if (defaultShape == "ease_in_out") {
        return {{0.0, 0.0}, {0.25, 0.1}, {0.5, 0.5}, {0.75, 0.9}, {1.0, 1.0}};
    }
    return {{0.0, 0.0}, {1.0, 1.0}};
}

int columnSlotsForType(const std::string& type)
{
    return (type == "vec2" || type == "choice") ? 2 : 1;
}

int columnCountForWidths(const std::vector<int>& widths)
{
    constexpr int kSlotsPerColumn = 5;
    // Starts at one column even for an empty list. Example: widths 2, 2, 2 fill 4 slots, so the
    // third 2 opens a second column, giving 2. A width above 5 still gets a column of its own and
    // overfills it.
    int columns = 1;
    int fill = 0;
    for (int width : widths) {
        if (fill + width <= kSlotsPerColumn) {
            fill += width;
        } else {
            ++columns;
            fill = width;
        }
    }
    return columns;
}
