/*
 * Turns captured local input and changes of stage or channel state into samples for other
 * computers, and keeps the stage's view of forwarding in step. Input enters through `handle`,
 * every other change through `refresh`. Both take one snapshot of the facts, ask the router what
 * to send, and hand the result to the channels. `settle` then compares the new situation with the
 * one it last stored and updates echoes, system keys, log and presentation; `handle` calls it only
 * after a switch. The echo and motion sets remember what was drawn or moving, so each end is acted
 * on once.
 */
#include "application/devices/KeyboardMouseForwarder.h"

#include "application/devices/KeyboardMouseChannels.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/MainQueue.h"
#include "core/logging/LogSink.h"
#include "ports/input/KeyboardMouseCapture.h"
#include "ports/stage/StagePointerSurfaces.h"

#include <cmath>
#include <utility>

namespace ov {

namespace {

// The separator goes in only once the text is non-empty, so "a" and "b" with ", " give "a, b", one
// part stays bare and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// Whatever is not a button, scroll or pinch falls through to "a move", a key included, so `handle`
// rules keys out with `isKey` before it asks for these words.
std::string inputKind(const LocalInput& input) {
    if (std::holds_alternative<LocalInput::ButtonDown>(input.action) ||
        std::holds_alternative<LocalInput::ButtonUp>(input.action)) {
        return "a button";
    }
    if (std::holds_alternative<LocalInput::Scroll>(input.action)) {
        return "a scroll";
    }
    if (std::holds_alternative<LocalInput::Magnify>(input.action)) {
        return "a pinch";
    }
    return "a move";
}

bool isKey(const LocalInput& input) {
    return std::holds_alternative<LocalInput::KeyDown>(input.action) ||
           std::holds_alternative<LocalInput::KeyUp>(input.action);
}

// Halves round away from zero: 12.5 gives "13" and -12.5 gives "-13".
std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(std::round(value))); }

/// What the stage shows of forwarding, in the log's words.
std::string_view words(KeyboardMousePresentation presentation) {
    switch (presentation) {
    case KeyboardMousePresentation::inactive: return "inactive";
    case KeyboardMousePresentation::forwarding: return "forwarding";
    case KeyboardMousePresentation::thisMachine: return "on this computer";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when an enumerator is added without its words.
    return "inactive";
}

/// A computer's keyboard-and-mouse channel, in the log's words.
std::string_view words(KeyboardMouseStatus status) {
    switch (status) {
    case KeyboardMouseStatus::unavailable: return "has no keyboard-and-mouse channel";
    case KeyboardMouseStatus::waiting: return "waits for its keyboard-and-mouse channel";
    case KeyboardMouseStatus::ready: return "is ready";
    case KeyboardMouseStatus::needsPermission: return "needs permission for the keyboard and mouse";
    case KeyboardMouseStatus::turnedOff: return "has the keyboard and mouse turned off";
    }
    return "has no keyboard-and-mouse channel";
}

} // namespace

std::shared_ptr<KeyboardMouseForwarder> KeyboardMouseForwarder::make(KeyboardMouseCapture& capture,
                                                                     std::shared_ptr<StagePointerSurfaces> surfaces,
                                                                     std::shared_ptr<KeyboardMouseChannels> channels,
                                                                     MainQueue& mainQueue,
                                                                     std::shared_ptr<ClockService> clock,
                                                                     DeviceAnalytics analytics,
                                                                     std::shared_ptr<LogSink> log) {
    // The constructor is private, so `make_shared` cannot reach it. The object must be owned by a
    // shared pointer, because `attach` takes weak references to it.
    return std::shared_ptr<KeyboardMouseForwarder>(new KeyboardMouseForwarder(
        capture, std::move(surfaces), std::move(channels), mainQueue, std::move(clock),
        std::move(analytics), std::move(log)));
}

// Starts nothing: `weak_from_this` is still empty during construction, so the callbacks are
// installed later, in `attach`.
KeyboardMouseForwarder::KeyboardMouseForwarder(KeyboardMouseCapture& capture,
                                               std::shared_ptr<StagePointerSurfaces> surfaces,
                                               std::shared_ptr<KeyboardMouseChannels> channels,
                                               MainQueue& mainQueue, std::shared_ptr<ClockService> clock,
                                               DeviceAnalytics analytics, std::shared_ptr<LogSink> log)
    : capture_(capture), surfaces_(std::move(surfaces)), channels_(std::move(channels)),
      mainQueue_(mainQueue), clock_(std::move(clock)), analytics_(std::move(analytics)),
      log_(std::move(log)) {}

void KeyboardMouseForwarder::attach(WindowFacts facts, PresentationChanged presentation) {
    // Both functions are stored before the capture starts, so input handled from then on is judged
    // by the stage's real window facts and a change of presentation reaches the stage.
    windowFacts_ = std::move(facts);
    presentationChanged_ = std::move(presentation);
    capture_.start([weak = weak_from_this()](const LocalInput& input) {
        // The capture does not keep the forwarder alive. Once it is gone the answer is false,
        // which leaves the event to this machine.
        auto forwarder = weak.lock();
        return forwarder ? forwarder->handle(input) : false;
    });
    // The callback may come from any thread, inside no lock: it only hops to the main thread.
    channels_->observe([weak = weak_from_this(), queue = &mainQueue_] {
        // The weak reference is locked inside the posted job, not in the callback, so the
        // forwarder is touched on the main thread alone and a job that runs after its end does
        // nothing.
        queue->post([weak] {
            if (auto forwarder = weak.lock()) {
                forwarder->refresh();
            }
        });
    });
    // Takes in whatever the stage and channels already state, since the observer hears only of
    // changes made after it was installed.
    refresh();
}

void KeyboardMouseForwarder::factsChanged() { refresh(); }

// Runs without an input event. The samples the router returns go out before `settle` moves the
// presentation on, and both steps use the same snapshot, so they cannot disagree about which
// computers are ready.
void KeyboardMouseForwarder::refresh() {
    const auto facts = routerFacts();
    noteMotion(facts.tiles);
    deliver(router_.refresh(facts, clock_->now()));
    settle(facts);
}

// The snapshot taken at the start serves every step below, even if a channel changes its state
// meanwhile; such a change comes back later as a posted `refresh`.
bool KeyboardMouseForwarder::handle(const LocalInput& input) {
    const auto facts = routerFacts();
    noteMotion(facts.tiles);
    const auto outcome = router_.route(input, facts, clock_->now());
    noteReturns(outcome.deliveries, input, facts.tiles);
    deliver(outcome.deliveries);
    // Only pointer input can end an echo; a key press says nothing about where the pointer went.
    // When a move passes from computer A's tile to B's, `keeping` holds B alone, so A's echo is
    // removed and the reason reads "a move taken by" B's tile.
    if (!isKey(input)) {
        std::unordered_set<InstallationID> keeping;
        if (outcome.over) {
            keeping.insert(*outcome.over);
        }
        // The reason is built only if a line is written. The lambda refers to locals, which is
        // sound because `endEchoes` calls it before it returns and does not store it.
        endEchoes(keeping, [&] {
            return outcome.over ? inputKind(input) + " taken by " + outcome.over->uuidString() + "'s tile"
                                : inputKind(input) + " that no tile took";
        });
    }
    // Drawn after the old echoes were ended, and recorded in `echoed_`, without which `endEchoes`
    // would never remove it again.
    if (outcome.echo) {
        surfaces_->echo(outcome.echo->pointer, outcome.echo->computer);
        echoed_.insert(outcome.echo->computer);
    }
    // The switch is tested first because `noticeInput` answers just the first time for a computer;
    // asking while the input stays on this machine would use that answer up.
    if (outcome.over && !router_.isOnThisMachine()) {
        if (const auto status = channels_->noticeInput(*outcome.over); status && analytics_) {
            std::optional<DisplayKeyboardMouseOutcome> started;
            switch (*status) {
            case KeyboardMouseStatus::ready:
                started = DisplayKeyboardMouseOutcome::forwarded;
                break;
            case KeyboardMouseStatus::needsPermission:
                started = DisplayKeyboardMouseOutcome::needsPermission;
                break;
            case KeyboardMouseStatus::turnedOff:
                started = DisplayKeyboardMouseOutcome::turnedOff;
                break;
            // A computer that is unavailable or still waiting has no outcome to report, so
            // `started` stays empty and no event is sent.
            default:
                break;
            }
            if (started) {
                analytics_(AnalyticsEvent::displayKeyboardMouseStarted(*started));
            }
        }
    }
    if (outcome.switched) {
        if (analytics_) {
            analytics_(AnalyticsEvent::displayKeyboardMouseSwitched(outcome.switched->toComputer, outcome.switched->source));
        }
        // A switch changes the router's own state and none of the window facts, so no `refresh`
        // need follow; without this call the presentation and the system keys would keep their old
        // state.
        settle(facts);
    }
    return outcome.consumes;
}

KeyboardMouseWindowFacts KeyboardMouseForwarder::currentWindowFacts() const {
    // Before `attach` there is no source to ask, so a default-made value marked as separate stands
    // in.
    if (windowFacts_) {
        return windowFacts_();
    }
    KeyboardMouseWindowFacts defaults;
    defaults.isSeparate = true;
    return defaults;
}

// Reads everything anew at each call and stores nothing, so a caller should take one snapshot and
// pass it on. Tiles keep the order in which the window lists its computers.
KeyboardMouseRouter::Facts KeyboardMouseForwarder::routerFacts() const {
    const auto window = currentWindowFacts();
    KeyboardMouseRouter::Facts facts;
    for (const auto& computer : window.computers) {
        const auto geometry = surfaces_->geometry(computer);
        // A computer whose picture has no geometry gets no tile. The later steps then treat it as
        // absent: `settle` does not count it as ready, even if its channel is, and `noteMotion`
        // ends its motion.
        if (!geometry) {
            continue;
        }
        facts.tiles.push_back(KeyboardMouseRouter::Tile{computer, *geometry,
                                                        channels_->status(computer) == KeyboardMouseStatus::ready,
                                                        surfaces_->pointerMotion(computer),
                                                        channels_->takesCapsLockKey(computer)});
    }
    facts.allowsForwarding = window.allowsForwarding(channels_->isScreenLocked());
    facts.isSeparate = window.isSeparate;
    facts.windowsOver = window.smallWindows;
    // Elsewhere Control with an arrow moves between separate full-screen windows and is kept from the
    // computers. Here the router is asked only while forwarding, when the stage holds the keyboard
    // grab: the X server then gives every key to the stage and no desktop binding acts (openbox's
    // and GNOME's Control+Alt+arrows to switch workspaces among them; without the grab the window
    // manager takes its own combinations before the program sees them). A key kept from the
    // computer would reach nobody, so none is kept.
    facts.keepsSpaceKeys = false;
    return facts;
}

// Keeps `movingByMotion_` equal to the tiles whose pointer moves by motion, and logs a computer as
// it leaves the set. A tile going from `moves` to `pointsOnly` gives one line; the next call with
// the same tiles gives none.
void KeyboardMouseForwarder::noteMotion(const std::vector<KeyboardMouseRouter::Tile>& tiles) {
    const bool anyMoves = std::any_of(tiles.begin(), tiles.end(), [](const auto& tile) {
        return tile.pointerMotion == PointerMotion::moves;
    });
    // This runs for each input event, so the usual case, with nothing moving before or now, leaves
    // early.
    if (movingByMotion_.empty() && !anyMoves) {
        return;
    }
    // Collected first and erased afterwards, because erasing from the set inside the loop over it
    // would invalidate the loop's iterator.
    std::vector<InstallationID> gone;
    for (const auto& computer : movingByMotion_) {
        const bool hasTile =
            std::any_of(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.computer == computer; });
        if (!hasTile) {
            gone.push_back(computer);
        }
    }
    for (const auto& computer : gone) {
        movingByMotion_.erase(computer);
        logMotionEnd(computer, "its tile closed or left the key window");
    }
    for (const auto& tile : tiles) {
        // `erase` returns 1 only for a computer that was in the set, so the test both removes it
        // and tells whether there is an end to log.
        if (tile.pointerMotion == PointerMotion::moves) {
            movingByMotion_.insert(tile.computer);
        } else if (movingByMotion_.erase(tile.computer) > 0) {
            logMotionEnd(tile.computer, tile.pointerMotion == PointerMotion::pointsOnly
                                            ? "the cursor image went"
                                            : "this computer's pointer was put onto the Computer's");
        }
    }
}

void KeyboardMouseForwarder::deliver(const KeyboardMouseRouter::Deliveries& deliveries) {
    for (const auto& delivery : deliveries) {
        // The result is dropped on purpose: false means the channel discarded the samples, and
        // nothing is kept here to send again.
        static_cast<void>(channels_->send(std::span<const KeyboardMouseSample>(delivery.samples.begin(), delivery.samples.end()),
                                          delivery.computer));
    }
}

// Derives the presentation from scratch. Forwarding needs permission from the window, at least one
// ready tile and a router not switched to this machine. With one ready tile and the switch on, the
// result is `thisMachine`; with no ready tile it is `inactive`, whatever the switch says.
void KeyboardMouseForwarder::settle(const KeyboardMouseRouter::Facts& facts) {
    std::unordered_set<InstallationID> ready;
    for (const auto& tile : facts.tiles) {
        if (tile.isReady) {
            ready.insert(tile.computer);
        }
    }
    auto next = KeyboardMousePresentation::inactive;
    bool forwarding = false;
    std::unordered_set<InstallationID> keeping;
    if (facts.allowsForwarding && !ready.empty()) {
        if (router_.isOnThisMachine()) {
            next = KeyboardMousePresentation::thisMachine;
        } else {
            next = KeyboardMousePresentation::forwarding;
            forwarding = true;
            keeping = ready;
        }
    }
    // `keeping` is empty unless input is forwarded, so all echoes end otherwise. `stopCause` words
    // its answer by the old `presentation_`, so this call and the log line below must come before
    // that field is assigned.
    endEchoes(keeping, [&] { return forwarding ? std::string("its tile left the key window or is not ready") : stopCause(facts); });
    // Told at each settling, also when the presentation stays the same.
    capture_.takeSystemKeys(forwarding);
    // Whichever way the change came (the channels', the stage's), it is a computer's doing when
    // only which computers are ready changed: its state, its channel.
    const auto cause = causeOf(ready, facts.allowsForwarding);
    // Stored after `causeOf` compared against the old values and before the early return.
    // Otherwise a change that leaves the presentation alone, such as a second computer becoming
    // ready, would be blamed for a later one.
    ready_ = std::move(ready);
    allowedForwarding_ = facts.allowsForwarding;
    if (next == presentation_) {
        return;
    }
    cause->info(LogCategory::displaySession,
               "keyboard and mouse: " + std::string(words(presentation_)) + " \u2192 " + std::string(words(next)) +
                   ": " + (forwarding ? std::string("a ready Computer in the key stage window") : stopCause(facts)));
    // Set before the stage is told, so a callback that reads `presentation()` gets the new value.
    presentation_ = next;
    surfaces_->showsLocalPointer(next == KeyboardMousePresentation::thisMachine);
    if (presentationChanged_) {
        presentationChanged_(next);
    }
}

// Logs when a computer that was last sent moves gets a point again. For move, move, point, point
// the line belongs to the first point: it takes the computer out of `movedLast_`, so the second
// finds nothing.
void KeyboardMouseForwarder::noteReturns(const KeyboardMouseRouter::Deliveries& deliveries, const LocalInput& input,
                                         const std::vector<KeyboardMouseRouter::Tile>& tiles) {
    for (const auto& delivery : deliveries) {
        for (const auto& sample : delivery.samples) {
            if (std::holds_alternative<KeyboardMouseEvent::Move>(sample.event.value)) {
                movedLast_.insert(delivery.computer);
                continue;
            }
            // The order matters: the mark is erased only when the sample is a point. Buttons,
            // scrolls and keys between a move and a point leave it in place.
            if (!std::holds_alternative<KeyboardMouseEvent::Point>(sample.event.value) ||
                movedLast_.erase(delivery.computer) == 0) {
                continue;
            }
            const auto tile = std::find_if(tiles.begin(), tiles.end(),
                                           [&](const auto& candidate) { return candidate.computer == delivery.computer; });
            // The gate is asked last, so returns that have no line to write do not reach it. It is
            // one gate for all computers, and the mark is already gone even when it refuses.
            if (tile == tiles.end() ||
                (tile->pointerMotion != PointerMotion::pointsOnly && tile->pointerMotion != PointerMotion::away) ||
                !returnLogGate_.admits(clock_->now())) {
                continue;
            }
            logOf(delivery.computer)
                ->info(LogCategory::displaySession,
                       "keyboard and mouse: a point at " + wholeNumber(input.x) + ", " + wholeNumber(input.y) +
                           " followed moves to " + delivery.computer.uuidString() + ": " +
                           (tile->pointerMotion == PointerMotion::pointsOnly
                                ? "its Computer draws no cursor through its messages"
                                : "this computer's pointer entered its tile while the Computer's pointer was on another of "
                                  "its screens"));
        }
    }
}

// Removes the echo of each computer not in `keeping`. A log line is added only for those that were
// also moving by motion, and only then is `because` called.
void KeyboardMouseForwarder::endEchoes(const std::unordered_set<InstallationID>& keeping,
                                       const std::function<std::string()>& because) {
    // A separate list, since `echoed_` changes in the second loop.
    std::vector<InstallationID> ended;
    for (const auto& computer : echoed_) {
        if (!keeping.contains(computer)) {
            ended.push_back(computer);
        }
    }
    for (const auto& computer : ended) {
        if (movingByMotion_.erase(computer) > 0) {
            logMotionEnd(computer, because());
        }
        surfaces_->echo(std::nullopt, computer);
        echoed_.erase(computer);
    }
}

// Meant for when nothing is forwarded. If forwarding is allowed and a computer is ready, the
// switch to this machine is the one cause left; without a ready computer the answer lists the
// state of each.
std::string KeyboardMouseForwarder::stopCause(const KeyboardMouseRouter::Facts& facts) const {
    const bool anyReady = std::any_of(facts.tiles.begin(), facts.tiles.end(), [](const auto& tile) { return tile.isReady; });
    if (facts.allowsForwarding) {
        return anyReady ? "switched to this computer" : noReadyComputerCause();
    }
    // Asks for the window facts again, because the router's facts carry only the final verdict and
    // not the conditions behind it.
    const auto window = currentWindowFacts();
    std::vector<std::string> reasons;
    // Only what holds: full screen and picture in picture are facts of the stage window with the
    // keyboard, which there is none of when no stage with a picture has it.
    if (!window.isAppActive) {
        reasons.emplace_back("this program is not the active one");
    }
    if (window.computers.empty()) {
        reasons.emplace_back(window.keyboardBetweenStages ? "the keyboard passes from one stage window to another"
                                                          : "no stage window with a picture has the keyboard");
    } else {
        // At most one of these two is given. A stage that yields to a prompt is not also blamed
        // for leaving full screen, since the prompt is named below as the cause.
        if (window.isPictureInPicture) {
            reasons.emplace_back("the stage is a picture in picture");
        } else if (!window.isFullScreen && !window.yieldsToPrompt) {
            reasons.emplace_back("the stage is not in full screen");
        }
    }
    if (window.yieldsToPrompt) {
        reasons.emplace_back("the stage gives way to a question of the system");
    }
    if (window.hasAppWindowInFront) {
        reasons.emplace_back("a window of this program is in front");
    }
    if (channels_->isScreenLocked()) {
        reasons.emplace_back("the screen is locked");
    }
    // Only forwarding can stop; kept on this computer (the switch shortcut), nothing was forwarded,
    // and what ends is the way back to the computers.
    const std::string what = presentation_ == KeyboardMousePresentation::forwarding
                                 ? "forwarding stopped: "
                                 : "no computer can take them now: ";
    // Reasons add up, for example "forwarding stopped: the stage is not in full screen, the screen
    // is locked".
    return what + (reasons.empty() ? std::string("no reason found") : joined(reasons, ", "));
}

std::string KeyboardMouseForwarder::noReadyComputerCause() const {
    const auto window = currentWindowFacts();
    if (window.computers.empty()) {
        return "no picture in a key stage window";
    }
    std::vector<std::string> items;
    for (const auto& computer : window.computers) {
        // Names both conditions for a usable tile, because a computer that "is ready" still cannot
        // take input while its picture is "not placed".
        items.push_back(computer.uuidString() + " " + std::string(words(channels_->status(computer))) + ", picture " +
                        (surfaces_->geometry(computer) ? "placed" : "not placed"));
    }
    return "no ready Computer in the key stage window: " + joined(items, "; ");
}

// Callers take the computer out of `movingByMotion_` first, which keeps this to one line for each
// end.
void KeyboardMouseForwarder::logMotionEnd(InstallationID computer, const std::string& reason) {
    logOf(computer)->info(LogCategory::displaySession, "keyboard and mouse: the pointer of " + computer.uuidString() +
                                                           " no longer moves by motion: " + reason);
}

// A change of the permission outranks any change of readiness. Otherwise a newly ready computer is
// preferred over one that was lost: from {A, B} to {B, C} the line goes to C's log. If neither
// changed, as after a switch, this program's own log takes it.
std::shared_ptr<LogSink> KeyboardMouseForwarder::causeOf(const std::unordered_set<InstallationID>& ready,
                                                          bool allowsForwarding) const {
    if (allowsForwarding != allowedForwarding_) {
        return log_;
    }
    for (const auto& computer : ready) {
        if (!ready_.contains(computer)) {
            return logOf(computer);
        }
    }
    for (const auto& computer : ready_) {
        if (!ready.contains(computer)) {
            return logOf(computer);
        }
    }
    return log_;
}

std::shared_ptr<LogSink> KeyboardMouseForwarder::logOf(InstallationID computer) const {
    auto log = channels_->logOf(computer);
    // The channels can be made without a log of their own, so their answer may be null; callers
    // here use the result unchecked.
    return log ? log : log_;
}

} // namespace ov
