#pragma once

#include "application/registry/ConnectionIdentityVault.h"
#include "core/logging/LogSink.h"
#include "ports/security/SharedIdentity.h"
#include "ports/store/SettingsStore.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace ov {

/// Runs once at launch, before the display role is assembled, and makes the account that runs the
/// display present the identity every account of this machine shares: it adopts the shared record,
/// keeps its own identity when the record cannot be used, or claims the record with its own
/// identity when there is none yet. No shared-record failure stops the launch.
///
/// The shared record carries the private seed, so its store must keep it from every account that
/// does not run the display (readable by the display accounts' own group only, never by everyone);
/// the adoption itself keeps the seed in this account's secure store and never logs it.
class SharedIdentityAdoption {
public:
    /// `shared`, `settings` and `log` outlive this: the adoption is run once by whoever made it.
    SharedIdentityAdoption(SharedIdentityStore& shared, SettingsStore& settings, ConnectionIdentityVault vault,
                           bool mayClaim, LogSink& log);

    asio::awaitable<void> run();

private:
    asio::awaitable<void> adopt(SharedIdentity identity);
    asio::awaitable<void> claim();
    void keepOwn(const std::string& reason);

    SharedIdentityStore& shared_;
    SettingsStore& settings_;
    ConnectionIdentityVault vault_;
    bool mayClaim_;
    LogSink& log_;
};

} // namespace ov
