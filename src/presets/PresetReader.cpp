// Reading preset files.

#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "os/RegularFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetNumbers.h"
#include "presets/PresetReport.h"
#include "presets/PresetValueFit.h"

namespace {

// One <param> being read: its name and text, and where its problems go.
struct ParamText {
    const std::string& name;
    const std::string& text;
    PresetReport& report;

    void skipped(const char* why) const {
        report.warning("Preset parameter '" + name + "' has the value '" + text + "', " + why + " - skipped");
    }
    // What the one number rule passed over is said, with the value it read.
    void readAs(const std::string& value) const {
        report.warning("Preset parameter '" + name + "' has the value '" + text + "', read as " + value +
                       " - the text after the number is ignored");
    }
    // The failure text the log has always shown for a value that is no number.
    void notANumber(bool integer) const {
        Logger::getInstance().log(LOG_INFO, "Failed to parse preset param '%s': %s", name.c_str(),
                                  integer ? "invalid stoi argument" : "invalid stod argument");
        skipped("which is not a number");
    }
};

// A float, double, int or choice. A number the claimed kind cannot hold (beyond the double
// range, or a whole number beyond 32 bits) is kept as its numeral, so that the parameter it
// reaches clamps it to its own range, as it clamps every number outside it.
bool readNumber(const ParamText& param, bool integer, ParamValue& value) {
    const PresetNumberText read = readPresetNumber(param.text);
    switch (read.kind) {
        case PresetNumberText::Kind::None: param.notANumber(integer); return false;
        case PresetNumberText::Kind::NotFinite: param.skipped("which is not a finite number"); return false;
        case PresetNumberText::Kind::TooLarge: value = ParamValue(read.numeral); break;
        case PresetNumberText::Kind::Number: {
            const double whole = std::trunc(read.value);
            if (!integer) {
                value = ParamValue(read.value);
            } else if (whole >= -2147483648.0 && whole <= 2147483647.0) {
                value = ParamValue(static_cast<int>(whole));
            } else {
                value = ParamValue(read.numeral);
            }
            break;
        }
    }
    if (read.textAfterNumber) param.readAs(value.getType() == ParamValue::String ? read.numeral : presetValueText(value));
    return true;
}

// A vector of `count` components; extra pieces are ignored. Components reach the host through
// single precision, so a component is finite only when it is finite there too (1e39 is not).
bool readVector(const ParamText& param, std::size_t count, ParamValue& value) {
    const std::vector<std::string> pieces = PresetManager::splitString(param.text, ',');
    if (pieces.size() < count) {
        param.skipped(count == 2 ? "which is not 2 numbers" : count == 3 ? "which is not 3 numbers" : "which is not 4 numbers");
        return false;
    }
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    bool finite = true;
    bool textAfterNumber = false;
    for (std::size_t i = 0; i < count; ++i) {
        const PresetNumberText read = readPresetNumber(pieces[i]);
        if (read.kind == PresetNumberText::Kind::None) {
            param.notANumber(false);
            return false;
        }
        c[i] = read.value;
        finite = finite && read.kind == PresetNumberText::Kind::Number && std::isfinite(static_cast<float>(c[i]));
        textAfterNumber = textAfterNumber || read.textAfterNumber;
    }
    if (!finite) {
        param.skipped("which is not a finite number");
        return false;
    }
    if (count == 2) value = ParamValue(c[0], c[1]);
    if (count == 3) value = ParamValue(c[0], c[1], c[2]);
    if (count == 4) value = ParamValue(c[0], c[1], c[2], c[3]);
    if (textAfterNumber) param.readAs(presetValueText(value));
    return true;
}

// The value of one <param> by the type the file gives; false (after saying why) when it has none.
bool readValue(const std::string& type, const ParamText& param, ParamValue& value) {
    if (type == "float" || type == "double") return readNumber(param, false, value);
    if (type == "int" || type == "choice") return readNumber(param, true, value);
    if (type == "bool") {
        // Only what the writer writes and its numeric twins: "TRUE" or "yes" would otherwise
        // silently mean false.
        if (param.text == "true" || param.text == "1" || param.text == "false" || param.text == "0") {
            value = ParamValue(param.text == "true" || param.text == "1");
            return true;
        }
        param.skipped("which is not true or false");
        return false;
    }
    if (type == "vec2") return readVector(param, 2, value);
    if (type == "vec3" || type == "color") return readVector(param, 3, value);
    if (type == "vec4" || type == "color_rgba") return readVector(param, 4, value);
    if (type == "string" || type == "filepath") {
        value = ParamValue(param.text);
        return true;
    }
    param.report.warning("Preset parameter '" + param.name + "' has the value '" + param.text + "' " +
                         (type.empty() ? std::string("with no type") : "of the type '" + type + "', which presets do not use") +
                         " - skipped");
    return false;
}

}  // namespace

PresetValueMap PresetManager::loadPresetFile(const std::string& path, std::string& effectName, std::string& version,
                                             PresetReport* report) {
    PresetReport unshown;
    PresetReport& out = report != nullptr ? *report : unshown;
    // A preset entry may be anything someone put in the folder: a FIFO would block the host, a
    // link to a device would fill its memory. Only a regular file of sensible size is read.
    std::string text;
    const orvix::os::FileReadStatus status = orvix::os::readRegularFile(path, kMaxPresetFileBytes, text);
    if (status == orvix::os::FileReadStatus::TooLarge) {
        out.error("Failed to load preset file: " + path + " (larger than " + std::to_string(kMaxPresetFileBytes) +
                  " bytes, which no preset is)");
        return {};
    }
    if (status == orvix::os::FileReadStatus::NotFound) {
        out.error("Failed to load preset file: " + path);
        return {};
    }
    if (status != orvix::os::FileReadStatus::Ok) {
        out.error("Failed to load preset file: " + path + " (" + orvix::os::describe(status) + ")");
        return {};
    }
    PresetValueMap values = parsePresetXML(text, effectName, version, &out);
    Logger::getInstance().log(LOG_INFO, "Preset loaded: %s (%zu parameters)", path.c_str(), values.size());
    return values;
}

PresetValueMap PresetManager::parsePresetXML(const std::string& xmlText, std::string& effectName, std::string& version,
                                             PresetReport* report) {
    PresetReport unshown;
    PresetReport& out = report != nullptr ? *report : unshown;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        out.error("Failed to parse preset XML (from memory)");
        return {};
    }
    const pugi::xml_node preset = document.child("preset");
    if (!preset) {
        out.error("Invalid preset XML (no <preset> root)");
        return {};
    }
    if (const pugi::xml_node meta = preset.child("meta")) {
        effectName = meta.child("effect").text().as_string();
        version = meta.child("version").text().as_string();
    }

    PresetValueMap values;
    for (const pugi::xml_node param : preset.child("parameters").children("param")) {
        const std::string name = param.attribute("name").as_string();
        const std::string type = param.attribute("type").as_string();
        const std::string text = param.attribute("value").as_string();
        if (name.empty()) {
            out.warning("A preset value '" + text + "' names no parameter - skipped");
            continue;
        }
        ParamValue value;
        if (readValue(type, ParamText {name, text, out}, value)) values[name] = value;
    }
    return values;
}
