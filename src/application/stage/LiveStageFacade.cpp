#include "application/stage/LiveStageFacade.h"

#include "core/concurrency/LockedValue.h"

#include <asio/use_awaitable.hpp>

#include <memory>
#include <optional>

namespace ov {

LiveStageFacade::Derived::Derived(StagePresentation presentation, bool isSafeStart, StageBoardState state)
    : presentation(presentation), isSafeStart(isSafeStart), board(std::move(state)),
      published([&] {
          StageSnapshot first = board.snapshot({}, isSafeStart);
          first.presentation = presentation;
          return first;
      }()) {}

void LiveStageFacade::Derived::refresh() {
    StageSnapshot next = board.snapshot(readouts, isSafeStart);
    next.presentation = presentation;
    if (linkLocalCause) {
        next.waitingScreen.notices.push_back({WaitingScreenNotice::LinkLocalMissing{*linkLocalCause}});
    }
    published.setValue(std::move(next));
}

LiveStageFacade::LiveStageFacade(Inputs inputs, MainQueue& main, const asio::any_io_executor& followers)
    : board_(inputs.board), systemSettings_(inputs.systemSettings), analytics_(inputs.analytics),
      safeStart_(std::move(inputs.safeStart)), logOutSession_(std::move(inputs.logOut)),
      desktopControl_(inputs.desktopControl), sessions_(inputs.sessions), main_(main), followers_(followers),
      derived_(std::make_shared<Derived>(inputs.presentation, safeStart_.has_value(), board_.states.value())) {
    observations_.push_back(follow(board_.states.stream(), [](Derived& derived, StageBoardState state) {
        derived.board = std::move(state);
    }));
    if (inputs.readouts) {
        observations_.push_back(follow(std::move(*inputs.readouts), [](Derived& derived, OverlayReadouts readouts) {
            derived.readouts = std::move(readouts);
        }));
    }
    if (inputs.linkLocal) {
        observations_.push_back(follow(std::move(*inputs.linkLocal), [](Derived& derived, LinkLocalVerdict verdict) {
            derived.linkLocalCause = verdict.cause();
        }));
    }
}

LiveStageFacade::~LiveStageFacade() = default;

template <class Value, class Apply>
Task<void> LiveStageFacade::follow(AsyncQueue<Value> stream, Apply apply) {
    return spawnTask(followers_, [stream = std::move(stream), weak = std::weak_ptr<Derived>(derived_), &main = main_,
                                  apply]() mutable -> asio::awaitable<void> {
        // The value the main thread takes next; a hand-over is posted only when none waits.
        auto waiting = std::make_shared<LockedValue<std::optional<Value>>>(std::nullopt);
        for (;;) {
            std::optional<Value> value = co_await stream.next(asio::use_awaitable);
            if (!value) {
                co_return;
            }
            const bool posts = waiting->withLock([&](std::optional<Value>& next) {
                const bool handOverWaits = next.has_value();
                next = std::move(*value);
                return !handOverWaits;
            });
            if (!posts) {
                continue;
            }
            main.post([weak, apply, waiting]() mutable {
                std::optional<Value> latest = waiting->withLock([](std::optional<Value>& next) {
                    std::optional<Value> taken = std::move(next);
                    next.reset();
                    return taken;
                });
                auto derived = weak.lock();
                if (latest && derived) {
                    apply(*derived, std::move(*latest));
                    derived->refresh();
                }
            });
        }
    });
}

const StageSnapshot& LiveStageFacade::snapshot() const { return derived_->published.value(); }

SnapshotPublisher<StageSnapshot> LiveStageFacade::snapshots() const { return derived_->published.publisher(); }

void LiveStageFacade::appeared() { analytics_.screenAppeared(AnalyticsScreen::stage()); }

asio::awaitable<bool> LiveStageFacade::openSystemSettings(SystemSettingsPane pane) {
    co_return co_await systemSettings_.open(pane);
}

asio::awaitable<void> LiveStageFacade::retryAfterSafeStart() {
    if (safeStart_ && safeStart_->retry) {
        co_await safeStart_->retry();
    }
}

asio::awaitable<bool> LiveStageFacade::logOut(DisplayAccountLogOutOrigin origin) {
    if (!logOutSession_) {
        co_return false;
    }
    co_return co_await logOutSession_(origin);
}

void LiveStageFacade::returnToFullScreen(InstallationID computer) {
    board_.update([computer](StageBoardState& state) { state.requestPlacement(StagePlacement::fullScreen, computer); });
}

asio::awaitable<void> LiveStageFacade::answerDesktopControl(std::int64_t claim, bool allows) {
    if (desktopControl_ == nullptr) {
        co_return;
    }
    // The answer is the whole grant here: X asks for no permission to post input, so no settings
    // pane is opened after a yes.
    co_await desktopControl_->answerPermission(claim, allows);
}

asio::awaitable<void> LiveStageFacade::wakeComputer(InstallationID computer) { co_await sessions_.wakeComputer(computer); }

} // namespace ov
