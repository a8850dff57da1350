// Interim audio parameters: the controls through which an analysis is chosen, started, shown and
// reported, so a definition with audio-reactive slots can already load and run analyses. The full
// set (routing slots, tap tracks, meter, mute) replaces this file with the routing evaluation.

#include "plugin/GenericEffectFactory.h"

#include "audio/AudioToolManager.h"
#include "core/Logger.h"

namespace {

// Sets all three label lengths to one text, adds the hint and parent group only when they are
// non-empty, and puts the parameter on the page only when one is given. It returns the descriptor
// so callers can go on to set its type and default.
template <typename Descriptor>
Descriptor* placed(Descriptor* param, const std::string& label, const std::string& hint, const std::string& parent,
                   OFX::PageParamDescriptor* page) {
    param->setLabels(label, label, label);
    if (!hint.empty()) param->setHint(hint);
    if (!parent.empty()) param->setParent(parent);
    if (page != nullptr) page->addChild(*param);
    return param;
}

}  // namespace

void GenericEffectFactory::createAudioReactiveParameters(OFX::ImageEffectDescriptor& desc,
                                                         const XMLEffectDefinition& def, PageMap& /*pages*/,
                                                         OFX::PageParamDescriptor* page) {
    // A definition with no audio-reactive slots gets none of these parameters.
    if (def.audioReactive.slots <= 0) return;
    Logger& log = Logger::getInstance();
    // The tool check is made once, here, and decides which of two parameter sets is defined.
    const bool installed = AudioToolManager::isToolInstalled();
    log.log(LOG_INFO, "Quillon Audio tool: %s", installed ? "installed" : "not installed");

    OFX::GroupParamDescriptor* group = desc.defineGroupParam("_grp_audio_reactive");
    group->setLabels("Audio Reactivity", "Audio Reactivity", "Audio Reactivity");
    group->setHint("Audio reactive routing.");
    group->setOpen(false);
    if (page != nullptr) page->addChild(*group);
    // Must match the name given to defineGroupParam above: children find their group by this name.
    const std::string root = "_grp_audio_reactive";

    // Without the tool, only a status line and a download button are defined, and the function
    // returns before any analysis control exists.
    if (!installed) {
        OFX::StringParamDescriptor* status =
            placed(desc.defineStringParam("audio_status"), "Status", "", root, page);
        status->setStringType(OFX::eStringTypeSingleLine);
        status->setDefault("Quillon Audio required (free) \xE2\x80\x94 restart Resolve after installing");
        placed(desc.definePushButtonParam("download_audio_tool"), "Download Quillon Audio",
               "Download Quillon Audio tool.", root, page);
        log.log(LOG_INFO, "Audio reactive: minimal UI (tool not installed)");
        return;
    }

    placed(desc.defineBooleanParam("audio_show_monitor"), "Show Audio Monitor",
           "Show audio channel + routing visualizer.", root, page)
        ->setDefault(false);
    placed(desc.defineBooleanParam("audio_show_dimmed_effect"), "Show Dimmed Effect",
           "Render the effect dimmed behind the visualizer. Off for heavy effects to keep playback realtime.", root,
           page)
        ->setDefault(false);

    // A nested, closed group under the root that holds the file, model and run controls.
    OFX::GroupParamDescriptor* analysis = desc.defineGroupParam("_grp_audio_analysis");
    analysis->setLabels("Analysis", "Analysis", "Analysis");
    analysis->setOpen(false);
    analysis->setParent(root);
    if (page != nullptr) page->addChild(*analysis);
    // Must match the group name defined above, as with root.
    const std::string analysisGroup = "_grp_audio_analysis";

    OFX::StringParamDescriptor* file = placed(desc.defineStringParam("audio_file"), "Audio File", "Audio file path.",
                                              analysisGroup, page);
    file->setStringType(OFX::eStringTypeFilePath);
    // Marks the path as one to an existing file, which is an open path rather than a save path.
    file->setFilePathExists(true);
    file->setDefault("");
    placed(desc.definePushButtonParam("browse_audio_file"), "Browse...", "Browse for audio file.", analysisGroup, page);
    OFX::ChoiceParamDescriptor* model =
        placed(desc.defineChoiceParam("stem_model"), "Stem Model", "AI stem separation model.", analysisGroup, page);
    // The option order fixes the indices: with setDefault(0), the 6-stem model is chosen by
    // default.
    model->appendOption("6-stem (htdemucs_6s)");
    model->appendOption("4-stem fine-tuned (htdemucs_ft)");
    model->setDefault(0);
    placed(desc.definePushButtonParam("extract_stems"), "Extract Stems", "Run stem separation.", analysisGroup, page);
    placed(desc.definePushButtonParam("analyze_audio"), "Analyze", "Analyze audio (incremental).", analysisGroup, page);
    // Same name as the status in the tool-missing branch, but here it sits inside the Analysis
    // group.
    OFX::StringParamDescriptor* status =
        placed(desc.defineStringParam("audio_status"), "Status", "Analysis status.", analysisGroup, page);
    status->setStringType(OFX::eStringTypeSingleLine);
    status->setDefault("");
}
