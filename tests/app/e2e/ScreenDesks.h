#pragma once

// The desktops the window tests read the program's windows on: a 1280 x 800 and a 1920 x 1080
// screen, each under openbox and without a window manager; some tests also under xfwm4 and mutter.

#include "app/e2e/XWindowManager.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ov::e2e {

struct Desk {
    bool managed;
    int width;
    int height;
    /// Which window manager runs, when one does.
    WindowManagerKind windowManager = WindowManagerKind::openbox;
    std::string screenSize() const { return std::to_string(width) + "x" + std::to_string(height) + "x24"; }
    WindowManagerKind kind() const { return managed ? windowManager : WindowManagerKind::none; }
    /// Its part of the names of the files a test keeps (its screenshots, its computers' output):
    /// "openbox-1280x800", "mutter-1920x1080", "bare-1280x800".
    std::string fileName() const {
        return std::string(managed ? programOf(windowManager) : "bare") + "-" + std::to_string(width) + "x" +
               std::to_string(height);
    }
    /// Whether a window of `w` x `h` fills this screen.
    bool isFilledBy(int w, int h) const { return w == width && h == height; }
    /// Whether a window of `w` x `h` is a small window here: under half the screen each way.
    bool isSmall(int w, int h) const { return w < width / 2 && h < height / 2; }
};

inline void PrintTo(const Desk& desk, std::ostream* out) {
    *out << (desk.managed ? std::string(programOf(desk.windowManager)) + " " : "no window manager ") << desk.width
         << "x" << desk.height;
}

/// Every desktop, for a parameterised suite.
inline auto everyDesk() {
    return ::testing::Values(Desk{true, 1280, 800}, Desk{false, 1280, 800}, Desk{true, 1920, 1080},
                             Desk{false, 1920, 1080});
}

/// A test's name for its desktop: "underOpenbox1280x800", "withoutWindowManager1920x1080",
/// "underXfwm4_1280x800".
inline std::string deskName(const ::testing::TestParamInfo<Desk>& info) {
    const Desk& desk = info.param;
    if (!desk.managed) {
        return "withoutWindowManager" + std::to_string(desk.width) + "x" + std::to_string(desk.height);
    }
    const std::string manager = nameOf(desk.windowManager);
    const bool endsInDigit = !manager.empty() && manager.back() >= '0' && manager.back() <= '9';
    return "under" + manager + (endsInDigit ? "_" : "") + std::to_string(desk.width) + "x" +
           std::to_string(desk.height);
}

} // namespace ov::e2e
