#pragma once

#include "ports/security/SecureStore.h"
#include "ports/security/SharedIdentity.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ov::testing {

/// A secure store in memory. A test can make every operation fail with one failure until cleared,
/// as a locked or missing keychain would.
class FakeSecureStore final : public ErasableSecureStore {
public:
    asio::awaitable<std::optional<std::vector<std::uint8_t>>> secret(SecretKey key) override;
    asio::awaitable<void> setSecret(std::vector<std::uint8_t> bytes, SecretKey key) override;
    asio::awaitable<void> removeSecret(SecretKey key) override;
    asio::awaitable<void> removeAllSecrets() override;

    void failEveryOperation(std::optional<SecureStoreFailure> failure);
    std::size_t secretCount() const;

private:
    void throwIfFailing() const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> secrets_;
    std::optional<SecureStoreFailure> failure_;
};

/// The shared identity record in memory: a claim publishes only when no record is in place; an
/// unusable record stays unusable.
class FakeSharedIdentityStore final : public SharedIdentityStore {
public:
    asio::awaitable<SharedIdentityReading> read() override;
    asio::awaitable<SharedIdentityReading> claim(SharedIdentity identity) override;

    /// What another account (or damage) left.
    void setReading(SharedIdentityReading reading);

private:
    mutable std::mutex mutex_;
    SharedIdentityReading reading_ = SharedIdentityReading::absent();
};

} // namespace ov::testing
