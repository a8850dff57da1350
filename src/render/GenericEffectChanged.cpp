// Parameter changes: the controls that act at once (web links, presets, audio file and analysis,
// cache flush). Every other parameter is read at the next render. The instance-changed actions
// around them also apply what renders published for the main thread.

#include "core/Logger.h"
#include "core/WebLinks.h"
#include "os/Os.h"
#include "plugin/EmbeddedEffect.h"
#include "render/GenericEffect.h"
#include "render/Seams.h"

void GenericEffect::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "changedParam called: paramName='%s'", paramName.c_str());

    // What renders published for the main thread (status, stem lists) is applied here, where the
    // host accepts parameter changes; again at the end for what this change itself published.
    applyPublishedAudioState();

    const bool hasAudioSlots = definition.audioReactive.slots >= 1;
    const std::string& name = paramName;

    if (name == "tutorialsButton" || name == "getHelp") {
        openWebLink("help");
    } else if (name == "download_audio_tool") {
        openWebLink("audio");
    } else if (name == "factory_preset_list" || name == "preset_list" || name == "save_preset" ||
               name == "load_preset" || name == "delete_preset" || name == "refresh_presets") {
        try {
            if (name == "save_preset") {
                log.log(LOG_INFO, "Save Preset button clicked!");
                savePreset();
            } else if (name == "load_preset") {
                log.log(LOG_INFO, "Load Preset button clicked!");
                loadPreset();
            } else if (name == "delete_preset") {
                log.log(LOG_INFO, "Delete Preset button clicked!");
                deletePreset();
            } else if (name == "refresh_presets") {
                handlePresetRefresh();
            } else if (args.reason != OFX::eChangePluginEdit) {
                // The plug-in's own selections (after a save, a load or a refresh) come back from
                // hosts as plug-in edits: only a user's choice loads a preset.
                handlePresetChoice(name);
            }
        } catch (const std::exception& error) {
            presetRefreshInProgress = false;
            log.log(LOG_ERROR, "changedParam preset handler exception for '%s': %s", name.c_str(), error.what());
            tellUserPresetActionFailed(name, error.what());
        } catch (...) {
            presetRefreshInProgress = false;
            log.log(LOG_ERROR, "changedParam preset handler unknown exception for '%s'", name.c_str());
            tellUserPresetActionFailed(name, "unknown exception");
        }
    } else if (hasAudioSlots && name == "browse_audio_file") {
        // The instance may have been destroyed while the dialog was open: nothing more of it is
        // touched then.
        if (!handleBrowseAudioFile()) return;
    } else if (hasAudioSlots && name == "audio_file") {
        handleAudioFileChange();
    } else if (hasAudioSlots && (name == "extract_stems" || name == "analyze_audio")) {
        handleAnalysisButton(name);
    } else if (name == "flush_cache") {
        handleCacheFlush();
    }
    applyPublishedAudioState();
}

// A preset action that broke off failed: the user hears it as from any other failed action.
void GenericEffect::tellUserPresetActionFailed(const std::string& name, const std::string& why) {
    try {
        sendMessage(OFX::Message::eMessageError, "orvix.preset", "Preset action '" + name + "' failed: " + why);
    } catch (...) {
    }
}

void GenericEffect::beginChanged(OFX::InstanceChangeReason /*reason*/) { applyPublishedAudioState(); }

void GenericEffect::changedClip(const OFX::InstanceChangedArgs& /*args*/, const std::string& /*clipName*/) {
    applyPublishedAudioState();
}

void GenericEffect::endChanged(OFX::InstanceChangeReason /*reason*/) { applyPublishedAudioState(); }

void GenericEffect::syncPrivateData() { applyPublishedAudioState(); }

void GenericEffect::openWebLink(const std::string& action) {
    ProductConfig config;
    config.productId = EmbeddedEffect::effectId();
    const std::string url = buildActionURL(action, config);
    if (url.empty()) return;
    // A button that does nothing must say why: in the log, and to the user through the host (the
    // log may be unwritable, or shared with other processes).
    std::string failure;
    if (!URLOpener::openURL(url, &failure)) {
        Logger::getInstance().log(LOG_ERROR, "Cannot open %s: %s", url.c_str(), failure.c_str());
        try {
            sendMessage(OFX::Message::eMessageError, "orvix.weblink", "Cannot open " + url + ": " + failure);
        } catch (...) {
        }
    }
}

void GenericEffect::handlePresetChoice(const std::string& name) {
    Logger& log = Logger::getInstance();
    if (presetRefreshInProgress) return;  // the change came from a refresh
    if (!presetNamesPopulated) {
        populatePresetNames();
        presetNamesPopulated = true;
    }
    if (!paramExists(name)) return;
    OFX::ChoiceParam* choice = fetchChoiceParam(name);
    if (choice == nullptr) return;
    const int index = choice->getValue();

    if (name == "factory_preset_list") {
        if (index < 1) return;  // entry 0 is the list's heading
        log.log(LOG_INFO, "Factory preset dropdown changed to index %d - auto-loading", index);
        loadFactoryPreset();
        return;
    }
    if (index == 1) {
        log.log(LOG_INFO, "Load Defaults selected - resetting to XML defaults");
        loadDefaults();
        choice->setValue(0);
        if (paramExists("factory_preset_list")) {
            if (OFX::ChoiceParam* factory = fetchChoiceParam("factory_preset_list")) factory->setValue(0);
        }
    } else if (index >= 2) {
        log.log(LOG_INFO, "Preset dropdown changed to index %d - auto-loading", index);
        loadPreset();
    }
}

void GenericEffect::handlePresetRefresh() {
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Refresh Presets button clicked!");
    if (hostCapabilities.presetPrePop) return;

    auto fetchChoice = [this](const char* choiceName) -> OFX::ChoiceParam* {
        return paramExists(choiceName) ? fetchChoiceParam(choiceName) : nullptr;
    };
    OFX::ChoiceParam* userList = fetchChoice("preset_list");
    OFX::ChoiceParam* factoryList = fetchChoice("factory_preset_list");
    const int userIndex = userList ? userList->getValue() : 0;
    const int factoryIndex = factoryList ? factoryList->getValue() : 0;

    presetRefreshInProgress = true;
    refreshPresetList();
    refreshFactoryPresetList();

    auto restore = [](OFX::ChoiceParam* choice, int index) {
        if (choice == nullptr) return;
        const int options = choice->getNOptions();
        choice->setValue(index >= 0 && index < options ? index : 0);
    };
    restore(userList, userIndex);
    restore(factoryList, factoryIndex);
    presetRefreshInProgress = false;

    if (definition.audioReactive.slots >= 1) {
        const std::shared_ptr<AudioDataCache> analysis = currentAudioData();
        if (analysis && isAudioAnalysisLoaded(*analysis)) {
            rebuildStemDropdowns();
        } else {
            applyDefaultStemPlaceholders();
        }
    }
}

bool GenericEffect::handleBrowseAudioFile() {
    const std::weak_ptr<const bool> alive = aliveToken;
    try {
        orvix::os::FileDialogRequest request;
        request.title = "Select Audio File";
        request.patterns = {"*.quillon_audio", "*.json", "*.wav", "*.mp3", "*.flac", "*.aac"};
        request.filterDescription = "Audio Files (quillon_audio, json, wav, mp3, flac, aac)";
        if (const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription()) {
            request.ownerWindow = host->osHandle;
        }
        const orvix::os::FileDialogResult result = orvix::os::openFileDialog(request);
        // The host kept running its own events while the dialog was open; this instance may be gone.
        if (alive.expired()) return false;
        if (result.outcome == orvix::os::FileDialogResult::Outcome::Failed) {
            Logger::getInstance().log(LOG_ERROR, "browse_audio_file: %s", result.error.c_str());
            return true;
        }
        if (result.outcome != orvix::os::FileDialogResult::Outcome::Chosen) return true;  // cancelled
        if (paramExists("audio_file")) {
            if (OFX::StringParam* audioFile = fetchStringParam("audio_file")) audioFile->setValue(result.path);
        }
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "browse_audio_file: Failed to set path: %s", error.what());
    }
    return !alive.expired();
}

void GenericEffect::handleAnalysisButton(const std::string& name) {
    Logger& log = Logger::getInstance();
    const bool extractStems = name == "extract_stems";
    try {
        if (!paramExists("audio_file")) return;
        OFX::StringParam* audioFile = fetchStringParam("audio_file");
        if (audioFile == nullptr) return;
        const std::string path = audioFile->getValue();
        if (path.empty()) {
            log.log(LOG_INFO, extractStems ? "extract_stems: No audio file selected" : "analyze_audio: No audio file selected");
            return;
        }
        if (extractStems) {
            std::string model = "htdemucs_6s";
            if (paramExists("stem_model")) {
                OFX::ChoiceParam* stemModel = fetchChoiceParam("stem_model");
                if (stemModel != nullptr && stemModel->getValue() == 1) model = "htdemucs_ft";
            }
            launchQuillonAudio(path, "--stems --model " + model);
        } else {
            launchQuillonAudio(path, "--analyze-stems --incremental");
        }
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, extractStems ? "extract_stems exception: %s" : "analyze_audio exception: %s", error.what());
    }
}

void GenericEffect::handleCacheFlush() {
    invalidateAccumulation();
    try {
        if (!paramExists("_flush_cache_counter")) return;
        OFX::IntParam* counter = fetchIntParam("_flush_cache_counter");
        if (counter == nullptr) return;
        const int value = counter->getValue();
        // The counter's range ends at 999999; it wraps there, since the host only needs to see
        // a different value.
        const int bumped = value >= 0 && value < 999999 ? value + 1 : 0;
        counter->setValue(bumped);
        Logger::getInstance().log(
            LOG_INFO,
            "flush_cache: accum state invalidated; bumped _flush_cache_counter %d → %d (invalidates host cache)",
            value, bumped);
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "flush_cache exception: %s", error.what());
    }
}
