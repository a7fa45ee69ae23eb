#pragma once

#include "platform/security/KeychainProtection.h"
#include "platform/security/OwnerPresenceContext.h"
#include "platform/security/SecretFileFolder.h"
#include "ports/security/SecureStore.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What one secure-store operation works with: the store's service and protection, the
/// owner-presence context when there is one, and the keychain calls. A replacement under an owner
/// check removes the old item and adds the new one; when that add fails the old bytes go back, so
/// the key keeps its previous secret.
struct KeychainItems {
    using Bytes = std::vector<std::uint8_t>;
    using AddItem = std::function<std::int32_t(const KeychainQuery&, const Bytes&, const KeychainItemProtection&)>;
    using DeleteItems = std::function<std::int32_t(const KeychainQuery&)>;

    std::string service;
    KeychainProtection protection;
    OwnerPresenceContext* context = nullptr;
    const SecretFileFolder* keychain = nullptr;
    AddItem addItem;
    DeleteItems deleteItems;

    /// With the keychain's own add and delete.
    static KeychainItems standard(std::string service, KeychainProtection protection, OwnerPresenceContext* context,
                                  const SecretFileFolder& keychain);

    /// The failure of a status other than success.
    static SecureStoreFailure failure(std::int32_t status);

    std::expected<std::optional<Bytes>, SecureStoreFailure> read(const std::string& account) const;
    std::expected<void, SecureStoreFailure> write(const Bytes& bytes, const std::string& account) const;
    /// Without an account, every item of the service. Nothing to remove is success.
    std::expected<void, SecureStoreFailure> remove(const std::optional<std::string>& account) const;

private:
    KeychainQuery query(std::optional<std::string> account) const { return {service, std::move(account)}; }
    std::expected<void, SecureStoreFailure> add(const Bytes& bytes, const std::string& account,
                                                const KeychainItemProtection& itemProtection) const;
};

} // namespace ov
