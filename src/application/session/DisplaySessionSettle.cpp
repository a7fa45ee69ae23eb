/*
 * Carries out what the session settles after a change: opening or closing the surface, planning a
 * panel, routing devices, filling in the status and going dormant. Calls to the surface service go
 * through fromOutside, which waits for the answer while still acting on connections that end.
 * Session state can therefore change across such a wait, and code after it must read that state
 * anew. A failed service is logged and yields an empty answer, which callers treat like having
 * none.
 */
#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/RemoteScreenChannels.h"
#include "application/session/DisplaySession.h"
#include "core/wake/HardwareAddress.h"
#include "ports/power/PowerService.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

namespace {
namespace I = SessionInputs;
using PhaseKind = StagePhase::Kind;
} // namespace

bool DisplaySession::hasConfiguredStream() const {
    for (const auto& [id, connection] : connections_) {
        if (connection.configured) {
            return true;
        }
    }
    return false;
}

asio::awaitable<void> DisplaySession::showSurface(bool wanted) {
    if (wanted) {
        co_await openSurface();
    } else {
        co_await closeSurface();
    }
}

// The order matters for reads of state: planPanel may wait on the surface service, and a
// connection may end meanwhile. The stage phase is looked up after that wait, when control is
// released, and not carried over from before it.
asio::awaitable<void> DisplaySession::followStage() {
    co_await planPanel();
    devices_.closeMicrophonesOffStage();
    co_await releaseDesktopControlOffStage();
    devices_.admitCamerasOnStage();
    files_.followStage();
}

// Has no suspension point of its own, so no connection end is acted on between these routings.
void DisplaySession::routeLiveConnection() {
    desktop_.routeKeyboardMouse();
    pictures_.syncTileStream();
    touch_.routeTouch();
    touch_.routeRemoteScreens();
}

// Can be called repeatedly: goDormant raises isDormant_ before it does anything else, so a second
// call does nothing.
asio::awaitable<void> DisplaySession::settleEnded() {
    if (!isDormant_) {
        co_await goDormant();
    }
}

// Wraps a request without a result so that it yields true, since fromOutside stores its answer in
// an optional, which cannot hold void. The answer is dropped here, so a failure reaches the log
// but not the caller.
asio::awaitable<void> DisplaySession::awaitOutside(std::function<asio::awaitable<void>()> request) {
    std::function<asio::awaitable<bool>()> answered = [request = std::move(request)]() -> asio::awaitable<bool> {
        co_await request();
        co_return true;
    };
    co_await fromOutside(std::move(answered));
}

// Returns the request's answer, or nullopt if it threw. Must be awaited by session code that can
// bear connections closing during the wait, because connectionClosed runs inside it.
template <class T>
asio::awaitable<std::optional<T>> DisplaySession::fromOutside(std::function<asio::awaitable<T>()> request) {
    // The answer, or why there is none: a service that fails must not keep the session waiting.
    struct Outcome {
        std::optional<T> answer;
        std::optional<std::string> failure;
    };
    // Turns any exception into a stored failure, so the detached task below still reaches the line
    // that wakes the waiter.
    const auto ask = [](std::function<asio::awaitable<T>()> request) -> asio::awaitable<Outcome> {
        Outcome outcome;
        try {
            outcome.answer.emplace(co_await request());
        } catch (const std::exception& error) {
            outcome.failure = error.what();
        } catch (...) {
            outcome.failure = "an unknown error";
        }
        co_return outcome;
    };
    const auto answered = [this](Outcome outcome) {
        if (outcome.failure) {
            log().warning(LogCategory::displaySession, "Computer " + computer_.uuidString() +
                                                           ": a service this session waited on failed (" +
                                                           *outcome.failure + "); the session goes on without its answer");
        }
        return std::move(outcome.answer);
    };
    // Reached again when handling an end itself asks something of a service. That inner request is
    // awaited directly: the outer wait holds the mailbox's wake registration, and a nested one
    // would take it down on leaving.
    if (actsOnWaitingEnds_) {
        Outcome direct = co_await ask(std::move(request));
        co_return answered(std::move(direct));
    }
    // The request runs on its own while this waits for whichever comes first, its answer or the
    // end of a connection; an end is acted on as it comes, and the wait goes on.
    AsyncQueue<bool> woken;
    // Shared with the detached task, so the place it writes to exists for as long as either side
    // holds it.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    mailbox_->wakeOnEnds(woken.feeder());
    startDetached([ask, request = std::move(request), outcome, done = woken.feeder()]() -> asio::awaitable<void> {
        Outcome told = co_await ask(request);
        *outcome = std::move(told);
        // Pushed after the outcome is stored, so the waiter finds the answer when this wakes it.
        done.push(true);
    });
    // Ends the registration on every way out, including an exception thrown while an end is acted
    // on; the queue it feeds is local to this call.
    struct StopWaking {
        DisplaySessionMailbox& mailbox;
        ~StopWaking() { mailbox.stopWakingOnEnds(); }
    } stopWaking{*mailbox_};
    for (;;) {
        // Runs before the outcome is checked, so ends already waiting at the start are handled
        // without a wake, and one that came along with the answer is handled before the caller
        // goes on.
        co_await actOnWaitingEnds();
        if (*outcome) {
            break;
        }
        co_await woken.next(asio::use_awaitable);
    }
    co_return answered(std::move(**outcome));
}

// What the session's other files ask of a port in the same way.
template asio::awaitable<std::optional<ConsoleState>>
    DisplaySession::fromOutside(std::function<asio::awaitable<ConsoleState>()>);
// The template's body stands in this source file, so a result type that another file asks for
// needs an explicit instantiation here.
template asio::awaitable<std::optional<std::vector<HardwareAddress>>>
    DisplaySession::fromOutside(std::function<asio::awaitable<std::vector<HardwareAddress>>()>);

asio::awaitable<void> DisplaySession::actOnWaitingEnds() {
    const auto ends = mailbox_->waitingEnds();
    if (ends.empty()) {
        co_return;
    }
    // Makes requests issued by connectionClosed take the direct path in fromOutside. The guard
    // below lowers it after the last end, or when one throws.
    actsOnWaitingEnds_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{actsOnWaitingEnds_};
    for (const auto& end : ends) {
        // Its input finds it no longer adopted when its turn comes, and does nothing more.
        co_await connectionClosed(end.connection, end.cause);
    }
}

asio::awaitable<void> DisplaySession::openSurface() {
    if (!environment_.surfaces) {
        co_return;
    }
    // Published before the surface is asked for, so the status already shows the wait for a first
    // frame while the request is under way.
    awaitsFirstFrame_ = board_->otherComputerHasSurface(computer_);
    publish();
    // Named, not written inside the co_await (GCC 12 destroys such a temporary too early).
    std::function<asio::awaitable<std::shared_ptr<StageSurface>>()> open =
        [surfaces = environment_.surfaces, computer = computer_] { return surfaces->openSurface(computer); };
    // A failed request and a null surface both end as nullptr, and the method then stops without a
    // watch or pictures.
    surface_ = (co_await fromOutside(std::move(open))).value_or(nullptr);
    if (!surface_) {
        co_return;
    }
    surface_->cursorPresenter().reset();
    // The watch holds the surface and the mailbox but not the session, and hands over panel
    // changes as inputs instead of touching session state. It ends on an error or an empty update,
    // and closeSurface cancels it.
    panelWatch_ = spawnTask(strand(), [surface = surface_, mailbox = mailbox_]() -> asio::awaitable<void> {
        auto updates = surface->panelFacts().panelUpdates();
        for (;;) {
            std::error_code error;
            auto panel = co_await updates.next(asio::redirect_error(asio::use_awaitable, error));
            if (error || !panel) {
                co_return;
            }
            mailbox->yield(I::PanelChanged{std::move(*panel)});
        }
    });
    for (const auto& id : connectionIDs()) {
        pictures_.startPicture(id);
    }
}

// Clears the panel and stops the pictures even without a surface, since planPanel can set a panel
// before one is opened. Clearing panel_ also lets planPanel ask again.
asio::awaitable<void> DisplaySession::closeSurface() {
    panelWatch_.cancel();
    panelWatch_ = Task<void>();
    panel_.reset();
    statedPanel_.reset();
    awaitsFirstFrame_ = false;
    pictures_.stopPictures();
    if (!surface_) {
        co_return;
    }
    surface_->cursorPresenter().reset();
    // Released and published before the service is asked to close, so the status shows no surface
    // during that wait.
    surface_.reset();
    publish();
    std::function<asio::awaitable<bool>()> close = [surfaces = environment_.surfaces,
                                                   computer = computer_]() -> asio::awaitable<bool> {
        co_await surfaces->closeSurface(computer);
        co_return true;
    };
    co_await fromOutside(std::move(close));
}

// Asks which panel the computer would get, while the session is connecting and has neither surface
// nor panel. If the answer is empty, panel_ stays empty and a later call asks again.
asio::awaitable<void> DisplaySession::planPanel() {
    if (surface_ || panel_ || !state_.isConnecting() || !environment_.surfaces) {
        co_return;
    }
    std::function<asio::awaitable<std::optional<DisplayPanel>>()> plan =
        [surfaces = environment_.surfaces, computer = computer_] { return surfaces->plannedPanel(computer); };
    // The answer is itself optional, so two layers are flattened: a failed request and a plan
    // without a panel both leave panel_ empty.
    panel_ = (co_await fromOutside(std::move(plan))).value_or(std::nullopt);
    for (const auto& id : connectionIDs()) {
        stateFacts(id);
    }
}

asio::awaitable<void> DisplaySession::releaseDesktopControlOffStage() {
    const auto phase = state_.stagePhase();
    // Control is kept in these two phases. Any other phase, such as computerLocked, and having no
    // phase at all release it.
    if (phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::lost)) {
        co_return;
    }
    co_await desktop_.releaseControl();
}

void DisplaySession::completeStatus(DisplaySessionStatus& status) const {
    status.lifetime = lifetime_;
    status.standing = standing_;
    status.hasSurface = surface_ != nullptr;
    status.awaitsFirstFrame = awaitsFirstFrame_;
    status.speedTestProgress = speedTest_.progress();
    const auto live = state_.liveConnection();
    // Null without a live connection, or when it is no longer held. The fields set in the block
    // below then keep the values the caller passed in.
    const DisplaySessionConnection* connection = live ? connections_.find(*live) : nullptr;
    if (connection) {
        // The picture's level, not the configured one: a newer configuration shows only once
        // the picture follows it.
        if (const auto* shown = pictures_.pictureStream(*live)) {
            status.quality = shown->profile.level;
        } else if (connection->configured) {
            status.quality = connection->configured->profile.level;
        }
        const auto& handshake = *connection->handshake;
        if (const auto views = handshake.linkViews()) {
            status.link = sessionLink(views->first, views->second);
        }
        status.awaitsSetup = handshake.isComputerInSetup() && !connection->announced;
        status.isEncrypted = connection->connection->securityMode() == ConnectionSecurityMode::sealed;
        // Both conditions are needed: the computer shares its secure screen and gives display
        // sleep as its reason.
        status.canWakeComputer = handshake.shares().secureScreen &&
                                 handshake.computerSleepReason() == wire::WireSleepReason::displaySleep;
        status.canCloseApp = handshake.shares().closeApp;
        status.statedKey = handshake.computerStatedKey();
    }
    if (panel_) {
        std::optional<PixelSize> streaming;
        // Taken from the configuration even when the shown picture still follows an older one,
        // unlike the quality above.
        if (connection && connection->configured) {
            streaming = connection->configured->profile.raster;
        }
        status.isPanelScaled = panel_->losesSharpnessToScaledMode(streaming);
    }
    if (environment_.keyboardMouse) {
        status.keyboardMouse = environment_.keyboardMouse->status(computer_);
    }
}

asio::awaitable<void> DisplaySession::goDormant() {
    // Raised first, so that settleEnded does not start this a second time while the callback at
    // the end is awaited.
    isDormant_ = true;
    devices_.withdrawPermission(PermissionPrompt::camera);
    devices_.withdrawPermission(PermissionPrompt::microphone);
    timers_.cancelAll();
    for (const auto& id : connectionIDs()) {
        close(id, ConnectionCloseReason::sessionEnded);
    }
    mailbox_->setDormant(true);
    if (environment_.keyboardMouse) {
        environment_.keyboardMouse->ended(computer_);
    }
    touch_.forgetTouch();
    if (environment_.remoteScreens) {
        environment_.remoteScreens->update(computer_, nullptr);
    }
    // Comes last, when timers are cancelled, connections closed and the mailbox marked dormant, so
    // the receiver is handed the mailbox of a session already wound down.
    if (becameDormant_) {
        co_await becameDormant_(computer_, mailbox_);
    }
}

} // namespace ov
