#pragma once

#include "core/common/EnumTokens.h"

#include <cstdint>

namespace ov::computer {

/// The window switcher's state machine. The caller arms it when the switcher's shortcut is
/// recognised (and starts its own show delay), reports every later event, holds the returned
/// phase and carries out the returned command. A choice being carried out is never abandoned:
/// in `picking` only `settled` is heard.
enum class SwitcherPhase : std::uint8_t { idle, armed, shown, picking };

enum class SwitcherInput : std::uint8_t { step, delayElapsed, released, pick, cancel, settled };

enum class SwitcherCommand : std::uint8_t { none, show, showAndStep, step, quickPick, pick, cancel };

struct SwitcherTransition {
    SwitcherPhase phase = SwitcherPhase::idle;
    SwitcherCommand command = SwitcherCommand::none;

    friend constexpr bool operator==(const SwitcherTransition&, const SwitcherTransition&) = default;
};

/// The phase to hold next and the command to carry out.
constexpr SwitcherTransition next(SwitcherPhase phase, SwitcherInput input) noexcept {
    using P = SwitcherPhase;
    using I = SwitcherInput;
    using C = SwitcherCommand;
    switch (phase) {
    case P::idle:
        return {P::idle, C::none};
    case P::armed:
        switch (input) {
        case I::step:
            return {P::shown, C::showAndStep};
        case I::delayElapsed:
            return {P::shown, C::show};
        case I::released:
        case I::pick:
            return {P::picking, C::quickPick};
        case I::cancel:
            return {P::idle, C::cancel};
        case I::settled:
            return {P::armed, C::none};
        }
        break;
    case P::shown:
        switch (input) {
        case I::step:
            return {P::shown, C::step};
        case I::released:
        case I::pick:
            return {P::picking, C::pick};
        case I::cancel:
            return {P::idle, C::cancel};
        case I::delayElapsed:
        case I::settled:
            return {P::shown, C::none};
        }
        break;
    case P::picking:
        return input == I::settled ? SwitcherTransition{P::idle, C::none} : SwitcherTransition{P::picking, C::none};
    }
    return {phase, C::none};
}

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::SwitcherPhase> {
    static constexpr std::array<std::string_view, 4> tokens{"idle", "armed", "shown", "picking"};
};
template <> struct ov::EnumTokens<ov::computer::SwitcherInput> {
    static constexpr std::array<std::string_view, 6> tokens{"step",   "delayElapsed", "released",
                                                            "pick",   "cancel",       "settled"};
};
template <> struct ov::EnumTokens<ov::computer::SwitcherCommand> {
    static constexpr std::array<std::string_view, 7> tokens{"none",      "show", "showAndStep", "step",
                                                            "quickPick", "pick", "cancel"};
};
