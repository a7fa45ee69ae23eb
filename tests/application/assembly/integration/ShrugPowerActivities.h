#pragma once

#include "application/session/SessionNeighbours.h"

namespace ov::testing {

/// Power activities that keep nothing awake and light nothing: the sessions these tests run have no
/// panel to keep.
class ShrugPowerActivities final : public SessionPowerActivities {
public:
    asio::awaitable<void> keepPanelAwake(bool, InstallationID, std::optional<DisplaySleepCause>, bool, bool) override {
        co_return;
    }
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

} // namespace ov::testing
