// <overlays>: on-screen handles, their coordinate system and their colours.
#include <cctype>
#include <map>

#include <pugixml.hpp>

#include "core/Logger.h"
#include "core/NumberText.h"
#include "definition/XMLEffectDefinition.h"
#include "definition/XmlReading.h"

using OFX::readNumber;
using OFX::readText;

namespace {

// Looks up the element name case-sensitively; on an unknown name it returns false and leaves
// `type` unchanged.
bool overlayTypeFromName(const std::string& element, OverlayType& type) {
    static const std::map<std::string, OverlayType> types {
        {"point", OverlayType::Point},     {"radius", OverlayType::Radius}, {"scale2d", OverlayType::Scale2D},
        {"vslider", OverlayType::VSlider}, {"vector", OverlayType::Vector}, {"ellipse", OverlayType::Ellipse},
        {"line", OverlayType::Line},       {"qualifier", OverlayType::Qualifier},
    };
    const auto found = types.find(element);
    if (found == types.end()) return false;
    type = found->second;
    return true;
}

// Only these three element names are parsed as children of another overlay; any other child
// element is ignored.
bool isNestedOverlay(const std::string& element) {
    return element == "vector" || element == "radius" || element == "scale2d";
}

struct NamedColor {
    float r, g, b;
};

// Keys are lower case; parseOverlayColor lowercases the text before the lookup, so "Grey" and
// "GREY" both match.
const std::map<std::string, NamedColor>& namedColors() {
    static const std::map<std::string, NamedColor> colors {
        {"red", {1.0f, 0.0f, 0.0f}},    {"green", {0.0f, 1.0f, 0.0f}},  {"blue", {0.0f, 0.0f, 1.0f}},
        {"cyan", {0.0f, 1.0f, 1.0f}},   {"magenta", {1.0f, 0.0f, 1.0f}}, {"yellow", {1.0f, 1.0f, 0.0f}},
        {"white", {1.0f, 1.0f, 1.0f}},  {"black", {0.0f, 0.0f, 0.0f}},  {"gray", {0.5f, 0.5f, 0.5f}},
        {"grey", {0.5f, 0.5f, 0.5f}},   {"orange", {1.0f, 0.5f, 0.0f}}, {"purple", {0.5f, 0.0f, 0.5f}},
        {"pink", {1.0f, 0.5f, 0.5f}},
    };
    return colors;
}

// The terminating null also gives -1, which ends the digit loop in scanHexComponents at the end of
// the text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal components of `width` digits each, one after another, the way a scanf
// format of "%<width>x" conversions does: white space before a number is skipped and reading
// stops at the first component that has no digit. Returns how many components were read.
int scanHexComponents(const char* text, int width, int count, unsigned values[]) {
    int read = 0;
    const char* p = text;
    while (read < count) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        unsigned value = 0;
        int digits = 0;
        // `width` caps the digits per component, so "ff8000" read with width 2 gives 255, 128 and
        // 0.
        for (; digits < width && hexValue(*p) >= 0; ++digits, ++p) value = value * 16 + static_cast<unsigned>(hexValue(*p));
        if (digits == 0) break;
        values[read++] = value;
    }
    return read;
}

}  // namespace

OverlayColor XMLEffectDefinition::parseOverlayColor(const std::string& colorText) {
    OverlayColor color;
    if (colorText.empty()) return color;
    color.specified = true;

    // Only lengths 7 ("#rrggbb") and 4 ("#rgb") are read; any other length keeps all three
    // channels at 255, so the colour is white yet marked specified.
    if (colorText[0] == '#') {
        unsigned channels[3] = {255, 255, 255};
        if (colorText.size() == 7) {
            // Channels are filled in order until a pair is not hex; the rest stay 255, so
            // "#12zz56" gives red 18/255 with green and blue at 1.0.
            scanHexComponents(colorText.c_str() + 1, 2, 3, channels);
        } else if (colorText.size() == 4) {
            unsigned digits[3] = {0, 0, 0};
            // Each digit is scaled by 17 (0xF times 17 is 255), so "#abc" gives 170, 187 and 204;
            // with fewer than three digits the colour stays white.
            if (scanHexComponents(colorText.c_str() + 1, 1, 3, digits) == 3)
                for (int i = 0; i < 3; ++i) channels[i] = digits[i] * 17;
        }
        color.r = static_cast<float>(channels[0] / 255.0);
        color.g = static_cast<float>(channels[1] / 255.0);
        color.b = static_cast<float>(channels[2] / 255.0);
        return color;
    }

    if (colorText.find(',') != std::string::npos) {
        // "r,g,b": each value follows the previous one's comma directly; stop at the first that
        // cannot be read, leaving it and the rest at 1.0.
        float* targets[3] = {&color.r, &color.g, &color.b};
        const char* p = colorText.c_str();
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (*p != ',') break;
                ++p;
            }
            // Values are stored as read, without clamping to 0 to 1; "0.2,0.5" sets red and green
            // and leaves blue at 1.0.
            const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(p);
            if (parsed.status == OFX::NumberParse::NoNumber) break;
            *targets[i] = static_cast<float>(parsed.value);
            p += parsed.consumed;
        }
        return color;
    }

    std::string lower = colorText;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = namedColors().find(lower);
    // An unknown name is only logged: the colour stays white but keeps specified set.
    if (found == namedColors().end()) {
        Logger::getInstance().log(LOG_INFO, "Unknown overlay color '%s', using white", colorText.c_str());
        return color;
    }
    color.r = found->second.r;
    color.g = found->second.g;
    color.b = found->second.b;
    return color;
}

void XMLEffectDefinition::parseOverlays(const pugi::xml_node& overlaysNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "Parsing <overlays> section");
    // Any value other than "centered" or "centered_aspect", including an absent attribute, selects
    // the 0 to 1 UV system.
    const std::string coordinates = readText(overlaysNode, "coordinates", "uv");
    if (coordinates == "centered") {
        overlayCoordinates = OverlayCoordinates::Centered;
        logger.log(LOG_INFO, "Overlay coordinate system: centered (-0.5 to 0.5)");
    } else if (coordinates == "centered_aspect") {
        overlayCoordinates = OverlayCoordinates::CenteredAspect;
        logger.log(LOG_INFO, "Overlay coordinate system: centered_aspect (aspect-corrected)");
    } else {
        overlayCoordinates = OverlayCoordinates::UV;
        logger.log(LOG_INFO, "Overlay coordinate system: uv (0-1 range)");
    }
    // Text and comment nodes are skipped; parsed overlays are appended to the member list.
    for (const pugi::xml_node child : overlaysNode.children()) {
        if (child.type() != pugi::node_element) continue;
        OverlayDefinition overlay;
        // An unknown element leaves the overlay with empty param and center, so the filter below
        // drops it.
        parseOverlay(child, overlay);
        // An overlay that edits nothing and is anchored nowhere has nothing to draw.
        if (!overlay.param.empty() || !overlay.center.empty()) overlays.push_back(overlay);
    }
    logger.log(LOG_INFO, "Parsed %zu overlays", overlays.size());
}

void XMLEffectDefinition::parseOverlay(const pugi::xml_node& overlayNode, OverlayDefinition& overlay) {
    const std::string element = overlayNode.name();
    if (!overlayTypeFromName(element, overlay.type)) {
        Logger::getInstance().log(LOG_INFO, "Unknown overlay type '%s', skipping", element.c_str());
        return;
    }
    // Every attribute is read whatever the overlay type, with absent ones taking the fallback
    // given here, so fields a type does not use simply hold defaults.
    overlay.param = readText(overlayNode, "param");
    overlay.style = readText(overlayNode, "style", "crosshair");
    overlay.visibleWhen = readText(overlayNode, "visible_when");
    overlay.label = readText(overlayNode, "label");
    overlay.color = parseOverlayColor(readText(overlayNode, "color"));
    overlay.center = readText(overlayNode, "center");
    overlay.fixedX = static_cast<float>(readNumber(overlayNode, "fixed_x", 0.5));
    overlay.direction = readText(overlayNode, "direction");
    overlay.magnitude = readText(overlayNode, "magnitude");
    overlay.fixedMagnitude = static_cast<float>(readNumber(overlayNode, "fixed_magnitude", 0.1));
    overlay.angle = readText(overlayNode, "angle");
    // Nested overlays go through this same function recursively and are kept even with empty param
    // and center, unlike top-level ones; deeper nesting is read the same way.
    for (const pugi::xml_node child : overlayNode.children()) {
        if (child.type() != pugi::node_element || !isNestedOverlay(child.name())) continue;
        OverlayDefinition nested;
        parseOverlay(child, nested);
        overlay.children.push_back(nested);
    }
    Logger::getInstance().log(LOG_INFO, "Parsed overlay: type=%s, param=%s, style=%s", element.c_str(),
                              overlay.param.c_str(), overlay.style.c_str());
}
