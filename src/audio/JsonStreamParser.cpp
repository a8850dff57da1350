/*
 * An incremental JSON parser that accepts text in chunks of any size through `feed`, then a final
 * `finish` call. Each byte goes through `step`, which passes it to the string, literal or number
 * lexer according to `lexing_`, or to `startToken` between tokens. The `open_` stack (true for an
 * object) and `expect_` record where in the grammar the parser stands. Each finished key, value
 * and bracket is reported to the `Events` callbacks, and a callback that returns false halts
 * parsing. `fail` writes a message with line and column to `error_` and sets `stopped_`, after
 * which `feed` and `finish` both return false.
 */
#include "audio/JsonStreamParser.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace {

// These four bytes are the only whitespace that JSON allows between tokens.
bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit, and the caller turns that into an error.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes a code point as 1 to 4 UTF-8 bytes. For U+00E9, 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 &
// 0x3F = 0x29 gives 0xA9. The string lexer only passes values up to U+10FFFF that are not lone
// surrogates.
void appendUtf8(std::string& to, std::uint32_t cp) {
    if (cp < 0x80) {
        to += static_cast<char>(cp);
    } else if (cp < 0x800) {
        to += static_cast<char>(0xC0 | (cp >> 6));
        to += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        to += static_cast<char>(0xE0 | (cp >> 12));
        to += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        to += static_cast<char>(0xF0 | (cp >> 18));
        to += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        to += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether a number that does not fit a double is too large (rather than too small): its decimal
// exponent once the mantissa is read as 0.d1d2... is positive.
bool overflows(const std::string& number) {
    std::size_t i = number[0] == '-' ? 1 : 0;
    std::int64_t integerDigits = 0;
    std::int64_t leadingZeros = 0;
    bool seenNonZero = false;
    // Counting starts at the first nonzero digit, so "007" counts 1 integer digit.
    for (; i < number.size() && isDigit(number[i]); ++i) {
        if (number[i] != '0') seenNonZero = true;
        if (seenNonZero) ++integerDigits;
    }
    // Zeros after the point are counted only while every earlier digit was zero, so "0.001" has 2
    // leading zeros.
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && isDigit(number[i]); ++i) {
            if (seenNonZero) continue;
            if (number[i] == '0') {
                ++leadingZeros;
            } else {
                seenNonZero = true;
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size(); ++i) {
            // The cap keeps the exponent from overflowing 64 bits on a run of thousands of digits,
            // and it is still large enough to decide the sign below.
            if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // For "1e400", scale 1 + 400 > 0 means overflow. For "0.001e-400", -2 - 400 < 0 means
    // underflow, and so does "1e-400", since 1 - 400 < 0.
    const std::int64_t scale = integerDigits > 0 ? integerDigits : -leadingZeros;
    return exponent + scale > 0;
}

}  // namespace

JsonStreamParser::JsonStreamParser(Events& events, std::size_t maxTokenBytes, std::size_t maxDepth)
    : events_(events), maxTokenBytes_(maxTokenBytes), maxDepth_(maxDepth) {
    // Reserved up front, so pushing on nesting within the depth limit never reallocates.
    open_.reserve(maxDepth);
}

bool JsonStreamParser::feed(const char* text, std::size_t size) {
    // The loop stops at the first byte that fails. Once stopped, later `feed` calls do nothing and
    // return false.
    for (std::size_t i = 0; i < size && !stopped_; ++i) {
        const char c = text[i];
        // `bomAt_` persists across calls, so a byte order mark split over two chunks is still
        // recognised. Only the very start of the input is checked.
        if (!bomChecked_) {
            // A UTF-8 byte order mark before the text is passed over.
            static const char kBom[] = "\xEF\xBB\xBF";
            if (c == kBom[bomAt_]) {
                if (++bomAt_ == 3) bomChecked_ = true;
                continue;
            }
            bomChecked_ = true;
            // A partial mark followed by another byte is an error. With no mark bytes seen, the
            // byte is handled as ordinary text.
            if (bomAt_ > 0) {
                fail("invalid BOM; must be 0xEF 0xBB 0xBF if given");
                break;
            }
        }
        // Counted before `step`, so errors report the 1-based column of the offending byte. A
        // newline resets the count only after it has been processed.
        ++column_;
        if (!step(c)) stopped_ = true;
        if (c == '\n') {
            ++line_;
            column_ = 0;
        }
    }
    return !stopped_;
}

// Must be called after the last chunk. A number still open at the end is ended as if a blank
// followed, so "42" with no trailing byte reports 42 here.
bool JsonStreamParser::finish() {
    if (stopped_) return false;
    ++column_;  // the end of the text, one past its last byte
    if (!bomChecked_ && bomAt_ > 0) return fail("invalid BOM; must be 0xEF 0xBB 0xBF if given");
    if (lexing_ == Lexing::Number) {
        bool consumed = false;
        if (!numberByte(' ', consumed)) return false;
    } else if (lexing_ == Lexing::String) {
        return fail("invalid string: missing closing quote; last read: '" + lastRead() + "'");
    } else if (lexing_ == Lexing::Literal) {
        return fail("invalid literal; last read: '" + lastRead() + "'");
    }
    // Catches input that stops mid-document, such as "[1" or an empty text.
    if (expect_ != Expect::End) return fail("unexpected end of input; expected " + expected());
    return true;
}

// A byte that does not belong to the current number falls through to the between-token handling.
// In "1,", the ',' first ends the number and is then read as a separator.
bool JsonStreamParser::step(char c) {
    switch (lexing_) {
        case Lexing::String: ++significant_; return stringByte(static_cast<unsigned char>(c));
        case Lexing::Literal: ++significant_; return literalByte(c);
        case Lexing::Number: {
            bool consumed = false;
            if (!numberByte(c, consumed)) return false;
            if (consumed) {
                ++significant_;
                return true;
            }
            break;  // the number ended before `c`, which starts the next token
        }
        case Lexing::Between: break;
    }
    // `significant_` counts every byte that is not a blank between tokens.
    if (isBlank(c)) return true;
    ++significant_;
    return startToken(c);
}

bool JsonStreamParser::startToken(char c) {
    const bool valueWanted = expect_ == Expect::Value || expect_ == Expect::FirstValue;
    switch (c) {
        case '{':
        case '[':
            if (!valueWanted) return unexpected(std::string("'") + c + "'");
            return openContainer(c == '{');
        case '}':
        // `closeContainer` checks whether a closing bracket fits here.
        case ']': return closeContainer(c == '}');
        case ',':
            if (expect_ == Expect::AfterValue) {
                expect_ = Expect::Value;
            } else if (expect_ == Expect::AfterMember) {
                expect_ = Expect::Key;
            } else {
                return unexpected("','");
            }
            return true;
        case ':':
            if (expect_ != Expect::Colon) return unexpected("':'");
            expect_ = Expect::Value;
            return true;
        case '"':
            // Strings are accepted both where a value is wanted and where a key is wanted;
            // `endString` later tells the two apart.
            if (!valueWanted && expect_ != Expect::FirstKey && expect_ != Expect::Key) {
                return unexpected("string literal");
            }
            lexing_ = Lexing::String;
            token_.clear();
            tokenBytes_ = 0;
            escaped_ = false;
            hexDigits_ = -1;
            needLowSurrogate_ = false;
            continuation_ = 0;
            return true;
        case 't':
        case 'f':
        case 'n':
            if (!valueWanted) return unexpected("literal");
            lexing_ = Lexing::Literal;
            // The first letter is already matched, so matching resumes at position 1 of the full
            // spelling.
            literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
            literalAt_ = 1;
            token_.assign(1, c);
            return true;
        default: break;
    }
    if (c == '-' || isDigit(c)) {
        if (!valueWanted) return unexpected("number literal");
        lexing_ = Lexing::Number;
        token_.assign(1, c);
        isFloat_ = false;
        // The Zero state takes no further digits, so in "01" the number ends at "0". The "1" then
        // fails as an unexpected number literal.
        num_ = c == '-' ? Num::Minus : c == '0' ? Num::Zero : Num::Int;
        return true;
    }
    token_.assign(1, c);
    return fail("invalid literal; last read: '" + lastRead() + "'");
}

// Caps the decoded token at `maxTokenBytes_`. Reaching the cap sets `tokenTooLong_` and stops
// parsing without calling `fail`.
bool JsonStreamParser::keep(char c) {
    if (token_.size() >= maxTokenBytes_) {
        tokenTooLong_ = true;
        return false;
    }
    token_ += c;
    return true;
}

bool JsonStreamParser::stringByte(unsigned char c) {
    const char ch = static_cast<char>(c);
    if (c != '"' || escaped_ || hexDigits_ >= 0 || continuation_ > 0) {
        if (++tokenBytes_ > maxTokenBytes_) {
            tokenTooLong_ = true;
            return false;
        }
    }
    if (continuation_ > 0) {
        // After a lead byte, only its first continuation byte may have a narrowed range. The range
        // then resets to 80..BF for the rest of the sequence.
        if (c < low_ || c > high_) return fail("invalid string: ill-formed UTF-8 byte; last read: '" + lastRead() + "'");
        low_ = 0x80;
        high_ = 0xBF;
        --continuation_;
        return keep(ch);
    }
    if (hexDigits_ >= 0) {
        const int digit = hexValue(ch);
        if (digit < 0) return fail("invalid string: '\\u' must be followed by 4 hex digits; last read: '" + lastRead() + "'");
        // The four hex digits build the code unit from its most significant digit down.
        codeUnit_ = codeUnit_ * 16 + static_cast<std::uint32_t>(digit);
        if (++hexDigits_ < 4) return true;
        hexDigits_ = -1;
        std::uint32_t codePoint = codeUnit_;
        if (needLowSurrogate_) {
            if (codeUnit_ < 0xDC00 || codeUnit_ > 0xDFFF) {
                return fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
            }
            needLowSurrogate_ = false;
            codePoint = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (codeUnit_ - 0xDC00);
        } else if (codeUnit_ >= 0xD800 && codeUnit_ <= 0xDBFF) {
            highSurrogate_ = codeUnit_;
            needLowSurrogate_ = true;
            return true;
        } else if (codeUnit_ >= 0xDC00 && codeUnit_ <= 0xDFFF) {
            return fail("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
        }
        // Leaves room for the longest UTF-8 encoding before appending, because `appendUtf8` writes
        // to the token directly without going through `keep`.
        if (token_.size() + 4 > maxTokenBytes_) {
            tokenTooLong_ = true;
            return false;
        }
        appendUtf8(token_, codePoint);
        return true;
    }
    if (escaped_) {
        escaped_ = false;
        if (needLowSurrogate_ && ch != 'u') {
            return fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
        }
        switch (ch) {
            case '"': return keep('"');
            case '\\': return keep('\\');
            case '/': return keep('/');
            case 'b': return keep('\b');
            case 'f': return keep('\f');
            case 'n': return keep('\n');
            case 'r': return keep('\r');
            case 't': return keep('\t');
            case 'u':
                hexDigits_ = 0;
                codeUnit_ = 0;
                return true;
            default: return fail("invalid string: forbidden character after backslash; last read: '" + lastRead() + "'");
        }
    }
    if (needLowSurrogate_ && ch != '\\') {
        return fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
    }
    if (ch == '\\') {
        escaped_ = true;
        return true;
    }
    if (ch == '"') return endString();
    // Raw control bytes below 0x20 are refused; they are only valid inside a string when escaped.
    if (c < 0x20) {
        char text[64];
        std::snprintf(text, sizeof text, "invalid string: control character U+%04X must be escaped", c);
        return fail(text);
    }
    if (c >= 0x80) {
        // The lead byte of a UTF-8 sequence (RFC 3629): how many bytes follow, and the range of
        // the first of them where it is narrower than 80..BF.
        if (c >= 0xC2 && c <= 0xDF) {
            continuation_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            continuation_ = 2;
            if (c == 0xE0) low_ = 0xA0;
            if (c == 0xED) high_ = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            continuation_ = 3;
            if (c == 0xF0) low_ = 0x90;
            if (c == 0xF4) high_ = 0x8F;
        } else {
            return fail("invalid string: ill-formed UTF-8 byte; last read: '" + lastRead() + "'");
        }
    }
    return keep(ch);
}

bool JsonStreamParser::endString() {
    lexing_ = Lexing::Between;
    // Keys and values share one lexer, and the grammar state decides which event the string
    // raises.
    if (expect_ == Expect::FirstKey || expect_ == Expect::Key) {
        if (!events_.key(token_)) return false;
        expect_ = Expect::Colon;
        return true;
    }
    if (!events_.string(token_)) return false;
    return valueDone();
}

// Takes `c` when it continues the number; otherwise the number ends before it.
bool JsonStreamParser::numberByte(char c, bool& consumed) {
    consumed = true;
    // The first switch takes the byte if it extends the number. Otherwise the second switch
    // decides whether the number may legally end in its current state. "1." followed by "]" fails
    // there, while "1.5" followed by "]" ends.
    switch (num_) {
        case Num::Minus:
            if (isDigit(c)) {
                num_ = c == '0' ? Num::Zero : Num::Int;
                return keep(c);
            }
            break;
        case Num::Zero:
        case Num::Int:
            if (num_ == Num::Int && isDigit(c)) return keep(c);
            if (c == '.') {
                num_ = Num::Dot;
                isFloat_ = true;
                return keep(c);
            }
            if (c == 'e' || c == 'E') {
                num_ = Num::Exp;
                isFloat_ = true;
                return keep(c);
            }
            break;
        case Num::Dot:
        case Num::Frac:
            if (isDigit(c)) {
                num_ = Num::Frac;
                return keep(c);
            }
            if (num_ == Num::Frac && (c == 'e' || c == 'E')) {
                num_ = Num::Exp;
                return keep(c);
            }
            break;
        case Num::Exp:
            if (c == '+' || c == '-') {
                num_ = Num::ExpSign;
                return keep(c);
            }
            if (isDigit(c)) {
                num_ = Num::ExpDigits;
                return keep(c);
            }
            break;
        case Num::ExpSign:
        case Num::ExpDigits:
            if (isDigit(c)) {
                num_ = Num::ExpDigits;
                return keep(c);
            }
            break;
    }
    consumed = false;
    switch (num_) {
        case Num::Minus: return fail("invalid number; expected digit after '-'; last read: '" + lastRead() + c + "'");
        case Num::Dot: return fail("invalid number; expected digit after '.'; last read: '" + lastRead() + c + "'");
        case Num::Exp:
            return fail("invalid number; expected '+', '-', or digit after exponent; last read: '" + lastRead() + c + "'");
        case Num::ExpSign:
            return fail("invalid number; expected digit after exponent sign; last read: '" + lastRead() + c + "'");
        default: return endNumber();
    }
}

bool JsonStreamParser::endNumber() {
    lexing_ = Lexing::Between;
    const char* first = token_.data();
    const char* last = first + token_.size();
    bool accepted = false;
    // A number with no fraction or exponent is tried as a signed 64-bit value when it is negative,
    // otherwise as an unsigned 64-bit value. "18446744073709551616" does not fit and falls through
    // to a double.
    if (!isFloat_) {
        if (token_[0] == '-') {
            std::int64_t value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) {
                if (!events_.number_integer(value)) return false;
                accepted = true;
            }
        } else {
            std::uint64_t value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) {
                if (!events_.number_unsigned(value)) return false;
                accepted = true;
            }
        }
    }
    if (!accepted) {  // a fraction, an exponent, or an integer too long for 64 bits
        double value = 0.0;
        const auto result = std::from_chars(first, last, value);
        // Out-of-range values split two ways. Overflow sets `error_` directly and stops. Underflow
        // becomes a signed zero, so "-1e-400" yields -0.0.
        if (result.ec == std::errc::result_out_of_range) {
            if (overflows(token_)) {
                error_ = "[json.exception.out_of_range.406] number overflow parsing '" + lastRead() + "'";
                return false;
            }
            value = token_[0] == '-' ? -0.0 : 0.0;
        } else if (result.ec != std::errc()) {
            return fail("invalid number; last read: '" + lastRead() + "'");
        }
        // The callback also receives the source text, so it sees the digits as written.
        if (!events_.number_float(value, token_)) return false;
    }
    return valueDone();
}

bool JsonStreamParser::literalByte(char c) {
    // The mismatched byte is appended first, so the message shows it. For "tru " the message shows
    // "tru ".
    if (c != literal_[literalAt_]) {
        token_ += c;
        return fail("invalid literal; last read: '" + lastRead() + "'");
    }
    token_ += c;
    // The spelling is null-terminated, so reaching '\0' means the whole literal matched.
    if (literal_[++literalAt_] != '\0') return true;
    lexing_ = Lexing::Between;
    bool going = false;
    switch (literal_[0]) {
        case 't': going = events_.boolean(true); break;
        case 'f': going = events_.boolean(false); break;
        default: going = events_.null(); break;
    }
    return going && valueDone();
}

// The next expectation comes from the innermost open container. At the top level it is End, so a
// second value, as in "1 2", is refused.
bool JsonStreamParser::valueDone() {
    if (open_.empty()) {
        expect_ = Expect::End;
    } else {
        expect_ = open_.back() ? Expect::AfterMember : Expect::AfterValue;
    }
    return true;
}

bool JsonStreamParser::openContainer(bool isObject) {
    // The depth is checked before the callback runs. With `maxDepth_` 2, the third "[" in "[[["
    // fails.
    if (open_.size() >= maxDepth_) {
        return fail("nested deeper than " + std::to_string(maxDepth_) + " levels");
    }
    // -1 signals that the element count is unknown.
    if (!(isObject ? events_.start_object(static_cast<std::size_t>(-1))
                   : events_.start_array(static_cast<std::size_t>(-1)))) {
        return false;
    }
    open_.push_back(isObject);
    expect_ = isObject ? Expect::FirstKey : Expect::FirstValue;
    return true;
}

bool JsonStreamParser::closeContainer(bool isObject) {
    // After a comma the state is Value or Key, not one of these. That makes a trailing comma such
    // as "[1,]" an error.
    const bool fits = isObject ? (expect_ == Expect::FirstKey || expect_ == Expect::AfterMember)
                               : (expect_ == Expect::FirstValue || expect_ == Expect::AfterValue);
    if (!fits) return unexpected(isObject ? "'}'" : "']'");
    open_.pop_back();
    if (!(isObject ? events_.end_object() : events_.end_array())) return false;
    return valueDone();
}

// Describes what `expect_` allows, for use in error messages.
std::string JsonStreamParser::expected() const {
    switch (expect_) {
        case Expect::Value: return "'[', '{', or a literal";
        case Expect::FirstValue: return "'[', '{', ']', or a literal";
        case Expect::AfterValue: return "',' or ']'";
        case Expect::FirstKey: return "string literal or '}'";
        case Expect::Key: return "string literal";
        case Expect::Colon: return "':'";
        case Expect::AfterMember: return "',' or '}'";
        case Expect::End: return "end of input";
    }
    return "";
}

// The end of the token read so far, short enough for a message.
std::string JsonStreamParser::lastRead() const {
    // A 50-byte token is shown as "..." followed by its last 40 bytes.
    constexpr std::size_t kMost = 40;
    if (token_.size() <= kMost) return token_;
    return "..." + token_.substr(token_.size() - kMost);
}

bool JsonStreamParser::unexpected(const std::string& token) {
    return fail("unexpected " + token + "; expected " + expected());
}

// Always returns false, so callers can write `return fail(...)`. The context phrase is chosen from
// `expect_`, the grammar state at the moment of failure.
bool JsonStreamParser::fail(const std::string& what) {
    const char* context = expect_ == Expect::Key || expect_ == Expect::FirstKey ? "object key"
                          : expect_ == Expect::Colon                          ? "object separator"
                                                                              : "value";
    error_ = "[json.exception.parse_error.101] parse error at line " + std::to_string(line_) + ", column " +
             std::to_string(column_) + ": syntax error while parsing " + context + " - " + what;
    stopped_ = true;
    return false;
}
