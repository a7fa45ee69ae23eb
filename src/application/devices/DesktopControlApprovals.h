#pragma once

#include "ports/identity/ConnectionIdentity.h"
#include "ports/input/DesktopControlApprovalStore.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <vector>

namespace ov {

class DesktopControlHub;
class LogSink;

/// The computers the user allowed to control this machine's desktop, as the settings list them
/// and take them back, whether or not this desktop can be controlled now (without XTest there is
/// no desktop-control hub, but the approvals stored earlier are still there and still count once
/// it can).
///
/// Promises: forgetting a computer, or every computer on a reset of every setting, removes the
/// approvals from the store itself; where a hub exists it does so on the hub, which also ends at
/// once the control a computer holds on an approval taken back. Each removal is logged once.
class DesktopControlApprovals {
public:
    /// `hub` shares `store`; none without desktop control.
    DesktopControlApprovals(std::shared_ptr<DesktopControlApprovalStore> store, std::shared_ptr<LogSink> log,
                            std::shared_ptr<DesktopControlHub> hub);

    /// In stored order.
    asio::awaitable<std::vector<DesktopControlApproval>> approvedComputers();
    asio::awaitable<void> forget(PeerIdentityKey key);
    asio::awaitable<void> forgetAll();

    /// Removes the approval of the computer with `key` from `store` and logs it; whether there was one.
    static asio::awaitable<bool> remove(DesktopControlApprovalStore& store, LogSink& log, const PeerIdentityKey& key);
    /// Empties `store`, logging how many approvals a reset of every setting forgot.
    static asio::awaitable<void> removeAll(DesktopControlApprovalStore& store, LogSink& log);

private:
    std::shared_ptr<DesktopControlApprovalStore> store_;
    std::shared_ptr<LogSink> log_;
    std::shared_ptr<DesktopControlHub> hub_;
};

} // namespace ov
