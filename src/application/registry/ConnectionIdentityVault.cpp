/*
 * Loads, creates and replaces the connection identity seed through the secure store, with the seed
 * factory judging whether stored bytes are usable. Store failures are caught and logged here, so
 * callers see an empty result or false instead of an exception.
 */
#include "application/registry/ConnectionIdentityVault.h"

#include <fmt/format.h>

namespace ov {

ConnectionIdentityVault::ConnectionIdentityVault(std::shared_ptr<SecureStore> store,
                                                 std::shared_ptr<ConnectionIdentitySeedFactory> seeds,
                                                 std::shared_ptr<LogSink> log)
    : store_(std::move(store)), seeds_(std::move(seeds)), log_(std::move(log)) {}

asio::awaitable<std::optional<ConnectionIdentitySeed>> ConnectionIdentityVault::load() const {
    std::optional<std::vector<std::uint8_t>> stored;
    try {
        // A failed read throws, while a missing item comes back empty. Only the latter may go on
        // to make a seed.
        stored = co_await store_->secret(SecretKey::connectionIdentity());
    } catch (const SecureStoreFailure& failure) {
        log_->error(LogCategory::storage, "the connection identity could not be read: " + failure.description());
        co_return std::nullopt;
    }
    if (stored) {
        ConnectionIdentitySeed seed{std::move(*stored)};
        // Bytes that yield no key count as damaged, and control falls through to the same path as
        // a missing item.
        if (seeds_->identityKey(seed)) {
            co_return seed;
        }
        log_->error(LogCategory::storage,
                    "the stored connection identity is damaged; a new one replaces it and Computers see a new key");
    }
    auto seed = seeds_->makeSeed();
    try {
        // Stored before it is handed out: a seed that could not be kept is dropped, since the next
        // load would make another and the key would change.
        co_await store_->setSecret(seed.bytes, SecretKey::connectionIdentity());
    } catch (const SecureStoreFailure& failure) {
        log_->error(LogCategory::storage, "the connection identity could not be stored: " + failure.description());
        co_return std::nullopt;
    }
    log_->info(LogCategory::storage, "a connection identity was made for this computer");
    co_return seed;
}

asio::awaitable<bool> ConnectionIdentityVault::adopt(ConnectionIdentitySeed seed) const {
    try {
        const auto stored = co_await store_->secret(SecretKey::connectionIdentity());
        // An equal seed needs no write, so adopting the same one again leaves the store untouched.
        if (stored && *stored == seed.bytes) {
            co_return true;
        }
        co_await store_->setSecret(std::move(seed.bytes), SecretKey::connectionIdentity());
    } catch (const SecureStoreFailure& failure) {
        log_->error(LogCategory::storage, "this computer's shared connection identity could not be kept: " + failure.description());
        co_return false;
    }
    co_return true;
}

asio::awaitable<std::optional<PeerIdentityKey>> ConnectionIdentityVault::identityKey() const {
    // Loading may make and store a seed, so merely asking for the key can create the identity.
    const auto seed = co_await load();
    if (!seed) {
        co_return std::nullopt;
    }
    co_return seeds_->identityKey(*seed);
}

} // namespace ov
