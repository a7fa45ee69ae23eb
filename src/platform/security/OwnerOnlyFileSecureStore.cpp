/*
 * Wraps each secret operation in a body over SecretItems and hands it to perform, which decides
 * where that body runs: on the store's own queue when queue_ is set, otherwise on the
 * owner-presence session. Bodies report failure as a std::expected error, and perform rethrows it
 * in the awaiting coroutine. The constructor fixes the form for the life of the store.
 */
#include "platform/security/OwnerOnlyFileSecureStore.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

// The queue's label reads service_, not the moved-from parameter; this relies on service_ being
// declared before queue_.
OwnerOnlyFileSecureStore::OwnerOnlyFileSecureStore(std::string service, std::optional<std::filesystem::path> folder)
    : service_(std::move(service)), protection_(SecretProtection::afterFirstUnlock()),
      files_(std::move(folder)), queue_(std::make_unique<QueueExecutor>(service_ + ".secure-store")) {
    files_.removeAbandonedWrites(service_);
}

// queue_ stays null here, and that is what sends perform to the session. The session is held by
// plain pointer, so it must outlive the store.
OwnerOnlyFileSecureStore::OwnerOnlyFileSecureStore(std::string service, SecretProtection protection,
                                         OwnerPresenceSession& session, std::function<std::string()> readReason,
                                         std::optional<std::filesystem::path> folder)
    : service_(std::move(service)), protection_(protection), files_(std::move(folder)), session_(&session),
      readReason_(std::move(readReason)) {
    files_.removeAbandonedWrites(service_);
}

OwnerOnlyFileSecureStore::~OwnerOnlyFileSecureStore() = default;

// The closures below capture this, so the store must stay alive until the awaited operation has
// finished. The checked flag matters in the session form only.
template <class T>
asio::awaitable<T> OwnerOnlyFileSecureStore::perform(
    bool checked, std::function<std::expected<T, SecureStoreFailure>(const SecretItems&)> body) {
    using Result = std::expected<T, SecureStoreFailure>;
    std::optional<Result> result;
    if (queue_) {
        auto job = [this, body = std::move(body)]() -> asio::awaitable<Result> {
            co_return body(SecretItems::standard(service_, protection_, nullptr, files_));
        };
        result = co_await asio::co_spawn(queue_->executor(), std::move(job), asio::use_awaitable);
    } else {
        // Without a policy the session runs the body at once. That is how removals, which pass
        // false, avoid a prompt.
        const auto policy = checked ? protection_.readPolicy() : std::nullopt;
        std::function<std::optional<OwnerPresencePolicy>()> checking = [policy] { return policy; };
        std::function<Result(OwnerPresenceContext&)> onContext = [this, body = std::move(body)](OwnerPresenceContext& context) {
            return body(SecretItems::standard(service_, protection_, &context, files_));
        };
        // An empty outer optional means the body never ran; an error inside Result means it ran
        // and failed.
        result = co_await session_->run<Result>(std::move(checking), readReason_, std::move(onContext));
        if (!result) {
            throw SecureStoreFailure::accessDenied();  // the owner did not confirm
        }
    }
    if (!result->has_value()) {
        throw result->error();
    }
    // The first star opens the optional, the second the expected; a void result has nothing to
    // move out.
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(**result);
    }
}

// Each body is a named local before it is awaited: GCC 12 destroys temporaries of a co_await
// expression twice.
asio::awaitable<std::optional<std::vector<std::uint8_t>>> OwnerOnlyFileSecureStore::secret(SecretKey key) {
    std::function<std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure>(const SecretItems&)>
        body = [account = key.rawValue](const SecretItems& items) { return items.read(account); };
    auto result = co_await perform<std::optional<std::vector<std::uint8_t>>>(true, std::move(body));
    co_return result;
}

asio::awaitable<void> OwnerOnlyFileSecureStore::setSecret(std::vector<std::uint8_t> bytes, SecretKey key) {
    // The closure owns copies of the bytes and of the key text, since it runs later on another
    // executor.
    std::function<std::expected<void, SecureStoreFailure>(const SecretItems&)> body =
        [bytes, account = key.rawValue](const SecretItems& items) { return items.write(bytes, account); };
    co_await perform<void>(true, std::move(body));
}

asio::awaitable<void> OwnerOnlyFileSecureStore::removeSecret(SecretKey key) {
    std::function<std::expected<void, SecureStoreFailure>(const SecretItems&)> body =
        [account = key.rawValue](const SecretItems& items) { return items.erase(account); };
    co_await perform<void>(false, std::move(body));
}

asio::awaitable<void> OwnerOnlyFileSecureStore::removeAllSecrets() {
    // Names no account, where removeSecret names one.
    std::function<std::expected<void, SecureStoreFailure>(const SecretItems&)> body =
        [](const SecretItems& items) { return items.erase(std::nullopt); };
    co_await perform<void>(false, std::move(body));
}

} // namespace ov
