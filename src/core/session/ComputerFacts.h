#pragma once

#include "core/common/HashCombine.h"
#include "core/display/DisplayPanel.h"
#include "core/format/PeerCapabilities.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"

#include <optional>

namespace ov {

/// What the display learns of a computer when it greets on a connection.
struct ComputerFacts {
    PeerDescription peer;
    LinkKind linkView = LinkKind::unknown; ///< the link as the computer sees it
    bool offersTouch = false;

    friend bool operator==(const ComputerFacts&, const ComputerFacts&) = default;
};

/// What a computer learns of a display (read by the computer role).
struct DisplayFacts {
    PeerDescription peer;
    LinkKind linkView = LinkKind::unknown;
    std::optional<DisplayPanel> panel;
    std::optional<PeerCapabilities> capabilities;

    /// A display that greeted before it could state its panel and its formats.
    bool isProvisional() const noexcept { return !panel || !capabilities; }

    friend bool operator==(const DisplayFacts&, const DisplayFacts&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ComputerFacts> {
    std::size_t operator()(const ov::ComputerFacts& f) const noexcept { return ov::hashValues(f.peer, f.linkView, f.offersTouch); }
};
template <>
struct std::hash<ov::DisplayFacts> {
    std::size_t operator()(const ov::DisplayFacts& f) const noexcept {
        return ov::hashValues(f.peer, f.linkView, f.panel.has_value(), f.capabilities.has_value());
    }
};
