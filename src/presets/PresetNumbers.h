#pragma once
// Numbers in preset files, independent of the C locale (a host may set a comma decimal point).
// Reading follows the standard library's stod and stoi, with the failure texts the log shows.

#include <cstdint>
#include <stdexcept>
#include <string>

// General notation with 10 significant digits: 0.1 -> "0.1", 2.0 -> "2", 1e-12 -> "1e-12".
std::string formatPresetNumber(double value);

// Leading blanks skipped, trailing text ignored. Throw std::invalid_argument("invalid stod
// argument" / "invalid stoi argument") without a number at the start and std::out_of_range
// ("stod argument out of range" / "stoi argument out of range") outside the type's range.
double parsePresetDouble(const std::string& text);
std::int32_t parsePresetInt(const std::string& text);
