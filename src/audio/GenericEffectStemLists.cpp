// The per-slot "Stem" choices: placeholders until an analysis is loaded, then the analysis'
// stem names, each slot keeping its stem by name.

#include "render/GenericEffect.h"

#include "audio/AudioDataCache.h"
#include "audio/StemNames.h"
#include "core/Logger.h"

namespace {

// Held while one thread rewrites the stem choices; a second caller leaves the work pending
// instead of interleaving host calls with the first. Not a lock held across host calls for
// anyone else: nobody waits on it.
class StemListTurn {
public:
    explicit StemListTurn(std::atomic<bool>& busy) : busy(busy), owned(!busy.exchange(true)) {}
    ~StemListTurn() {
        if (owned) busy.store(false);
    }
    StemListTurn(const StemListTurn&) = delete;
    StemListTurn& operator=(const StemListTurn&) = delete;
    bool acquired() const { return owned; }

private:
    std::atomic<bool>& busy;
    bool owned;
};

}  // namespace

// Both name what their callers expect; either brings the lists in line with the analysis in use
// when its turn comes, which is what both callers want then (a placeholder update asked for
// before a newer analysis arrived must not undo its stems, nor a rebuild a clear made meanwhile).
void GenericEffect::applyDefaultStemPlaceholders() { updateStemLists(); }

void GenericEffect::rebuildStemDropdowns() { updateStemLists(); }

// Every update is left pending before the turn is tried: the thread that holds the turn writes
// the lists again for each update pending when it looks, and looks once more after letting go,
// so an update that lost the turn is never lost (a clear made while a render rebuilds is applied
// after that rebuild, by whichever thread comes next to the turn).
void GenericEffect::updateStemLists() {
    stemDropdownsPending = true;
    while (stemDropdownsPending.load()) {
        StemListTurn turn(stemListsBusy);
        if (!turn.acquired()) return;  // its holder sees the update once it is done
        while (stemDropdownsPending.exchange(false)) {
            try {
                writeStemLists();
            } catch (...) {
                stemDropdownsPending = true;  // refused by the host: still to do at a later action
                throw;
            }
        }
    }
}

// Under the stem lists' turn: the analysis in use now, not the one the update was asked for.
void GenericEffect::writeStemLists() {
    const std::shared_ptr<AudioDataCache> analysis = currentAudioData();
    if (!analysis || !analysis->isLoaded()) {
        const std::vector<std::string> options = stemPlaceholderOptions();
        for (int slot = 1; slot <= definition.audioReactive.slots; ++slot) {
            const std::string name = "audio_stem_" + std::to_string(slot);
            if (getParamType(name) != OFX::eChoiceParam) continue;
            OFX::ChoiceParam* choice = fetchChoiceParam(name);
            const int value = choice->getValue();
            choice->resetOptions();
            for (const std::string& option : options) choice->appendOption(option);
            choice->setValue(value > kStemPlaceholderCount - 1 ? 0 : value);
        }
        Logger::getInstance().log(LOG_INFO, "Applied default stem placeholders (16 slots)");
        return;
    }
    if (definition.audioReactive.slots < 1) return;
    const std::vector<std::string>& stems = analysis->getStemNames();
    for (int slot = 1; slot <= definition.audioReactive.slots; ++slot) {
        const std::string name = "audio_stem_" + std::to_string(slot);
        if (getParamType(name) != OFX::eChoiceParam) continue;
        OFX::ChoiceParam* choice = fetchChoiceParam(name);
        const int old = choice->getValue();
        choice->resetOptions();
        for (const std::string& stem : stems) choice->appendOption(stem);
        choice->setValue(stemSelectionAfterRebuild(old, stemNames, stems));
    }
    stemNames = stems;
    Logger::getInstance().log(LOG_INFO, "Rebuilt stem dropdowns: %d stems", static_cast<int>(stems.size()));
}
