#pragma once

#include <cstdint>
#include <span>

#include "wire/text/StructuredValue.h"

namespace ov::wire {

enum class TextFault : std::uint8_t;

/// The strict parser of every JSON body on the wire. The top level must be an object,
/// nesting stops at 16 levels, duplicate keys are refused, strings are well-formed
/// UTF-8, and a number keeps its value only when it is an integer that fits in 64 bits.
/// One forward pass; the first fault throws `WireError::malformedText` with its offset.
/// It sets no size limit of its own: bodies are bounded by their kind before they get here.
class StructuredTextParser {
public:
    static constexpr int maximumDepth = 16;

    /// Parses a whole body. Throws `WireError`.
    static StructuredObject object(std::span<const std::uint8_t> body);

private:
    explicit StructuredTextParser(std::span<const std::uint8_t> input) : input_(input) {}

    std::uint8_t current() const;
    void skipBlanks() noexcept;
    [[noreturn]] static void fail(TextFault fault, std::int64_t offset);
    StructuredObject parseObject(int depth);
    StructuredValue parseValue(int depth);
    std::string parseString();
    /// The escape at the position, decoded onto `buffer` (a surrogate pair as one code point).
    void appendEscape(std::string& buffer);
    /// Past one whole, well-formed multi-byte UTF-8 sequence at the position.
    void skipMultiByteSequence();
    void parseLiteral(std::string_view literal);
    StructuredValue parseNumber();
    void skipDigits(std::int64_t numberStart);
    std::uint32_t parseHexQuad(std::int64_t escapeStart);

    std::span<const std::uint8_t> input_;
    std::int64_t position_ = 0;
};

}  // namespace ov::wire
