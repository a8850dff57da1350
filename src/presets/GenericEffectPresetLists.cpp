// The instance's preset name lists and the option lists of the two preset choices: filling,
// refreshing, and repairing lists that a host emptied.

#include <algorithm>

#include "core/Logger.h"
#include "presets/InstancePresetHelpers.h"
#include "presets/PresetNames.h"
#include "render/GenericEffect.h"
#include "render/Seams.h"

using namespace preset_detail;

namespace {

// These are bit flags that requestPresetListRebuild ORs together, so a value of 3 asks for both
// lists.
constexpr unsigned kUserList = 1;
constexpr unsigned kFactoryList = 2;

}  // namespace

// Returns a copy made under the lock, so callers can iterate it without holding presetNamesMutex.
std::vector<std::string> GenericEffect::currentFactoryPresetNames() {
    std::lock_guard<std::mutex> lock(presetNamesMutex);
    return factoryPresetNames;
}

// Returns the stored handle without removing it from fetchedParams. It is null for a name that was
// never fetched.
OFX::Param* GenericEffect::takeFetchedParameter(const std::string& name) {
    std::lock_guard<std::mutex> lock(paramMutex);
    const auto found = fetchedParams.find(name);
    return found == fetchedParams.end() ? nullptr : found->second;
}

void GenericEffect::populatePresetNames() {
    // The folders are listed before the lock is taken, so the file listing never holds
    // presetNamesMutex.
    std::vector<std::string> user = presetNamesFromListing(PresetManager::listPresetFiles(userFolder(definition)));
    std::vector<std::string> factory =
        presetNamesFromListing(PresetManager::listPresetFiles(factoryFolder(bundlePath, effectFileStem)));
    // The counts are taken before the swap, because after it the locals hold the previous names.
    const std::size_t userCount = user.size();
    const std::size_t factoryCount = factory.size();
    {
        std::lock_guard<std::mutex> lock(presetNamesMutex);
        userPresetNames.swap(user);
        factoryPresetNames.swap(factory);
    }
    Logger::getInstance().log(LOG_INFO, "Preset name vectors populated: %zu user, %zu factory", userCount,
                              factoryCount);
}

void GenericEffect::requestPresetListRebuild(unsigned lists) {
    // Every caller leaves its bits in the pending set, whether or not it ends up doing the
    // rebuild.
    presetListRebuildsPending.fetch_or(lists);
    for (;;) {
        bool idle = false;
        // Only one thread rebuilds at a time. A thread that loses the exchange returns at once,
        // and the running thread picks up its bits on its next exchange.
        if (!presetListRebuildRunning.compare_exchange_strong(idle, true)) return;  // the running thread takes it
        // Each exchange takes every bit set so far. For example, if a factory request arrives
        // during a user rebuild, the next exchange returns 2 and the factory list is rebuilt in
        // the same run.
        for (unsigned work = presetListRebuildsPending.exchange(0); work != 0;
             work = presetListRebuildsPending.exchange(0)) {
            if (work & kUserList) rebuildUserPresetOptions();
            if (work & kFactoryList) rebuildFactoryPresetOptions();
        }
        presetListRebuildRunning.store(false);
        // A request made between the last check and the release would otherwise wait forever.
        if (presetListRebuildsPending.load() == 0) return;
    }
}

void GenericEffect::rebuildUserPresetOptions() {
    Logger& log = Logger::getInstance();
    // When the choice was not fetched, nothing is rebuilt, and any pending selection stays stored
    // for a later rebuild.
    auto* choice = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("preset_list"));
    if (choice == nullptr) return;
    std::vector<std::string> names;
    std::string toSelect;
    {
        std::lock_guard<std::mutex> lock(presetNamesMutex);
        names = userPresetNames;
        // Swapping clears the stored selection, so it is applied at most once, even if the host
        // calls below fail.
        toSelect.swap(userPresetToSelect);
    }
    try {
        choice->resetOptions();
        // Option 0 is the header (or the "no presets" text) and option 1 is load-defaults, so user
        // presets start at index 2.
        choice->appendOption(names.empty() ? std::string(kNoUserPresetsOption) : presetListHeader(names.size()));
        choice->appendOption(kLoadDefaultsOption);
        for (const std::string& name : names) choice->appendOption(name);
        // A just-saved preset is selected by whichever thread rebuilds the options, so a rebuild
        // finishing later on a render thread never takes the selection away again.
        const auto found = toSelect.empty() ? names.end() : std::find(names.begin(), names.end(), toSelect);
        // A match at position p selects option p + 2. For example, the third name selects option
        // 4. No match, or no name asked for, selects the header at 0.
        const int selected = found == names.end() ? 0 : static_cast<int>(found - names.begin()) + 2;
        choice->setValue(selected);
        log.log(LOG_INFO, "Preset list UI updated with %zu presets", names.size());
        if (selected != 0) {
            log.log(LOG_INFO, "Selected saved preset '%s' at index %d", toSelect.c_str(), selected);
        }
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "Failed to update preset list UI (host may not support dynamic choice options): %s",
                error.what());
    } catch (...) {
        log.log(LOG_ERROR, "Failed to update preset list UI (host may not support dynamic choice options)");
    }
}

void GenericEffect::rebuildFactoryPresetOptions() {
    Logger& log = Logger::getInstance();
    auto* choice = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("factory_preset_list"));
    if (choice == nullptr) return;
    const std::vector<std::string> names = currentFactoryPresetNames();
    // An empty factory list still gets one placeholder option before being hidden. Each host call
    // is tried on its own so that a refusal of one does not skip the other.
    if (names.empty()) {
        try {
            choice->resetOptions();
            choice->appendOption(kNoFactoryPresetsOnInstance);
        } catch (...) {
            // The list is hidden next; what it holds does not matter.
        }
        try {
            choice->setIsSecret(true);
        } catch (...) {
        }
        // While this is set, probeAndHealChoices does not check the factory list, because its
        // single placeholder would never match a count of names plus one.
        factoryPresetListHidden = true;
        log.log(LOG_INFO, "No factory presets found - hiding dropdown");
        return;
    }
    try {
        factoryPresetListHidden = false;
        choice->setIsSecret(false);
        choice->resetOptions();
        // The header is option 0 and the factory names follow from index 1. Loaded factory presets
        // are never shown as selected.
        choice->appendOption(presetListHeader(names.size()));
        for (const std::string& name : names) choice->appendOption(name);
        choice->setValue(0);
        log.log(LOG_INFO, "Factory preset list UI updated with %zu presets", names.size());
    } catch (const std::exception& error) {
        log.log(LOG_ERROR,
                "Failed to update factory preset list UI (host may not support dynamic choice options): %s",
                error.what());
    } catch (...) {
        log.log(LOG_ERROR, "Failed to update factory preset list UI (host may not support dynamic choice options)");
    }
}

// An empty name means no preset is selected after the rebuild.
void GenericEffect::refreshPresetList() { refreshPresetListSelecting(std::string()); }

void GenericEffect::refreshPresetListSelecting(const std::string& presetName) {
    Logger& log = Logger::getInstance();
    // The refresh button and the loads may come before the first render.
    fetchParametersOnFirstUse();
    const std::string folder = userFolder(definition);
    std::vector<std::string> names = presetNamesFromListing(PresetManager::listPresetFiles(folder));
    const std::size_t count = names.size();
    {
        std::lock_guard<std::mutex> lock(presetNamesMutex);
        userPresetNames.swap(names);
        // The requested selection is stored before the handle check, so it waits for a later
        // rebuild if preset_list is missing now.
        userPresetToSelect = presetName;
    }
    log.log(LOG_INFO, "Found %zu presets in %s", count, folder.c_str());
    if (takeFetchedParameter("preset_list") == nullptr) {
        log.log(LOG_ERROR, "preset_list parameter not found");
        return;
    }
    // The rebuild may run on this thread or on one already running. Either way, it reads the names
    // swapped in above.
    requestPresetListRebuild(kUserList);
    log.log(LOG_INFO, "Preset list refreshed: %zu presets found", count);
}

void GenericEffect::refreshFactoryPresetList() {
    Logger& log = Logger::getInstance();
    fetchParametersOnFirstUse();
    const std::string folder = factoryFolder(bundlePath, effectFileStem);
    std::vector<std::string> names = presetNamesFromListing(PresetManager::listPresetFiles(folder));
    const std::size_t count = names.size();
    {
        std::lock_guard<std::mutex> lock(presetNamesMutex);
        // The new factory names replace the old ones before the rebuild reads them through
        // currentFactoryPresetNames.
        factoryPresetNames.swap(names);
    }
    log.log(LOG_INFO, "Found %zu factory presets in %s", count, folder.c_str());
    if (takeFetchedParameter("factory_preset_list") == nullptr) {
        log.log(LOG_ERROR, "factory_preset_list parameter not found");
        return;
    }
    requestPresetListRebuild(kFactoryList);
    if (count > 0) log.log(LOG_INFO, "Factory preset list refreshed: %zu presets found", count);
}

namespace {

// Rebuilds the choice when its option count is not the expected one (a host emptied it, or it
// went stale).
template <class Rebuild>
void healChoice(GenericEffect& effect, const std::string& name, std::size_t expected, Rebuild rebuild) {
    Logger& log = Logger::getInstance();
    try {
        // hostChoice looks the choice up through the host, not through fetchedParams. Exceptions
        // from the lookup, the count and the rebuild are all logged here and never propagate.
        OFX::ChoiceParam* choice = hostChoice(effect, name);
        if (choice == nullptr) return;
        const int found = choice->getNOptions();
        // When the option count equals the expected count, nothing changes.
        if (found == static_cast<int>(expected)) return;
        log.log(LOG_INFO, "'%s' option count %d != expected %d \u2014 rebuilding (host wipe/stale)", name.c_str(),
                found, static_cast<int>(expected));
        rebuild();
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "heal '%s' threw: %s", name.c_str(), error.what());
    } catch (...) {
        log.log(LOG_ERROR, "heal '%s' threw (unknown)", name.c_str());
    }
}

}  // namespace

void GenericEffect::probeAndHealChoices() {
    Logger& log = Logger::getInstance();
    // The name lists are read from the folders once per instance, on the first probe.
    if (!presetNamesPopulated) {
        populatePresetNames();
        presetNamesPopulated = true;
    }
    // Hosts flagged presetPrePop get their name lists populated but skip every healing check
    // below.
    if (hostCapabilities.presetPrePop) return;

    std::size_t userCount = 0;
    std::size_t factoryCount = 0;
    {
        std::lock_guard<std::mutex> lock(presetNamesMutex);
        userCount = userPresetNames.size();
        factoryCount = factoryPresetNames.size();
    }
    // The expected counts match the rebuild layout: names plus header and load-defaults for the
    // user list, and names plus header for the factory list.
    healChoice(*this, "preset_list", userCount + 2, [this] { refreshPresetList(); });
    if (!factoryPresetListHidden) {
        healChoice(*this, factoryPresetListName, factoryCount + 1, [this] { refreshFactoryPresetList(); });
    }

    const int slots = definition.audioReactive.slots;
    if (slots < 1) return;
    // The value -2 stays when probing slot 1 threw, -1 means slot 1 had no handle, and any other
    // value is its option count. This is used only by the debug line.
    int slotOneOptions = -2;
    bool anyEmpty = false;
    for (int slot = 1; slot <= slots; ++slot) {
        try {
            OFX::ChoiceParam* stem = hostChoice(*this, "audio_stem_" + std::to_string(slot));
            const int options = stem != nullptr ? stem->getNOptions() : -1;
            if (slot == 1) slotOneOptions = options;
            // The first stem list a host has emptied ends the probe. A slot with no handle does
            // not count as empty.
            if (stem != nullptr && options == 0) {
                anyEmpty = true;
                break;
            }
        } catch (...) {
            // One slot that cannot be probed does not stop the others.
        }
    }
    const std::shared_ptr<AudioDataCache> analysis = currentAudioData();
    const bool audioLoaded = analysis && isAudioAnalysisLoaded(*analysis);
    log.debug("stem probe: slot1.nOpts=%d anyEmpty=%d audioLoaded=%d", slotOneOptions, anyEmpty ? 1 : 0,
              audioLoaded ? 1 : 0);
    // Only an emptied stem list triggers a repair: real stems when an analysis is loaded,
    // placeholders otherwise.
    if (!anyEmpty) return;
    if (audioLoaded) {
        rebuildStemDropdowns();
    } else {
        applyDefaultStemPlaceholders();
    }
}
