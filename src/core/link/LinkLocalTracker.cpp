/*
 * Decides when interfaces without link-local addresses are worth reporting and what to say about
 * the cause. The caller feeds `observe` its readings, and `verdict`, `pendingInterfaces` and
 * `pendingSince` carry the state from one call to the next. The hashes at the end follow the value
 * types, so a change to their fields touches both.
 */
#include "core/link/LinkLocalTracker.h"

#include "core/common/HashCombine.h"

#include <fmt/format.h>

#include <algorithm>

namespace ov {

std::vector<std::string> LinkLocalCause::IPv6Off::repairable() const {
    std::vector<std::string> left;
    for (const auto& service : services) {
        // Only `managed` is consulted, not `networkd`: services {A, B, C} with managed {B} leave
        // {A, C}.
        if (std::find(managed.begin(), managed.end(), service) == managed.end()) {
            left.push_back(service);
        }
    }
    return left;
}

LinkLocalCause SecureNeighborState::cause() const {
    // An unread value is an empty optional, which never equals a number, so a half-read state
    // falls through to unknown.
    if (opmode == 1 && opstate == 0) {
        return LinkLocalCause::cgaBroken();
    }
    return LinkLocalCause::unknown();
}

std::string SecureNeighborState::description() const {
    if (!opmode && !opstate) {
        // Nothing of the kind was read (this system has no such state): nothing to tell.
        return {};
    }
    const auto text = [](const std::optional<std::int64_t>& value) {
        return value ? fmt::format("{}", *value) : std::string("?");
    };
    return fmt::format("SEND opmode {}, opstate {}", text(opmode), text(opstate));
}

std::optional<LinkLocalCause> LinkLocalVerdict::cause() const {
    if (const auto* missing = std::get_if<Missing>(&value)) {
        return missing->cause;
    }
    return std::nullopt;
}

void LinkLocalTracker::observe(const std::vector<std::string>& missing, const LinkLocalCause& cause,
                               MonotonicInstant now, bool networkChanged) {
    // A reading with nothing missing ends a wait or a standing verdict at once; there is no delay
    // on the way back to ok.
    if (missing.empty()) {
        verdict = LinkLocalVerdict::ok();
        pendingInterfaces.clear();
        pendingSince.reset();
        return;
    }
    if (verdict.isMissing()) {
        verdict = LinkLocalVerdict::missing(missing, cause);
        return;
    }
    // The lists are compared in order, so the same names in another order also restart the wait.
    if (!pendingSince || networkChanged || pendingInterfaces != missing) {
        pendingInterfaces = missing;
        pendingSince = now;
        return;
    }
    // With 15 seconds of persistence, a gap first seen at second 100 is still pending at 114 and
    // becomes missing at 115.
    if (now - *pendingSince >= persistence) {
        verdict = LinkLocalVerdict::missing(missing, cause);
        pendingSince.reset();
    }
}

} // namespace ov

std::size_t std::hash<ov::LinkLocalCause>::operator()(const ov::LinkLocalCause& cause) const noexcept {
    std::size_t seed = 0;
    ov::hashCombine(seed, cause.value.index());
    // `networkd` takes part in equality but not here; equal causes still hash alike, and those
    // differing only there collide.
    if (const auto* off = std::get_if<ov::LinkLocalCause::IPv6Off>(&cause.value)) {
        ov::hashRange(seed, off->services);
        ov::hashRange(seed, off->managed);
    }
    return seed;
}

std::size_t std::hash<ov::SecureNeighborState>::operator()(const ov::SecureNeighborState& state) const noexcept {
    return ov::hashValues(state.opmode, state.opstate);
}

std::size_t std::hash<ov::LinkLocalVerdict>::operator()(const ov::LinkLocalVerdict& verdict) const noexcept {
    std::size_t seed = 0;
    ov::hashCombine(seed, verdict.value.index());
    if (const auto* missing = std::get_if<ov::LinkLocalVerdict::Missing>(&verdict.value)) {
        ov::hashRange(seed, missing->interfaces);
        ov::hashInto(seed, missing->cause);
    }
    return seed;
}

std::size_t std::hash<ov::LinkLocalTracker>::operator()(const ov::LinkLocalTracker& tracker) const noexcept {
    std::size_t seed = ov::hashValues(tracker.verdict);
    ov::hashRange(seed, tracker.pendingInterfaces);
    ov::hashInto(seed, tracker.pendingSince);
    return seed;
}
