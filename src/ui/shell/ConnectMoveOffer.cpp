#include "ui/shell/ConnectMoveOffer.h"

#include "application/settings/GeneralSettingsFacade.h"
#include "core/concurrency/MainHop.h"
#include "presentation/settings/OpenAtLoginPresentation.h"

#include <optional>
#include <utility>

namespace ov::ui {

ConnectMoveOffer::ConnectMoveOffer(GeneralSettingsFacade& general,
                                   std::function<asio::awaitable<bool>()> isOutsideInstalledPlace, Memory memory,
                                   MainQueue& main, Ask ask, Report report)
    : general_(general), isOutsideInstalledPlace_(std::move(isOutsideInstalledPlace)), memory_(std::move(memory)),
      main_(main), ask_(std::move(ask)), report_(std::move(report)) {}

asio::awaitable<void> ConnectMoveOffer::offer() {
    auto declined = [this] { return memory_.isDeclinedForGood && memory_.isDeclinedForGood(); };
    if (co_await onMain<bool>(main_, declined)) {
        co_return;
    }
    if (!isOutsideInstalledPlace_ || !(co_await isOutsideInstalledPlace_())) {
        co_return;
    }
    auto question = [this] {
        const Reply reply = ask_ ? ask_() : Reply{};
        // A ticked box is remembered whichever button was pressed.
        if (!reply.asksAgain && memory_.declineForGood) {
            memory_.declineForGood();
        }
        return reply;
    };
    const Reply reply = co_await onMain<Reply>(main_, question);
    if (!reply.moves) {
        co_return;
    }
    co_await general_.moveToInstalledPlace();
    const auto& snapshot = general_.snapshot();
    if (!snapshot.openAtLoginProblem) {
        co_return;
    }
    const presentation::OpenAtLoginPresentation presentation(snapshot.opensAtLogin, snapshot.openAtLoginProblem,
                                                             snapshot.loginItemsOpening);
    if (!presentation.note) {
        co_return;
    }
    auto tell = [this, note = *presentation.note] {
        if (report_) {
            report_(note);
        }
        return true;
    };
    co_await onMain<bool>(main_, tell);
}

} // namespace ov::ui
