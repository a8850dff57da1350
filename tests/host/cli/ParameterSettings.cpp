/*
 * Parses, checks and applies the NAME=VALUE and NAME=VALUE@FRAME,... texts the render command
 * collects. parseParameterSetting turns one text into keys of component values without knowing the
 * effect. checkParameterSetting then tests a parsed setting against a Param's type, component
 * count, whole-number rule, range and the render's frame count. applyParameterSetting writes it
 * into an EffectInstance as one value or as keyframes. settableParameters lists the numeric,
 * visible parameters with their defaults and ranges.
 */
#include "cli/ParameterSettings.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "host/EffectInstance.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace orvix::testhost::cli {

namespace {

// Always returns at least one part: "a,,b" gives "a", "", "b", and "" gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Accepts true/on as 1 and false/off as 0, and skips one leading '+', which from_chars itself
// rejects. "+" alone, "", "inf" and "nan" are refused.
bool parseNumber(const std::string& text, double& value) {
  if (text == "true" || text == "on") {
    value = 1;
    return true;
  }
  if (text == "false" || text == "off") {
    value = 0;
    return true;
  }
  const char* end = text.data() + text.size();
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, end, value);
  return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool isNumberType(const std::string& type) {
  return type == kOfxParamTypeDouble || type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean ||
         type == kOfxParamTypeChoice || type == kOfxParamTypeDouble2D || type == kOfxParamTypeDouble3D ||
         type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D || type == kOfxParamTypeRGB ||
         type == kOfxParamTypeRGBA;
}

bool takesWholeNumbers(const std::string& type) {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice ||
         type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D;
}

std::string numberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// "OfxParamTypeDouble2D" becomes "Double2D"; other texts are returned unchanged.
std::string shortType(const std::string& type) {
  const std::string prefix = "OfxParamType";
  return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
}

// Falls back to `otherwise` when the property is missing or has no such component, and reads it as
// int or double according to how it is stored.
double bound(const Param& param, const char* property, int component, double otherwise) {
  if (!param.props.has(property) || param.props.dimension(property) <= component) return otherwise;
  return param.props.typeOf(property) == PropType::Int ? param.props.getInt(property, component)
                                                       : param.props.getDouble(property, component);
}

// What a parameter takes, as "range [A .. B]" or "options 0 .. N-1" ("" when unbounded).
std::string rangeText(const Param& param) {
  if (param.type == kOfxParamTypeBoolean) return "0 or 1";
  if (param.type == kOfxParamTypeChoice) {
    const int options = param.props.has(kOfxParamPropChoiceOption) ? param.props.dimension(kOfxParamPropChoiceOption) : 0;
    // With no options listed this prints "option 0 .. -1".
    return "option 0 .. " + std::to_string(options - 1);
  }
  if (!param.props.has(kOfxParamPropMin) || !param.props.has(kOfxParamPropMax)) return "";
  std::string low, high;
  // Loops over the minimum's components; a maximum with fewer components prints 0 for the missing
  // ones.
  for (int i = 0; i < param.props.dimension(kOfxParamPropMin); ++i) {
    low += (i ? ":" : "") + numberText(bound(param, kOfxParamPropMin, i, 0));
    high += (i ? ":" : "") + numberText(bound(param, kOfxParamPropMax, i, 0));
  }
  return "range [" + low + " .. " + high + "]";
}

}  // namespace

// Example: "ripple_size=0.3@1,0.8@9" gives two keys, at frames 1 and 9, with values {0.3} and
// {0.8}; "c=1:2:3" gives one key, with no '@', holding {1, 2, 3}. The setting is reset first, so a
// failure leaves only a partial result.
bool parseParameterSetting(const std::string& text, ParameterSetting& setting, std::string& error) {
  const std::size_t equals = text.find('=');
  setting = ParameterSetting();
  setting.name = text.substr(0, equals);
  // Refuses "a", "=1" and "a=".
  if (equals == std::string::npos || setting.name.empty() || equals + 1 == text.size()) {
    error = "\"" + text + "\" is not NAME=VALUE";
    return false;
  }
  for (const std::string& keyText : split(text.substr(equals + 1), ',')) {
    ParameterKey key;
    const std::size_t at = keyText.find('@');
    if (at != std::string::npos) {
      const std::string frameText = keyText.substr(at + 1);
      auto [ptr, ec] = std::from_chars(frameText.data(), frameText.data() + frameText.size(), key.frame);
      // Only a frame of 1 or more is accepted, which leaves frame 0 free to mean a key given
      // without '@'.
      if (frameText.empty() || ec != std::errc() || ptr != frameText.data() + frameText.size() || key.frame < 1) {
        error = setting.name + ": \"" + frameText + "\" after '@' is not a frame number (1, 2, ...)";
        return false;
      }
    }
    // Without '@', substr(0, npos) takes the whole key; "1:2@3" yields the components "1" and "2".
    for (const std::string& component : split(keyText.substr(0, at), ':')) {
      double value = 0;
      if (!parseNumber(component, value)) {
        error = setting.name + ": \"" + component + "\" is not a number";
        return false;
      }
      key.values.push_back(value);
    }
    setting.keys.push_back(key);
  }
  // front() always exists, because split returns at least one part.
  const bool keyed = setting.keys.front().frame != 0;
  for (const ParameterKey& key : setting.keys) {
    // Refuses a mix such as "1,2@3" and several unkeyed values such as "1,2".
    if ((key.frame != 0) != keyed || (!keyed && setting.keys.size() > 1)) {
      error = setting.name + ": give one value, or a value@frame for every keyframe";
      return false;
    }
  }
  // Compares every pair of keys, so "1@2,3@2" is refused.
  for (std::size_t i = 0; keyed && i < setting.keys.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (setting.keys[i].frame == setting.keys[j].frame) {
        error = setting.name + ": two keyframes at frame " + std::to_string(setting.keys[i].frame);
        return false;
      }
    }
  }
  return true;
}

bool checkParameterSetting(const ParameterSetting& setting, const Param& param, int frames, std::string& error) {
  const std::string what = setting.name + " (" + shortType(param.type) + ")";
  // Transition is refused whatever its type, before any other check.
  if (setting.name == kOfxImageEffectTransitionParamName) {
    error = "Transition is driven by the render: 0 at the first frame, 1 at the last";
    return false;
  }
  if (!isNumberType(param.type)) {
    error = what + " does not take a number value";
    return false;
  }
  // The component count comes from the default's dimension, or 1 when there is no default.
  const int components = param.props.has(kOfxParamPropDefault) ? param.props.dimension(kOfxParamPropDefault) : 1;
  const int options = param.type == kOfxParamTypeChoice && param.props.has(kOfxParamPropChoiceOption)
                          ? param.props.dimension(kOfxParamPropChoiceOption)
                          : 0;
  for (const ParameterKey& key : setting.keys) {
    // Frames run from 1 to `frames` inclusive, as the output files are numbered.
    if (key.frame > frames) {
      error = setting.name + ": keyframe at frame " + std::to_string(key.frame) + ", but the render has " +
              std::to_string(frames) + " frames";
      return false;
    }
    if (static_cast<int>(key.values.size()) != components) {
      error = what + " takes " + std::to_string(components) + " value(s)" +
              (components > 1 ? " joined by ':'" : "") + ", not " + std::to_string(key.values.size());
      return false;
    }
    for (int c = 0; c < components; ++c) {
      const double v = key.values[static_cast<std::size_t>(c)];
      if (takesWholeNumbers(param.type) && v != std::floor(v)) {
        error = what + " takes whole numbers, not " + numberText(v);
        return false;
      }
      // Missing bounds are open (infinite). Booleans are then forced to 0..1 and choices to
      // 0..N-1, so a choice with 3 options accepts 0, 1 or 2.
      double low = bound(param, kOfxParamPropMin, c, -INFINITY);
      double high = bound(param, kOfxParamPropMax, c, INFINITY);
      if (param.type == kOfxParamTypeBoolean) low = 0, high = 1;
      if (param.type == kOfxParamTypeChoice) low = 0, high = options - 1;
      if (v < low || v > high) {
        error = what + " value " + numberText(v) + " is out of its " + rangeText(param);
        return false;
      }
    }
  }
  return true;
}

void applyParameterSetting(EffectInstance& instance, const ParameterSetting& setting) {
  for (const ParameterKey& key : setting.keys) {
    // A key with frame 0 sets one value for the whole render.
    if (key.frame == 0) {
      instance.setValue(setting.name, key.values);
    } else {
      // Converts to a 0-based time: @1 becomes time 0 and @9 becomes time 8.
      instance.setValueAtTime(setting.name, key.frame - 1, key.values);
    }
  }
}

std::vector<std::string> settableParameters(const std::vector<const Param*>& params) {
  std::vector<std::string> lines;
  for (const Param* param : params) {
    // Skips non-numeric parameters, Transition, and parameters marked secret with a non-zero
    // value.
    if (!isNumberType(param->type) || param->name == kOfxImageEffectTransitionParamName) continue;
    if (param->props.has(kOfxParamPropSecret) && param->props.getInt(kOfxParamPropSecret) != 0) continue;
    std::string line = param->name + " (" + shortType(param->type) + ")";
    if (param->props.has(kOfxParamPropDefault)) {
      line += ", default ";
      for (int i = 0; i < param->props.dimension(kOfxParamPropDefault); ++i)
        line += (i ? ":" : "") + numberText(bound(*param, kOfxParamPropDefault, i, 0));
    }
    const std::string range = rangeText(*param);
    if (!range.empty()) line += ", " + range;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace orvix::testhost::cli
