#pragma once

// The desktops the window tests read the program's windows on: a 1280 x 800 and a 1920 x 1080
// screen, each under openbox and without a window manager.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ov::e2e {

struct Desk {
    bool managed;
    int width;
    int height;
    std::string screenSize() const { return std::to_string(width) + "x" + std::to_string(height) + "x24"; }
};

inline void PrintTo(const Desk& desk, std::ostream* out) {
    *out << (desk.managed ? "openbox " : "no window manager ") << desk.width << "x" << desk.height;
}

/// Every desktop, for a parameterised suite.
inline auto everyDesk() {
    return ::testing::Values(Desk{true, 1280, 800}, Desk{false, 1280, 800}, Desk{true, 1920, 1080},
                             Desk{false, 1920, 1080});
}

/// A test's name for its desktop: "underOpenbox1280x800", "withoutWindowManager1920x1080".
inline std::string deskName(const ::testing::TestParamInfo<Desk>& info) {
    return std::string(info.param.managed ? "underOpenbox" : "withoutWindowManager") + std::to_string(info.param.width) +
           "x" + std::to_string(info.param.height);
}

} // namespace ov::e2e
