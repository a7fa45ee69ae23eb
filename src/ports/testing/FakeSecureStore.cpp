/*
 * Stores secrets and one shared identity record in memory, each behind a mutex. Every secret
 * operation first checks for a planted failure and throws it before touching the map, so a failed
 * call leaves the secrets as they were.
 */
#include "ports/testing/FakeSecureStore.h"

namespace ov::testing {

// Expects the caller to hold `mutex_` and does not lock it itself, since the mutex is not
// recursive. When it throws, unwinding releases the caller's lock.
void FakeSecureStore::throwIfFailing() const {
    if (failure_) {
        throw *failure_;
    }
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> FakeSecureStore::secret(SecretKey key) {
    const std::lock_guard lock(mutex_);
    throwIfFailing();
    const auto found = secrets_.find(key.rawValue);
    // A missing key gives an empty optional, distinct from a stored secret of zero bytes.
    co_return found == secrets_.end() ? std::nullopt : std::optional<std::vector<std::uint8_t>>(found->second);
}

asio::awaitable<void> FakeSecureStore::setSecret(std::vector<std::uint8_t> bytes, SecretKey key) {
    const std::lock_guard lock(mutex_);
    throwIfFailing();
    secrets_.insert_or_assign(std::move(key.rawValue), std::move(bytes));
    co_return;
}

asio::awaitable<void> FakeSecureStore::removeSecret(SecretKey key) {
    const std::lock_guard lock(mutex_);
    throwIfFailing();
    secrets_.erase(key.rawValue);
    co_return;
}

asio::awaitable<void> FakeSecureStore::removeAllSecrets() {
    const std::lock_guard lock(mutex_);
    throwIfFailing();
    secrets_.clear();
    co_return;
}

void FakeSecureStore::failEveryOperation(std::optional<SecureStoreFailure> failure) {
    const std::lock_guard lock(mutex_);
    // An empty optional ends the failing; the secrets stored before are still there.
    failure_ = failure;
}

std::size_t FakeSecureStore::secretCount() const {
    const std::lock_guard lock(mutex_);
    // Does not check the failure, so a test can count secrets while operations fail.
    return secrets_.size();
}

asio::awaitable<SharedIdentityReading> FakeSharedIdentityStore::read() {
    const std::lock_guard lock(mutex_);
    co_return reading_;
}

asio::awaitable<SharedIdentityReading> FakeSharedIdentityStore::claim(SharedIdentity identity) {
    const std::lock_guard lock(mutex_);
    if (std::holds_alternative<SharedIdentityReading::Absent>(reading_.value)) {
        reading_ = SharedIdentityReading::stored(std::move(identity));
    }
    // Returns whatever is in place afterwards, so a claimant learns who won: if A claims and then
    // B, both get A's identity.
    co_return reading_;
}

void FakeSharedIdentityStore::setReading(SharedIdentityReading reading) {
    const std::lock_guard lock(mutex_);
    reading_ = std::move(reading);
}

} // namespace ov::testing
