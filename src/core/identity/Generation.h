#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace ov {

/// What a `Generation` counts. Tags only.
namespace GenerationSubject {
struct CaptureConfiguration {}; ///< a computer's picture capture configuration
struct Connection {};           ///< a connection
struct SessionState {};         ///< a display session's state, stamped on timers and started work
struct SoundStream {};          ///< a sound stream
} // namespace GenerationSubject

/// A counter that tells the current state of something from answers belonging to a superseded one.
/// `next` stops at the largest value rather than wrapping, so a stale answer can never look current.
template <typename Subject>
class Generation {
public:
    constexpr Generation() noexcept = default;
    constexpr explicit Generation(std::uint64_t value) noexcept : value_(value) {}

    static constexpr Generation initial() noexcept { return Generation(0); }

    constexpr std::uint64_t value() const noexcept { return value_; }
    constexpr Generation next() const noexcept {
        return Generation(value_ == std::numeric_limits<std::uint64_t>::max() ? value_ : value_ + 1);
    }

    constexpr auto operator<=>(const Generation&) const noexcept = default;

    std::string description() const { return std::to_string(value_); }

private:
    std::uint64_t value_ = 0;
};

} // namespace ov

template <typename Subject>
struct std::hash<ov::Generation<Subject>> {
    std::size_t operator()(ov::Generation<Subject> g) const noexcept {
        return std::hash<std::uint64_t>{}(g.value());
    }
};
