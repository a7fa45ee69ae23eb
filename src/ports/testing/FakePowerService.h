#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/PowerService.h"
#include "ports/power/WakePorts.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ov::testing {

/// The machine's power state as a test plays it: the test reports events and sets the console;
/// held activities are listed by kind.
class FakePowerService final : public PowerService {
public:
    FakePowerService();

    AsyncQueue<PowerEvent> events() override;
    asio::awaitable<ConsoleState> consoleState() override;
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override;
    asio::awaitable<void> endActivity(PowerActivityToken token) override;
    asio::awaitable<void> lightPanel() override;
    asio::awaitable<void> sleepMayProceed() override;

    void report(PowerEvent event);
    void setConsoleState(ConsoleState state);
    /// The kinds held now, one entry per held token, in kind order.
    std::vector<PowerActivityKind> heldKinds() const;
    int panelLightings() const;
    /// How often a waiting sleep was let go on.
    int sleepsLetThrough() const;

private:
    mutable std::mutex mutex_;
    Broadcast<PowerEvent> events_;
    ConsoleState console_;
    std::unordered_map<PowerActivityToken, PowerActivityKind> held_;
    int panelLightings_ = 0;
    int sleepsLetThrough_ = 0;
};

/// Wake targets in memory.
class FakeWakeTargetStore final : public WakeTargetStore {
public:
    asio::awaitable<WakeTargets> load() override;
    asio::awaitable<void> save(WakeTargets targets) override;
    /// How many times the list was saved.
    std::size_t saves() const;

private:
    mutable std::mutex mutex_;
    WakeTargets targets_;
    std::size_t saves_ = 0;
};

/// Records what was sent; the interfaces named by `failOn` report that their datagrams did not
/// leave.
class FakeWakePacketSender final : public WakePacketSender {
public:
    asio::awaitable<std::vector<std::string>> send(std::vector<WakeDatagram> datagrams) override;

    void failOn(std::vector<std::string> interfaces);
    std::vector<WakeDatagram> sent() const;

private:
    mutable std::mutex mutex_;
    std::vector<WakeDatagram> sent_;
    std::vector<std::string> failing_;
};

/// A built-in panel, or none: updates start with the current brightness (none without a panel).
class FakePanelBrightness final : public PanelBrightnessControl {
public:
    explicit FakePanelBrightness(std::optional<PanelBrightness> initial);

    AsyncQueue<std::optional<PanelBrightness>> brightnessUpdates() override;
    void setBrightness(PanelBrightness brightness) override;

private:
    std::mutex mutex_;
    bool hasPanel_;
    Broadcast<std::optional<PanelBrightness>> updates_;
};

} // namespace ov::testing
