#pragma once
// The option texts of the audio controls, shared by the describe-time parameters and the
// routing evaluation's numbering.

#include <string>
#include <vector>

// "None" then the 24 audio sources in their routing order.
const std::vector<std::string>& audioSourceOptions();
const std::vector<std::string>& audioOperatorOptions();
// The stem separation models: option text, and the model name the analysis program takes.
const std::vector<std::string>& stemModelOptions();
