#pragma once

// The real program on a screen of the test's own (ProgramOnScreen), its widgets read from outside
// through the accessibility bus as a screen reader reads them, and pressed the same way. Skipped,
// with why, where the accessibility bus is not installed.

#include "app/e2e/AccessibleDesk.h"
#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::e2e {

class ProgramReadOnScreen : public ProgramOnScreen {
protected:
    explicit ProgramReadOnScreen(std::string folder, std::string screenSize = "1280x800x24")
        : ProgramOnScreen(std::move(folder), std::move(screenSize)) {}

    void SetUp() override {
        if (!AccessibleDesk::isInstalled()) {
            GTEST_SKIP() << "the accessibility bus is not installed (package at-spi2-core): the widgets are not read";
        }
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        widgets = std::make_unique<AccessibleDesk>();
        ASSERT_FALSE(widgets->sessionAddress().empty()) << "the session bus did not start";
        program->setEnvironment("DBUS_SESSION_BUS_ADDRESS", widgets->sessionAddress());
        program->setEnvironment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void TearDown() override {
        ProgramOnScreen::TearDown();
        widgets.reset();
    }

    /// The first accessible object `matches` takes, once one is there.
    template <class Match>
    std::optional<AccessibleNode> awaitNode(Match matches, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::optional<AccessibleNode> found;
        sandbox::eventually(
            [&] {
                for (const auto& node : widgets->read()) {
                    if (matches(node)) {
                        found = node;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    /// The names of the objects of `role` in the window `window`.
    std::vector<std::string> namesIn(int window, const std::string& role) {
        std::vector<std::string> names;
        for (const auto& node : widgets->read()) {
            if (node.window == window && node.role == role) {
                names.push_back(node.name);
            }
        }
        return names;
    }

    std::unique_ptr<AccessibleDesk> widgets;
};

} // namespace ov::e2e
