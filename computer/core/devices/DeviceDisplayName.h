#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// A display's own name made fit to name a virtual device on this computer. The name comes from
/// the display, so it is cleaned like every peer name (no control, line-separator or
/// bidirectional-control characters, trimmed, at most 64 characters) and also capped in bytes,
/// by whole characters, before any system list shows it.
struct DeviceDisplayName {
    static constexpr std::size_t maximumBytes = 128;

    /// Empty when nothing is left.
    static std::string clean(std::string_view name);
};

} // namespace ov
