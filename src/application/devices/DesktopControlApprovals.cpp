/*
 * Answers the settings' questions about which computers may control this desktop, and takes
 * approvals back. Calls go to the hub when there is one, because it must also end a claim that
 * runs on the withdrawn approval; otherwise they work on the store directly. The two static
 * removals do the actual read, change and write of the stored list, plus the log line. The hub
 * calls the same two, so both routes leave the same stored list and log text.
 */
#include "application/devices/DesktopControlApprovals.h"

#include "application/devices/DesktopControlHub.h"
#include "core/logging/LogSink.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ov {

DesktopControlApprovals::DesktopControlApprovals(std::shared_ptr<DesktopControlApprovalStore> store,
                                                 std::shared_ptr<LogSink> log, std::shared_ptr<DesktopControlHub> hub)
    : store_(std::move(store)), log_(std::move(log)), hub_(std::move(hub)) {}

asio::awaitable<std::vector<DesktopControlApproval>> DesktopControlApprovals::approvedComputers() {
    if (hub_) {
        co_return co_await hub_->approvedComputers();
    }
    co_return co_await store_->approvals();
}

asio::awaitable<void> DesktopControlApprovals::forget(PeerIdentityKey key) {
    if (hub_) {
        co_await hub_->forget(std::move(key));
        co_return;
    }
    // Whether an approval was found is dropped here: without a hub there is no claim to end.
    co_await remove(*store_, *log_, key);
}

asio::awaitable<void> DesktopControlApprovals::forgetAll() {
    if (hub_) {
        co_await hub_->forgetAll();
        co_return;
    }
    co_await removeAll(*store_, *log_);
}

asio::awaitable<bool> DesktopControlApprovals::remove(DesktopControlApprovalStore& store, LogSink& log,
                                                      const PeerIdentityKey& key) {
    auto approvals = co_await store.approvals();
    const auto isKey = [&](const DesktopControlApproval& approval) { return approval.computerKey == key; };
    const auto found = std::find_if(approvals.begin(), approvals.end(), isKey);
    // An unknown key writes nothing and logs nothing.
    if (found == approvals.end()) {
        co_return false;
    }
    // Copied before the erase, which invalidates `found`; the log line below still needs the name.
    const std::string name = found->name;
    std::erase_if(approvals, isKey);
    co_await store.setApprovals(std::move(approvals));
    log.info(LogCategory::displaySession,
             "the user forgot \"" + name + "\": it is no longer allowed to control this computer");
    co_return true;
}

asio::awaitable<void> DesktopControlApprovals::removeAll(DesktopControlApprovalStore& store, LogSink& log) {
    // Kept unchanged after the store is emptied, since the log line counts it: one entry gives "1
    // computer", three give "3 computers". An empty list returns early, without a write or a log
    // line.
    const auto approvals = co_await store.approvals();
    if (approvals.empty()) {
        co_return;
    }
    std::vector<DesktopControlApproval> none;  // named: GCC 12 destroys an awaited call's temporaries twice
    co_await store.setApprovals(std::move(none));
    log.info(LogCategory::displaySession, "a reset of every setting forgot " + std::to_string(approvals.size()) +
                                              (approvals.size() == 1 ? " computer" : " computers") +
                                              " allowed to control this computer");
}

} // namespace ov
