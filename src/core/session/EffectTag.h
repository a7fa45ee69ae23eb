#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Generation.h"

#include <cstdint>
#include <limits>
#include <string>

namespace ov {

using SessionStateGeneration = Generation<GenerationSubject::SessionState>;

struct EffectID {
    std::uint64_t value = 0;
    friend constexpr auto operator<=>(const EffectID&, const EffectID&) = default;
};

/// Stamped on every effect a session reducer returns. A timer firing is acted on only when it brings
/// back the tag of the timer's current arming, so firings for a superseded state are dropped.
struct EffectTag {
    EffectID id;
    SessionStateGeneration generation;

    /// "17@0": the id, the at sign and the generation.
    std::string description() const {
        return std::to_string(id.value) + "@" + std::to_string(generation.value());
    }

    friend constexpr bool operator==(const EffectTag&, const EffectTag&) = default;
};

/// Issues strictly increasing tags within one session; the generation moves on when the session ends.
struct EffectTagIssuer {
    std::uint64_t lastID = 0;
    SessionStateGeneration generation;

    constexpr EffectTag issue() noexcept {
        if (lastID != std::numeric_limits<std::uint64_t>::max()) {
            ++lastID;
        }
        return EffectTag{EffectID{lastID}, generation};
    }
    constexpr void advanceGeneration() noexcept { generation = generation.next(); }

    friend constexpr bool operator==(const EffectTagIssuer&, const EffectTagIssuer&) = default;
};

/// An action with the tag it was emitted under.
template <typename Action>
struct SessionEffect {
    EffectTag tag;
    Action action;

    friend bool operator==(const SessionEffect&, const SessionEffect&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::EffectID> {
    std::size_t operator()(const ov::EffectID& id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
template <>
struct std::hash<ov::EffectTag> {
    std::size_t operator()(const ov::EffectTag& tag) const noexcept { return ov::hashValues(tag.id, tag.generation); }
};
template <>
struct std::hash<ov::EffectTagIssuer> {
    std::size_t operator()(const ov::EffectTagIssuer& issuer) const noexcept {
        return ov::hashValues(issuer.lastID, issuer.generation);
    }
};
template <typename Action>
struct std::hash<ov::SessionEffect<Action>> {
    std::size_t operator()(const ov::SessionEffect<Action>& effect) const noexcept {
        return ov::hashValues(effect.tag.id, effect.tag.generation, effect.action);
    }
};
