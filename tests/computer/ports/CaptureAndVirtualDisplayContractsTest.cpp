// The capture and virtual-display contracts are headers only: these records, built and compared
// here, and a stand-in for each service, are what makes a type error in them break the build.

#include "computer/ports/ComputerCapture.h"
#include "computer/ports/VirtualDisplayContracts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ov::capture_virtual_display_contracts_test {
namespace {

using computer::SystemDisplayID;

// Works for an enumeration that offers allCases, toToken, fromToken and a std::hash. Two cases
// sharing a token would fail the loop, as the token can lead back to just one of them.
template <class E>
void expectTokensRebuildTheirCases() {
    const auto cases = allCases<E>();
    for (const E value : cases) {
        EXPECT_EQ(fromToken<E>(toToken(value)), value) << toToken(value);
    }
    // A token that names no case must give an empty result, not a default case.
    EXPECT_EQ(fromToken<E>("no such case"), std::nullopt);
    // The set drops repeated values, so its size falls below the list's if allCases names a case
    // twice.
    const std::unordered_set<E> distinct(cases.begin(), cases.end());
    EXPECT_EQ(distinct.size(), cases.size()) << "every case hashes into the set once";
}

TEST(CaptureAndVirtualDisplayTokens, EachEnumerationRebuildsItsCasesFromTheirTokens) {
    expectTokensRebuildTheirCases<StillRefusal>();
    expectTokensRebuildTheirCases<TileEncodeDropReason>();
    expectTokensRebuildTheirCases<TileEncoderFailure>();
    expectTokensRebuildTheirCases<VirtualDisplayPresence>();
    expectTokensRebuildTheirCases<MirrorLifetime>();
    expectTokensRebuildTheirCases<DisplayLayoutChangeKind>();
    EXPECT_EQ(toToken(TileEncodeDropReason::everyTileInvalidated), "everyTileInvalidated");
    EXPECT_EQ(toToken(DisplayLayoutChangeKind::desktopShapeChanged), "desktopShapeChanged");
}

TEST(CaptureRecords, RecordsCompareByEveryField) {
    CaptureRequest request;
    request.display = SystemDisplayID{7};
    request.outputSize = PixelSize{1920, 1080};
    request.generation = CaptureGeneration(3);
    request.excludedWindows = {11, 12};
    // Starts as a full copy, so the later inequality can come only from the one excluded window
    // removed from it.
    CaptureRequest other = request;
    EXPECT_EQ(request, other);
    other.excludedWindows.pop_back();
    EXPECT_NE(request, other);

    // Started and Reattached carry the same generation here. The events still differ, so the
    // comparison looks at which alternative is held as well as at its contents.
    const FrameSourceEvent started{FrameSourceEvent::Started{CaptureGeneration(3)}};
    EXPECT_EQ(started, (FrameSourceEvent{FrameSourceEvent::Started{CaptureGeneration(3)}}));
    EXPECT_NE(started, (FrameSourceEvent{FrameSourceEvent::Reattached{CaptureGeneration(3)}}));

    EXPECT_EQ(CursorEvent{CursorEvent::ImageUnavailable{}}, CursorEvent{CursorEvent::ImageUnavailable{}});
    const EncoderProbeResult measured{EncoderProbeResult::HardwareAvailable{std::nullopt}};
    EXPECT_EQ(measured, (EncoderProbeResult{EncoderProbeResult::HardwareAvailable{std::nullopt}}));
    EXPECT_NE(VirtualDevicesOutcome{VirtualDevicesOutcome::Made{}},
              (VirtualDevicesOutcome{VirtualDevicesOutcome::NotMade{SecureScreenGrant::postEvent}}));

    // The record is filled by position, so reordering its fields either breaks this line or
    // changes which one receives 4096. The byteCap check covers the second case.
    TileEncodeRequest encode{TileEncodeJob{TileEncodeJob::SendKept{}}, TileWork{}, 4096, ConnectionGeneration(1), {}};
    EXPECT_TRUE(std::holds_alternative<TileEncodeJob::SendKept>(encode.job.value));
    EXPECT_EQ(encode.byteCap, 4096);
}

TEST(VirtualDisplayRecords, RecordsCompareByEveryFieldAndFailuresSayTheirCase) {
    const VirtualDisplayHandle handle{Uuid(), SystemDisplayID{5}, DesktopColourSpace::displayP3};
    VirtualDisplayHandle moved = handle;
    moved.display = SystemDisplayID{6};
    EXPECT_NE(handle, moved);

    VirtualDisplayModeReading reading;
    reading.current = computer::ObservedDisplayMode{PointSize{1280, 800}, PixelSize{2560, 1600}};
    reading.presence = VirtualDisplayPresence::asleep;
    EXPECT_EQ(VirtualDisplayEvent{VirtualDisplayEvent::ModeReported{reading}},
              VirtualDisplayEvent{VirtualDisplayEvent::ModeReported{reading}});
    EXPECT_NE(VirtualDisplayEvent{VirtualDisplayEvent::Removed{}},
              VirtualDisplayEvent{VirtualDisplayEvent::EnteredMirrorSet{}});

    const ModeSelectionOutcome refused{ModeSelectionOutcome::Kind::refused, -1};
    // Two refusals with different numbers are unequal: the number takes part in the comparison,
    // not just the kind. The outer parentheses are needed because the macro would otherwise split
    // its arguments at the comma inside the braces.
    EXPECT_NE(refused, (ModeSelectionOutcome{ModeSelectionOutcome::Kind::refused, 0}));

    const DisplayLayoutChange change{SystemDisplayID{5}, {DisplayLayoutChangeKind::moved, DisplayLayoutChangeKind::added}};
    EXPECT_EQ(change.kinds.size(), 2u);

    // The text from what() is the case name alone, without the 1001. The number still counts in
    // comparisons, so the same case built without it is unequal.
    const DisplayLayoutFailure rejected(DisplayLayoutFailure::Case::rejected, 1001);
    EXPECT_EQ(std::string_view(rejected.what()), "rejected");
    EXPECT_EQ(std::string_view(DisplayLayoutFailure(DisplayLayoutFailure::Case::displayNotFound).what()),
              "displayNotFound");
    EXPECT_NE(rejected, DisplayLayoutFailure(DisplayLayoutFailure::Case::rejected));

    const BrightnessKeyPress press{computer::BrightnessStep{computer::BrightnessStep::Direction::down, true},
                                   SystemDisplayID{5}};
    EXPECT_EQ(press, press);
}

/// Stand-ins for the services, so that every pure operation of the contracts is declared as it can
/// be implemented.
class StillLid final : public LidControl {
public:
    // Each method is marked override, so a changed signature in the interface stops the build
    // here. A new pure virtual method does so too, since the class would become abstract and could
    // not be created.
    bool isClosed() const override { return false; }
    bool hasLid() const override { return true; }
    void keepAwakeWithLidClosed(bool keep) override { kept = keep; }
    // Records the last request, so that a test can see that the call arrived.
    bool kept = false;
};

class NoCapturedDisplays final : public CapturedDisplays {
public:
    bool isCaptured(SystemDisplayID) const override { return false; }
};

class RefusingStills final : public StillPictureSource {
public:
    // The output is ignored because the refusal is handed back directly as the return value. That
    // is why the test can pass an empty weak pointer.
    std::optional<StillRefusal> takeStill(std::weak_ptr<StillPictureSourceOutput>) override {
        return StillRefusal::notLive;
    }
};

TEST(CaptureAndVirtualDisplayServices, EveryServiceCanBeStoodInFor) {
    StillLid lid;
    // Calls go through the interface pointer to exercise virtual dispatch. The object is also
    // destroyed through it, which relies on LidControl having a virtual destructor. The separate
    // lid object keeps its concrete type so that kept can be read.
    std::unique_ptr<LidControl> asPort = std::make_unique<StillLid>();
    asPort->keepAwakeWithLidClosed(true);
    EXPECT_TRUE(asPort->hasLid());
    EXPECT_FALSE(NoCapturedDisplays().isCaptured(SystemDisplayID{1}));
    EXPECT_EQ(RefusingStills().takeStill({}), StillRefusal::notLive);
    lid.keepAwakeWithLidClosed(true);
    EXPECT_TRUE(lid.kept);
}

} // namespace
} // namespace ov::capture_virtual_display_contracts_test
