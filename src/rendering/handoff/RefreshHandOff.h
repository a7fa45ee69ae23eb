#pragma once

#include "core/concurrency/ClockService.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/stream/RefreshGrid.h"
#include "rendering/MainScheduler.h"
#include "rendering/handoff/HandOffTarget.h"
#include "rendering/refresh/RefreshTimeline.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov::rendering {

/// Decides when each decoded picture of one surface goes to the screen. A picture that would land
/// in the same refresh window as the one before it is held, at most 6 ms, until the next window
/// opens; a newer picture shows a held one at once. Every shown picture is reported with the
/// refresh at which it is estimated to reach the glass and how many earlier pictures it hid. With
/// fills on, the last picture is shown again into the next one or two empty refresh windows. Main
/// thread only.
class RefreshHandOff {
public:
    static constexpr TimeSpan gridMaximumAge = TimeSpan::seconds(std::int64_t{2});
    static constexpr TimeSpan fillLead = TimeSpan::milliseconds(std::int64_t{1});
    static constexpr int fillWindows = 2;

    using WakeMaker = std::function<std::unique_ptr<RefreshWake>(std::function<void()> fired)>;

    /// `timeline` is the owner's and outlives the hand-off.
    RefreshHandOff(std::weak_ptr<HandOffTarget> target, RefreshTimeline& timeline, LatchEdge latch,
                   ClockService& clock, bool holdsForRefresh, bool fillsEmptyWindows, const WakeMaker& makeWake);
    ~RefreshHandOff();
    RefreshHandOff(const RefreshHandOff&) = delete;
    RefreshHandOff& operator=(const RefreshHandOff&) = delete;

    void offer(DisplaySample sample, std::optional<OverlayPicture> overlay);
    void applyOverlay(const std::optional<OverlayPicture>& overlay);
    void flush(bool removingPicture);
    void close();

    bool isHoldingPicture() const noexcept { return waiting_.has_value(); }
    bool hasFill() const noexcept { return fill_.has_value(); }

private:
    struct OfferedFrame {
        DisplaySample sample;
        std::optional<OverlayPicture> overlay;
    };
    struct Fill {
        DisplaySample sample;
        int windowsLeft = fillWindows;
    };

    void show(OfferedFrame frame, bool waited);
    void showWaitingNow();
    void armFill(MonotonicInstant after, const RefreshGrid& grid);
    void fired();

    std::weak_ptr<HandOffTarget> target_;
    RefreshTimeline& timeline_;
    LatchEdge latch_;
    ClockService& clock_;
    bool holdsForRefresh_;
    bool fillsEmptyWindows_;
    std::unique_ptr<RefreshWake> wake_;
    RefreshHandOffPlan plan_;
    std::optional<OfferedFrame> waiting_;
    std::optional<FrameSequenceNumber> lastSequence_;
    std::optional<Fill> fill_;
};

} // namespace ov::rendering
