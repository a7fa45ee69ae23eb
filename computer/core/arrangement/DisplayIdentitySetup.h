#pragma once

#include "computer/core/arrangement/VirtualDisplayIdentity.h"
#include "computer/core/session/ConnectingStep.h"
#include "core/common/EnumTokens.h"
#include "core/session/ReconnectPolicy.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::computer {

/// Why set-up moved on to a fresh identity.
enum class IdentityChangeReason : std::uint8_t { creationRefused, neverAppeared };
OV_DECLARE_STORED_ENUM(IdentityChangeReason);

/// What the caller does next while setting up a virtual display.
struct IdentitySetupStep {
    enum class Kind : std::uint8_t { retry, useIdentity, fail };
    Kind kind = Kind::retry;
    /// For `retry`: try the same identity again after this span, showing `status`.
    TimeSpan after;
    ConnectingStep status = ConnectingStep::waitingForPreviousSession;
    /// For `useIdentity`: create the display with this identity, for this reason.
    VirtualDisplayIdentity identity;
    IdentityChangeReason because = IdentityChangeReason::creationRefused;
    /// For `fail`: give the connection up.
    SessionFailure failure = SessionFailure::virtualDisplayCreationFailed;

    static IdentitySetupStep retry(TimeSpan after, ConnectingStep status) {
        IdentitySetupStep step;
        step.kind = Kind::retry;
        step.after = after;
        step.status = status;
        return step;
    }
    static IdentitySetupStep useIdentity(VirtualDisplayIdentity identity, IdentityChangeReason because) {
        IdentitySetupStep step;
        step.kind = Kind::useIdentity;
        step.identity = identity;
        step.because = because;
        return step;
    }
    static IdentitySetupStep fail(SessionFailure failure) {
        IdentitySetupStep step;
        step.kind = Kind::fail;
        step.failure = failure;
        return step;
    }

    friend bool operator==(const IdentitySetupStep&, const IdentitySetupStep&) = default;
};

/// Decides, step by step, whether creating a virtual display waits and tries again, moves on to a
/// fresh identity or gives the connection up, and which shift the display's record should keep so
/// that the next connection starts with the fresh identity. Each identity is created at most three
/// times, two seconds apart, and at most three identities are used.
///
/// A shift whose product number would wrap (see `VirtualDisplayIdentity`) is never used: a stored
/// shift beyond it starts from no shift, which is then the shift to store, and when the next shift
/// cannot be made the set-up ends as if every identity had been used.
class DisplayIdentitySetup {
public:
    static constexpr std::int64_t identitiesPerSetup = 3;
    static constexpr std::int64_t attemptsPerIdentity = 3;
    static constexpr TimeSpan attemptInterval = TimeSpan::seconds(2);

    DisplayIdentitySetup(InstallationID installation, DisplayIdentityShift storedShift);

    bool isShiftedForSession() const noexcept { return !(identity_.shift == storedShift_); }
    std::optional<DisplayIdentityShift> shiftToStore() const noexcept;

    IdentitySetupStep creationRefused();
    IdentitySetupStep neverAppeared(bool whileAsleep);
    IdentitySetupStep nothingCapturable() const {
        return IdentitySetupStep::fail(SessionFailure::noCapturableDisplays);
    }

    const InstallationID& installation() const noexcept { return installation_; }
    DisplayIdentityShift storedShift() const noexcept { return storedShift_; }
    const VirtualDisplayIdentity& identity() const noexcept { return identity_; }
    bool hasSeenIdentityThatNeverAppeared() const noexcept { return hasSeenIdentityThatNeverAppeared_; }
    bool hasSeenIdentityThatNeverAppearedAwake() const noexcept { return hasSeenIdentityThatNeverAppearedAwake_; }
    std::int64_t identitiesTried() const noexcept { return identitiesTried_; }
    std::int64_t attemptsOnIdentity() const noexcept { return attemptsOnIdentity_; }

    friend bool operator==(const DisplayIdentitySetup&, const DisplayIdentitySetup&) = default;
    friend struct std::hash<DisplayIdentitySetup>;

private:
    /// The next identity, or none when its shift cannot be made.
    std::optional<VirtualDisplayIdentity> nextIdentity() const noexcept;

    InstallationID installation_;
    DisplayIdentityShift storedShift_;
    VirtualDisplayIdentity identity_;
    bool hasSeenIdentityThatNeverAppeared_ = false;
    bool hasSeenIdentityThatNeverAppearedAwake_ = false;
    std::int64_t identitiesTried_ = 1;
    std::int64_t attemptsOnIdentity_ = 0;
    bool storedShiftRefused_ = false;
};

} // namespace ov::computer

namespace ov {
template <> struct EnumTokens<computer::IdentityChangeReason> {
    static constexpr std::array<std::string_view, 2> tokens{"creationRefused", "neverAppeared"};
};
} // namespace ov

template <> struct std::hash<ov::computer::IdentityChangeReason> : ov::TokenHash<ov::computer::IdentityChangeReason> {};
template <> struct std::hash<ov::computer::IdentitySetupStep> {
    std::size_t operator()(const ov::computer::IdentitySetupStep& s) const noexcept {
        return ov::hashValues(s.kind, s.after, s.status, s.identity, s.because, s.failure);
    }
};
template <> struct std::hash<ov::computer::DisplayIdentitySetup> {
    std::size_t operator()(const ov::computer::DisplayIdentitySetup& s) const noexcept {
        return ov::hashValues(s.installation_, s.storedShift_, s.identity_, s.hasSeenIdentityThatNeverAppeared_,
                              s.hasSeenIdentityThatNeverAppearedAwake_, s.identitiesTried_, s.attemptsOnIdentity_,
                              s.storedShiftRefused_);
    }
};
