#include "platform/security/KeychainItems.h"

#include "platform/security/OwnerPresenceOutcome.h"

namespace ov {

KeychainItems KeychainItems::standard(std::string service, KeychainProtection protection, OwnerPresenceContext* context,
                                      const SecretFileFolder& keychain) {
    KeychainItems items{std::move(service), protection, context, &keychain, nullptr, nullptr};
    items.addItem = [&keychain](const KeychainQuery& query, const Bytes& bytes, const KeychainItemProtection&) {
        return keychain.add(query, bytes);
    };
    items.deleteItems = [&keychain](const KeychainQuery& query) { return keychain.remove(query); };
    return items;
}

SecureStoreFailure KeychainItems::failure(std::int32_t status) {
    switch (status) {
    case keychainStatus::interactionNotAllowed:
    case keychainStatus::authFailed:
    case keychainStatus::userCanceled:
        return SecureStoreFailure::accessDenied();
    case keychainStatus::noSuchKeychain:
    case keychainStatus::notAvailable:
        return SecureStoreFailure::unavailable();
    default:
        return SecureStoreFailure::unexpected(status);
    }
}

std::expected<std::optional<KeychainItems::Bytes>, SecureStoreFailure> KeychainItems::read(const std::string& account) const {
    auto match = keychain->copyMatching(query(account));
    if (match.status == keychainStatus::itemNotFound) {
        return std::optional<Bytes>();
    }
    if (match.status != keychainStatus::success) {
        return std::unexpected(failure(match.status));
    }
    if (!match.bytes) {
        return std::unexpected(SecureStoreFailure::unexpected(0));
    }
    return std::move(match.bytes);
}

std::expected<void, SecureStoreFailure> KeychainItems::add(const Bytes& bytes, const std::string& account,
                                                           const KeychainItemProtection& itemProtection) const {
    const auto status = addItem(query(account), bytes, itemProtection);
    if (status != keychainStatus::success) {
        return std::unexpected(failure(status));
    }
    return {};
}

std::expected<void, SecureStoreFailure> KeychainItems::write(const Bytes& bytes, const std::string& account) const {
    const bool passcodeSet = context != nullptr && OwnerPresenceOutcome::passcodeSet(*context);
    const auto itemProtection = protection.itemProtection(passcodeSet);
    if (!itemProtection.accessControlFlags) {
        const auto status = keychain->update(query(account), bytes);
        if (status == keychainStatus::success) {
            return {};
        }
        if (status == keychainStatus::itemNotFound) {
            return add(bytes, account, itemProtection);
        }
        return std::unexpected(failure(status));
    }
    // An item under an owner check cannot be updated in place: remove it and add the new one.
    const auto previous = read(account);
    if (!previous) {
        return std::unexpected(previous.error());
    }
    if (!*previous) {
        return add(bytes, account, itemProtection);
    }
    if (const auto status = deleteItems(query(account));
        status != keychainStatus::success && status != keychainStatus::itemNotFound) {
        return std::unexpected(failure(status));
    }
    auto added = add(bytes, account, itemProtection);
    if (!added) {
        (void)add(**previous, account, itemProtection);
    }
    return added;
}

std::expected<void, SecureStoreFailure> KeychainItems::remove(const std::optional<std::string>& account) const {
    const auto status = deleteItems(query(account));
    if (status != keychainStatus::success && status != keychainStatus::itemNotFound) {
        return std::unexpected(failure(status));
    }
    return {};
}

} // namespace ov
