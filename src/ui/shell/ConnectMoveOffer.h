#pragma once

#include "core/concurrency/MainQueue.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

namespace ov {
class GeneralSettingsFacade;
}

namespace ov::ui {

/// The offer, made once right after the display role has started, to install a copy of the program
/// that runs from somewhere else into its installed place: a question with a button that moves, one
/// that declines and a box to stop asking (an answer given with the box ticked is remembered for
/// good). Moving is the General settings facade's move, the same the General page's button runs;
/// when the move leaves an open-at-login problem behind, a second alert tells it.
class ConnectMoveOffer {
public:
    /// Whether the user asked never to be asked again.
    struct Memory {
        std::function<bool()> isDeclinedForGood;
        std::function<void()> declineForGood;
    };
    /// The user's answer: whether to move, and whether to ask again (the box was not ticked).
    struct Reply {
        bool moves = false;
        bool asksAgain = true;
        friend bool operator==(const Reply&, const Reply&) = default;
    };
    /// Puts the question and returns the answer; runs on the main thread.
    using Ask = std::function<Reply()>;
    /// Shows a text to the user; runs on the main thread.
    using Report = std::function<void(const std::string&)>;

    /// `isOutsideInstalledPlace` and the facade run on the facade's executor; `memory`, `ask`
    /// and `report` on the main thread, reached through `main`. The facade and the main queue
    /// outlive the offer and the task that awaits it.
    ConnectMoveOffer(GeneralSettingsFacade& general,
                     std::function<asio::awaitable<bool>()> isOutsideInstalledPlace, Memory memory, MainQueue& main,
                     Ask ask, Report report);

    /// Runs the whole offer once and returns when it is over. Awaited on the facade's executor.
    asio::awaitable<void> offer();

private:
    GeneralSettingsFacade& general_;
    std::function<asio::awaitable<bool>()> isOutsideInstalledPlace_;
    Memory memory_;
    MainQueue& main_;
    Ask ask_;
    Report report_;
};

} // namespace ov::ui
