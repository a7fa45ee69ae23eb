#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::ui::stage_keyboard_mouse_facts_test {
namespace {

using namespace testing;
using presentation::testing::stageWindow;

/// The forwarder as the stage sees it: each time it is told the facts changed, it reads them, as
/// the real one does for its refresh pass.
class FactsReadingForwarder final : public StageKeyboardMouseFacade {
public:
    void attach(std::function<KeyboardMouseWindowFacts()> facts,
                std::function<void(KeyboardMousePresentation)>) override {
        facts_ = std::move(facts);
    }
    void factsChanged() override { read.push_back(facts_()); }

    std::vector<KeyboardMouseWindowFacts> read;

private:
    std::function<KeyboardMouseWindowFacts()> facts_;
};

TEST(StageKeyboardMouseFactsTest, TheForwarderIsToldOnceTheStageWindowHasSettledInFullScreen) {
    ShellScene scene;
    FactsReadingForwarder forwarder;
    scene.shell->attachKeyboardMouse(forwarder);
    scene.shell->showStage();
    StageSnapshot snapshot;
    snapshot.windows = {stageWindow(1, "Studio", StagePhase::connected())};
    scene.send(std::move(snapshot));
    ASSERT_TRUE(spinUntil([&] { return scene.shell->windows().isSettledInFullScreen(); }));
    // The end of the change is told on a later turn, once the window has settled its mode.
    ASSERT_TRUE(spinUntil([&] { return !forwarder.read.empty() && forwarder.read.back().isFullScreen; }))
        << "the forwarder last heard of the stage while it was not in full screen; told " << forwarder.read.size()
        << " times";
}

} // namespace
} // namespace ov::ui::stage_keyboard_mouse_facts_test
