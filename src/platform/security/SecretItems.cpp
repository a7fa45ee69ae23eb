/*
 * Reads, writes and erases the secrets of one service as files, and turns file errors into the
 * store's failures. A write first works out the new secret's protection from the configured one
 * and from whether a password is set; the result picks between replacing the file in place and
 * removing it, then creating it anew. Creating and removing one secret go through the two
 * callables filled in by `standard`, while reading, replacing and clearing the service go straight
 * to the folder.
 */
#include "platform/security/SecretItems.h"

#include "platform/security/OwnerPresenceOutcome.h"

namespace ov {

SecretItems SecretItems::standard(std::string service, SecretProtection protection, OwnerPresenceContext* context,
                                  const SecretFileFolder& files) {
    SecretItems items{std::move(service), protection, context, &files, nullptr, nullptr};
    // Both callables copy the name from `items.service`, because the parameter has already been
    // moved from. They hold the folder by reference, so it must outlive the result and its copies.
    items.create = [&files, service = items.service](const std::string& account, const Bytes& bytes,
                                                     const SecretItemProtection&) {
        return files.create(service, account, bytes);
    };
    items.remove = [&files, service = items.service](const std::string& account) {
        return files.remove(service, account);
    };
    return items;
}

SecureStoreFailure SecretItems::failure(const SecretFileError& error) {
    switch (error.kind) {
    case SecretFileError::Kind::denied:
        return SecureStoreFailure::accessDenied();
    case SecretFileError::Kind::noFolder:
    case SecretFileError::Kind::readOnly:
        return SecureStoreFailure::unavailable();
    // These kinds have no failure of their own; the caller gets the error's code.
    case SecretFileError::Kind::notFound:
    case SecretFileError::Kind::exists:
    case SecretFileError::Kind::system:
        break;
    }
    return SecureStoreFailure::unexpected(error.code);
}

std::expected<std::optional<SecretItems::Bytes>, SecureStoreFailure> SecretItems::read(const std::string& account) const {
    auto bytes = files->read(service, account);
    if (!bytes) {
        // An account without a secret is a success holding an empty optional, which keeps it apart
        // from a failed read.
        if (bytes.error().kind == SecretFileError::Kind::notFound) {
            return std::optional<Bytes>();
        }
        return std::unexpected(failure(bytes.error()));
    }
    return std::optional<Bytes>(std::move(*bytes));
}

std::expected<void, SecureStoreFailure> SecretItems::add(const Bytes& bytes, const std::string& account,
                                                         const SecretItemProtection& itemProtection) const {
    if (const auto made = create(account, bytes, itemProtection); !made) {
        return std::unexpected(failure(made.error()));
    }
    return {};
}

std::expected<void, SecureStoreFailure> SecretItems::write(const Bytes& bytes, const std::string& account) const {
    // A null context counts as no password; owner-presence protection then asks for no check, and
    // the write takes the in-place path.
    const bool passwordSet = context != nullptr && OwnerPresenceOutcome::passcodeSet(*context);
    const auto itemProtection = protection.itemProtection(passwordSet);
    if (!itemProtection.ownerCheck) {
        const auto replaced = files->replace(service, account, bytes);
        if (replaced) {
            return {};
        }
        // With nothing to replace, this is the account's first secret.
        if (replaced.error().kind == SecretFileError::Kind::notFound) {
            return add(bytes, account, itemProtection);
        }
        return std::unexpected(failure(replaced.error()));
    }
    // A secret under an owner check is not replaced in place: remove it and add the new one.
    const auto previous = read(account);
    // A failed read ends the write before anything is removed, since without the old bytes there
    // would be nothing to put back.
    if (!previous) {
        return std::unexpected(previous.error());
    }
    if (!*previous) {
        return add(bytes, account, itemProtection);
    }
    // A secret that vanished since the read above is as good as removed.
    if (const auto removed = remove(account); !removed && removed.error().kind != SecretFileError::Kind::notFound) {
        return std::unexpected(failure(removed.error()));
    }
    // When this fails, its failure is what the caller gets, whatever comes of adding the old bytes
    // again.
    auto added = add(bytes, account, itemProtection);
    if (!added) {
        (void)add(**previous, account, itemProtection);
    }
    return added;
}

std::expected<void, SecureStoreFailure> SecretItems::erase(const std::optional<std::string>& account) const {
    const auto removed = account ? remove(*account) : files->removeAll(service);
    if (!removed && removed.error().kind != SecretFileError::Kind::notFound) {
        return std::unexpected(failure(removed.error()));
    }
    return {};
}

} // namespace ov
