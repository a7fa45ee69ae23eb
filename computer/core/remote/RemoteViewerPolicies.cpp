/*
 * Decides which screen a remote viewer moves to, which switch changes are reported, and how fast
 * the picture is sent, with or without sound. Stepping and pointer following keep no state, while
 * the secure screen, switch and rate policies remember earlier calls, so their events must reach
 * the same instance in order. The rate policy settles whether sound goes along before it advances
 * its stepper.
 */
#include "computer/core/remote/RemoteViewerPolicies.h"

#include "core/session/RemoteLimits.h"

#include <algorithm>

namespace ov {

std::vector<RemoteScreen> ScreenStepPolicy::ordered(std::vector<RemoteScreen> screens) {
    std::stable_sort(screens.begin(), screens.end(), [](const RemoteScreen& a, const RemoteScreen& b) {
        if (a.frame.origin.x != b.frame.origin.x) {
            return a.frame.origin.x < b.frame.origin.x;
        }
        if (a.frame.origin.y != b.frame.origin.y) {
            return a.frame.origin.y < b.frame.origin.y;
        }
        // The identifier breaks ties, so screens at the same origin do not change places with the
        // order of the input.
        return a.id < b.id;
    });
    return screens;
}

std::optional<std::uint32_t> ScreenStepPolicy::screen(std::uint32_t after, std::int64_t step,
                                                      const std::vector<RemoteScreen>& screens) {
    const auto inOrder = ordered(screens);
    const auto found = std::find_if(inOrder.begin(), inOrder.end(), [after](const RemoteScreen& s) { return s.id == after; });
    if (found == inOrder.end()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(inOrder.size());
    const auto index = static_cast<std::int64_t>(found - inOrder.begin());
    // The remainder first keeps the sum small whatever the step.
    const std::int64_t target = ((index + step % count) + count) % count;
    // With three screens, index 0 and step -1 give (0 - 1 + 3) % 3 = 2, the last screen. Adding
    // `count` is needed because the remainder of a negative step is negative or zero.
    return inOrder[static_cast<std::size_t>(target)].id;
}

std::optional<std::uint32_t> ScreenFollowPolicy::screen(std::uint32_t showing, DesktopPoint pointer, bool movedByDevice,
                                                        bool followPointer, const std::vector<RemoteScreen>& screens) {
    if (!movedByDevice || !followPointer) {
        return std::nullopt;
    }
    for (const auto& candidate : screens) {
        const DesktopRect& frame = candidate.frame;
        if (frame.size.width <= 0 || frame.size.height <= 0) {
            continue;
        }
        // The far edges saturate, so a frame at the edge of the range still contains its points.
        const bool inside = pointer.x >= frame.origin.x && pointer.x < frame.maxX() && pointer.y >= frame.origin.y &&
                            pointer.y < frame.maxY();
        // Left and top edges count as inside, right and bottom edges do not, so a point on the
        // border of two adjoining screens belongs to one of them. Where frames overlap, the first
        // in the list wins.
        if (inside) {
            if (candidate.id == showing) {
                return std::nullopt;
            }
            return candidate.id;
        }
    }
    return std::nullopt;
}

// `showing_` is set while a secure screen is up, and `returnTo_` holds the place to go back to, if
// the view was moved. A viewer on 1 with a secure screen beginning on 2 is sent to 2; a move to 3
// sends it to 3, still with 1 to return to; the end sends it back to 1 if that is listed.
std::optional<std::uint32_t> SecureScreenViewPolicy::apply(const SecureScreenViewEvent& event) {
    using K = SecureScreenViewEvent::Kind;
    switch (event.kind) {
    case K::began: {
        const std::uint32_t home = event.screen;
        showing_ = home;
        if (event.shown == home) {
            return std::nullopt;
        }
        // An existing return place is kept, as it is where the viewer was before the first move.
        // If the secure screen comes to that very place, there is nothing left to return to.
        if (!returnTo_) {
            returnTo_ = event.shown;
        } else if (*returnTo_ == home) {
            returnTo_.reset();
        }
        return home;
    }
    case K::homeChanged: {
        if (!showing_) {
            return std::nullopt;
        }
        const std::uint32_t previous = *showing_;
        showing_ = event.screen;
        if (previous == event.screen) {
            return std::nullopt;
        }
        // No return place means the view was on `previous` by itself, so that becomes the place to
        // go back to.
        if (!returnTo_) {
            returnTo_ = previous;
        } else if (*returnTo_ == event.screen) {
            returnTo_.reset();
        }
        return event.screen;
    }
    case K::chosen:
        if (showing_) {
            showing_ = event.screen;
            returnTo_.reset(); // the user's choice stands
        }
        return std::nullopt;
    case K::ended: {
        if (!showing_) {
            return std::nullopt;
        }
        // Copied before the reset, which has to happen whether or not the viewer is sent back.
        const auto back = returnTo_;
        showing_.reset();
        returnTo_.reset();
        if (back && std::find(event.listed.begin(), event.listed.end(), *back) != event.listed.end()) {
            return back;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// A missing value leaves its switch unreported and its stored state untouched. The first value
// seen counts as a change, even when it is on. All values but `turnedOff` count as on, so going
// from one of them to another reports nothing.
std::map<ConsentFeature, bool> ViewerSwitchFollowing::follow(std::optional<DisplaySoundAvailability> sound,
                                                             std::optional<DisplayMicrophoneAvailability> microphone) {
    std::map<ConsentFeature, bool> changed;
    const auto note = [&](ConsentFeature feature, bool isOn) {
        const auto stated = stated_.find(feature);
        if (stated == stated_.end() || stated->second != isOn) {
            stated_[feature] = isOn;
            changed[feature] = isOn;
        }
    };
    if (sound) {
        note(ConsentFeature::sound, *sound != DisplaySoundAvailability::turnedOff);
    }
    if (microphone) {
        note(ConsentFeature::microphone, *microphone != DisplayMicrophoneAvailability::turnedOff);
    }
    return changed;
}

RemoteRatePolicy::RemoteRatePolicy() noexcept : stepper_(PathRateStepper::starting(RemoteLimits::startRate)) {}

namespace {

// Stops at the largest rate when a sum of positive rates would overflow.
BitRate plus(BitRate a, BitRate b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a.bitsPerSecond(), b.bitsPerSecond(), &sum)) {
        return BitRate(INT64_MAX);
    }
    return BitRate(sum);
}

BitRate minus(BitRate a, BitRate b) noexcept {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a.bitsPerSecond(), b.bitsPerSecond(), &difference)) {
        // Subtracting a positive rate can overflow only downwards and a negative one only upwards,
        // so the sign of `b` picks the limit.
        return BitRate(b.bitsPerSecond() > 0 ? INT64_MIN : INT64_MAX);
    }
    return BitRate(difference);
}

} // namespace

// Steps a copy, so `stepper_` does not advance twice in one call. Sound passes when the rate
// reached covers the floor and the sound together.
bool RemoteRatePolicy::trialCarriesSound(const RemoteLinkFacts& facts, BitRate floor, BitRate ceiling,
                                         BitRate need) const noexcept {
    PathRateStepper trial = stepper_;
    return trial.step(facts, floor, ceiling) >= need;
}

RemoteRateDecision RemoteRatePolicy::step(const RemoteLinkFacts& facts, BitRate levelCeiling, BitRate soundRate) noexcept {
    const BitRate floor = RemoteLimits::rateFloor;
    const BitRate need = plus(floor, soundRate);
    // Sound is dropped when the path struggles with the picture already at its floor, provided
    // sound takes more than that floor.
    if (PathRateStepper::isStruggling(facts, floor) && stepper_.rate <= floor && floor < soundRate) {
        carriesSound_ = false;
    }
    BitRate pictureCeiling = levelCeiling;
    if (facts.rateCeiling) {
        // ceiling x 80 / 100 taken apart by hundreds, so no ceiling overflows.
        const std::int64_t ceiling = facts.rateCeiling->bitsPerSecond();
        // A ceiling of 1055 gives 10 * 80 + 55 * 80 / 100 = 844.
        const auto share = BitRate(ceiling / 100 * pathSharePercent + ceiling % 100 * pathSharePercent / 100);
        // Floor and sound do not both fit, so the picture gets the whole share.
        if (share < need) {
            carriesSound_ = false;
            pictureCeiling = std::min(levelCeiling, share);
        } else {
            if (!carriesSound_) {
                carriesSound_ = trialCarriesSound(facts, floor, std::min(share, levelCeiling), need);
            }
            // The sound's part comes off the share before the picture's limit is set: a share of
            // 844 with sound at 100 leaves 744. As the share is at least floor plus sound here,
            // the remainder does not fall below the floor.
            pictureCeiling = carriesSound_ ? std::min(levelCeiling, minus(share, soundRate)) : std::min(levelCeiling, share);
        }
    } else if (!carriesSound_) {
        // With no known path ceiling nothing is set aside for sound; the level ceiling alone
        // bounds the picture.
        carriesSound_ = trialCarriesSound(facts, floor, levelCeiling, need);
    }
    // The real stepper advances here, once per call, after the sound decision has fixed the
    // picture's ceiling.
    return RemoteRateDecision{stepper_.step(facts, floor, pictureCeiling), carriesSound_};
}

} // namespace ov
