/*
 * Tracks three independent findings and turns them into status lines for the waiting screen.
 * Inputs pass through `reduce` together with the current instant, and `statuses` reads the
 * resulting flags. There is no timer inside: the owner has to send `waitEnded` once `waitDeadline`
 * is reached, because time passing alone changes nothing.
 */
#pragma once

#include "core/session/MobileStatus.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <vector>

namespace ov {

/// What a touch display's waiting screen shows: local network access denied, Wi-Fi off, or no
/// computer found within 20 s of waiting.
struct MobileWaitingState {
    static constexpr TimeSpan noComputerWait = TimeSpan::seconds(20L);

    struct Input {
        enum class Kind { advertisementSucceeded, advertisementDenied, wifiAvailable, sessionsChanged, tryAgain, waitEnded };
        Kind kind = Kind::tryAgain;
        bool flag = false; ///< `wifiAvailable`: available; `sessionsChanged`: any session
        friend constexpr bool operator==(const Input&, const Input&) = default;
    };

    bool isLocalNetworkDenied = false;
    bool isWifiOff = false;
    bool hasFoundNoComputer = false;
    // Empty when no wait is running: during a session, or once the wait has ended without a
    // computer.
    std::optional<MonotonicInstant> waitDeadline;
    bool hasSession = false;

    explicit MobileWaitingState(MonotonicInstant waitingSince) : waitDeadline(waitingSince + noComputerWait) {}

    void reduce(const Input& input, MonotonicInstant now) {
        using K = Input::Kind;
        switch (input.kind) {
        case K::advertisementSucceeded: isLocalNetworkDenied = false; break;
        case K::advertisementDenied: isLocalNetworkDenied = true; break;
        case K::wifiAvailable: isWifiOff = !input.flag; break;
        case K::sessionsChanged:
            if (input.flag) {
                hasFoundNoComputer = false;
                waitDeadline.reset();
            } else if (hasSession) {
                // Only the step from a session to none starts a wait, so a repeated report of no
                // session does not push the deadline back. A session gone at 50 s gives a deadline
                // of 70 s.
                waitDeadline = now + noComputerWait; // the last session just went
            }
            // Set last, because the branch above needs the previous value.
            hasSession = input.flag;
            break;
        case K::tryAgain:
            hasFoundNoComputer = false;
            // During a session there is nothing to wait for, so trying again starts no wait.
            waitDeadline = hasSession ? std::nullopt : std::optional<MonotonicInstant>(now + noComputerWait);
            break;
        case K::waitEnded:
            // Drops a `waitEnded` left over from an earlier wait: with the deadline at 70 s, one
            // at 65 s changes nothing and one at 70 s counts.
            if (waitDeadline && now >= *waitDeadline) {
                waitDeadline.reset();
                hasFoundNoComputer = true;
            }
            break;
        }
    }

    // Several lines can apply at once, in this fixed order; an empty result means there is nothing
    // to report.
    std::vector<MobileStatus> statuses() const {
        std::vector<MobileStatus> result;
        if (isLocalNetworkDenied) {
            result.push_back(MobileStatus::of(MobileStatus::Kind::localNetworkDenied));
        }
        if (isWifiOff) {
            result.push_back(MobileStatus::of(MobileStatus::Kind::wifiOff));
        }
        if (hasFoundNoComputer) {
            result.push_back(MobileStatus::of(MobileStatus::Kind::noComputerFound));
        }
        return result;
    }

    friend bool operator==(const MobileWaitingState&, const MobileWaitingState&) = default;
};

/// The waiting screen's background: opaque black.
struct WaitingScreenBackground {
    // Not constructible, as it only groups constants.
    WaitingScreenBackground() = delete;
    static constexpr double red = 0;
    static constexpr double green = 0;
    static constexpr double blue = 0;
    static constexpr double alpha = 1;
};

} // namespace ov
