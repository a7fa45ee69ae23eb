#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

/// How far this display trusts a computer, lowest first, so steps compare with `<`. Only what a
/// stranger cannot do cheaply lifts a computer: the person's approval, having been seen across
/// runs. A picture that lasted in this run earns a step too, but only the lowest above strangers:
/// a stranger can show a picture for a while.
enum class ComputerStanding : std::uint8_t {
    /// Nothing known but what it stated.
    stranger,
    /// Its picture lasted in this run.
    earned,
    /// Its picture lasted in an earlier run (its peer record says so).
    remembered,
    /// The person approved it for something (files, desktop control, a join), in any run.
    approved,
};

/// Whether a computer of `standing` is one of the person's own: any step above strangers.
constexpr bool isPersons(ComputerStanding standing) noexcept {
    return standing != ComputerStanding::stranger;
}

/// The step as the log says why a computer stands where it does.
constexpr std::string_view standingText(ComputerStanding standing) noexcept {
    switch (standing) {
    case ComputerStanding::stranger:
        return "a stranger";
    case ComputerStanding::earned:
        return "its picture lasted in this run";
    case ComputerStanding::remembered:
        return "its picture lasted in an earlier run";
    case ComputerStanding::approved:
        return "you approved it";
    }
    return "a stranger";
}

} // namespace ov
