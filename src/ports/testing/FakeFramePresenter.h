#pragma once

#include "ports/stage/StageSurface.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ov::testing {

/// A frame presenter that keeps what it was given and reports back when the test says so, on the
/// attached queue (nothing before `attach`); the output is held weakly.
class FakeFramePresenter final : public FramePresenter {
public:
    void attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) override;
    void present(DisplaySample sample) override;
    void flush(bool removingPicture) override;

    /// Reports the picture shown; false before `attach`.
    bool reportPresented(PresentedFrame frame);
    bool reportNeedsFreshPicture(PresenterRecovery recovery);

    std::vector<DisplaySample> presented() const;
    /// Each flush's `removingPicture`, in order.
    std::vector<bool> flushes() const;
    bool isAttached() const;

private:
    template <class Call>
    bool post(Call call);

    mutable std::mutex mutex_;
    asio::any_io_executor queue_;
    std::weak_ptr<FramePresenterOutput> output_;
    std::vector<DisplaySample> presented_;
    std::vector<bool> flushes_;
};

/// An overlay presenter that keeps every call: an overlay alone (or its removal) or an overlay
/// shown together with a video sample.
class FakeOverlayPresenter final : public OverlayPresenter {
public:
    struct Call {
        std::optional<OverlayPicture> overlay;
        std::optional<DisplaySample> then;
    };

    void present(std::optional<OverlayPicture> overlay) override;
    void present(OverlayPicture overlay, DisplaySample then) override;

    std::vector<Call> calls() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace ov::testing
