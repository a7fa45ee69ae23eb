/*
 * Each display starts as an active, online one from a single builder, and the main and ours
 * variants switch on one more flag. The installations are fixed values, so a test can write its
 * expected plan as a literal.
 */
#pragma once

#include "computer/core/arrangement/ArrangedDisplay.h"

#include <cstdint>
#include <string>

// Small builders shared by the arrangement tests: displays by number and frame, with the flags a
// case needs switched on by name.
namespace ov::computer::samples {

inline InstallationID installation(std::string_view text) {
    return *InstallationID::fromString(text);
}

// B's text begins with 0A and so sorts before A's E6; the planning tests rely on this where the
// display of the first peer leads.
inline const InstallationID& installationA() {
    static const auto value = installation("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    return value;
}
inline const InstallationID& installationB() {
    static const auto value = installation("0A1B2C3D-0000-4000-8000-00000000000B");
    return value;
}
inline const InstallationID& installationC() {
    static const auto value = installation("FFFFFFFF-0000-4000-8000-00000000000C");
    return value;
}

inline DesktopRect rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return {{x, y}, {w, h}};
}

inline ArrangedDisplay display(std::uint32_t number, DesktopRect frame) {
    ArrangedDisplay d;
    d.display = SystemDisplayID{number};
    d.frame = frame;
    d.isActive = true;
    d.isOnline = true;
    d.name = "Display " + std::to_string(number);
    // The pixel size equals the frame size, so a sample display has a scale of one.
    d.pixelSize = {frame.size.width, frame.size.height};
    return d;
}
inline ArrangedDisplay mainDisplay(std::uint32_t number, DesktopRect frame) {
    auto d = display(number, frame);
    d.isMain = true;
    return d;
}
inline ArrangedDisplay ours(std::uint32_t number, DesktopRect frame) {
    auto d = display(number, frame);
    d.isOurs = true;
    return d;
}

} // namespace ov::computer::samples
