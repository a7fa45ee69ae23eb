#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

/// The things the log counts in its sentences.
enum class CountedNoun { computer, hardwareAddress, ipAddress, subnet, router };

/// A count in words, "1 computer" and "2 computers", as the text catalogue's plural rules write it.
/// Services write their counted log lines through it and never name the catalogue itself; the
/// composition root hands the catalogue in. Usable from any thread.
class CountedWords {
public:
    virtual ~CountedWords() = default;
    virtual std::string count(CountedNoun noun, std::int64_t count) const = 0;
};

/// `words`' count when there are words; without them (a service assembled without the catalogue,
/// as in most tests) the number and the noun's plural, whatever the number.
inline std::string countedWords(const CountedWords* words, CountedNoun noun, std::int64_t count) {
    if (words != nullptr) {
        return words->count(noun, count);
    }
    const auto plural = [noun]() -> std::string_view {
        switch (noun) {
        case CountedNoun::computer:
            return "computers";
        case CountedNoun::hardwareAddress:
            return "addresses";
        case CountedNoun::ipAddress:
            return "IP addresses";
        case CountedNoun::subnet:
            return "subnets";
        case CountedNoun::router:
            return "routers";
        }
        return "";
    }();
    return std::to_string(count) + " " + std::string(plural);
}

/// Counts without the catalogue: the number and the noun's plural, whatever the number.
class NoCountedWords final : public CountedWords {
public:
    std::string count(CountedNoun noun, std::int64_t count) const override { return countedWords(nullptr, noun, count); }
};

} // namespace ov
