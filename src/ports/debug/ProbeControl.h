#pragma once

#include "core/common/EnumTokens.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/debug/DebugProbe.h"
#include "core/debug/DebugProbeResult.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <variant>

namespace ov {

/// The kind of a developer probe, whatever its payload.
enum class DebugProbeKind { frameDump, windowSnapshot, debugDecode, frameTrace, accountFacts, tileTint, bc7Probe };

template <>
struct EnumTokens<DebugProbeKind> {
    static constexpr std::array<std::string_view, 7> tokens{"frameDump",    "windowSnapshot", "debugDecode", "frameTrace",
                                                            "accountFacts", "tileTint",       "bc7Probe"};
};

/// The kind of the same name as the probe's case.
DebugProbeKind debugProbeKind(const DebugProbe& probe) noexcept;

enum class ProbeFailure {
    notAvailable,  // cannot run in this build or state
    failed,        // ran and failed
};

template <>
struct EnumTokens<ProbeFailure> {
    static constexpr std::array<std::string_view, 2> tokens{"notAvailable", "failed"};
};

using ProbeFailureError = PortError<ProbeFailure>;

/// What an armed probe reports.
struct ProbeEvent {
    struct OutputWritten {
        DebugProbeResult result;
        friend bool operator==(const OutputWritten&, const OutputWritten&) = default;
    };
    /// The probe waits for a picture that does not depend on earlier ones.
    struct StandAloneFrameNeeded {
        DebugProbeKind kind;
        friend bool operator==(const StandAloneFrameNeeded&, const StandAloneFrameNeeded&) = default;
    };
    struct Failed {
        DebugProbeKind kind;
        ProbeFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<OutputWritten, StandAloneFrameNeeded, Failed> value;

    friend bool operator==(const ProbeEvent&, const ProbeEvent&) = default;
};

/// Arms developer probes for a debug menu. The display ships without one.
class ProbeControl {
public:
    virtual ~ProbeControl() = default;
    /// Arms or runs the probe; throws `ProbeFailureError`.
    virtual asio::awaitable<void> arm(DebugProbe probe) = 0;
    /// The results of armed probes.
    virtual AsyncQueue<ProbeEvent> events() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::DebugProbeKind> : ov::TokenHash<ov::DebugProbeKind> {};
template <>
struct std::hash<ov::ProbeFailure> : ov::TokenHash<ov::ProbeFailure> {};
template <>
struct std::hash<ov::ProbeEvent> {
    std::size_t operator()(const ov::ProbeEvent& event) const noexcept;
};
