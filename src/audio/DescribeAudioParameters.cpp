// The audio controls an effect with audio-reactive slots gets at describe in context: global
// controls, the analysis group, the tap tracks and one routing group per slot; only a status
// line and a download button while the analysis program is not installed.

#include <stdexcept>

#include "plugin/GenericEffectFactory.h"

#include "audio/AudioOptionLists.h"
#include "audio/AudioToolManager.h"
#include "audio/StemNames.h"
#include "core/Logger.h"

namespace {

// Places every control the same way: one label for all three lengths, its hint, its group and
// the page (when the host shows pages).
class AudioControls {
public:
    // Keeps the descriptor by reference and the page by pointer; the helper must not outlive
    // either.
    AudioControls(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page) : desc(desc), page(page) {}

    // `open` sets whether the group starts expanded; the hint may be empty.
    OFX::GroupParamDescriptor& group(const std::string& name, const std::string& label, bool open,
                                     const std::string& hint, const std::string& parent) {
        OFX::GroupParamDescriptor& g = place(desc.defineGroupParam(name), name, label, hint, parent);
        g.setOpen(open);
        return g;
    }
    // Every boolean control defaults to off; callers cannot choose another default.
    OFX::BooleanParamDescriptor& boolean(const std::string& name, const std::string& label, const std::string& hint,
                                         const std::string& parent) {
        OFX::BooleanParamDescriptor& b = place(desc.defineBooleanParam(name), name, label, hint, parent);
        b.setDefault(false);
        return b;
    }
    // low/high is the accepted range and displayLow/displayHigh the slider's range; increment is
    // the slider step. The descriptor is returned so callers can chain calls such as setAnimates.
    OFX::DoubleParamDescriptor& number(const std::string& name, const std::string& label, const std::string& hint,
                                       const std::string& parent, double value, double low, double high,
                                       double displayLow, double displayHigh, double increment) {
        OFX::DoubleParamDescriptor& d = place(desc.defineDoubleParam(name), name, label, hint, parent);
        d.setDefault(value);
        d.setRange(low, high);
        d.setDisplayRange(displayLow, displayHigh);
        d.setIncrement(increment);
        return d;
    }
    // Same as number() but without an increment.
    OFX::IntParamDescriptor& integer(const std::string& name, const std::string& label, const std::string& hint,
                                     const std::string& parent, int value, int low, int high, int displayLow,
                                     int displayHigh) {
        OFX::IntParamDescriptor& i = place(desc.defineIntParam(name), name, label, hint, parent);
        i.setDefault(value);
        i.setRange(low, high);
        i.setDisplayRange(displayLow, displayHigh);
        return i;
    }
    // Options are appended in list order, so `value` is an index into `options`: 0 selects the
    // first entry.
    OFX::ChoiceParamDescriptor& choice(const std::string& name, const std::string& label, const std::string& hint,
                                       const std::string& parent, const std::vector<std::string>& options,
                                       int value) {
        OFX::ChoiceParamDescriptor& c = place(desc.defineChoiceParam(name), name, label, hint, parent);
        for (const std::string& option : options) c.appendOption(option);
        c.setDefault(value);
        return c;
    }
    OFX::StringParamDescriptor& text(const std::string& name, const std::string& label, const std::string& hint,
                                     const std::string& parent, OFX::StringTypeEnum type, const std::string& value) {
        OFX::StringParamDescriptor& s = place(desc.defineStringParam(name), name, label, hint, parent);
        s.setStringType(type);
        s.setDefault(value);
        return s;
    }
    // Buttons get only the common placement, with no default.
    OFX::PushButtonParamDescriptor& button(const std::string& name, const std::string& label, const std::string& hint,
                                           const std::string& parent) {
        return place(desc.definePushButtonParam(name), name, label, hint, parent);
    }

private:
    // An empty hint or parent is skipped, so the root group gets no parent. Controls join the page
    // in the order they are defined, so the call order below is the page order.
    template <class D>
    D& place(D* param, const std::string& name, const std::string& label, const std::string& hint,
             const std::string& parent) {
        // A definition parameter of another kind already took the name: the audio controls
        // cannot exist, so describe in context fails with a clear reason.
        if (param == nullptr) {
            Logger::getInstance().log(LOG_ERROR, "Audio parameter '%s' clashes with an effect parameter of that name",
                                      name.c_str());
            // The exception leaves describe in context; the message is logged first so the clash
            // also shows in the log.
            throw std::runtime_error("Audio parameter '" + name + "' clashes with an effect parameter");
        }
        param->setLabels(label, label, label);
        if (!hint.empty()) param->setHint(hint);
        if (!parent.empty()) param->setParent(parent);
        if (page != nullptr) page->addChild(*param);
        return *param;
    }

    OFX::ImageEffectDescriptor& desc;
    OFX::PageParamDescriptor* page;
};

// The name every audio control or group uses as its parent, directly or through a nested group.
const char* const kRoot = "_grp_audio_reactive";

// These four controls sit directly under the root, ahead of every group.
void defineGlobalControls(AudioControls& c) {
    c.boolean("audio_show_monitor", "Show Audio Monitor", "Show audio channel + routing visualizer.", kRoot);
    c.boolean("audio_show_dimmed_effect", "Show Dimmed Effect",
              "Render the effect dimmed behind the visualizer. Off for heavy effects to keep playback realtime.", kRoot);
    c.boolean("audio_mute_all", "Mute All", "Mute all routes (visualizer still updates).", kRoot);
    // Default 0, accepted up to 999999 frames, shown on a slider up to 100000.
    c.integer("audio_timeline_offset", "Timeline Offset", "Clip start frame relative to 01:00:00:00.", kRoot, 0, 0,
              999999, 0, 100000);
}

// The group starts closed. Both of its integers animate, so meter and downbeat rotation can change
// over time.
void defineAnalysisGroup(AudioControls& c) {
    const std::string g = "_grp_audio_analysis";
    c.group(g, "Analysis", false, "", kRoot);
    // A file-path string; setFilePathExists(true) asks for an existing file rather than a new one.
    c.text("audio_file", "Audio File", "Audio file path.", g, OFX::eStringTypeFilePath, "").setFilePathExists(true);
    c.button("browse_audio_file", "Browse...", "Browse for audio file.", g);
    c.integer("audio_pulses_per_measure", "Pulses per Measure", "Beats per bar (meter). Animatable.", g, 4, 1, 12, 2, 8)
        .setAnimates(true);
    c.integer("audio_beat_offset", "Beat Offset", "Rotate downbeat by N beats. Animatable.", g, 0, -11, 11, -3, 3)
        .setAnimates(true);
    // The default 0 picks the first model in stemModelOptions.
    c.choice("stem_model", "Stem Model", "AI stem separation model.", g, stemModelOptions(), 0);
    c.button("extract_stems", "Extract Stems", "Run stem separation.", g);
    c.button("analyze_audio", "Analyze", "Analyze audio (incremental).", g);
    // The full UI defines audio_status here and the minimal UI defines it at the root; only one of
    // the two paths runs per describe, so the name is defined once.
    c.text("audio_status", "Status", "Analysis status.", g, OFX::eStringTypeSingleLine, "");
}

// Defines audio_tap_track_1 to audio_tap_track_4, each animatable from 0 to 1 with a slider step
// of 1. Slot numbering is not used here.
void defineTapTracks(AudioControls& c) {
    const std::string g = "_grp_audio_events";
    c.group(g, "Tap Tracks", false, "", kRoot);
    for (int track = 1; track <= 4; ++track) {
        c.number("audio_tap_track_" + std::to_string(track), "Tap F" + std::to_string(track),
                 "Tap F-key during playback (or keyframe the diamond).", g, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0)
            .setAnimates(true);
    }
    // Accepted from -1 to 1, shown from 0 to 0.5 in steps of 0.01.
    c.number("audio_tap_latency", "Tap Latency", "Click-diamond input: ~0.25s. F-key input: 0.", g, 0.0, -1.0, 1.0, 0.0,
             0.5, 0.01);
}

// Every name gets the suffix "_N": slot 3 owns "audio_mute_3" and the groups "_grp_audio_slot_3",
// "_grp_audio_assign_3" and so on. Two slots therefore never clash.
void defineSlot(AudioControls& c, int slot, const std::vector<std::string>& targets) {
    const std::string n = "_" + std::to_string(slot);
    const std::string group = "_grp_audio_slot" + n;
    const std::string assign = "_grp_audio_assign" + n;
    const std::string params = "_grp_audio_params" + n;
    const std::string dynamics = "_grp_audio_dynamics" + n;
    c.group(group, "Route " + std::to_string(slot), false, "", kRoot);
    c.boolean("audio_mute" + n, "Mute", "Mute route (still visualized).", group);

    c.group(assign, "Assignment", false, "", group);
    c.choice("audio_stem" + n, "Stem", "Stem source.", assign, stemPlaceholderOptions(), 0);
    // Default 0 is "None", so a new route reads no source.
    c.choice("audio_source" + n, "Source", "Analysis channel.", assign, audioSourceOptions(), 0);
    // Slot N drives target N while there are enough, the last target after that. A list with
    // no targets has no option to point at; the first index is the only sane default then.
    const int count = static_cast<int>(targets.size());
    // With 3 targets, slot 2 defaults to index 1 and slot 5 to index 2, the last target; with no
    // targets the default is 0.
    const int targetDefault = count > 0 ? (slot < count ? slot : count) - 1 : 0;
    c.choice("audio_target" + n, "Target", "Target parameter.", assign, targets, targetDefault);
    c.choice("audio_operator" + n, "Operator", "Add / Multiply / Replace.", assign, audioOperatorOptions(), 0);

    // Parameters is the only slot subgroup that starts open.
    c.group(params, "Parameters", true, "", group);
    // Range High defaults to 1 and Range Low to 0, so a route's default output spans 0 to 1.
    c.number("audio_amplitude" + n, "Range High", "Output value at audio peak.", params, 1.0, -10.0, 10.0, -2.0, 2.0,
             0.01);
    c.number("audio_offset" + n, "Range Low", "Output value at audio zero.", params, 0.0, -10.0, 10.0, -1.0, 1.0, 0.01);
    c.number("audio_delay" + n, "Delay", "Time offset in seconds.", params, 0.0, -5.0, 5.0, -0.5, 0.5, 0.001);
    // The accepted maximum of 0.99 keeps the threshold below 1.
    c.number("audio_threshold" + n, "Threshold", "Zero values below this.", params, 0.0, 0.0, 0.99, 0.0, 0.5, 0.01);
    c.number("audio_smoothing" + n, "Smoothing", "Smoothing window (seconds).", params, 0.0, 0.0, 5.0, 0.0, 0.5, 0.01);
    c.boolean("audio_autolevel" + n, "Auto Level", "Normalize to tracked peak.", params);
    // Accepted from 0.1 to 30 seconds, default 4.
    c.number("audio_autolevel_window" + n, "Level Window", "Peak decay time (seconds).", params, 4.0, 0.1, 30.0, 0.5,
             10.0, 0.1);

    c.group(dynamics, "Dynamics", false, "", group);
    c.boolean("audio_envelope" + n, "Envelope", "Attack/Decay envelope follower.", dynamics);
    // Attack and decay are accepted down to 0.001 seconds, never 0.
    c.number("audio_attack" + n, "Attack", "Rise time (seconds).", dynamics, 0.01, 0.001, 5.0, 0.001, 0.5, 0.001);
    c.number("audio_decay" + n, "Decay", "Fall time (seconds).", dynamics, 0.3, 0.001, 5.0, 0.01, 1.0, 0.001);
    c.boolean("audio_spring_enable" + n, "Spring", "Spring dynamics (bounce).", dynamics);
    // Default stiffness 850, accepted from 1 to 2000, shown from 10 to 1500.
    c.number("audio_spring" + n, "Spring Strength", "Spring stiffness.", dynamics, 850.0, 1.0, 2000.0, 10.0, 1500.0, 1.0);
    c.number("audio_damping" + n, "Spring Damping", "Spring damping (0 = none, 1 = critical).", dynamics, 0.1, 0.0, 1.0,
             0.05, 0.3, 0.01);
}

}  // namespace

// With no page, controls are only placed in their groups; `pages` is not used.
void GenericEffectFactory::createAudioReactiveParameters(OFX::ImageEffectDescriptor& desc,
                                                         const XMLEffectDefinition& def, PageMap& /*pages*/,
                                                         OFX::PageParamDescriptor* page) {
    const int slots = def.audioReactive.slots;
    // Zero or negative slots define nothing at all, not even the root group.
    if (slots <= 0) return;
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Creating audio reactive parameters: %d slots, %zu targets", slots,
            def.audioReactive.targets.size());
    // Checked at each describe, so the full controls appear only on a describe after the program
    // is installed.
    const bool installed = AudioToolManager::isToolInstalled();
    log.log(LOG_INFO, "Quillon Audio tool: %s", installed ? "installed" : "not installed");

    AudioControls c(desc, page);
    c.group(kRoot, "Audio Reactivity", false, "Audio reactive routing.", "");
    // Minimal UI: the root group with only a status line and a download button; no routing
    // controls exist in this case.
    if (!installed) {
        c.text("audio_status", "Status", "", kRoot, OFX::eStringTypeSingleLine,
               "Quillon Audio required (free) \xE2\x80\x94 restart Resolve after installing");
        c.button("download_audio_tool", "Download Quillon Audio", "Download Quillon Audio tool.", kRoot);
        log.log(LOG_INFO, "Audio reactive: minimal UI (tool not installed)");
        return;
    }
    defineGlobalControls(c);
    defineAnalysisGroup(c);
    defineTapTracks(c);
    // Slots are numbered from 1, which gives the name suffixes and the default targets computed in
    // defineSlot.
    for (int slot = 1; slot <= slots; ++slot) {
        defineSlot(c, slot, def.audioReactive.targets);
        log.log(LOG_INFO, "  Created audio routing slot %d", slot);
    }
    log.log(LOG_INFO, "\xE2\x9C\x93 Audio reactive parameters created");
}
