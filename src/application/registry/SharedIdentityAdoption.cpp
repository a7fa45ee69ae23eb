/*
 * Settles which identity this account presents: one read of the shared record leads to adopting
 * it, keeping the account's own or claiming the record. A claim that comes back with a different
 * identity joins the same adoption path. On that path the connection seed is stored before the
 * installation ID.
 */
#include "application/registry/SharedIdentityAdoption.h"

namespace ov {

SharedIdentityAdoption::SharedIdentityAdoption(SharedIdentityStore& shared, SettingsStore& settings,
                                               ConnectionIdentityVault vault, bool mayClaim, LogSink& log)
    : shared_(shared), settings_(settings), vault_(std::move(vault)), mayClaim_(mayClaim), log_(log) {}

asio::awaitable<void> SharedIdentityAdoption::run() {
    const SharedIdentityReading reading = co_await shared_.read();
    if (const auto* identity = reading.identity()) {
        SharedIdentity copy = *identity;
        co_await adopt(std::move(copy));
    } else if (const auto* unusable = std::get_if<SharedIdentityReading::Unusable>(&reading.value)) {
        keepOwn(unusable->reason);
    } else if (mayClaim_) {
        co_await claim();
    } else {
        log_.info(LogCategory::storage, "this computer's shared identity is not claimed yet; this account keeps its own until "
                                         "this computer's Display account claims it");
    }
}

void SharedIdentityAdoption::keepOwn(const std::string& reason) {
    log_.warning(LogCategory::storage, "this computer's shared identity is unusable, so this account keeps its own: " + reason);
}

asio::awaitable<void> SharedIdentityAdoption::adopt(SharedIdentity identity) {
    // Checked before anything is stored, so a seed that yields no key leaves both the vault and
    // the settings untouched.
    if (!vault_.seeds().identityKey(identity.seed)) {
        keepOwn("its connection identity is not a valid key");
        co_return;
    }
    ConnectionIdentitySeed seed = identity.seed;
    // When the vault does not keep the seed, the return below leaves the installation ID as it
    // was, so the shared ID is not stored beside a different seed.
    const bool kept = co_await vault_.adopt(std::move(seed));
    if (!kept) {
        co_return;
    }
    // Compared only after the vault step: an account whose ID already matches still gets the
    // shared seed.
    const InstallationID own = co_await settings_.installationID();
    if (own == identity.installationID) {
        log_.info(LogCategory::storage, "this account already has this computer's shared identity");
        co_return;
    }
    co_await settings_.adoptInstallationID(identity.installationID);
    log_.info(LogCategory::storage, "this account adopted this computer's shared identity");
}

asio::awaitable<void> SharedIdentityAdoption::claim() {
    const std::optional<ConnectionIdentitySeed> seed = co_await vault_.load();
    if (!seed) {
        log_.warning(LogCategory::storage,
                      "this computer's shared identity was not claimed: the connection identity is unavailable");
        co_return;
    }
    const InstallationID installation = co_await settings_.installationID();
    SharedIdentity offered{installation, *seed};
    SharedIdentity offer = offered;
    // The answer to the claim decides, not the earlier read. If another account's record comes
    // back, it differs from `offered` and is adopted instead. `offered` itself stays intact for
    // that comparison because only its copy is moved into the call.
    const SharedIdentityReading reading = co_await shared_.claim(std::move(offer));
    if (const auto* identity = reading.identity()) {
        if (*identity == offered) {
            log_.info(LogCategory::storage, "this account claimed this computer's shared identity");
        } else {
            SharedIdentity other = *identity;
            co_await adopt(std::move(other));
        }
    } else if (const auto* unusable = std::get_if<SharedIdentityReading::Unusable>(&reading.value)) {
        keepOwn(unusable->reason);
    } else {
        keepOwn("the claim left no record");
    }
}

} // namespace ov
