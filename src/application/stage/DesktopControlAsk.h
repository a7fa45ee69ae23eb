#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {

/// The claim the stage's desktop-control question asks about: the hub's number for the claim, the
/// asking computer's name and the identity key it named, and whether it proved that key. The
/// user's answer names the claim, so a yes reaches only the claim the question showed, never a
/// later one of another computer that took the same name.
struct DesktopControlAsk {
    std::int64_t claim = 0;
    std::string name;
    /// The identity key's bytes, as the computer named it.
    std::vector<std::uint8_t> key;
    /// A files connection of the same session proved the key; otherwise it is only stated.
    bool isKeyProven = false;

    friend bool operator==(const DesktopControlAsk&, const DesktopControlAsk&) = default;
};

} // namespace ov
