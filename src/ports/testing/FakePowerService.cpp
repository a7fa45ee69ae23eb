/*
 * Stands in for the machine's power side: sleep and console state, wake targets, wake packets and
 * panel brightness. Port calls change or count state under each class's mutex, and the test reads
 * it back through plain accessors. Power events and brightness travel through broadcasts instead,
 * from which each subscriber gets its own stream.
 */
#include "ports/testing/FakePowerService.h"

#include <algorithm>

namespace ov::testing {

FakePowerService::FakePowerService()
    : events_(BroadcastReplay::nothing(), StreamBuffering::unbounded()) {}

AsyncQueue<PowerEvent> FakePowerService::events() {
    return events_.makeStream();
}

asio::awaitable<ConsoleState> FakePowerService::consoleState() {
    const std::lock_guard lock(mutex_);
    co_return console_;
}

asio::awaitable<PowerActivityToken> FakePowerService::beginActivity(PowerActivityKind kind) {
    const std::lock_guard lock(mutex_);
    // A fresh token per call lets the same kind be held several times, each hold ended on its own.
    const PowerActivityToken token(Uuid::random());
    held_.emplace(token, kind);
    co_return token;
}

asio::awaitable<void> FakePowerService::endActivity(PowerActivityToken token) {
    const std::lock_guard lock(mutex_);
    // Ending a token that is unknown or already ended changes nothing.
    held_.erase(token);
    co_return;
}

asio::awaitable<void> FakePowerService::lightPanel() {
    const std::lock_guard lock(mutex_);
    ++panelLightings_;
    co_return;
}

asio::awaitable<void> FakePowerService::sleepMayProceed() {
    const std::lock_guard lock(mutex_);
    // Only counted: the fake holds no sleep back, so a test checks the call through
    // `sleepsLetThrough`.
    ++sleepsLetThrough_;
    co_return;
}

int FakePowerService::sleepsLetThrough() const {
    const std::lock_guard lock(mutex_);
    return sleepsLetThrough_;
}

void FakePowerService::report(PowerEvent event) {
    events_.publish(event);
}

void FakePowerService::setConsoleState(ConsoleState state) {
    const std::lock_guard lock(mutex_);
    console_ = state;
}

std::vector<PowerActivityKind> FakePowerService::heldKinds() const {
    const std::lock_guard lock(mutex_);
    std::vector<PowerActivityKind> kinds;
    for (const auto& entry : held_) {
        kinds.push_back(entry.second);
    }
    // The map's iteration order is unspecified; sorting gives tests a stable list. Two holds of
    // one kind stay as two neighbouring entries.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

int FakePowerService::panelLightings() const {
    const std::lock_guard lock(mutex_);
    return panelLightings_;
}

asio::awaitable<WakeTargets> FakeWakeTargetStore::load() {
    const std::lock_guard lock(mutex_);
    co_return targets_;
}

asio::awaitable<void> FakeWakeTargetStore::save(WakeTargets targets) {
    const std::lock_guard lock(mutex_);
    targets_ = std::move(targets);
    // Counts each save, also when the targets equal those already stored.
    ++saves_;
    co_return;
}

std::size_t FakeWakeTargetStore::saves() const {
    const std::lock_guard lock(mutex_);
    return saves_;
}

asio::awaitable<std::vector<std::string>> FakeWakePacketSender::send(std::vector<WakeDatagram> datagrams) {
    const std::lock_guard lock(mutex_);
    // Recorded across calls in sending order, including datagrams for interfaces set to fail.
    sent_.insert(sent_.end(), datagrams.begin(), datagrams.end());
    // The configured list is returned whole, whatever interfaces the datagrams name, and stays in
    // force until `failOn` is called again. An empty list clears it.
    co_return failing_;
}

void FakeWakePacketSender::failOn(std::vector<std::string> interfaces) {
    const std::lock_guard lock(mutex_);
    failing_ = std::move(interfaces);
}

std::vector<WakeDatagram> FakeWakePacketSender::sent() const {
    const std::lock_guard lock(mutex_);
    return sent_;
}

// Whether there is a panel is settled here by the initial value and does not change later.
FakePanelBrightness::FakePanelBrightness(std::optional<PanelBrightness> initial)
    : hasPanel_(initial.has_value()), updates_(Broadcast<std::optional<PanelBrightness>>::withLatest(initial, StreamBuffering::unbounded())) {}

AsyncQueue<std::optional<PanelBrightness>> FakePanelBrightness::brightnessUpdates() {
    return updates_.makeStream();
}

void FakePanelBrightness::setBrightness(PanelBrightness brightness) {
    const std::lock_guard lock(mutex_);
    // Without a panel the request is dropped, so the updates keep their initial empty value.
    if (hasPanel_) {
        updates_.publishIfChanged(brightness);
    }
}

} // namespace ov::testing
