#pragma once

#include "application/registry/RegistryBoard.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/session/MobileWaitingState.h"
#include "ports/identity/PeerAdvertiser.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>

namespace ov {

/// The waiting screen of a touch display: why no computer has appeared yet (local network access
/// denied, Wi-Fi off, no computer found within 20 s), from the advertisement's outcome, Wi-Fi, the
/// presence of sessions, the user's "try again" and a no-computer timer. The board's waiting
/// statuses follow every input.
///
/// Promises: nothing happens before `begin`, which the registry calls only on a touch display
/// (never on this one); at most one no-computer timer runs, re-armed only when the deadline
/// changes. Not thread-safe: the registry calls it on its
/// strand, and `Later` brings the timer's step back there.
class WaitingScreen {
public:
    using Later = std::function<Task<void>(MonotonicInstant at, std::function<asio::awaitable<void>()> work)>;

    WaitingScreen(RegistryBoard& board, ClockService& clock, Later later);

    bool hasBegun() const noexcept { return state_.has_value(); }
    const std::optional<MobileWaitingState>& state() const noexcept { return state_; }

    /// Shows the waiting screen from the facts known now; later calls do nothing.
    void begin(bool wifiAvailable, const AdvertisementStatus& advertisement, bool anySession);
    void followAdvertisement(const AdvertisementStatus& status);
    void followWifi(bool available);
    /// The user's "try again": the 20 s wait starts over while no computer is there.
    void findComputerAgain();
    void sessionsChanged(bool any);

private:
    void reduce(MobileWaitingState::Input input);
    void arm(std::optional<MonotonicInstant> deadline);

    RegistryBoard& board_;
    ClockService& clock_;
    Later later_;
    std::optional<MobileWaitingState> state_;
    Task<void> timer_;
};

} // namespace ov
