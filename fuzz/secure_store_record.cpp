// Typed records read from the secure store, whose bytes may be damaged or left by another build:
// every record type reads as found, absent or damaged and never crashes. A found value stored again
// (when it has an encoding) must read back as found and equal.
#include "ports/security/SecureStore.h"
#include "ports/testing/FakeSecureStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ov;

template <class Value>
asio::awaitable<void> readAndStoreAgain(SecureStore& store) {
    const SecretKey key{"fuzzed"};
    const auto first = co_await store.record<Value>(key);
    if (first.kind != StoredRecord<Value>::Kind::found) {
        co_return;
    }
    const SecretKey again{"again"};
    try {
        co_await store.setRecord(*first.value, again);
    } catch (const SecureStoreFailure& failure) {
        if (failure.which() != SecureStoreFailure::Case::unavailable) {
            __builtin_trap();
        }
        co_return; // no encoding: nothing was written
    }
    const auto second = co_await store.record<Value>(again);
    if (!(second == first)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    asio::io_context io;
    auto store = std::make_shared<testing::FakeSecureStore>();
    asio::co_spawn(
        io,
        [store, bytes = std::vector<std::uint8_t>(data, data + size)]() -> asio::awaitable<void> {
            co_await store->setSecret(bytes, SecretKey{"fuzzed"});
            co_await readAndStoreAgain<std::string>(*store);
            co_await readAndStoreAgain<bool>(*store);
            co_await readAndStoreAgain<std::int64_t>(*store);
            co_await readAndStoreAgain<double>(*store);
            co_await readAndStoreAgain<std::vector<std::string>>(*store);
        },
        [](std::exception_ptr failure) {
            if (failure) {
                __builtin_trap();
            }
        });
    io.run();
    return 0;
}
