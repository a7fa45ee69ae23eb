#pragma once

#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "application/stage/StageBoard.h"
#include "application/stage/StageFacade.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/Task.h"
#include "core/link/LinkLocalTracker.h"
#include "ports/system/SystemPorts.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// The stage facade of the display role. It follows the stage board's state, the statistics
/// reporter's overlay readouts and the IPv6 link-local verdict, derives one `StageSnapshot` from
/// them after every change and publishes it only when it differs from the last one; it carries the
/// stage's intents to the board, the desktop-control hub, the session registry, the Display
/// account and the system settings.
///
/// Threads: built, used and released on the main thread. Its followers wait for their streams on
/// `followers` (any executor) and hand the latest value to the main thread through `main`, one
/// hand-over waiting there at a time: values that come faster than the main thread takes them (a
/// computer's notices in turn, as fast as it sends them) are taken in by the newest, so the stage
/// is refreshed once a turn, never once a value. A value that arrives after the facade is released
/// is dropped. Releasing the facade cancels its followers.
/// Every optional input degrades quietly: no readouts, no link-local notice, no safe start, no
/// log-out (answers false), no desktop-control hub (answers are ignored).
class LiveStageFacade final : public StageFacade {
public:
    struct SafeStart {
        std::function<asio::awaitable<void>()> retry;
    };
    using LogOutAction = std::function<asio::awaitable<bool>(DisplayAccountLogOutOrigin)>;

    struct Inputs {
        StageBoard& board;
        std::optional<AsyncQueue<OverlayReadouts>> readouts;
        SystemSettingsOpener& systemSettings;
        ProductAnalytics& analytics;
        StagePresentation presentation = StagePresentation::standard;
        std::optional<SafeStart> safeStart;
        LogOutAction logOut;
        /// The link-local monitor's verdicts.
        std::optional<AsyncQueue<LinkLocalVerdict>> linkLocal;
        DesktopControlAnswers* desktopControl = nullptr;
        ComputerWakeRequests& sessions;
    };

    LiveStageFacade(Inputs inputs, MainQueue& main, const asio::any_io_executor& followers);
    ~LiveStageFacade() override;
    LiveStageFacade(const LiveStageFacade&) = delete;
    LiveStageFacade& operator=(const LiveStageFacade&) = delete;

    const StageSnapshot& snapshot() const override;
    SnapshotPublisher<StageSnapshot> snapshots() const override;
    void appeared() override;

    asio::awaitable<bool> openSystemSettings(SystemSettingsPane pane) override;
    asio::awaitable<void> retryAfterSafeStart() override;
    asio::awaitable<bool> logOut(DisplayAccountLogOutOrigin origin) override;
    void returnToFullScreen(InstallationID computer) override;
    asio::awaitable<void> answerDesktopControl(std::int64_t claim, bool allows) override;
    asio::awaitable<void> wakeComputer(InstallationID computer) override;

private:
    // What the followers reach, held weakly by them; touched only on the main thread.
    struct Derived {
        Derived(StagePresentation presentation, bool isSafeStart, StageBoardState board);
        void refresh();

        const StagePresentation presentation;
        const bool isSafeStart;
        StageBoardState board;
        OverlayReadouts readouts;
        std::optional<LinkLocalCause> linkLocalCause;
        PublishedSnapshot<StageSnapshot> published;
    };

    template <class Value, class Apply>
    Task<void> follow(AsyncQueue<Value> stream, Apply apply);

    StageBoard& board_;
    SystemSettingsOpener& systemSettings_;
    ProductAnalytics& analytics_;
    std::optional<SafeStart> safeStart_;
    LogOutAction logOutSession_;
    DesktopControlAnswers* desktopControl_;
    ComputerWakeRequests& sessions_;
    MainQueue& main_;
    asio::any_io_executor followers_;
    std::shared_ptr<Derived> derived_;
    std::vector<Task<void>> observations_;
};

} // namespace ov
