/*
 * Reduces a probe to its kind without the payload, and hashes probe events for unordered
 * containers. Both functions visit a variant and choose a branch by the alternative's type at
 * compile time. The event hash takes in the alternative's index and the payload's fields, the same
 * things equality compares, so equal events hash alike.
 */
#include "ports/debug/ProbeControl.h"

#include "core/common/HashCombine.h"

namespace ov {

DebugProbeKind debugProbeKind(const DebugProbe& probe) noexcept {
    // The probe's cases are declared in the kinds' order.
    static_assert(std::variant_size_v<DebugProbe::Case> == EnumTokens<DebugProbeKind>::tokens.size());
    // The size check alone would accept two swapped cases, so positions 5 and 6, counted from 0,
    // are pinned by type as well.
    static_assert(std::is_same_v<std::variant_alternative_t<5, DebugProbe::Case>, DebugProbe::TileTint>);
    static_assert(std::is_same_v<std::variant_alternative_t<6, DebugProbe::Case>, DebugProbe::BC7Probe>);
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, DebugProbe::FrameDump>) {
                return DebugProbeKind::frameDump;
            } else if constexpr (std::is_same_v<T, DebugProbe::WindowSnapshot>) {
                return DebugProbeKind::windowSnapshot;
            } else if constexpr (std::is_same_v<T, DebugProbe::DebugDecode>) {
                return DebugProbeKind::debugDecode;
            } else if constexpr (std::is_same_v<T, DebugProbe::FrameTrace>) {
                return DebugProbeKind::frameTrace;
            } else if constexpr (std::is_same_v<T, DebugProbe::AccountFacts>) {
                return DebugProbeKind::accountFacts;
            } else if constexpr (std::is_same_v<T, DebugProbe::TileTint>) {
                return DebugProbeKind::tileTint;
            } else {
                // Only BC7Probe gets here. An eighth probe case with no eighth token fails the
                // size check above, but once both are added it would be reported as bc7Probe
                // unless it has its own branch.
                return DebugProbeKind::bc7Probe;
            }
        },
        probe.value);
}

} // namespace ov

std::size_t std::hash<ov::ProbeEvent>::operator()(const ov::ProbeEvent& event) const noexcept {
    // Starting from the index separates events with like payloads: StandAloneFrameNeeded starts
    // from 1 and Failed from 2, even for the same kind.
    std::size_t seed = event.value.index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, ov::ProbeEvent::OutputWritten>) {
                ov::hashCombine(seed, std::hash<ov::DebugProbeResult>{}(payload.result));
            } else if constexpr (std::is_same_v<T, ov::ProbeEvent::StandAloneFrameNeeded>) {
                ov::hashCombine(seed, std::hash<ov::DebugProbeKind>{}(payload.kind));
            } else {
                ov::hashCombine(seed, std::hash<ov::DebugProbeKind>{}(payload.kind));
                ov::hashCombine(seed, std::hash<ov::ProbeFailure>{}(payload.failure));
            }
        },
        event.value);
    return seed;
}
