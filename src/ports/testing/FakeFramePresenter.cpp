/*
 * Records what presenters are asked to show and lets the test send the presenter's callbacks.
 * Calls to present and flush only append to lists under the mutex, and the getters return copies,
 * so a test can inspect them while work goes on. Both report methods go through post, which
 * delivers on the attached executor. The overlay presenter has no output and only records.
 */
#include "ports/testing/FakeFramePresenter.h"

#include <asio/post.hpp>

namespace ov::testing {

void FakeFramePresenter::attach(asio::any_io_executor deliveringOn, std::weak_ptr<FramePresenterOutput> output) {
    const std::lock_guard lock(mutex_);
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
}

void FakeFramePresenter::present(DisplaySample sample) {
    const std::lock_guard lock(mutex_);
    presented_.push_back(std::move(sample));
}

void FakeFramePresenter::flush(bool removingPicture) {
    const std::lock_guard lock(mutex_);
    flushes_.push_back(removingPicture);
}

// Shared path of both reports. True means the call was queued; if the output dies before the
// handler runs, the call is silently dropped.
template <class Call>
bool FakeFramePresenter::post(Call call) {
    const std::lock_guard lock(mutex_);
    if (output_.expired()) {
        return false;
    }
    // asio::post does not run the handler inside this call, so holding mutex_ here cannot deadlock
    // with an output that calls back into the presenter.
    asio::post(queue_, [output = output_, call = std::move(call)] {
        if (const auto living = output.lock()) {
            call(*living);
        }
    });
    return true;
}

bool FakeFramePresenter::reportPresented(PresentedFrame frame) {
    return post([this, frame](FramePresenterOutput& output) { output.framePresenterDidPresent(*this, frame); });
}

bool FakeFramePresenter::reportNeedsFreshPicture(PresenterRecovery recovery) {
    return post([this, recovery](FramePresenterOutput& output) {
        output.framePresenterNeedsFreshPicture(*this, recovery);
    });
}

std::vector<DisplaySample> FakeFramePresenter::presented() const {
    const std::lock_guard lock(mutex_);
    return presented_;
}

std::vector<bool> FakeFramePresenter::flushes() const {
    const std::lock_guard lock(mutex_);
    return flushes_;
}

bool FakeFramePresenter::isAttached() const {
    const std::lock_guard lock(mutex_);
    // Turns false again once the output is destroyed, because only a weak reference is kept.
    return !output_.expired();
}

void FakeOverlayPresenter::present(std::optional<OverlayPicture> overlay) {
    const std::lock_guard lock(mutex_);
    // An empty overlay is recorded too and stands for a removal; the empty second field tells this
    // call from the one that carries a sample.
    calls_.push_back({std::move(overlay), std::nullopt});
}

void FakeOverlayPresenter::present(OverlayPicture overlay, DisplaySample then) {
    const std::lock_guard lock(mutex_);
    calls_.push_back({std::move(overlay), std::move(then)});
}

std::vector<FakeOverlayPresenter::Call> FakeOverlayPresenter::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void FakeOverlayPresenter::clear() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

} // namespace ov::testing
