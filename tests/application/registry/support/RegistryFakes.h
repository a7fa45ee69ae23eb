#pragma once

#include "application/registry/DisplaySessionRegistry.h"
#include "application/registry/RegistryBoard.h"
#include "application/registry/RoutedSession.h"
#include "core/concurrency/AsyncQueue.h"
#include "ports/identity/PeerAdvertiser.h"
#include "ports/link/LinkPorts.h"
#include "ports/power/WakePorts.h"
#include "ports/system/Diagnostics.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// Link facts the test sets; every connection's link kind is `kind`.
class RegistryFakeLinkInspector final : public LinkInspector {
public:
    asio::awaitable<LinkFacts> currentFacts() override {
        // The lock is held only while the facts are copied. There is no suspension point under it,
        // so it is released on the thread that took it.
        const std::lock_guard lock(mutex_);
        co_return facts_;
    }
    AsyncQueue<LinkFacts> factUpdates() override {
        // The new stream does not begin with the current facts; those come from currentFacts().
        AsyncQueue<LinkFacts> queue;
        const std::lock_guard lock(mutex_);
        feeders_.push_back(queue.feeder());
        return queue;
    }
    // Answers the same for each interface and medium. `kind` is read without the mutex, so a test
    // picks it before connections arrive.
    asio::awaitable<LinkKind> linkKind(NetworkInterfaceID, std::optional<InterfaceMedium>) override { co_return kind; }

    void publish(LinkFacts facts) {
        const std::lock_guard lock(mutex_);
        // Storing and pushing happen under one lock, so a stream created meanwhile either gets
        // this value pushed or was made after currentFacts() already had it.
        facts_ = facts;
        for (const auto& feeder : feeders_) {
            feeder.push(facts);
        }
    }

    LinkKind kind = LinkKind::ethernet;

private:
    std::mutex mutex_;
    LinkFacts facts_ = LinkFacts::unread();
    std::vector<AsyncQueue<LinkFacts>::Feeder> feeders_;
};

class RegistryFakeSystemInformation final : public SystemInformationProvider {
public:
    asio::awaitable<SystemInformation> systemInformation() override { co_return information; }
    asio::awaitable<ProcessUsageSample> processUsage() override { co_return ProcessUsageSample{}; }
    void watchMainQueue(bool) override {}

    // Filled in by a lambda that is called on the spot. The name given here is what the loopback
    // tests expect in the announcement and in the display's greeting.
    SystemInformation information = [] {
        SystemInformation facts;
        facts.computerName = "Test Display";
        facts.modelFamily = ComputerModelFamily::macMini;
        facts.systemVersion = SystemVersion{14, 2, 1};
        return facts;
    }();
};

/// Wake calls the test sends; the last local input was `idleSeconds` ago (none: not known).
class RegistryFakeWakeReception final : public DisplaySleepControl {
public:
    asio::awaitable<bool> sleepScreens() override { co_return sleeps; }
    asio::awaitable<std::optional<double>> secondsSinceLocalInput() override { co_return idleSeconds; }
    std::optional<double> idleSeconds;
    /// Whether sleeping the screens works.
    bool sleeps = false;

    /// The wake addresses the test sets, and how often they were asked for.
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override {
        // An asio awaitable does not run until it is awaited, so this counts reads that were
        // carried out, not mere calls of the method. It is atomic because the test may look while
        // the registry reads.
        ++addressReads;
        co_return addresses;
    }
    std::vector<HardwareAddress> addresses;
    std::atomic<int> addressReads = 0;
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override { co_return std::vector<PeerIPAddress>{}; }
    // No port is opened; datagrams reach the registry only through call().
    std::optional<std::uint16_t> openWakeCallPort() override { return std::nullopt; }
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override {
        AsyncQueue<std::vector<std::uint8_t>> queue;
        const std::lock_guard lock(mutex_);
        feeders_.push_back(queue.feeder());
        return queue;
    }
    // Hands the bytes to the streams as they are, so a test can also send malformed ones.
    void call(const std::vector<std::uint8_t>& datagram) {
        const std::lock_guard lock(mutex_);
        for (const auto& feeder : feeders_) {
            feeder.push(datagram);
        }
    }

private:
    std::mutex mutex_;
    std::vector<AsyncQueue<std::vector<std::uint8_t>>::Feeder> feeders_;
};

/// Records what is announced and withdrawn; statuses are published by the test.
class RegistryFakeAdvertiser final : public PeerAdvertiser {
public:
    asio::awaitable<void> advertise(PeerAnnouncement announcement) override {
        const std::lock_guard lock(mutex_);
        // Each further call adds an entry, so the list shows how often and with what the registry
        // advertised, while isAdvertised_ holds only the latest state.
        announcements_.push_back(std::move(announcement));
        isAdvertised_ = true;
        co_return;
    }
    asio::awaitable<void> withdraw() override {
        const std::lock_guard lock(mutex_);
        // Counts each withdrawal, including one made while nothing is advertised.
        ++withdrawals_;
        isAdvertised_ = false;
        co_return;
    }
    AsyncQueue<AdvertisementStatus> statusUpdates() override {
        AsyncQueue<AdvertisementStatus> queue;
        const std::lock_guard lock(mutex_);
        feeders_.push_back(queue.feeder());
        return queue;
    }

    // Only informs the followers; isAdvertised() keeps following advertise() and withdraw().
    void publish(const AdvertisementStatus& status) {
        const std::lock_guard lock(mutex_);
        for (const auto& feeder : feeders_) {
            feeder.push(status);
        }
    }
    std::vector<PeerAnnouncement> announcements() const {
        const std::lock_guard lock(mutex_);
        return announcements_;
    }
    int withdrawals() const {
        const std::lock_guard lock(mutex_);
        return withdrawals_;
    }
    bool isAdvertised() const {
        const std::lock_guard lock(mutex_);
        return isAdvertised_;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<PeerAnnouncement> announcements_;
    int withdrawals_ = 0;
    bool isAdvertised_ = false;
    std::vector<AsyncQueue<AdvertisementStatus>::Feeder> feeders_;
};

/// Keeps what the registry writes into the stage model.
class RecordingRegistryBoard final : public RegistryBoard {
public:
    void publishReachability(DisplayVisibility visibility, std::optional<ListeningPort> port) override {
        const std::lock_guard lock(mutex_);
        visibility_ = visibility;
        port_ = port;
    }
    void publishTakenPort(std::optional<ListeningPort> port) override {
        const std::lock_guard lock(mutex_);
        takenPort_ = port;
    }
    std::optional<ListeningPort> takenPort() const {
        const std::lock_guard lock(mutex_);
        return takenPort_;
    }
    void setListeningLink(std::optional<LinkKind> link) override {
        const std::lock_guard lock(mutex_);
        link_ = link;
    }
    void setSettingsApp(SettingsAppStyle style) override {
        const std::lock_guard lock(mutex_);
        settingsApp_ = style;
    }
    // The first flag and the layout are not recorded. The link goes into the same field that
    // setListeningLink() writes, so the later of the two calls counts.
    void setStartFacts(bool, StageLayout, std::optional<RememberedPeer> expected, std::optional<LinkKind> link) override {
        const std::lock_guard lock(mutex_);
        expected_ = std::move(expected);
        link_ = link;
    }
    void remove(InstallationID computer) override {
        // Only noted: the computers set by placeOnStage() stay as they are.
        const std::lock_guard lock(mutex_);
        removed_.push_back(computer);
    }
    // Fixed, whatever placeOnStage() was given; that shows only through computers().
    bool hasComputers() const override { return false; }
    std::vector<RegistryBoardComputer> computers() const override {
        const std::lock_guard lock(mutex_);
        return onStage_;
    }
    void placeOnStage(std::vector<RegistryBoardComputer> computers) {
        const std::lock_guard lock(mutex_);
        onStage_ = std::move(computers);
    }
    void setCameraPrompt(PermissionPromptState prompt) override {
        const std::lock_guard lock(mutex_);
        cameraPrompt_ = prompt;
    }
    AsyncQueue<std::int64_t> firstFramesShownUpdates() override {
        AsyncQueue<std::int64_t> queue;
        const std::lock_guard lock(mutex_);
        firstFrames_.push_back(queue.feeder());
        return queue;
    }
    AsyncQueue<std::map<InstallationID, StagePlacement>> placementUpdates() override {
        AsyncQueue<std::map<InstallationID, StagePlacement>> queue;
        const std::lock_guard lock(mutex_);
        placements_.push_back(queue.feeder());
        return queue;
    }
    /// The test publishes the count; the first value a follower gets stands for the count it
    /// started from.
    void showFirstFrames(std::int64_t count) {
        const std::lock_guard lock(mutex_);
        for (const auto& feeder : firstFrames_) {
            feeder.push(count);
        }
    }
    void place(const std::map<InstallationID, StagePlacement>& placements) {
        const std::lock_guard lock(mutex_);
        for (const auto& feeder : placements_) {
            feeder.push(placements);
        }
    }
    // Lets a test wait until someone follows the placements before it calls place(), since an
    // earlier value would not be delivered.
    std::size_t placementFollowers() const {
        const std::lock_guard lock(mutex_);
        return placements_.size();
    }
    std::optional<PermissionPromptState> cameraPrompt() const {
        const std::lock_guard lock(mutex_);
        return cameraPrompt_;
    }
    void setMicrophonePrompt(PermissionPromptState prompt) override {
        const std::lock_guard lock(mutex_);
        microphonePrompts_.push_back(prompt);
    }
    /// Every microphone prompt written, in order.
    std::vector<PermissionPromptState> microphonePrompts() const {
        const std::lock_guard lock(mutex_);
        return microphonePrompts_;
    }
    void setStageScreenScaled(bool isScaled) override {
        const std::lock_guard lock(mutex_);
        stageScreenScaled_.push_back(isScaled);
    }
    /// Every scaling of the stage's screen written, in order.
    std::vector<bool> stageScreenScaled() const {
        const std::lock_guard lock(mutex_);
        return stageScreenScaled_;
    }
    void setWaitingStatuses(std::vector<MobileStatus> statuses) override {
        const std::lock_guard lock(mutex_);
        waiting_ = std::move(statuses);
    }
    /// The kinds of the waiting statuses last set; none while the waiting screen never set them.
    std::optional<std::vector<MobileStatus::Kind>> waitingStatuses() const {
        const std::lock_guard lock(mutex_);
        if (!waiting_) {
            return std::nullopt;
        }
        std::vector<MobileStatus::Kind> kinds;
        for (const auto& status : *waiting_) {
            kinds.push_back(status.kind);
        }
        return kinds;
    }

    std::optional<DisplayVisibility> visibility() const {
        const std::lock_guard lock(mutex_);
        return visibility_;
    }
    std::optional<ListeningPort> port() const {
        const std::lock_guard lock(mutex_);
        return port_;
    }
    std::optional<SettingsAppStyle> settingsApp() const {
        const std::lock_guard lock(mutex_);
        return settingsApp_;
    }
    std::vector<InstallationID> removed() const {
        const std::lock_guard lock(mutex_);
        return removed_;
    }

private:
    std::vector<RegistryBoardComputer> onStage_;
    std::optional<std::vector<MobileStatus>> waiting_;
    mutable std::mutex mutex_;
    std::optional<DisplayVisibility> visibility_;
    std::optional<ListeningPort> port_;
    std::optional<ListeningPort> takenPort_;
    std::optional<LinkKind> link_;
    std::optional<SettingsAppStyle> settingsApp_;
    std::optional<RememberedPeer> expected_;
    std::vector<InstallationID> removed_;
    std::optional<PermissionPromptState> cameraPrompt_;
    std::vector<PermissionPromptState> microphonePrompts_;
    std::vector<bool> stageScreenScaled_;
    std::vector<AsyncQueue<std::int64_t>::Feeder> firstFrames_;
    std::vector<AsyncQueue<std::map<InstallationID, StagePlacement>>::Feeder> placements_;
};

/// A stream source the test feeds: every stream made gets each value pushed from then on.
template <class T>
class RegistryFakeFactSource {
public:
    // The returned function captures this object and must not be called after it is gone. Each
    // call gives a separate stream: after two calls, push(5) puts 5 into both, while a stream made
    // by a third call afterwards starts empty.
    std::function<AsyncQueue<T>()> source() {
        return [this] {
            AsyncQueue<T> queue;
            const std::lock_guard lock(mutex_);
            feeders_.push_back(queue.feeder());
            return queue;
        };
    }
    void push(const T& value) {
        const std::lock_guard lock(mutex_);
        for (const auto& feeder : feeders_) {
            feeder.push(value);
        }
    }
    // Counts the streams made so far. Feeders are not removed, so the number never falls.
    std::size_t followers() const {
        const std::lock_guard lock(mutex_);
        return feeders_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<typename AsyncQueue<T>::Feeder> feeders_;
};

/// Consents the test publishes.
class RegistryFakeConsents final : public DeviceConsentState {
public:
    // Stays at the default value; consents pushed through `updates` reach only the streams.
    DeviceConsents consents() const override { return DeviceConsents{}; }
    AsyncQueue<DeviceConsents> consentUpdates() override { return updates.source()(); }
    RegistryFakeFactSource<DeviceConsents> updates;
};

/// A session that records what the registry hands it. Quitting sends the goodbye on every bound
/// connection and closes it, after `quitDelay` when one is set (a session slow to say goodbye).
class RecordingRoutedSession final : public RoutedSession {
public:
    // One entry per thing received, in order of arrival, with exactly one of the two fields set.
    // Adoptions and other inputs share a list so that their order can be checked.
    struct Seen {
        std::optional<RoutedConnection> adopted;  // set for an adoption
        std::optional<RoutedSessionInput> input;  // set for every other input
    };

    explicit RecordingRoutedSession(RoutedSessionSeed seed) : seed_(std::move(seed)) {}

    asio::awaitable<void> start() override {
        started_ = true;
        co_return;
    }
    bool bind(RoutedConnection connection) override {
        const std::lock_guard lock(mutex_);
        // After retiring, a connection is turned away and left unrecorded, and false tells the
        // caller so.
        if (retired_) {
            return false;
        }
        // Copied out before the next line moves the whole structure into the record.
        connections_.push_back(connection.connection);
        seen_.push_back({std::move(connection), std::nullopt});
        return true;
    }
    void post(RoutedSessionInput input) override {
        const std::lock_guard lock(mutex_);
        // Inputs that come after finishInputs() are dropped silently.
        if (!finished_) {
            seen_.push_back({std::nullopt, std::move(input)});
        }
    }
    bool retireIfIdle() override {
        const std::lock_guard lock(mutex_);
        // Succeeds at most once, and only after goDormant(): before that the session counts as
        // busy, and later calls find it already retired.
        if (retired_ || !dormant_) {
            return false;
        }
        retired_ = true;
        return true;
    }
    void finishInputs() override {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    asio::awaitable<void> quit(wire::WireGoodbyeReason reason) override {
        std::vector<std::shared_ptr<DisplayPeerConnection>> connections;
        {
            // The lock covers only noting the reason and copying the connections. Holding it
            // across the wait below would block the other methods, and the coroutine could resume
            // on another thread than the one that locked.
            const std::lock_guard lock(mutex_);
            quitReasons_.push_back(reason);
            connections = connections_;
        }
        if (quitDelay && clock) {
            co_await clock->sleepFor(*quitDelay);
        }
        for (const auto& connection : connections) {
            // The goodbye is the last message: the connection closes once it was written.
            try {
                // The callback keeps the connection alive until the write has ended and closes it
                // whether or not that succeeded. If sending fails at once the catch closes it
                // instead, so no connection is left open.
                connection->sendFinal(wire::GoodbyeNotice{reason},
                                      [connection](std::optional<ChannelFailure>) {
                                          connection->close(ConnectionCloseReason::sessionEnded);
                                      });
            } catch (const ControlSendFailure&) {
                connection->close(ConnectionCloseReason::sessionEnded);
            }
        }
    }

    /// The session has no connection left and went dormant.
    void goDormant(const std::shared_ptr<RecordingRoutedSession>& self) {
        {
            // Set before the registry is told, so that a retireIfIdle() called in response already
            // succeeds.
            const std::lock_guard lock(mutex_);
            dormant_ = true;
        }
        // Called with the mutex released: a callee that went straight on to retireIfIdle() would
        // otherwise lock the same mutex twice and hang.
        seed_.becameDormant(seed_.computer, self);
    }

    std::vector<Seen> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t adoptions() const {
        const std::lock_guard lock(mutex_);
        // An entry with `adopted` set is a successful bind, so refused connections are not
        // counted.
        return static_cast<std::size_t>(std::ranges::count_if(seen_, [](const Seen& s) { return s.adopted.has_value(); }));
    }
    std::vector<wire::WireGoodbyeReason> quitReasons() const {
        const std::lock_guard lock(mutex_);
        return quitReasons_;
    }
    const RoutedSessionSeed& seed() const { return seed_; }
    bool isStarted() const { return started_; }

    std::optional<TimeSpan> quitDelay;
    std::shared_ptr<ClockService> clock;

private:
    RoutedSessionSeed seed_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::vector<std::shared_ptr<DisplayPeerConnection>> connections_;
    std::vector<wire::WireGoodbyeReason> quitReasons_;
    // start() and isStarted() do without the mutex, so this flag is atomic while the others rely
    // on the lock.
    std::atomic<bool> started_ = false;
    bool dormant_ = false;
    bool retired_ = false;
    bool finished_ = false;
};

/// Makes recording sessions and keeps them for the test.
class RecordingSessionMaker {
public:
    RoutedSessionMaker maker() {
        // The function captures this maker, which must outlive the registry using it. Delay and
        // clock are copied when a session is made, so changing them later affects only sessions
        // made after that.
        return [this](RoutedSessionSeed seed) {
            auto session = std::make_shared<RecordingRoutedSession>(std::move(seed));
            session->quitDelay = quitDelay;
            session->clock = clock;
            const std::lock_guard lock(mutex_);
            // Kept before the registry gets the session back, so a test can see one here that is
            // not yet started or bound.
            made_.push_back(session);
            return session;
        };
    }
    std::vector<std::shared_ptr<RecordingRoutedSession>> made() const {
        const std::lock_guard lock(mutex_);
        // The copied pointers keep the sessions alive, so a test can still examine them after the
        // registry has let them go.
        return made_;
    }

    std::optional<TimeSpan> quitDelay;
    std::shared_ptr<ClockService> clock;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RecordingRoutedSession>> made_;
};

} // namespace ov::testing
