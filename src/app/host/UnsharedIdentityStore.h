#pragma once

#include "ports/security/SharedIdentity.h"

namespace ov::app {

/// The shared identity record where accounts of this machine share none: there is never a record,
/// and none can be claimed, so every account keeps the identity of its own secure store.
class UnsharedIdentityStore final : public SharedIdentityStore {
public:
    asio::awaitable<SharedIdentityReading> read() override { co_return SharedIdentityReading::absent(); }
    asio::awaitable<SharedIdentityReading> claim(SharedIdentity) override {
        co_return SharedIdentityReading::unusable("identities are not shared between the accounts of this machine");
    }
};

} // namespace ov::app
