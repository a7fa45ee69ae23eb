/*
 * Reads an XML property list into a PropertyList tree and writes such a tree back as XML. Parsing
 * is one forward pass: Reader moves a single position through the text, parseValue() calls itself
 * for dictionaries and arrays, and the first mismatch makes the whole parse give none. Writing
 * mirrors this with writeValue(), which appends to one string and gives up on a value that has no
 * XML form here. Dates pass through the calendar helpers at the top, which both directions share.
 * A dictionary is two parallel lists, so keys and values must be added together and keep their
 * order.
 */
#include "core/account/PropertyList.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace ov {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
    // The year is counted from March, so that a leap day falls at its end and does not shift the
    // other months. January 1970 thus belongs to year 1969.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so negative years are lowered first to get the floor;
    // otherwise yearOfEra could be negative.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The 153-based term gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves the zero to 1970-01-01. For that date:
    // era 4, dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    std::int64_t year, month, day;
};
// The inverse of daysFromCivil(), with the same March-based year and the same floor division for
// days before the first era.
constexpr Civil civilFromDays(std::int64_t days) noexcept {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March: 0 is March, 10 and 11 are January and February, which the lines
    // below map back to 1 and 2 and move to the next calendar year.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp + (mp < 10 ? 3 : -9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Subtracted from Unix seconds to get the count that a WallClockDate is built from.
constexpr double secondsOf2001 = WallClockDate::unixEpochOffset;

std::optional<WallClockDate> parseDate(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    // Takes digits only, so a sign or a space inside a field fails. With at most four digits the
    // value cannot overflow.
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        for (std::size_t index = at; index < at + length; ++index) {
            if (text[index] < '0' || text[index] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[index] - '0');
        }
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // A second of 60 is let through for leap seconds and runs into the next minute: 23:59:60
    // becomes 00:00:00 of the following day.
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day);
    // A day beyond the end of its month comes back as an early day of the next one: 30 February
    // 2023 returns as 2 March, and 2 differs from 30.
    if (civilFromDays(days).day != *day) {
        return std::nullopt; // 31 April and the like
    }
    const double unix = static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second);
    return WallClockDate(unix - secondsOf2001);
}

std::optional<std::string> formatDate(WallClockDate date) {
    // Rounds down, also before 1970: -0.5 becomes -1, written as 1969-12-31T23:59:59Z.
    const double unix = std::floor(date.unixSeconds());
    // Years 1 to 9999 only: the four-digit form has no room for others.
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) {
        return std::nullopt;
    }
    const auto seconds = static_cast<std::int64_t>(unix);
    // Floor division, so that secondOfDay is never negative: for -1 the day is -1 and secondOfDay
    // is 86399.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    const Civil civil = civilFromDays(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", civil.year, civil.month, civil.day, secondOfDay / 3600,
                       secondOfDay / 60 % 60, secondOfDay % 60);
}

// Quotes need no escape because the results are written as element text, not inside attributes.
void escapeInto(std::string& out, std::string_view text) {
    for (const char character : text) {
        switch (character) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(character);
        }
    }
}

// Expects a code point already checked by the caller: no surrogate and nothing above 0x10ffff, so
// four bytes are enough. For example, 0x20ac takes the three-byte branch and gives e2 82 ac.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3f)));
    }
}

// Holds a view of the text and the position reached, which only moves forward and never passes the
// end; substr() would throw beyond it. The text must outlive the reader. Since document() starts
// at the current position and does not reset it, each text needs its own reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<PropertyList> document() {
        skipMisc();
        if (!consumeTagStart("plist")) {
            return std::nullopt;
        }
        // Skips the attributes of the root tag unread, so its version is not checked.
        if (!skipPast(">")) {
            return std::nullopt;
        }
        skipMisc();
        auto value = parseValue(0);
        if (!value) {
            return std::nullopt;
        }
        skipMisc();
        // Exactly one value is allowed: a second one stands where the closing tag must be and
        // fails the parse.
        if (!consume("</plist>")) {
            return std::nullopt;
        }
        skipMisc();
        // Anything but white space, comments and the like after the root element refuses the
        // document.
        return at_ == text_.size() ? value : std::nullopt;
    }

private:
    bool consume(std::string_view literal) {
        if (text_.substr(at_, literal.size()) == literal) {
            at_ += literal.size();
            return true;
        }
        return false;
    }
    bool consumeTagStart(std::string_view name) {
        if (text_.substr(at_, 1 + name.size()) == fmt::format("<{}", name)) {
            const std::size_t after = at_ + 1 + name.size();
            // The name must end here, so that a longer tag name starting with the same letters
            // does not match. The position stays on this character for the caller.
            if (after < text_.size() && (text_[after] == '>' || text_[after] == ' ' || text_[after] == '/' ||
                                         text_[after] == '\t' || text_[after] == '\n' || text_[after] == '\r')) {
                at_ = after;
                return true;
            }
        }
        return false;
    }
    bool skipPast(std::string_view literal) {
        const auto found = text_.find(literal, at_);
        if (found == std::string_view::npos) {
            return false;
        }
        at_ = found + literal.size();
        return true;
    }
    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // White space, the XML declaration, a document type and comments.
    void skipMisc() {
        // Loops because these pieces may follow each other in any number; it returns at the first
        // thing that is none of them.
        for (;;) {
            skipSpace();
            if (text_.substr(at_, 2) == "<?") {
                if (!skipPast("?>")) {
                    // An unterminated piece uses up the rest of the text, so the next tag the
                    // caller expects is not found and the parse fails.
                    at_ = text_.size();
                }
            } else if (text_.substr(at_, 4) == "<!--") {
                if (!skipPast("-->")) {
                    at_ = text_.size();
                }
            } else if (text_.substr(at_, 9) == "<!DOCTYPE") {
                // An internal subset (entity definitions) is refused by leaving the bracket unread.
                const auto close = text_.find('>', at_);
                const auto bracket = text_.find('[', at_);
                // A bracket after the closing '>' belongs to later content and does not count.
                // Returning without moving makes the caller's next match fail on the declaration.
                if (close == std::string_view::npos || (bracket != std::string_view::npos && bracket < close)) {
                    return;
                }
                at_ = close + 1;
            } else {
                return;
            }
        }
    }

    // Text up to the next '<', entities decoded.
    std::optional<std::string> characters() {
        std::string out;
        while (at_ < text_.size() && text_[at_] != '<') {
            if (text_[at_] != '&') {
                out.push_back(text_[at_++]);
                continue;
            }
            const auto end = text_.find(';', at_);
            // Limits the name between '&' and ';' to 11 characters, enough for the longest plain
            // form, "#x10ffff", so a stray '&' does not pair with a distant ';'.
            if (end == std::string_view::npos || end - at_ > 12) {
                return std::nullopt;
            }
            const std::string_view entity = text_.substr(at_ + 1, end - at_ - 1);
            at_ = end + 1;
            if (entity == "amp") {
                out.push_back('&');
            } else if (entity == "lt") {
                out.push_back('<');
            } else if (entity == "gt") {
                out.push_back('>');
            } else if (entity == "quot") {
                out.push_back('"');
            } else if (entity == "apos") {
                out.push_back('\'');
            } else if (entity.size() > 1 && entity[0] == '#') {
                // Only a small x marks hexadecimal; with a capital X the decimal conversion below
                // fails on the letter.
                const bool hex = entity[1] == 'x';
                std::uint32_t codePoint = 0;
                const auto digits = entity.substr(hex ? 2 : 1);
                const auto [ptr, ec] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
                // The digits must be used up entirely and name a character UTF-8 can encode: "#65"
                // gives 'A', while "#65z", "#0" and "#xd800" refuse the document.
                if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty() || codePoint == 0 ||
                    codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
                    return std::nullopt;
                }
                appendUtf8(out, codePoint);
            } else {
                return std::nullopt;
            }
        }
        return out;
    }

    // <name>text</name>, or <name/> for an empty text.
    std::optional<std::string> textElement(std::string_view name) {
        // Tags must match exactly, so an attribute or a space inside one is refused. A comment or
        // CDATA section within the text is refused too, since characters() stops at its '<' and
        // the closing tag does not match. After a failure the position may have moved, so callers
        // give up instead of trying another element.
        if (consume(fmt::format("<{}/>", name))) {
            return std::string();
        }
        if (!consume(fmt::format("<{}>", name))) {
            return std::nullopt;
        }
        auto text = characters();
        if (!text || !consume(fmt::format("</{}>", name))) {
            return std::nullopt;
        }
        return text;
    }

    // One piece: the table of the value elements, one branch an element.
    std::optional<PropertyList> parseValue(int depth) {
        // The root value has depth 0 and each dictionary or array adds one. The limit bounds the
        // recursion, so deeply nested input gives none instead of using up the stack.
        if (depth > PropertyList::maximumDepth) {
            return std::nullopt;
        }
        if (consume("<true/>")) {
            return PropertyList(true);
        }
        if (consume("<false/>")) {
            return PropertyList(false);
        }
        if (consume("<dict/>")) {
            return PropertyList(PropertyListDictionary{});
        }
        if (consume("<array/>")) {
            return PropertyList(PropertyList::Array{});
        }
        if (consume("<dict>")) {
            PropertyListDictionary dictionary;
            // Ends on the closing tag or a failure. At the end of the text no key matches, so an
            // unclosed dictionary cannot loop forever.
            for (;;) {
                skipMisc();
                if (consume("</dict>")) {
                    return PropertyList(std::move(dictionary));
                }
                auto key = textElement("key");
                if (!key) {
                    return std::nullopt;
                }
                skipMisc();
                auto value = parseValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                // Both lists grow only after key and value have been read, which keeps them the
                // same length. A repeated key is kept as a second entry, and find() returns the
                // first.
                dictionary.keys.push_back(std::move(*key));
                dictionary.values.push_back(std::move(*value));
            }
        }
        if (consume("<array>")) {
            PropertyList::Array array;
            for (;;) {
                skipMisc();
                if (consume("</array>")) {
                    return PropertyList(std::move(array));
                }
                auto value = parseValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                array.push_back(std::move(*value));
            }
        }
        // The prefix only selects the branch; textElement() then checks the full tag.
        if (text_.substr(at_, 7) == "<string") {
            auto text = textElement("string");
            return text ? std::optional(PropertyList(std::move(*text))) : std::nullopt;
        }
        if (text_.substr(at_, 8) == "<integer") {
            auto text = textElement("integer");
            if (!text) {
                return std::nullopt;
            }
            std::string_view digits = *text;
            // from_chars() accepts neither leading white space nor a plus sign, so these are
            // removed first.
            while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\n' || digits.front() == '\t')) {
                digits.remove_prefix(1);
            }
            while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\n' || digits.back() == '\t')) {
                digits.remove_suffix(1);
            }
            if (!digits.empty() && digits.front() == '+') {
                digits.remove_prefix(1);
            }
            std::int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // A number outside 64 bits, such as 9223372036854775808, or one with characters left
            // over, such as 0x1F, refuses the document and is not cut short.
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
                return std::nullopt;
            }
            return PropertyList(value);
        }
        if (text_.substr(at_, 5) == "<real") {
            auto text = textElement("real");
            if (!text) {
                return std::nullopt;
            }
            double value = 0;
            const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
            // Unlike integers, reals are not trimmed: a space before or after the number fails the
            // parse.
            if (text->empty() || ec != std::errc() || ptr != text->data() + text->size()) {
                return std::nullopt;
            }
            return PropertyList(value);
        }
        if (text_.substr(at_, 5) == "<date") {
            auto text = textElement("date");
            if (!text) {
                return std::nullopt;
            }
            auto date = parseDate(*text);
            return date ? std::optional(PropertyList(*date)) : std::nullopt;
        }
        if (text_.substr(at_, 5) == "<data") {
            auto text = textElement("data");
            // The text is neither decoded nor checked as base64.
            return text ? std::optional(PropertyList(PropertyListData{std::move(*text)})) : std::nullopt;
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Appends one value, indented by a tab per level. On false, the string is left with a partial
// document, which the caller must drop.
bool writeValue(std::string& out, const PropertyList& list, int depth) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    return std::visit(
        [&](const auto& value) -> bool {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                out += indent + "<string>";
                escapeInto(out, value);
                out += "</string>\n";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += fmt::format("{}<integer>{}</integer>\n", indent, value);
            } else if constexpr (std::is_same_v<T, double>) {
                // Infinity and NaN fail the whole write.
                if (!std::isfinite(value)) {
                    return false;
                }
                out += fmt::format("{}<real>{}</real>\n", indent, value);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += indent + (value ? "<true/>\n" : "<false/>\n");
            } else if constexpr (std::is_same_v<T, WallClockDate>) {
                const auto text = formatDate(value);
                if (!text) {
                    return false;
                }
                out += fmt::format("{}<date>{}</date>\n", indent, *text);
            } else if constexpr (std::is_same_v<T, PropertyListData>) {
                // The text is kept as read, entities decoded, so it may hold markup characters.
                out += indent + "<data>";
                escapeInto(out, value.base64);
                out += "</data>\n";
            } else if constexpr (std::is_same_v<T, PropertyList::Array>) {
                out += indent + "<array>\n";
                for (const auto& element : value) {
                    if (!writeValue(out, element, depth + 1)) {
                        return false;
                    }
                }
                out += indent + "</array>\n";
            } else {
                out += indent + "<dict>\n";
                // Relies on values being as long as keys.
                for (std::size_t index = 0; index < value.keys.size(); ++index) {
                    out += indent + "\t<key>";
                    escapeInto(out, value.keys[index]);
                    out += "</key>\n";
                    if (!writeValue(out, value.values[index], depth + 1)) {
                        return false;
                    }
                }
                out += indent + "</dict>\n";
            }
            return true;
        },
        list.value());
}

} // namespace

bool PropertyListDictionary::operator==(const PropertyListDictionary& other) const {
    // Order counts: the same pairs in a different order compare as unequal.
    return keys == other.keys && values == other.values;
}

const PropertyList* PropertyList::find(std::string_view key) const noexcept {
    const auto* dictionary = as<PropertyListDictionary>();
    // Asking something that is not a dictionary gives the same null as a missing key. A pointer
    // that is returned leads into this object, so do not keep it past a change to the dictionary.
    if (dictionary == nullptr) {
        return nullptr;
    }
    for (std::size_t index = 0; index < dictionary->keys.size(); ++index) {
        if (dictionary->keys[index] == key) {
            return &dictionary->values[index];
        }
    }
    return nullptr;
}

void PropertyList::set(std::string_view key, PropertyList value) {
    auto* dictionary = std::get_if<PropertyListDictionary>(&value_);
    if (dictionary == nullptr) {
        // Does nothing when this is not a dictionary, and the caller is not told.
        return;
    }
    for (std::size_t index = 0; index < dictionary->keys.size(); ++index) {
        if (dictionary->keys[index] == key) {
            // Replaces the first match in place, the same entry find() returns, so the key keeps
            // its position. A new key goes to the end.
            dictionary->values[index] = std::move(value);
            return;
        }
    }
    dictionary->keys.emplace_back(key);
    dictionary->values.push_back(std::move(value));
}

std::optional<PropertyList> PropertyList::parseXML(std::string_view document) { return Reader(document).document(); }

std::optional<std::string> PropertyList::xml() const {
    // This document type has no internal subset, so skipMisc() accepts it when the text is read
    // back.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    if (!writeValue(out, *this, 0)) {
        // The part already written is dropped, so a caller gets a complete document or none.
        return std::nullopt;
    }
    out += "</plist>\n";
    return out;
}

} // namespace ov
