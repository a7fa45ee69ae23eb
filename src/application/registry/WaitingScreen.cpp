/*
 * Passes each input through `reduce`, which advances the state, publishes its statuses to the
 * board and re-arms the timer if the deadline moved. The timer's expiry comes back as one more
 * input. Until `begin` creates the state, inputs are dropped.
 */
#include "application/registry/WaitingScreen.h"

namespace ov {

namespace {
using Kind = MobileWaitingState::Input::Kind;
} // namespace

WaitingScreen::WaitingScreen(RegistryBoard& board, ClockService& clock, Later later)
    : board_(board), clock_(clock), later_(std::move(later)) {}

void WaitingScreen::begin(bool wifiAvailable, const AdvertisementStatus& advertisement, bool anySession) {
    if (state_) {
        return;
    }
    // Must come before the calls below, which go through `reduce` and would be ignored without a
    // state.
    state_.emplace(clock_.now());
    followWifi(wifiAvailable);
    followAdvertisement(advertisement);
    sessionsChanged(anySession);
    // `reduce` arms only on a changed deadline, so the one the state was created with needs this
    // call.
    arm(state_->waitDeadline);
}

void WaitingScreen::followAdvertisement(const AdvertisementStatus& status) {
    if (std::holds_alternative<AdvertisementStatus::Registered>(status.value)) {
        reduce({Kind::advertisementSucceeded});
    } else if (const auto* refused = std::get_if<AdvertisementStatus::Refused>(&status.value);
               refused && refused->refusal == AdvertisementRefusal::localNetworkDenied) {
        reduce({Kind::advertisementDenied});
    }
    // A refusal by the system, no advertisement or one being registered says nothing of the network.
}

void WaitingScreen::followWifi(bool available) { reduce({Kind::wifiAvailable, available}); }

void WaitingScreen::findComputerAgain() { reduce({Kind::tryAgain}); }

void WaitingScreen::sessionsChanged(bool any) { reduce({Kind::sessionsChanged, any}); }

void WaitingScreen::reduce(MobileWaitingState::Input input) {
    if (!state_) {
        return;
    }
    const auto before = state_->waitDeadline;
    state_->reduce(input, clock_.now());
    board_.setWaitingStatuses(state_->statuses());
    if (state_->waitDeadline != before) {
        arm(state_->waitDeadline);
    }
}

void WaitingScreen::arm(std::optional<MonotonicInstant> deadline) {
    // Assigning an empty task cancels the earlier wait, so none is left running even when there is
    // no new deadline.
    timer_ = {};
    if (!deadline) {
        return;
    }
    timer_ = later_(*deadline, [this]() -> asio::awaitable<void> {
        // The running timer is done: what the step re-arms must not cancel it under its own feet.
        static_cast<void>(timer_.release());
        reduce({Kind::waitEnded});
        co_return;
    });
}

} // namespace ov
