#pragma once

#include <functional>

namespace ov {

/// Whether the other side of a clipboard channel shares its clipboard, as its last state message
/// said. Closed until the other side says otherwise.
struct ClipboardSharingGate {
    bool isOpen = false;

    friend bool operator==(const ClipboardSharingGate&, const ClipboardSharingGate&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardSharingGate> {
    std::size_t operator()(const ov::ClipboardSharingGate& gate) const noexcept { return std::hash<bool>{}(gate.isOpen); }
};
