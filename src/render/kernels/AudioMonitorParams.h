// The audio visualiser's per-frame record, handed by value to the final-processing kernel.
// A binary interface between host and device code: sizes and offsets are pinned below.
// Kept free of CUDA and of anything heavier than <cstdint>.
#pragma once

#include <cstddef>
#include <cstdint>

struct AudioMonitorParams {
    float stemLevels[16];
    int32_t stemCount;
    int32_t selectedStem;
    int32_t stemKinds[16];
    char stemLabels[16][6];
    float channelValues[24];
    int32_t channelValueCount;
    int32_t selectedSource;
    char selectedStemName[8];
    float routeValues[16];
    int32_t routeSources[16];
    int32_t routeMuted[16];
    int32_t routeStems[16];
    int32_t routeCount;
    int32_t slotCount;
    int32_t editSlot;
    int32_t shown;              // 1 when the visualiser is drawn over the image
    int32_t dimmed;             // 1 when the effect stays visible, dimmed, behind it
    int32_t analysisRunning;
    int32_t progressCurrent;
    int32_t progressTotal;
    int32_t stemsMode;
};

static_assert(sizeof(AudioMonitorParams) == 636 && alignof(AudioMonitorParams) == 4, "AudioMonitorParams");
static_assert(offsetof(AudioMonitorParams, stemCount) == 64, "AudioMonitorParams::stemCount moved");
static_assert(offsetof(AudioMonitorParams, stemLabels) == 136, "AudioMonitorParams::stemLabels moved");
static_assert(offsetof(AudioMonitorParams, channelValues) == 232, "AudioMonitorParams::channelValues moved");
static_assert(offsetof(AudioMonitorParams, selectedStemName) == 336, "AudioMonitorParams::selectedStemName moved");
static_assert(offsetof(AudioMonitorParams, routeValues) == 344, "AudioMonitorParams::routeValues moved");
static_assert(offsetof(AudioMonitorParams, routeCount) == 600, "AudioMonitorParams::routeCount moved");
static_assert(offsetof(AudioMonitorParams, shown) == 612, "AudioMonitorParams::shown moved");
static_assert(offsetof(AudioMonitorParams, dimmed) == 616, "AudioMonitorParams::dimmed moved");
static_assert(offsetof(AudioMonitorParams, stemsMode) == 632, "AudioMonitorParams::stemsMode moved");
