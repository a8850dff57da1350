// Reading preset files.

#include <cmath>
#include <pugixml.hpp>
#include <stdexcept>

#include "core/Logger.h"
#include "os/RegularFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetNumbers.h"

namespace {

// What became of one <param>.
enum class Conversion { Stored, Skipped, NotFinite };

// Vector pieces; false (no message) when there are fewer than `count`. Components reach the host
// through single precision, so a piece is finite only when it is finite there too (1e39 is not).
bool readComponents(const std::string& text, std::size_t count, double out[4], bool& finite) {
    const std::vector<std::string> pieces = PresetManager::splitString(text, ',');
    if (pieces.size() < count) return false;
    finite = true;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = parsePresetDouble(pieces[i]);
        finite = finite && std::isfinite(out[i]) && std::isfinite(static_cast<float>(out[i]));
    }
    return true;
}

// The value of one <param>: Skipped when the type is unknown or the vector too short. Throws
// the conversion's std::invalid_argument / std::out_of_range.
Conversion convertValue(const std::string& type, const std::string& text, ParamValue& value) {
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    bool finite = true;
    if (type == "float" || type == "double") {
        c[0] = parsePresetDouble(text);
        finite = std::isfinite(c[0]);
        value = ParamValue(c[0]);
    } else if (type == "int" || type == "choice") {
        // Read like every other number, so "0x10" and "1e3" mean what they mean for a float.
        c[0] = parsePresetNumber(text, true);
        finite = std::isfinite(c[0]);
        if (finite) value = ParamValue(static_cast<int>(presetWholeNumber(c[0])));
    } else if (type == "bool") {
        // Only what the writer writes and its numeric twins: "TRUE" or "yes" would otherwise
        // silently mean false.
        if (text == "true" || text == "1") {
            value = ParamValue(true);
        } else if (text == "false" || text == "0") {
            value = ParamValue(false);
        } else {
            throw std::invalid_argument("not true, false, 1 or 0");
        }
    } else if (type == "vec2") {
        if (!readComponents(text, 2, c, finite)) return Conversion::Skipped;
        value = ParamValue(c[0], c[1]);
    } else if (type == "vec3" || type == "color") {
        if (!readComponents(text, 3, c, finite)) return Conversion::Skipped;
        value = ParamValue(c[0], c[1], c[2]);
    } else if (type == "vec4" || type == "color_rgba") {
        if (!readComponents(text, 4, c, finite)) return Conversion::Skipped;
        value = ParamValue(c[0], c[1], c[2], c[3]);
    } else if (type == "string" || type == "filepath") {
        value = ParamValue(text);
    } else {
        return Conversion::Skipped;
    }
    return finite ? Conversion::Stored : Conversion::NotFinite;
}

void warnSkipped(const std::string& name, const std::string& text, const char* why) {
    Logger::getInstance().log(LOG_ERROR, "WARNING: Preset parameter '%s' has the value '%s', %s - skipped",
                              name.c_str(), text.c_str(), why);
}

}  // namespace

PresetValueMap PresetManager::loadPresetFile(const std::string& path, std::string& effectName, std::string& version) {
    Logger& log = Logger::getInstance();
    // A preset entry may be anything someone put in the folder: a FIFO would block the host, a
    // link to a device would fill its memory. Only a regular file of sensible size is read.
    std::string text;
    const orvix::os::FileReadStatus status = orvix::os::readRegularFile(path, kMaxPresetFileBytes, text);
    if (status == orvix::os::FileReadStatus::TooLarge) {
        log.log(LOG_ERROR, "Failed to load preset file: %s (larger than %llu bytes, which no preset is)", path.c_str(),
                static_cast<unsigned long long>(kMaxPresetFileBytes));
        return {};
    }
    if (status == orvix::os::FileReadStatus::NotFound) {
        log.log(LOG_ERROR, "Failed to load preset file: %s", path.c_str());
        return {};
    }
    if (status != orvix::os::FileReadStatus::Ok) {
        log.log(LOG_ERROR, "Failed to load preset file: %s (%s)", path.c_str(), orvix::os::describe(status));
        return {};
    }
    PresetValueMap values = parsePresetXML(text, effectName, version);
    log.log(LOG_INFO, "Preset loaded: %s (%zu parameters)", path.c_str(), values.size());
    return values;
}

PresetValueMap PresetManager::parsePresetXML(const std::string& xmlText, std::string& effectName,
                                             std::string& version) {
    Logger& log = Logger::getInstance();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        log.log(LOG_ERROR, "Failed to parse preset XML (from memory)");
        return {};
    }
    const pugi::xml_node preset = document.child("preset");
    if (!preset) {
        log.log(LOG_ERROR, "Invalid preset XML (no <preset> root)");
        return {};
    }
    if (const pugi::xml_node meta = preset.child("meta")) {
        effectName = meta.child("effect").text().as_string();
        version = meta.child("version").text().as_string();
    }

    PresetValueMap values;
    for (const pugi::xml_node param : preset.child("parameters").children("param")) {
        const std::string name = param.attribute("name").as_string();
        if (name.empty()) continue;
        const std::string type = param.attribute("type").as_string();
        const std::string text = param.attribute("value").as_string();
        try {
            ParamValue value;
            const Conversion conversion = convertValue(type, text, value);
            if (conversion == Conversion::Stored) {
                values[name] = value;
            } else if (conversion == Conversion::NotFinite) {
                warnSkipped(name, text, "which is not a finite number");
            }
        } catch (const std::out_of_range& error) {
            log.log(LOG_INFO, "Failed to parse preset param '%s': %s", name.c_str(), error.what());
            warnSkipped(name, text, "which is out of range");
        } catch (const std::exception& error) {
            log.log(LOG_INFO, "Failed to parse preset param '%s': %s", name.c_str(), error.what());
            warnSkipped(name, text, type == "bool" ? "which is not true or false" : "which is not a number");
        }
    }
    return values;
}
