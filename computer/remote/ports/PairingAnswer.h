#pragma once

#include "computer/remote/ports/PairingRecords.h"
#include "core/identity/PairingDigits.h"

#include <functional>
#include <variant>

namespace ov {

/// The computer user's answer to a device's pairing request: add it, confirmed by the six digits
/// the user typed; do not add it; or refuse the request.
struct PairingAnswer {
    struct Add {
        PairingDigits digits;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct DontAdd {
        friend bool operator==(DontAdd, DontAdd) = default;
    };
    struct Refuse {
        friend bool operator==(Refuse, Refuse) = default;
    };
    std::variant<Add, DontAdd, Refuse> value;

    static PairingAnswer add(PairingDigits digits) { return {Add{std::move(digits)}}; }
    static PairingAnswer dontAdd() { return {DontAdd{}}; }
    static PairingAnswer refuse() { return {Refuse{}}; }

    friend bool operator==(const PairingAnswer&, const PairingAnswer&) = default;
};

/// What became of an answer: the digits matched and the device is paired, they did not match, or
/// the pairing is over and can no longer be answered.
struct PairingAnswerOutcome {
    struct Matched {
        PairedDevice device;
        friend bool operator==(const Matched&, const Matched&) = default;
    };
    struct WrongDigits {
        friend bool operator==(WrongDigits, WrongDigits) = default;
    };
    struct Over {
        friend bool operator==(Over, Over) = default;
    };
    std::variant<Matched, WrongDigits, Over> value;

    friend bool operator==(const PairingAnswerOutcome&, const PairingAnswerOutcome&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PairingAnswer> {
    std::size_t operator()(const ov::PairingAnswer& answer) const noexcept {
        if (const auto* add = std::get_if<ov::PairingAnswer::Add>(&answer.value)) {
            return std::hash<ov::PairingDigits>{}(add->digits) * 31U + 1U;
        }
        return answer.value.index() + 2U;
    }
};
template <>
struct std::hash<ov::PairingAnswerOutcome> {
    std::size_t operator()(const ov::PairingAnswerOutcome& outcome) const noexcept {
        if (const auto* matched = std::get_if<ov::PairingAnswerOutcome::Matched>(&outcome.value)) {
            return std::hash<ov::PairedDevice>{}(matched->device) * 31U + 1U;
        }
        return outcome.value.index() + 2U;
    }
};
