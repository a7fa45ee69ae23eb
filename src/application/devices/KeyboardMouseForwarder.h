#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseRouter.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/input/LocalInput.h"
#include "core/logging/IntervalGate.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace ov {

class ClockService;
class KeyboardMouseCapture;
class KeyboardMouseChannels;
class LogSink;
class MainQueue;
class StagePointerSurfaces;

/// What the stage shows of keyboard-and-mouse forwarding.
enum class KeyboardMousePresentation { inactive, forwarding, thisMachine };

template <>
struct EnumTokens<KeyboardMousePresentation> {
    static constexpr std::array<std::string_view, 3> tokens{"inactive", "forwarding", "thisMac"};
};

/// Takes this machine's captured keyboard and mouse, lets the router choose the computer under the
/// pointer for each event, sends the samples through the channels, draws this machine's pointer
/// over the computer's picture and tells the stage whether input is forwarded. It explains in the
/// log why forwarding stopped and why a computer's pointer stopped moving by motion.
///
/// A line about one computer goes through that computer's own log (`KeyboardMouseChannels::logOf`),
/// and so does a change of what the stage shows that only a change of which computers are ready
/// made (the computer's state, its channel); any other through this program's own log. So a
/// computer that changes its state as fast as it likes makes only as many lines as its log lets
/// through.
///
/// Everything runs on the main thread. Every press forwarded to a computer gets its release: the
/// router holds what it pressed, and a refresh after any change of the window facts or of the
/// channels releases what is held for computers that may no longer take input.
class KeyboardMouseForwarder : public std::enable_shared_from_this<KeyboardMouseForwarder> {
public:
    using WindowFacts = std::function<KeyboardMouseWindowFacts()>;
    using PresentationChanged = std::function<void(KeyboardMousePresentation)>;

    /// `capture` outlives the forwarder. `mainQueue` outlives the forwarder and every call of the
    /// channels' change callback, which hops through it: the channels' changes come from threads
    /// that end before the queue goes.
    static std::shared_ptr<KeyboardMouseForwarder> make(KeyboardMouseCapture& capture,
                                                        std::shared_ptr<StagePointerSurfaces> surfaces,
                                                        std::shared_ptr<KeyboardMouseChannels> channels,
                                                        MainQueue& mainQueue,
                                                        std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                        std::shared_ptr<LogSink> log);

    /// The stage's window facts and where the presentation goes; starts the capture.
    void attach(WindowFacts facts, PresentationChanged presentation);
    void factsChanged();
    /// True when the event is withheld from this machine.
    bool handle(const LocalInput& input);
    KeyboardMousePresentation presentation() const { return presentation_; }
    /// The keyboard and mouse were switched to this machine and stay here, whatever the stage shows.
    bool isOnThisMachine() const noexcept { return router_.isOnThisMachine(); }

private:
    KeyboardMouseForwarder(KeyboardMouseCapture& capture, std::shared_ptr<StagePointerSurfaces> surfaces,
                           std::shared_ptr<KeyboardMouseChannels> channels, MainQueue& mainQueue,
                           std::shared_ptr<ClockService> clock, DeviceAnalytics analytics, std::shared_ptr<LogSink> log);

    KeyboardMouseWindowFacts currentWindowFacts() const;
    KeyboardMouseRouter::Facts routerFacts() const;
    void refresh();
    void noteMotion(const std::vector<KeyboardMouseRouter::Tile>& tiles);
    void deliver(const KeyboardMouseRouter::Deliveries& deliveries);
    void settle(const KeyboardMouseRouter::Facts& facts);
    /// The log of what changed since the last settling: the log of a computer whose readiness
    /// changed while forwarding stayed allowed, else this program's own.
    std::shared_ptr<LogSink> causeOf(const std::unordered_set<InstallationID>& ready, bool allowsForwarding) const;
    void noteReturns(const KeyboardMouseRouter::Deliveries& deliveries, const LocalInput& input,
                     const std::vector<KeyboardMouseRouter::Tile>& tiles);
    void endEchoes(const std::unordered_set<InstallationID>& keeping, const std::function<std::string()>& because);
    std::string stopCause(const KeyboardMouseRouter::Facts& facts) const;
    std::string noReadyComputerCause() const;
    void logMotionEnd(InstallationID computer, const std::string& reason);
    /// The log of what that computer causes.
    std::shared_ptr<LogSink> logOf(InstallationID computer) const;

    KeyboardMouseCapture& capture_;
    const std::shared_ptr<StagePointerSurfaces> surfaces_;
    const std::shared_ptr<KeyboardMouseChannels> channels_;
    MainQueue& mainQueue_;
    const std::shared_ptr<ClockService> clock_;
    const DeviceAnalytics analytics_;
    const std::shared_ptr<LogSink> log_;

    KeyboardMouseRouter router_;
    WindowFacts windowFacts_;
    PresentationChanged presentationChanged_;
    KeyboardMousePresentation presentation_ = KeyboardMousePresentation::inactive;
    std::unordered_set<InstallationID> echoed_;
    std::unordered_set<InstallationID> movingByMotion_;
    std::unordered_set<InstallationID> movedLast_;
    /// The ready computers in the key stage window, and whether forwarding was allowed, when the
    /// forwarder last settled.
    std::unordered_set<InstallationID> ready_;
    bool allowedForwarding_ = false;
    IntervalGate returnLogGate_{TimeSpan::seconds(1)};
};

} // namespace ov
