// The audio visualiser drawn by the final-processing kernel: per-pixel functions and their
// tables, one source for nvcc and the CPU stand-in, so tests probe single pixels directly.
// Every pixel evaluates only the panels that can contain it; text is a direct glyph-bit test.
#pragma once

#include "orvix_cuda.h"
#include "render/kernels/AudioMonitorParams.h"

// 37 glyphs of 8 x 12: 'A' to 'Z', '0' to '9', blank; one byte per row, top row first, the
// most significant bit leftmost.
static __constant__ const unsigned char FONT_8x12[444] = {
    0x18, 0x3C, 0x24, 0x66, 0x42, 0x42, 0x7E, 0xFF, 0xC3, 0xC3, 0xC3, 0x00,  // 'A'
    0xFC, 0xFC, 0xC3, 0xC3, 0xFC, 0xFC, 0xC3, 0xC3, 0xC3, 0xFC, 0xFC, 0x00,  // 'B'
    0x3C, 0x3C, 0xC3, 0xC0, 0xC0, 0xC0, 0xC0, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // 'C'
    0xFC, 0xFC, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xFC, 0xFC, 0x00,  // 'D'
    0xFF, 0xFF, 0xC0, 0xC0, 0xFC, 0xFC, 0xC0, 0xC0, 0xC0, 0xFF, 0xFF, 0x00,  // 'E'
    0xFF, 0xFF, 0xC0, 0xC0, 0xFC, 0xFC, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00,  // 'F'
    0x3C, 0x3C, 0xC3, 0xC0, 0xDF, 0xDF, 0xC3, 0xC3, 0xC3, 0x3F, 0x3F, 0x00,  // 'G'
    0xC3, 0xC3, 0xC3, 0xC3, 0xFF, 0xFF, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x00,  // 'H'
    0x3C, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x3C, 0x00,  // 'I'
    0x1F, 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0xC4, 0xC4, 0x38, 0x38, 0x00,  // 'J'
    0xC3, 0xC3, 0xC4, 0xD8, 0xE0, 0xE0, 0xD8, 0xC4, 0xC4, 0xC3, 0xC3, 0x00,  // 'K'
    0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFF, 0xFF, 0x00,  // 'L'
    0xC3, 0xC3, 0xE7, 0xDB, 0xDB, 0xDB, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x00,  // 'M'
    0xC3, 0xC3, 0xC3, 0xE3, 0xDB, 0xDB, 0xC7, 0xC3, 0xC3, 0xC3, 0xC3, 0x00,  // 'N'
    0x3C, 0x3C, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // 'O'
    0xFC, 0xFC, 0xC3, 0xC3, 0xFC, 0xFC, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00,  // 'P'
    0x3C, 0x3C, 0xC3, 0xC3, 0xC3, 0xC3, 0xDB, 0xC4, 0xC4, 0x3B, 0x3B, 0x00,  // 'Q'
    0xFC, 0xFC, 0xC3, 0xC3, 0xFC, 0xFC, 0xD8, 0xC4, 0xC4, 0xC3, 0xC3, 0x00,  // 'R'
    0x3F, 0x3F, 0xC0, 0xC0, 0x3C, 0x3C, 0x03, 0x03, 0x03, 0xFC, 0xFC, 0x00,  // 'S'
    0xFF, 0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00,  // 'T'
    0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // 'U'
    0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x24, 0x24, 0x18, 0x18, 0x00,  // 'V'
    0xC3, 0xC3, 0xC3, 0xC3, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0x24, 0x24, 0x00,  // 'W'
    0xC3, 0xC3, 0xC3, 0x24, 0x18, 0x18, 0x24, 0xC3, 0xC3, 0xC3, 0xC3, 0x00,  // 'X'
    0xC3, 0xC3, 0xC3, 0xC3, 0x24, 0x24, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00,  // 'Y'
    0xFF, 0xFF, 0x03, 0x04, 0x18, 0x18, 0x20, 0xC0, 0xC0, 0xFF, 0xFF, 0x00,  // 'Z'
    0x3C, 0x3C, 0xC3, 0xC7, 0xDB, 0xDB, 0xE3, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // '0'
    0x18, 0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x3C, 0x00,  // '1'
    0x3C, 0x3C, 0xC3, 0x03, 0x04, 0x04, 0x18, 0x20, 0x20, 0xFF, 0xFF, 0x00,  // '2'
    0xFF, 0xFF, 0x04, 0x18, 0x04, 0x04, 0x03, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // '3'
    0x04, 0x04, 0x1C, 0x24, 0xC4, 0xC4, 0xFF, 0x04, 0x04, 0x04, 0x04, 0x00,  // '4'
    0xFF, 0xFF, 0xC0, 0xFC, 0x03, 0x03, 0x03, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // '5'
    0x1C, 0x1C, 0x20, 0xC0, 0xFC, 0xFC, 0xC3, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // '6'
    0xFF, 0xFF, 0x03, 0x04, 0x18, 0x18, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00,  // '7'
    0x3C, 0x3C, 0xC3, 0xC3, 0x3C, 0x3C, 0xC3, 0xC3, 0xC3, 0x3C, 0x3C, 0x00,  // '8'
    0x3C, 0x3C, 0xC3, 0xC3, 0x3F, 0x3F, 0x03, 0x04, 0x04, 0x38, 0x38, 0x00,  // '9'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // blank
};

// One column of the source panel: its label and the audio source it shows.
struct MonitorChannelLabel {
    // Label characters plus a terminator; the longest labels, five letters, fill it exactly.
    char text[6];
    // Characters to draw, handed straight to monitorTextHit instead of scanning for the
    // terminator.
    int length;
    // Index into channelValues and the key for monitorSourceColor; route sources are compared
    // against the same numbers.
    int source;
};

// Group 0 of the sources panel; columns follow table order, not source order.
static __constant__ const MonitorChannelLabel ANALYSIS_CHANNELS[4] = {
    {"RMS", 3, 1}, {"BEAT", 4, 2}, {"CENT", 4, 10}, {"ONSET", 5, 0}};
// Sources 3 to 9 in order, the range monitorSourceColor spreads over its rainbow.
static __constant__ const MonitorChannelLabel FREQ_CHANNELS[7] = {
    {"SUB", 3, 3}, {"BASS", 4, 4}, {"LMID", 4, 5}, {"MID", 3, 6}, {"HMID", 4, 7}, {"HIGH", 4, 8}, {"BRIL", 4, 9}};
// Sources 11 to 19 in order: drawMonitorRoutes finds a label as BEAT_CHANNELS[source - 11], so the
// entries must keep this order.
static __constant__ const MonitorChannelLabel BEAT_CHANNELS[9] = {
    {"PULSE", 5, 11}, {"DOWN", 4, 12}, {"B2", 2, 13}, {"B3", 2, 14}, {"B4", 2, 15},
    {"B5", 2, 16},    {"B6", 2, 17},   {"B7", 2, 18}, {"B8", 2, 19}};
// Sources 20 to 23 in order, looked up as TAP_CHANNELS[source - 20] by the routes panel.
static __constant__ const MonitorChannelLabel TAP_CHANNELS[4] = {
    {"TAP1", 4, 20}, {"TAP2", 4, 21}, {"TAP3", 4, 22}, {"TAP4", 4, 23}};

// The four framed groups of source columns, left to right.
constexpr int kMonitorGroupCount = 4;
// The 24 columns of all four groups (4 + 7 + 9 + 4) share 0.755 of the width, about 0.0315 each.
constexpr float kMonitorColumnWidth = 0.755f / 24.0f;

// Returns a group's table and writes its column count and left edge through the references; each
// start is the previous group's end plus a 0.015 gap, e.g. 0.1 + 4 x 0.0314583 + 0.015 =
// 0.2408333. Any group number past 2 falls to the taps group.
__device__ __forceinline__ const MonitorChannelLabel* monitorGroupLabels(int group, int& count, float& start) {
    switch (group) {
        case 0: count = 4; start = 0.1f; return ANALYSIS_CHANNELS;
        case 1: count = 7; start = 0.2408333f; return FREQ_CHANNELS;
        case 2: count = 9; start = 0.4760416f; return BEAT_CHANNELS;
        default: count = 4; start = 0.7741666f; return TAP_CHANNELS;
    }
}

// ---- Colours ----

__device__ __forceinline__ float monitorClamp01(float v) { return fminf(fmaxf(v, 0.0f), 1.0f); }

__device__ __forceinline__ float3 monitorScale(float3 c, float k) {
    return make_float3(c.x * k, c.y * k, c.z * k);
}
// Brightens by 30% with each channel capped at 1, so 0.5 becomes 0.65 and 0.85 becomes 1; used for
// the selected or edited column.
__device__ __forceinline__ float3 monitorHighlight(float3 c) {
    return make_float3(fminf(c.x * 1.3f, 1.0f), fminf(c.y * 1.3f, 1.0f), fminf(c.z * 1.3f, 1.0f));
}
__device__ __forceinline__ float3 monitorGrey(float v) { return make_float3(v, v, v); }

// Frequency sources take t from 0 to about 0.64 (source 9: 6/7 x 0.75), running the hue from red
// to blue without turning back toward red, which starts past t 0.667. Source 3 gives r 1, g 0, b
// 0; each channel is then lifted to 0.45 + 0.55 v and scaled by 0.95, giving 0.95, 0.4275, 0.4275.
// Other sources have fixed colours, unknown ones grey.
__device__ __forceinline__ float3 monitorSourceColor(int source) {
    if (source >= 3 && source <= 9) {
        // The frequency bands run through a rainbow from red to blue, softened.
        const float t = static_cast<float>(source - 3) / 7.0f * 0.75f;
        const float r = monitorClamp01(fabsf(6.0f * t - 3.0f) - 1.0f);
        const float g = monitorClamp01(2.0f - fabsf(6.0f * t - 2.0f));
        const float b = monitorClamp01(2.0f - fabsf(6.0f * t - 4.0f));
        return make_float3((r * 0.55f + 0.45f) * 0.95f, (g * 0.55f + 0.45f) * 0.95f, (b * 0.55f + 0.45f) * 0.95f);
    }
    switch (source) {
        case 0: return make_float3(0.9f, 0.35f, 0.8f);
        case 1: return make_float3(0.85f, 0.15f, 0.15f);
        case 2: return make_float3(1.0f, 0.85f, 0.2f);
        case 10: return make_float3(0.3f, 0.9f, 0.9f);
        case 11: return make_float3(1.0f, 0.55f, 0.1f);
        case 12: return make_float3(1.0f, 0.25f, 0.0f);
        case 13: return make_float3(1.0f, 0.75f, 0.35f);
        case 14: return make_float3(1.0f, 0.6f, 0.2f);
        case 15: return make_float3(0.95f, 0.45f, 0.1f);
        case 16: return make_float3(0.85f, 0.35f, 0.08f);
        case 17: return make_float3(0.7f, 0.28f, 0.05f);
        case 18: return make_float3(0.55f, 0.22f, 0.04f);
        case 19: return make_float3(0.4f, 0.18f, 0.03f);
        case 20: return make_float3(0.35f, 0.85f, 0.45f);
        case 21: return make_float3(0.3f, 0.7f, 1.0f);
        case 22: return make_float3(0.95f, 0.55f, 0.95f);
        case 23: return make_float3(1.0f, 0.95f, 0.35f);
        default: return monitorGrey(0.5f);
    }
}

// One colour per stem kind, indexed by the values in stemKinds; kinds outside 0 to 16 are grey.
__device__ __forceinline__ float3 monitorKindColor(int kind) {
    switch (kind) {
        case 0: return make_float3(0.5f, 0.5f, 0.5f);
        case 1: return make_float3(0.88f, 0.31f, 0.13f);
        case 2: return make_float3(0.13f, 0.38f, 0.88f);
        case 3: return make_float3(0.25f, 0.75f, 0.25f);
        case 4: return make_float3(0.81f, 0.75f, 0.13f);
        case 5: return make_float3(0.13f, 0.75f, 0.75f);
        case 6: return make_float3(0.63f, 0.25f, 0.81f);
        case 7: return make_float3(0.81f, 0.25f, 0.63f);
        case 8: return make_float3(0.81f, 0.56f, 0.13f);
        case 9: return make_float3(0.13f, 0.63f, 0.63f);
        case 10: return make_float3(0.75f, 0.38f, 0.13f);
        case 11: return make_float3(0.5f, 0.81f, 0.5f);
        case 12: return make_float3(0.81f, 0.5f, 0.63f);
        case 13: return make_float3(0.7f, 0.7f, 0.3f);
        case 14: return make_float3(0.3f, 0.7f, 0.7f);
        case 15: return make_float3(0.7f, 0.3f, 0.7f);
        case 16: return make_float3(0.6f, 0.6f, 0.6f);
        default: return monitorGrey(0.5f);
    }
}

// ---- Text ----

// A text size: rows S, cell width 8S/12, spacing between characters.
struct MonitorTextSize {
    // Height of a character cell in pixels; the 12 glyph rows are scaled to it.
    int rows;
    // Gap in pixels between neighbouring cells.
    int spacing;
};

// Spacing is 8 x rows / 60 with a floor of one pixel: rows 19 give 152 / 60 = 2, rows 7 give 56,
// below 60, so 1.
__device__ __forceinline__ MonitorTextSize monitorTextSize(int rows) {
    const int spacing = 8 * rows < 60 ? 1 : 8 * rows / 60;
    return MonitorTextSize {rows, spacing};
}

// Maps a character to its 12-byte block in FONT_8x12: letters 0 to 25, digits 26 to 35, space 36;
// lower case and anything else give -1, which draws nothing.
__device__ __forceinline__ int monitorGlyphIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    if (c == ' ') return 36;
    return -1;
}

// Whether the glyph pixel at (row from the top, column) of a character cell of size.rows rows
// is set; characters outside the font are not drawn.
__device__ __forceinline__ bool monitorGlyphBit(char c, int rowInCell, int columnInCell, int rows, int cellWidth) {
    const int glyph = monitorGlyphIndex(c);
    if (glyph < 0) return false;
    // Scales cell coordinates down to the 8 x 12 glyph, rounding toward zero: with rows 18 and
    // cellWidth 12, cell pixel (9, 6) reads glyph row 6 and column 4, mask 0x80 >> 4. Callers keep
    // rowInCell below rows and columnInCell below cellWidth, which keeps both indices inside the
    // glyph.
    const int glyphRow = rowInCell * 12 / rows;
    const int glyphColumn = columnInCell * 8 / cellWidth;
    return (FONT_8x12[glyph * 12 + glyphRow] & (0x80 >> glyphColumn)) != 0;
}

// Stops at limit as well as at the terminator, so a label buffer without one is still read no
// further than limit.
__device__ __forceinline__ int monitorTextLength(const char* text, int limit) {
    int n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

// Horizontal text of n characters centred at nx = centre, top edge at ny = top (the row
// hanging from H x (1 - top)).
__device__ __forceinline__ bool monitorTextHit(const char* text, int n, float centre, float top, MonitorTextSize size,
                                               int x, int y, int width, int height) {
    // Converts the top edge to a surface row counted up from the bottom; the text runs to lower y
    // for size.rows rows. With height 1080 and top 0.61, rowTop is 421 and a 19-row line covers y
    // 421 down to 403.
    const int rowTop = static_cast<int>(static_cast<float>(height) * (1.0f - top));
    const int down = rowTop - y;
    if (n <= 0 || down < 0 || down >= size.rows) return false;
    // Keeps the 8:12 glyph aspect; fewer than 2 rows gives zero width and draws nothing.
    const int cellWidth = 8 * size.rows / 12;
    if (cellWidth < 1) return false;
    const int advance = cellWidth + size.spacing;
    // Centres the run, whose width is n cells plus n - 1 gaps: four characters at rows 19 (cell
    // 12, advance 14) span 54 pixels, so the first starts 27 left of the centre column.
    const int first = static_cast<int>(centre * static_cast<float>(width)) - (n * advance - size.spacing) / 2;
    const int across = x - first;
    if (across < 0) return false;
    const int index = across / advance;
    // Pixels in the gap after a cell land at inCell >= cellWidth and are rejected next.
    const int inCell = across - index * advance;
    if (index >= n || inCell >= cellWidth) return false;
    return monitorGlyphBit(text[index], down, inCell, size.rows, cellWidth);
}

// Vertical title: one character per line, the block centred on ny = centre, left edge near
// the image's left side.
__device__ __forceinline__ bool monitorVerticalTextHit(const char* text, int n, float centre, int rows, int x, int y,
                                                       int width, int height) {
    // Lines sit rows + max(rows / 4, 2) apart; at rows 23 the cell is 15 wide, lines are 28 apart,
    // and the column starts at 0.05 x width - 7.
    const int cellWidth = 8 * rows / 12;
    const int lineHeight = rows + (rows / 4 > 2 ? rows / 4 : 2);
    const int left = static_cast<int>(0.05f * static_cast<float>(width)) - rows / 3;
    const int across = x - left;
    if (n <= 0 || cellWidth < 1 || across < 0 || across >= cellWidth) return false;
    // The block is centred on the row for ny = centre: its first line starts n x lineHeight / 2
    // rows above it and the lines read toward lower y.
    const int centreRow = static_cast<int>(static_cast<float>(height) * (1.0f - centre));
    const int blockTop = centreRow + n * lineHeight / 2;
    const int down = blockTop - y;
    if (down < 0) return false;
    const int line = down / lineHeight;
    const int inLine = down - line * lineHeight;
    if (line >= n || inLine >= rows) return false;
    return monitorGlyphBit(text[line], inLine, across, rows, cellWidth);
}

// ---- Layout ----

struct MonitorPixel {
    // Surface coordinates and image size of the pixel being shaded, kept next to the normalised
    // position the panel layouts compare against.
    int x;
    int y;
    int width;
    int height;
    float nx;   // 0 at the left
    float ny;   // 0 at the top (surface row 0 is the bottom of the image)
};

// ny is flipped from the surface row: y 0, the bottom row, gives ny 1, so nx lies in [0, 1) and ny
// in (0, 1].
__device__ __forceinline__ MonitorPixel monitorPixel(int x, int y, int width, int height) {
    MonitorPixel p;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.nx = static_cast<float>(x) / static_cast<float>(width);
    p.ny = 1.0f - static_cast<float>(y) / static_cast<float>(height);
    return p;
}

// 1.8% of the height with a floor of 10 rows: height 1080 gives 19, height 400 gives 7.2, raised
// to 10.
__device__ __forceinline__ int monitorSmallRows(int height) {
    const int s = static_cast<int>(static_cast<float>(height) * 0.018f);
    return s > 10 ? s : 10;
}
// 2.2% of the height with a floor of 12 rows: height 1080 gives 23.
__device__ __forceinline__ int monitorLargeRows(int height) {
    const int s = static_cast<int>(static_cast<float>(height) * 0.022f);
    return s > 12 ? s : 12;
}

__device__ __forceinline__ bool monitorBetween(float v, float low, float high) { return v >= low && v <= high; }

// What the visualiser draws is opaque: premultiplication that follows must not scale it by the
// alpha of the image underneath.
__device__ __forceinline__ float4 monitorPaint(float3 c) { return make_float4(c.x, c.y, c.z, 1.0f); }

// slotCount, when nonzero, sets how many cells are drawn, otherwise routeCount does; capped at 16.
// A zero or negative result makes drawMonitorRoutes draw nothing.
__device__ __forceinline__ int monitorRouteCount(const AudioMonitorParams& m) {
    const int count = m.slotCount != 0 ? m.slotCount : m.routeCount;
    return count > 16 ? 16 : count;
}

// ---- Panels of the first drawing stage ----

__device__ __forceinline__ float4 drawMonitorStems(float4 pixel, const MonitorPixel& p, const AudioMonitorParams& m) {
    // Clamped to 1..16, so stemLevels, stemKinds and stemLabels are read only at indices 0 to 15.
    int n = m.stemCount;
    n = n < 1 ? 1 : (n > 16 ? 16 : n);
    // Divides 0.8 by at least six, so a few stems keep the six-stem width instead of stretching: 4
    // stems get 0.1333 each and leave the right part empty.
    const float cw = 0.8f / static_cast<float>(n > 6 ? n : 6);
    const int selected = m.selectedStem;
    if (p.nx >= 0.1f && p.nx <= 0.9f && p.ny >= 0.05f && p.ny <= 0.19f) {
        const int i = static_cast<int>((p.nx - 0.1f) / cw);
        if (i >= 0 && i < n) {
            const float left = 0.1f + static_cast<float>(i) * cw;
            // The bar fills 88% of its column, leaving a gap before the next.
            if (p.nx >= left && p.nx <= left + 0.88f * cw) {
                if (i == selected) pixel = monitorPaint(monitorGrey(0.18f));
                const float level = monitorClamp01(m.stemLevels[i]);
                // Bars grow up from ny 0.19 by at most 0.14 of the height; level 0.5 reaches ny
                // 0.12.
                if (p.ny >= 0.19f - 0.14f * level) {
                    const float3 kind = monitorKindColor(m.stemKinds[i]);
                    pixel = monitorPaint(i == selected ? monitorHighlight(kind) : monitorScale(kind, 0.7f));
                }
            }
        }
    }
    const MonitorTextSize small = monitorTextSize(monitorSmallRows(p.height));
    // Labels hang from ny 0.2, so pixels higher up skip the label loop entirely.
    if (p.ny >= 0.2f - 0.01f) {
        for (int i = 0; i < n; ++i) {
            const char* label = m.stemLabels[i];
            const float centre = 0.1f + static_cast<float>(i) * cw + 0.44f * cw;
            // At most five characters each, centred on the bar (0.44 cw is half the 0.88 cw bar
            // width).
            if (monitorTextHit(label, monitorTextLength(label, 5), centre, 0.2f, small, p.x, p.y, p.width, p.height)) {
                pixel = monitorPaint(i == selected ? monitorGrey(1.0f) : monitorKindColor(m.stemKinds[i]));
            }
        }
    }
    if (monitorVerticalTextHit("STEMS", 5, 0.12f, monitorLargeRows(p.height), p.x, p.y, p.width, p.height)) {
        pixel = monitorPaint(monitorGrey(0.85f));
    }
    return pixel;
}

__device__ __forceinline__ float4 drawMonitorSources(float4 pixel, const MonitorPixel& p, const AudioMonitorParams& m) {
    // Group frames: the ring between an outer and an inner rectangle.
    if (p.ny >= 0.275f && p.ny <= 0.63f) {
        // Each frame sits 0.005 outside its group's columns, e.g. group 0's columns span 0.1 to
        // 0.2258333 and its frame 0.095 to 0.2308333.
        const float outerLeft[kMonitorGroupCount] = {0.095f, 0.2358333f, 0.4710416f, 0.7691666f};
        const float outerRight[kMonitorGroupCount] = {0.2308333f, 0.4660416f, 0.7641666f, 0.9049999f};
        for (int g = 0; g < kMonitorGroupCount; ++g) {
            if (p.nx >= outerLeft[g] && p.nx <= outerRight[g]) {
                // The ring is 0.001 wide at the sides and 0.002 at top and bottom; only ring
                // pixels are painted, so the columns drawn next fill the interior.
                const bool inside = p.nx >= outerLeft[g] + 0.001f && p.nx <= outerRight[g] - 0.001f &&
                                    p.ny >= 0.277f && p.ny <= 0.628f;
                if (!inside) pixel = monitorPaint(monitorGrey(0.25f));
            }
        }
    }
    const float w = kMonitorColumnWidth;
    const MonitorTextSize small = monitorTextSize(monitorSmallRows(p.height));
    for (int g = 0; g < kMonitorGroupCount; ++g) {
        int count = 0;
        float start = 0.0f;
        const MonitorChannelLabel* labels = monitorGroupLabels(g, count, start);
        for (int j = 0; j < count; ++j) {
            const int source = labels[j].source;
            const bool selected = source == m.selectedSource;
            const float left = start + static_cast<float>(j) * w;
            const float3 colour = monitorSourceColor(source);
            // Bars take 90% of each column.
            if (p.nx >= left && p.nx <= left + 0.9f * w) {
                // The dark backing for the selected column is painted first, so its bar overwrites
                // it.
                if (selected && p.ny >= 0.28f && p.ny <= 0.6f) pixel = monitorPaint(monitorGrey(0.18f));
                const float value = monitorClamp01(m.channelValues[source]);
                // Bars rise from ny 0.6 by up to 0.32 of the height.
                if (p.ny >= 0.6f - 0.32f * value && p.ny <= 0.6f) {
                    pixel = monitorPaint(selected ? monitorHighlight(colour) : monitorScale(colour, 0.7f));
                }
            }
            // Each label hangs from ny 0.61, just under its column, centred on the bar (0.45 w is
            // half the 0.9 w bar width).
            if (monitorTextHit(labels[j].text, labels[j].length, left + 0.45f * w, 0.61f, small, p.x, p.y, p.width,
                               p.height)) {
                pixel = monitorPaint(selected ? monitorGrey(1.0f) : colour);
            }
        }
    }
    // Titles centre on their frames, e.g. (0.095 + 0.2308333) / 2 = 0.1629167 for ANALYSIS.
    const struct {
        const char* text;
        int length;
        float centre;
    } titles[kMonitorGroupCount] = {
        {"ANALYSIS", 8, 0.1629167f}, {"FREQUENCY", 9, 0.3509375f}, {"BEATS", 5, 0.6176041f}, {"TAPS", 4, 0.8370832f}};
    for (int g = 0; g < kMonitorGroupCount; ++g) {
        if (monitorTextHit(titles[g].text, titles[g].length, titles[g].centre, 0.26f, small, p.x, p.y, p.width,
                           p.height)) {
            pixel = monitorPaint(monitorGrey(0.5f));
        }
    }
    // The selected stem's name, down the left side of the panel.
    const int stem = m.selectedStem;
    // An out-of-range selectedStem falls back to kind 0 instead of indexing stemKinds.
    const float3 kind = monitorKindColor(stem >= 0 && stem < 16 ? m.stemKinds[stem] : 0);
    if (monitorVerticalTextHit(m.selectedStemName, monitorTextLength(m.selectedStemName, 8), 0.44f,
                               monitorLargeRows(p.height), p.x, p.y, p.width, p.height)) {
        // The name is drawn 20% brighter than its kind colour, each channel capped at 1.
        pixel = monitorPaint(make_float3(fminf(kind.x * 1.2f, 1.0f), fminf(kind.y * 1.2f, 1.0f),
                                                fminf(kind.z * 1.2f, 1.0f)));
    }
    return pixel;
}

// Beat and tap routes (sources 11 to 23) colour the whole bar by source; any other route splits
// the bar, the left 80% of cellWidth in its stem's kind colour and the rest in the source colour.
__device__ __forceinline__ float3 monitorRouteBarColor(const AudioMonitorParams& m, int route, float nx, float left,
                                                       float cellWidth) {
    const int source = m.routeSources[route];
    if (source >= 11 && source <= 23) return monitorSourceColor(source);
    if (nx <= left + 0.8f * cellWidth) {
        const int stem = m.routeStems[route];
        return monitorKindColor(stem >= 0 && stem < 16 ? m.stemKinds[stem] : 0);
    }
    return monitorSourceColor(source);
}

__device__ __forceinline__ float4 drawMonitorRoutes(float4 pixel, const MonitorPixel& p, const AudioMonitorParams& m) {
    const int count = monitorRouteCount(m);
    if (count < 1) return pixel;
    // Unlike the stems panel, the cells always share the full 0.8: 16 routes give 0.05 each.
    const float cw = 0.8f / static_cast<float>(count);
    if (p.nx >= 0.1f && p.nx <= 0.9f && p.ny >= 0.69f && p.ny <= 0.9f) {
        const int i = static_cast<int>((p.nx - 0.1f) / cw);
        if (i >= 0 && i < count) {
            const float left = 0.1f + static_cast<float>(i) * cw;
            if (p.nx >= left && p.nx <= left + 0.85f * cw) {
                const bool edited = i == m.editSlot;
                if (edited) pixel = monitorPaint(monitorGrey(0.18f));
                // Cells past routeCount, when slotCount is larger, and cells with a negative
                // source count as inactive: they get no bar, only the edit backing.
                const bool active = m.routeSources[i] >= 0 && i < m.routeCount;
                // Bars rise from ny 0.9 by up to 0.21 of the height.
                if (active && p.ny >= 0.9f - 0.21f * monitorClamp01(m.routeValues[i])) {
                    const float3 c = monitorRouteBarColor(m, i, p.nx, left, 0.85f * cw);
                    float3 shade;
                    // Muted routes drop to a quarter of their colour, or half while being edited,
                    // instead of the usual 0.7 or highlight.
                    if (m.routeMuted[i] != 0) shade = monitorScale(c, edited ? 0.5f : 0.25f);
                    else shade = edited ? monitorHighlight(c) : monitorScale(c, 0.7f);
                    pixel = monitorPaint(shade);
                }
            }
        }
    }
    if (p.ny >= 0.91f - 0.01f) {
        const MonitorTextSize small = monitorTextSize(monitorSmallRows(p.height));
        // Names under the numbers use three quarters of the small size with a floor of 8 rows;
        // from 8 rows up the spacing 8 x rows / 60 is at least 1.
        int labelRows = 3 * small.rows / 4;
        labelRows = labelRows > 8 ? labelRows : 8;
        const MonitorTextSize label {labelRows, 8 * labelRows / 60};
        for (int i = 0; i < count; ++i) {
            const float centre = 0.1f + static_cast<float>(i) * cw + 0.425f * cw;
            const int source = m.routeSources[i];
            const bool active = source >= 0 && i < m.routeCount;
            const bool edited = i == m.editSlot;
            const int number = i + 1;
            char text[2];
            // Numbers 1 to 9 read R1 to R9; 10 to 16 read as two digits, 10 to 16.
            text[0] = number < 10 ? 'R' : '1';
            text[1] = static_cast<char>('0' + number % 10);
            if (monitorTextHit(text, 2, centre, 0.91f, small, p.x, p.y, p.width, p.height)) {
                pixel = monitorPaint(edited ? monitorGrey(1.0f)
                                                   : (active ? monitorSourceColor(source) : monitorGrey(0.2f)));
            }
            // Inactive cells show only their dim number.
            if (!active) continue;
            // Beat sources 11 to 19 and tap sources 20 to 23 are named from the label tables;
            // other sources show the route's stem label, when that stem is in 0..15.
            if (source >= 11 && source <= 19) {
                const MonitorChannelLabel& l = BEAT_CHANNELS[source - 11];
                if (monitorTextHit(l.text, l.length, centre, 0.935f, label, p.x, p.y, p.width, p.height))
                    pixel = monitorPaint(monitorSourceColor(source));
            } else if (source >= 20 && source <= 23) {
                const MonitorChannelLabel& l = TAP_CHANNELS[source - 20];
                if (monitorTextHit(l.text, l.length, centre, 0.935f, label, p.x, p.y, p.width, p.height))
                    pixel = monitorPaint(monitorSourceColor(source));
            } else {
                const int stem = m.routeStems[i];
                if (stem >= 0 && stem < 16) {
                    const char* text2 = m.stemLabels[stem];
                    if (monitorTextHit(text2, monitorTextLength(text2, 5), centre, 0.935f, label, p.x, p.y, p.width,
                                       p.height))
                        pixel = monitorPaint(monitorKindColor(m.stemKinds[stem]));
                }
            }
        }
    }
    if (monitorVerticalTextHit("ROUTES", 6, 0.795f, monitorLargeRows(p.height), p.x, p.y, p.width, p.height)) {
        pixel = monitorPaint(monitorGrey(0.85f));
    }
    return pixel;
}

// The first drawing stage, under the final pass's own steps: the backdrop and every panel.
// Only the dimmed image keeps its alpha, so that premultiplication treats it as the image it
// is; the black backdrop and the panels are opaque, whatever the output held (the skipped
// effect writes nothing there). The caller makes every pixel opaque after premultiplication
// and blend.
__device__ __forceinline__ float4 drawAudioMonitorBackdrop(float4 pixel, int x, int y, int width, int height,
                                                           const AudioMonitorParams& m) {
    // An empty image is returned unchanged, which also keeps the divisions in monitorPixel off
    // zero.
    if (width < 1 || height < 1) return pixel;
    const MonitorPixel p = monitorPixel(x, y, width, height);
    // Dimmed keeps 18% of the image and its alpha; otherwise the pixel becomes opaque black.
    if (m.dimmed != 0) {
        pixel = make_float4(pixel.x * 0.18f, pixel.y * 0.18f, pixel.z * 0.18f, pixel.w);
    } else {
        pixel = make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // Two thin separators, at ny 0.232 to 0.238 and 0.652 to 0.658, between the stems and sources
    // panels and between the sources and routes panels.
    if (p.nx >= 0.1f && p.nx <= 0.9f &&
        ((p.ny >= 0.232f && p.ny <= 0.238f) || (p.ny >= 0.652f && p.ny <= 0.658f))) {
        pixel = monitorPaint(monitorGrey(0.18f));
    }
    // Each panel only where it can reach; the vertical titles all sit left of nx 0.1.
    const bool titles = p.nx < 0.1f;
    if (titles || p.ny <= 0.3f) pixel = drawMonitorStems(pixel, p, m);
    if (titles || (p.ny >= 0.2f && p.ny <= 0.7f)) pixel = drawMonitorSources(pixel, p, m);
    if (titles || p.ny >= 0.6f) pixel = drawMonitorRoutes(pixel, p, m);
    return pixel;
}

// A count as the progress panel writes it: the tens digit only from 10 on, values below 100.
__device__ __forceinline__ int monitorNumberText(int value, char* out) {
    // Negative counts show as 0.
    if (value < 0) value = 0;
    if (value >= 10) {
        out[0] = static_cast<char>('0' + (value / 10) % 10);
        out[1] = static_cast<char>('0' + value % 10);
        return 2;
    }
    out[0] = static_cast<char>('0' + value);
    return 1;
}

// The second drawing stage: the progress panel while an analysis runs, drawn last, also with
// the visualiser hidden. What it draws is opaque.
__device__ __forceinline__ float4 drawAudioMonitorOverlay(float4 pixel, int x, int y, int width, int height,
                                                          const AudioMonitorParams& m) {
    if (width < 1 || height < 1) return pixel;
    const MonitorPixel p = monitorPixel(x, y, width, height);
    // Title rows are 3% of the height with a floor of 14; numbers use three quarters of that with
    // a floor of 10. At height 1080 that is 32 and 24.
    int titleRows = static_cast<int>(static_cast<float>(height) * 0.03f);
    titleRows = titleRows > 14 ? titleRows : 14;
    int numberRows = 3 * titleRows / 4;
    numberRows = numberRows > 10 ? numberRows : 10;
    // The numbers hang from ny 0.905 and their rows grow with the height: the panel reaches
    // below them by the margin it keeps above the title, so no size cuts them off.
    const float numbersBottom = 0.905f + static_cast<float>(numberRows) / static_cast<float>(height);
    // At height 1080, numbersBottom = 0.905 + 24 / 1080 = 0.9272 and the panel reaches 0.9422;
    // short images keep the 0.92 minimum.
    const float panelBottom = fmaxf(0.92f, numbersBottom + 0.015f);
    if (!(p.nx >= 0.25f && p.nx <= 0.75f && p.ny >= 0.82f && p.ny <= panelBottom)) return pixel;
    // Inside the panel the image is dimmed to 30% and made opaque; pixels outside were returned
    // untouched above.
    pixel = make_float4(pixel.x * 0.3f, pixel.y * 0.3f, pixel.z * 0.3f, 1.0f);

    // Title spacing is rows / 6, 5 pixels at 32 rows, rather than the monitorTextSize rule.
    const MonitorTextSize title {titleRows, titleRows / 6};
    const bool stems = m.stemsMode == 1;
    const char* text = stems ? "EXTRACTING STEMS" : "ANALYZING AUDIO";
    if (monitorTextHit(text, stems ? 16 : 15, 0.5f, 0.835f, title, x, y, width, height)) {
        pixel = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    }

    if (p.nx >= 0.27f && p.nx <= 0.73f && p.ny >= 0.875f && p.ny <= 0.895f) {
        // The outer 0.002 of the bar box is a grey border; the rest is the track.
        if (p.ny <= 0.877f || p.ny >= 0.893f || p.nx <= 0.271f || p.nx >= 0.729f) {
            pixel = make_float4(0.4f, 0.4f, 0.4f, 1.0f);
        } else {
            // The fill edge runs from 0.27 across 0.46 in proportion to current / total: 3 of 12
            // reaches 0.385. Without a total the edge stays at 0.27, left of the track's inside,
            // so the track shows empty.
            const float fill = m.progressTotal < 1
                                   ? 0.27f
                                   : 0.27f + 0.46f * (static_cast<float>(m.progressCurrent) /
                                                      static_cast<float>(m.progressTotal));
            pixel = p.nx <= fill ? make_float4(0.3f, 0.8f, 0.4f, 1.0f) : make_float4(0.12f, 0.12f, 0.12f, 1.0f);
        }
    }

    if (m.progressTotal >= 1) {
        // Up to two digits, a space and two more digits: five characters at most, e.g. 3 12 gives
        // n 4.
        char numbers[5];
        int n = monitorNumberText(m.progressCurrent, numbers);
        numbers[n++] = ' ';
        n += monitorNumberText(m.progressTotal, numbers + n);
        if (monitorTextHit(numbers, n, 0.5f, 0.905f, monitorTextSize(numberRows), x, y, width, height)) {
            pixel = make_float4(0.6f, 0.6f, 0.6f, 1.0f);
        }
    }
    return pixel;
}
