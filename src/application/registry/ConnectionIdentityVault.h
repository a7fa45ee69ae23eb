#pragma once

#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/security/SecureStore.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

namespace ov {

/// Keeps this machine's connection identity seed in the secure store: makes one the first time it
/// is needed and replaces a damaged one. A store that cannot be read never leads to a new identity
/// (computers would see a new key for a passing fault). The seed stays in the secure store, which
/// only this account can read; it is never logged.
class ConnectionIdentityVault {
public:
    ConnectionIdentityVault(std::shared_ptr<SecureStore> store, std::shared_ptr<ConnectionIdentitySeedFactory> seeds,
                            std::shared_ptr<LogSink> log);

    /// The seed this account uses; none when the store cannot be read or written.
    asio::awaitable<std::optional<ConnectionIdentitySeed>> load() const;
    /// Makes the stored item hold `seed`; true when it does afterwards.
    asio::awaitable<bool> adopt(ConnectionIdentitySeed seed) const;
    /// The public key of `load()`'s seed.
    asio::awaitable<std::optional<PeerIdentityKey>> identityKey() const;

    const ConnectionIdentitySeedFactory& seeds() const noexcept { return *seeds_; }

private:
    std::shared_ptr<SecureStore> store_;
    std::shared_ptr<ConnectionIdentitySeedFactory> seeds_;
    std::shared_ptr<LogSink> log_;
};

} // namespace ov
