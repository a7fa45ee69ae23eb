#pragma once

#include "platform/security/OwnerPresenceContext.h"
#include "platform/security/SecretFileFolder.h"
#include "platform/security/SecretProtection.h"
#include "ports/security/SecureStore.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What one secure-store operation works with: the store's service and protection, the
/// owner-presence context when there is one, and the secret files. A replacement under an owner
/// check removes the old secret and makes the new one; when making it fails the old bytes go back,
/// so the key keeps its previous secret.
struct SecretItems {
    using Bytes = std::vector<std::uint8_t>;
    using Create = std::function<std::expected<void, SecretFileError>(const std::string& account, const Bytes&,
                                                                      const SecretItemProtection&)>;
    using Remove = std::function<std::expected<void, SecretFileError>(const std::string& account)>;

    std::string service;
    SecretProtection protection;
    OwnerPresenceContext* context = nullptr;
    const SecretFileFolder* files = nullptr;
    /// Makes one secret's file (the folder's own `create` in `standard`).
    Create create;
    /// Removes one secret's file (the folder's own `remove` in `standard`).
    Remove remove;

    /// Over the folder's own create and remove.
    static SecretItems standard(std::string service, SecretProtection protection, OwnerPresenceContext* context,
                                const SecretFileFolder& files);

    /// The secure store's failure for a failure of the files.
    static SecureStoreFailure failure(const SecretFileError& error);

    std::expected<std::optional<Bytes>, SecureStoreFailure> read(const std::string& account) const;
    std::expected<void, SecureStoreFailure> write(const Bytes& bytes, const std::string& account) const;
    /// Without an account, every secret of the service. Nothing to remove is success.
    std::expected<void, SecureStoreFailure> erase(const std::optional<std::string>& account) const;

private:
    std::expected<void, SecureStoreFailure> add(const Bytes& bytes, const std::string& account,
                                                const SecretItemProtection& itemProtection) const;
};

} // namespace ov
