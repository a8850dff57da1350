#pragma once
// A JSON parser (RFC 8259, no comments) fed the text chunk by chunk, reporting each value to a
// SAX handler as it completes. Between tokens it holds nothing but the open containers' kinds:
// blanks, brackets and separators are consumed as they go by, and only the string or number
// being read is kept, refused beyond a given length. So what it holds is bounded whatever the
// text, and every error names the line and column of the text as it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class JsonStreamParser {
public:
    using Events = nlohmann::json_sax<nlohmann::json>;

    // `maxTokenBytes`: the longest string or number taken; `maxDepth`: containers open at once.
    JsonStreamParser(Events& events, std::size_t maxTokenBytes, std::size_t maxDepth);

    // Parses the next piece of text. False once parsing has stopped: a handler returned false,
    // the text is not JSON (error()), or a token is too long (refusal()).
    bool feed(const char* text, std::size_t size);
    // The text has ended: false unless it held exactly one complete value.
    bool finish();

    // The parse error, in the form "[json.exception.parse_error.101] parse error at line L,
    // column C: ..."; empty when there was none.
    const std::string& error() const { return error_; }
    // Set when a string or number was longer than the token limit.
    bool tokenTooLong() const { return tokenTooLong_; }
    // Bytes of the text other than the blanks between tokens, so far.
    std::uint64_t significantBytes() const { return significant_; }

private:
    enum class Expect : std::uint8_t {
        Value,        // the document's value, an array element after ',' or an object member's value
        FirstValue,   // after '[': a value or ']'
        AfterValue,   // in an array: ',' or ']'
        FirstKey,     // after '{': a key or '}'
        Key,          // after ',' in an object
        Colon,        // after a key
        AfterMember,  // in an object: ',' or '}'
        End,          // the document is complete: only blanks
    };
    enum class Lexing : std::uint8_t { Between, String, Number, Literal };

    bool step(char c);
    bool startToken(char c);
    bool stringByte(unsigned char c);
    bool numberByte(char c, bool& consumed);
    bool literalByte(char c);
    bool endString();
    bool endNumber();
    bool valueDone();
    bool structural(char c);
    bool openContainer(bool isObject);
    bool closeContainer(bool isObject);
    bool fail(const std::string& what);
    bool unexpected(const std::string& token);
    bool keep(char c);
    std::string expected() const;
    std::string lastRead() const;
    bool stopped() const { return stopped_; }

    Events& events_;
    std::size_t maxTokenBytes_;
    std::size_t maxDepth_;
    std::vector<bool> open_;  // per open container: is it an object
    Expect expect_ = Expect::Value;
    Lexing lexing_ = Lexing::Between;
    std::string token_;  // the string (decoded) or number being read
    std::size_t tokenBytes_ = 0;  // its length in the text
    // String state: an escape, its \u digits, a pending high surrogate, UTF-8 continuation bytes.
    bool escaped_ = false;
    int hexDigits_ = -1;  // -1: not in \u; else digits read so far
    std::uint32_t codeUnit_ = 0;
    std::uint32_t highSurrogate_ = 0;
    bool needLowSurrogate_ = false;
    int continuation_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;  // the next continuation byte's range
    // Number state, after the grammar of RFC 8259.
    enum class Num : std::uint8_t { Minus, Zero, Int, Dot, Frac, Exp, ExpSign, ExpDigits };
    Num num_ = Num::Int;
    bool isFloat_ = false;
    // Literal state: the literal expected and how much of it was read.
    const char* literal_ = nullptr;
    std::size_t literalAt_ = 0;
    bool bomChecked_ = false;
    std::size_t bomAt_ = 0;
    // Where the parser is in the text: the line (from 1) and the byte in it (from 1).
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t significant_ = 0;
    bool stopped_ = false;
    bool tokenTooLong_ = false;
    std::string error_;
};
