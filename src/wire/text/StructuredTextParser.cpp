/*
 * Parses a byte span holding one JSON object into structured values by recursive descent, in a
 * single forward pass. object() drives it: parseObject and parseValue call each other for nested
 * content, and the string, number and literal routines consume the leaves. They share one cursor,
 * position_, which a routine finds on the first byte of its construct and leaves just past the
 * last. Faults go through fail(), which throws with a byte offset, so no partial result is
 * returned. Text is checked as UTF-8 while strings are scanned.
 */
#include "wire/text/StructuredTextParser.h"

#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

constexpr bool isBlank(std::uint8_t b) noexcept { return b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0D; }
constexpr bool isDigit(std::uint8_t b) noexcept { return b >= '0' && b <= '9'; }

// Returns -1 for a byte that is no hex digit, which parseHexQuad tests before shifting the digit
// in.
constexpr int hexValue(std::uint8_t b) noexcept {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate half; appendEscape ensures this by
// joining pairs and refusing lone halves. For example, 0x1F600 takes the last branch and gives F0
// 9F 98 80.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Always throws, so the code after a failed check may rely on the condition it tested.
void StructuredTextParser::fail(TextFault fault, std::int64_t offset) { throw WireError::malformedText(fault, offset); }

// Peeks without moving the cursor. Reading at the end of input raises unexpectedEnd, so callers
// can compare the result without a bounds check of their own.
std::uint8_t StructuredTextParser::current() const {
    if (position_ >= static_cast<std::int64_t>(input_.size())) {
        fail(TextFault::unexpectedEnd, position_);
    }
    return input_[static_cast<std::size_t>(position_)];
}

void StructuredTextParser::skipBlanks() noexcept {
    const auto end = static_cast<std::int64_t>(input_.size());
    while (position_ < end && isBlank(input_[static_cast<std::size_t>(position_)])) {
        ++position_;
    }
}

StructuredObject StructuredTextParser::object(std::span<const std::uint8_t> body) {
    StructuredTextParser parser(body);
    parser.skipBlanks();
    const auto end = static_cast<std::int64_t>(body.size());
    // The end is tested here rather than through current(), so an empty or all-blank body reports
    // notAnObject instead of unexpectedEnd.
    if (parser.position_ >= end || body[static_cast<std::size_t>(parser.position_)] != '{') {
        fail(TextFault::notAnObject, parser.position_);
    }
    // The outermost object counts as depth 1.
    StructuredObject result = parser.parseObject(1);
    // Only blanks may follow the closing brace; a second value or stray byte is refused at its own
    // offset.
    parser.skipBlanks();
    if (parser.position_ < end) {
        fail(TextFault::trailingBytes, parser.position_);
    }
    return result;
}

StructuredObject StructuredTextParser::parseObject(int depth) {
    // Checked before anything is consumed, so the offset is that of the opening brace. The limit
    // also bounds the recursion, and with it the stack that nested input can use.
    if (depth > maximumDepth) {
        fail(TextFault::tooDeep, position_);
    }
    ++position_;
    StructuredObject object;
    skipBlanks();
    // The empty object is settled here, because the loop below insists on a key. That is also why
    // a comma directly before the closing brace fails as unexpectedByte.
    if (current() == '}') {
        ++position_;
        return object;
    }
    while (true) {
        skipBlanks();
        if (current() != '"') {
            fail(TextFault::unexpectedByte, position_);
        }
        // Remembers the opening quote, since the cursor is past the value by the time a duplicate
        // is found.
        const std::int64_t keyOffset = position_;
        std::string key = parseString();
        skipBlanks();
        if (current() != ':') {
            fail(TextFault::unexpectedByte, position_);
        }
        ++position_;
        skipBlanks();
        StructuredValue value = parseValue(depth);
        // The value is parsed before the duplicate test, so a fault inside it is reported first.
        auto [it, inserted] = object.members.try_emplace(std::move(key), std::move(value));
        if (!inserted) {
            fail(TextFault::duplicateKey, keyOffset);
        }
        skipBlanks();
        const std::uint8_t next = current();
        ++position_;
        if (next == ',') {
            continue;
        }
        if (next == '}') {
            return object;
        }
        // The cursor has already stepped over the byte, hence the minus one to point at it.
        fail(TextFault::unexpectedByte, position_ - 1);
    }
}

// Chooses the parser from the first byte. The depth passed in is that of the enclosing container,
// so only objects and arrays add one; scalars never count towards the limit.
StructuredValue StructuredTextParser::parseValue(int depth) {
    const std::uint8_t b = current();
    switch (b) {
        case '"': return StructuredValue{parseString()};
        case '{': return StructuredValue{parseObject(depth + 1)};
        case '[': {
            // Arrays are parsed in place rather than by parseObject, so they need their own depth
            // test before recursing.
            if (depth + 1 > maximumDepth) {
                fail(TextFault::tooDeep, position_);
            }
            ++position_;
            StructuredValue::Array elements;
            skipBlanks();
            if (current() == ']') {
                ++position_;
                return StructuredValue{std::move(elements)};
            }
            while (true) {
                skipBlanks();
                // After a comma a value is required: for "[1,]" the closing bracket reaches the
                // default case and fails as unexpectedByte.
                elements.push_back(parseValue(depth + 1));
                skipBlanks();
                const std::uint8_t next = current();
                ++position_;
                if (next == ',') {
                    continue;
                }
                if (next == ']') {
                    return StructuredValue{std::move(elements)};
                }
                fail(TextFault::unexpectedByte, position_ - 1);
            }
        }
        case 't': parseLiteral("true"); return StructuredValue{true};
        case 'f': parseLiteral("false"); return StructuredValue{false};
        case 'n': parseLiteral("null"); return StructuredValue{Null{}};
        default:
            if (b == '-' || isDigit(b)) {
                return parseNumber();
            }
            fail(TextFault::unexpectedByte, position_);
    }
}

void StructuredTextParser::parseLiteral(std::string_view literal) {
    const auto start = static_cast<std::size_t>(position_);
    // The length is compared first, so the loop cannot read past the input. A short tail such as
    // "tru" gives unexpectedEnd, and both faults carry the offset of the literal's first byte.
    if (input_.size() - start < literal.size()) {
        fail(TextFault::unexpectedEnd, position_);
    }
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (input_[start + i] != static_cast<std::uint8_t>(literal[i])) {
            fail(TextFault::unexpectedByte, position_);
        }
    }
    position_ += static_cast<std::int64_t>(literal.size());
}

// Requires at least one digit, so "1." and "1e+" are refused. The fault points to the start of the
// whole number, not to the place where the digit is lacking.
void StructuredTextParser::skipDigits(std::int64_t numberStart) {
    const auto end = static_cast<std::int64_t>(input_.size());
    if (position_ >= end || !isDigit(input_[static_cast<std::size_t>(position_)])) {
        fail(TextFault::invalidNumber, numberStart);
    }
    while (position_ < end && isDigit(input_[static_cast<std::size_t>(position_)])) {
        ++position_;
    }
}

StructuredValue StructuredTextParser::parseNumber() {
    const std::int64_t start = position_;
    const auto end = static_cast<std::int64_t>(input_.size());
    auto at = [&](std::int64_t i) { return input_[static_cast<std::size_t>(i)]; };
    const bool negative = at(position_) == '-';
    if (negative) {
        ++position_;
    }
    if (position_ >= end || !isDigit(at(position_))) {
        fail(TextFault::invalidNumber, start);
    }
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller then meets
    // the 1 where it expects a comma or closing byte.
    if (at(position_) == '0') {
        ++position_;
    } else {
        while (position_ < end && isDigit(at(position_))) {
            const std::uint64_t digit = at(position_) - '0';
            std::uint64_t next = 0;
            // Once an overflow is seen the arithmetic stops, but the digits are still consumed so
            // that the syntax check continues. 18446744073709551615 still fits; one more sets
            // tooLarge.
            if (!tooLarge && (__builtin_mul_overflow(magnitude, 10u, &next) || __builtin_add_overflow(next, digit, &next))) {
                tooLarge = true;
            } else if (!tooLarge) {
                magnitude = next;
            }
            ++position_;
        }
    }
    // A fraction or exponent makes the number an OtherNumber even when its value is whole, as in
    // 1.0 or 1e2.
    bool other = tooLarge;
    if (position_ < end && at(position_) == '.') {
        ++position_;
        skipDigits(start);
        other = true;
    }
    if (position_ < end && (at(position_) == 'e' || at(position_) == 'E')) {
        ++position_;
        if (position_ < end && (at(position_) == '+' || at(position_) == '-')) {
            ++position_;
        }
        skipDigits(start);
        other = true;
    }
    if (other) {
        return StructuredValue{OtherNumber{}};
    }
    // The sign is kept apart from the magnitude, so "-0" arrives as negative with magnitude 0 and
    // readers must test for zero before the sign.
    return StructuredValue{StructuredInteger{negative, magnitude}};
}

// Reads exactly four hex digits. Faults name the backslash that began the escape, which is why the
// caller passes its offset.
std::uint32_t StructuredTextParser::parseHexQuad(std::int64_t escapeStart) {
    if (static_cast<std::int64_t>(input_.size()) - position_ < 4) {
        fail(TextFault::invalidEscape, escapeStart);
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(input_[static_cast<std::size_t>(position_)]);
        if (digit < 0) {
            fail(TextFault::invalidEscape, escapeStart);
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
        ++position_;
    }
    return value;
}

std::string StructuredTextParser::parseString() {
    ++position_;
    const auto end = static_cast<std::int64_t>(input_.size());
    // Plain bytes are not copied one at a time: runStart marks where the pending run begins, and
    // the run is copied at an escape or at the closing quote.
    std::int64_t runStart = position_;
    std::string buffer;
    bool escaped = false;
    auto appendRun = [&] {
        buffer.append(reinterpret_cast<const char*>(input_.data()) + runStart, static_cast<std::size_t>(position_ - runStart));
    };
    while (true) {
        if (position_ >= end) {
            fail(TextFault::unterminatedString, end);
        }
        const std::uint8_t b = input_[static_cast<std::size_t>(position_)];
        if (b == '"') {
            // Without escapes the string is one run and is built straight from the input, leaving
            // the buffer unused.
            if (!escaped) {
                std::string run(reinterpret_cast<const char*>(input_.data()) + runStart,
                                static_cast<std::size_t>(position_ - runStart));
                ++position_;
                return run;
            }
            appendRun();
            ++position_;
            return buffer;
        }
        if (b == '\\') {
            appendRun();
            escaped = true;
            appendEscape(buffer);
            // appendEscape has moved the cursor past the escape, so the next run starts there and
            // the escape's raw bytes are not copied.
            runStart = position_;
            continue;
        }
        if (b < 0x20) {
            fail(TextFault::controlCharacter, position_);
        }
        if (b < 0x80) {
            ++position_;
            continue;
        }
        skipMultiByteSequence();
    }
}

void StructuredTextParser::appendEscape(std::string& buffer) {
    const auto end = static_cast<std::int64_t>(input_.size());
    auto at = [&](std::int64_t i) { return input_[static_cast<std::size_t>(i)]; };
    const std::int64_t escapeStart = position_;
    // A backslash as the last byte leaves the string open, so this reports unterminatedString
    // rather than a bad escape.
    if (position_ + 1 >= end) {
        fail(TextFault::unterminatedString, end);
    }
    const std::uint8_t e = at(position_ + 1);
    position_ += 2;
    switch (e) {
        case '"': case '\\': case '/': buffer.push_back(static_cast<char>(e)); break;
        case 'b': buffer.push_back('\x08'); break;
        case 'f': buffer.push_back('\x0C'); break;
        case 'n': buffer.push_back('\x0A'); break;
        case 'r': buffer.push_back('\x0D'); break;
        case 't': buffer.push_back('\x09'); break;
        case 'u': {
            std::uint32_t u = parseHexQuad(escapeStart);
            // A low surrogate may only come second in a pair, so one met first is refused.
            if (u >= 0xDC00 && u <= 0xDFFF) {
                fail(TextFault::invalidEscape, escapeStart);
            }
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (end - position_ < 2 || at(position_) != '\\' || at(position_ + 1) != 'u') {
                    fail(TextFault::invalidEscape, escapeStart);
                }
                position_ += 2;
                const std::uint32_t low = parseHexQuad(escapeStart);
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail(TextFault::invalidEscape, escapeStart);
                }
                // Joins both halves: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
                u = 0x10000 + (u - 0xD800) * 1024 + (low - 0xDC00);
            }
            appendUtf8(buffer, u);
            break;
        }
        default: fail(TextFault::invalidEscape, escapeStart);
    }
}

// Validates one non-ASCII character and steps over it; the bytes stay in the run that parseString
// copies later. Faults give the offset of the lead byte.
void StructuredTextParser::skipMultiByteSequence() {
    const auto end = static_cast<std::int64_t>(input_.size());
    auto at = [&](std::int64_t i) { return input_[static_cast<std::size_t>(i)]; };
    const std::uint8_t b = at(position_);
    // The lead byte gives the total length and the range of the second byte.
    int length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b == 0xE0) {
        // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates
        // (after ED) and code points above 0x10FFFF (after F4).
        length = 3; low = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        length = 3;
    } else if (b == 0xED) {
        length = 3; high = 0x9F;
    } else if (b == 0xF0) {
        length = 4; low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        length = 4;
    } else if (b == 0xF4) {
        length = 4; high = 0x8F;
    } else {
        fail(TextFault::invalidUTF8, position_);
    }
    // Must come before the continuation bytes are read, as the sequence may be cut off by the end
    // of input.
    if (end - position_ < length) {
        fail(TextFault::invalidUTF8, position_);
    }
    const std::uint8_t second = at(position_ + 1);
    if (second < low || second > high) {
        fail(TextFault::invalidUTF8, position_);
    }
    for (int i = 2; i < length; ++i) {
        const std::uint8_t later = at(position_ + i);
        if (later < 0x80 || later > 0xBF) {
            fail(TextFault::invalidUTF8, position_);
        }
    }
    position_ += length;
}

}  // namespace ov::wire
