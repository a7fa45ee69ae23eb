#pragma once

#include "platform/security/SecretItems.h"
#include "platform/security/OwnerPresenceSession.h"
#include "platform/security/QueueExecutor.h"
#include "ports/security/SecureStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// The application's secure store: each secret one item of this user's secret files, named by the
/// store's service and the secret's key (see `SecretFileFolder`). Two forms:
/// - the queue form runs every operation, reads included, as one job on the store's own serial
///   executor ("<service>.secure-store"), in the order submitted, never on the caller's thread;
/// - the session form runs them on an owner-presence session, after the owner check the
///   protection asks for (a cancelled check fails with `accessDenied` before any item is touched;
///   removals never ask).
/// Opening a store removes the temporary files that writes cut short by a crash left in its
/// service's folder. The store writes no log lines; callers log its failures.
class OwnerOnlyFileSecureStore final : public ErasableSecureStore {
public:
    explicit OwnerOnlyFileSecureStore(std::string service,
                                 std::optional<std::filesystem::path> folder = SecretFileFolder::defaultFolder());
    OwnerOnlyFileSecureStore(std::string service, SecretProtection protection, OwnerPresenceSession& session,
                        std::function<std::string()> readReason,
                        std::optional<std::filesystem::path> folder = SecretFileFolder::defaultFolder());
    ~OwnerOnlyFileSecureStore() override;

    const std::string& service() const noexcept { return service_; }
    const SecretProtection& protection() const noexcept { return protection_; }

    asio::awaitable<std::optional<std::vector<std::uint8_t>>> secret(SecretKey key) override;
    asio::awaitable<void> setSecret(std::vector<std::uint8_t> bytes, SecretKey key) override;
    asio::awaitable<void> removeSecret(SecretKey key) override;
    asio::awaitable<void> removeAllSecrets() override;

private:
    template <class T>
    asio::awaitable<T> perform(bool checked, std::function<std::expected<T, SecureStoreFailure>(const SecretItems&)> body);

    std::string service_;
    SecretProtection protection_;
    SecretFileFolder files_;
    std::unique_ptr<QueueExecutor> queue_;
    OwnerPresenceSession* session_ = nullptr;
    std::function<std::string()> readReason_;
};

} // namespace ov
