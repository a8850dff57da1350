#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace OFX {

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

ParsedDouble parseDoublePrefix(const char* text) {
    ParsedDouble result;
    if (text == nullptr) return result;
    const char* p = text;
    while (isCSpace(*p)) ++p;
    const char* const numberStart = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    const char* const end = p + std::strlen(p);
    double magnitude = 0.0;
    std::from_chars_result parsed {p, std::errc::invalid_argument};

    // Hexadecimal floats need their "0x" removed for from_chars; "0x" without hex digits
    // after it is just the number 0 followed by other text, as strtod reads it.
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])));
    if (hex) {
        parsed = std::from_chars(p + 2, end, magnitude, std::chars_format::hex);
    } else if (*p != '-' && *p != '+') {  // from_chars would accept a second sign
        parsed = std::from_chars(p, end, magnitude, std::chars_format::general);
    }
    if (parsed.ec == std::errc::invalid_argument) return result;  // NoNumber, consumed 0

    result.consumed = static_cast<std::size_t>(parsed.ptr - text);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the exponent's sign, as strtod's HUGE_VAL / 0 does.
        const std::string digits(numberStart, parsed.ptr);
        const std::size_t exponentAt = digits.find_last_of(hex ? "pP" : "eE");
        const bool underflow = exponentAt != std::string::npos && exponentAt + 1 < digits.size() &&
                               digits[exponentAt + 1] == '-';
        result.status = NumberParse::OutOfRange;
        result.value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative) result.value = -result.value;
        return result;
    }
    result.status = NumberParse::Ok;
    result.value = negative ? -magnitude : magnitude;
    return result;
}

ParsedInt parseInt32Prefix(const char* text) {
    ParsedInt result;
    if (text == nullptr) return result;
    const char* p = text;
    while (isCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9') return result;
    // Accumulate in 64 bits and stop counting once past the 32-bit range, so any number of
    // digits is safe.
    std::int64_t magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!overflow) {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
                overflow = true;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (overflow || value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        result.status = NumberParse::OutOfRange;
        return result;
    }
    result.status = NumberParse::Ok;
    result.value = static_cast<std::int32_t>(value);
    return result;
}

std::string formatFixed6(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];  // DBL_MAX needs 309 integer digits + point + 6 decimals + sign
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) return "0.000000";
    return std::string(buffer, written.ptr);
}

}  // namespace OFX
