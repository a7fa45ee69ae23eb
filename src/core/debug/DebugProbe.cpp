/*
 * Hashes a debug probe from the kind of action it holds and that action's own data, with 0
 * standing in for kinds that carry none.
 */
#include "core/debug/DebugProbe.h"

#include "core/common/HashCombine.h"
#include "core/common/Overloaded.h"


std::size_t std::hash<ov::DebugProbe>::operator()(const ov::DebugProbe& probe) const noexcept {
    using Probe = ov::DebugProbe;
    const std::size_t payload = std::visit(
        ov::Overloaded{
            [](const Probe::FrameDump& c) { return std::hash<std::optional<ov::FrameSequenceNumber>>{}(c.frame); },
            [](const Probe::WindowSnapshot& c) { return std::hash<std::optional<std::string>>{}(c.computer); },
            [](const Probe::FrameTrace& c) { return std::size_t{c.isEnabled}; },
            [](const Probe::TileTint& c) { return std::size_t{c.isEnabled}; },
            [](const auto&) { return std::size_t{0}; },
        },
        probe.value);
    // The index separates kinds with equal payloads: `DebugDecode` starts from 2 and
    // `AccountFacts` from 4, though both have payload 0.
    std::size_t seed = probe.value.index();
    ov::hashCombine(seed, payload);
    return seed;
}
