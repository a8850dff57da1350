/*
 * Maps a click at (u, v) to one visualiser element. Three horizontal bands pick stems, sources or
 * routes, and the column under u picks the index; points outside the bands or the columns give
 * Nothing.
 */
#include "audio/AudioMonitorClicks.h"

#include <algorithm>

namespace {

struct ChannelGroup {
    double start;
    double end;
    bool endIncluded;
    int count;
    int sources[9];
};

// The four framed groups of source columns, as the visualiser draws them; clicks in the gaps
// between them do nothing.
const ChannelGroup kGroups[] = {
    {0.1, 0.2258333, false, 4, {1, 2, 10, 0}},
    {0.2408333, 0.4610416, false, 7, {3, 4, 5, 6, 7, 8, 9}},
    {0.4760416, 0.7591666, true, 9, {11, 12, 13, 14, 15, 16, 17, 18, 19}},
    {0.7741666, 0.9, true, 4, {20, 21, 22, 23}},
};
constexpr double kColumnWidth = 0.755 / 24.0;

// Truncates toward zero; every caller has already made sure u is at or right of `left`.
int column(double u, double left, double width) { return static_cast<int>((u - left) / width); }

}  // namespace

AudioMonitorClick audioMonitorClickAt(double u, double v, int stemCount, int slotCount, int routeCount) {
    AudioMonitorClick click;
    if (u < 0.1 || u > 0.9) return click;
    if (v >= 0.05 && v <= 0.22) {
        const int n = std::min(std::max(stemCount, 1), 16);
        // Columns are at least 0.8/6 wide. With 4 stems, u = 0.7 gives column 4, which is not
        // below n, so the click does nothing.
        const int i = column(u, 0.1, 0.8 / std::max(n, 6));
        if (i >= 0 && i < n) {
            click.kind = AudioMonitorClick::Stem;
            click.index = i;
        }
    } else if (v >= 0.28 && v <= 0.63) {
        for (const ChannelGroup& group : kGroups) {
            if (u < group.start || u > group.end || (u == group.end && !group.endIncluded)) continue;
            // For example, u = 0.3 lies in the second group: (0.3 - 0.2408) / kColumnWidth is
            // about 1.9, so column 1, which is source 4. The min keeps a click on an included
            // right edge in the last column.
            const int i = std::min(column(u, group.start, kColumnWidth), group.count - 1);
            click.kind = AudioMonitorClick::Source;
            click.index = group.sources[i];
            break;
        }
    } else if (v >= 0.69 && v <= 0.95) {
        // A slot count of 0 falls back to the route count.
        const int count = slotCount != 0 ? slotCount : routeCount;
        if (count < 1 || count > 16) return click;
        const int i = column(u, 0.1, 0.8 / count);
        if (i >= 0 && i < count) {
            click.kind = AudioMonitorClick::Route;
            click.index = i;
        }
    }
    return click;
}
