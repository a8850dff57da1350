#pragma once
// Effect parameters given on the render command line: NAME=VALUE for the whole render, or
// NAME=VALUE@FRAME,VALUE@FRAME,... for keyframes (frames numbered as the output files are, from
// 1; the host interpolates between them). A value of several components joins them with ':'.

#include <string>
#include <vector>

#include "host/HostObjects.h"

namespace orvix::testhost {
class EffectInstance;
}

namespace orvix::testhost::cli {

struct ParameterKey {
  int frame = 0;  // 0: no keyframe, the value holds for every frame
  std::vector<double> values;
};

struct ParameterSetting {
  std::string name;
  std::vector<ParameterKey> keys;
};

// The text's form only; false with a message when it is not NAME=VALUE[@FRAME][,...].
bool parseParameterSetting(const std::string& text, ParameterSetting& setting, std::string& error);

// Whether the described parameter takes these values: a number parameter (not the host's own
// Transition), the right number of components, whole numbers where it takes whole numbers, each
// within its range, keyframes within the render's frames. False with a message naming the
// parameter and what it takes.
bool checkParameterSetting(const ParameterSetting& setting, const Param& param, int frames, std::string& error);

// Sets the values on the instance (keyframes at time frame - 1).
void applyParameterSetting(EffectInstance& instance, const ParameterSetting& setting);

// "name (type, default D, range [A .. B])" lines of every parameter a setting can name.
std::vector<std::string> settableParameters(const std::vector<const Param*>& params);

}  // namespace orvix::testhost::cli
