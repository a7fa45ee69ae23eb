#pragma once

#include "core/identity/FrameSequenceNumber.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace ov {

/// One action of the debug menu that writes diagnostic output.
struct DebugProbe {
    /// Dump a picture frame: the one with this number, or the next one when absent.
    struct FrameDump {
        std::optional<FrameSequenceNumber> frame;
        bool operator==(const FrameDump&) const = default;
    };
    /// Snapshot the windows, of the named computer when given.
    struct WindowSnapshot {
        std::optional<std::string> computer;
        bool operator==(const WindowSnapshot&) const = default;
    };
    struct DebugDecode {
        bool operator==(const DebugDecode&) const = default;
    };
    struct FrameTrace {
        bool isEnabled = false;
        bool operator==(const FrameTrace&) const = default;
    };
    /// The Display account facts.
    struct AccountFacts {
        bool operator==(const AccountFacts&) const = default;
    };
    /// Tinting of BC7 tiles.
    struct TileTint {
        bool isEnabled = false;
        bool operator==(const TileTint&) const = default;
    };
    /// The BC7 GPU probe.
    struct BC7Probe {
        bool operator==(const BC7Probe&) const = default;
    };

    using Case = std::variant<FrameDump, WindowSnapshot, DebugDecode, FrameTrace, AccountFacts, TileTint, BC7Probe>;

    Case value;

    bool operator==(const DebugProbe&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::DebugProbe> {
    std::size_t operator()(const ov::DebugProbe& probe) const noexcept;
};
