/*
 * Describes what a computer's stage window shows: a lasting phase, and short toasts laid out as a
 * variant. Both are plain comparable values, built through factories or aggregate initialisation,
 * and both have std::hash specialisations so that they can be keys in unordered containers.
 * Equality and hash are meant to be changed together: whatever a hash reads must also take part in
 * the comparison.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/quality/QualityLevel.h"
#include "core/session/SessionEndCause.h"

#include <optional>
#include <string>
#include <variant>

namespace ov {

/// What a computer's stage window shows.
struct StagePhase {
    enum class Kind { waiting, connecting, connected, computerAsleep, computerLocked, lost };
    Kind kind = Kind::waiting;
    // Stays empty in the phases built by the other factories, because they initialise only the
    // kind. Two lost phases with different causes therefore compare unequal.
    std::optional<LossCause> lossCause; ///< for `lost` only

    static constexpr StagePhase waiting() noexcept { return {Kind::waiting}; }
    static constexpr StagePhase connecting() noexcept { return {Kind::connecting}; }
    static constexpr StagePhase connected() noexcept { return {Kind::connected}; }
    static constexpr StagePhase computerAsleep() noexcept { return {Kind::computerAsleep}; }
    static constexpr StagePhase computerLocked() noexcept { return {Kind::computerLocked}; }
    static constexpr StagePhase lost(LossCause cause) noexcept { return {Kind::lost, cause}; }

    /// The last picture stays up under the loss overlay.
    constexpr bool showsPicture() const noexcept { return kind == Kind::connected || kind == Kind::lost; }
    // Not the same set as showsPicture(): a locked computer still counts as streaming although no
    // picture is shown, while a lost connection keeps its picture but no longer streams. Only
    // connected satisfies both.
    constexpr bool isStreaming() const noexcept { return kind == Kind::connected || kind == Kind::computerLocked; }

    friend constexpr bool operator==(const StagePhase&, const StagePhase&) = default;
};

/// A short message on a computer's stage window.
struct StageToast {
    struct Connected {
        LinkKind link;
        QualityLevel quality;
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct ComputerJoined {
        std::string name;
        ComputerModelFamily modelFamily;
        friend bool operator==(const ComputerJoined&, const ComputerJoined&) = default;
    };
    // The hash below numbers these alternatives by hand, so a third one needs its own branch
    // there.
    std::variant<Connected, ComputerJoined> value;

    friend bool operator==(const StageToast&, const StageToast&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::StagePhase> {
    std::size_t operator()(const ov::StagePhase& p) const noexcept { return ov::hashValues(static_cast<int>(p.kind), p.lossCause); }
};
template <>
struct std::hash<ov::StageToast> {
    std::size_t operator()(const ov::StageToast& t) const noexcept {
        if (const auto* c = std::get_if<ov::StageToast::Connected>(&t.value)) {
            // The leading 0 or 1 marks the alternative, so a Connected toast and a ComputerJoined
            // toast start from different input even if their remaining fields hash alike.
            return ov::hashValues(0, c->link, c->quality);
        }
        const auto& j = std::get<ov::StageToast::ComputerJoined>(t.value);
        return ov::hashValues(1, j.name, j.modelFamily);
    }
};
