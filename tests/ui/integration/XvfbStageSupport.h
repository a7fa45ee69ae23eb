#pragma once

// The stage's screen tests: the shared virtual screen and test pictures, and a presenter output that
// counts what a surface presented.

#include "rendering/support/XvfbScreen.h"

namespace ov::ui::xvfbtest {

using namespace ov::xvfbtest;

/// Counts the pictures a surface presented.
struct CountingPresented final : FramePresenterOutput {
    int presented = 0;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame&) override { ++presented; }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery) override {}
};

} // namespace ov::ui::xvfbtest
