#pragma once

#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "platform/network/LinkInventoryReader.h"
#include "platform/network/NetworkProfileWatch.h"
#include "ports/link/LinkPorts.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string>

namespace ov {

class LogSink;

/// The link port on Linux: the link inventory (rtnetlink and sysfs), its classification and its
/// cable state, refreshed after the kernel announces a change of links or addresses (its routing
/// socket's link and address groups) or of the devices below them (its device events of the
/// Thunderbolt, USB-C and USB buses) and, while asked, once a second.
///
/// Promises: every burst of announcements within 100 ms becomes one refresh; facts that equal the
/// latest are not published again; the log tells the cable state when it changes and the interface
/// summary when its text changes (category `link`). `linkKind` reads the inventory again for a
/// name it does not hold yet, and the reported medium plays no part, except that a connection over
/// loopback (this machine's own test computer) counts as Ethernet. When the announcements cannot
/// be followed, a warning says so once and the facts still follow polling and `linkKind`.
///
/// The network services come from NetworkManager, which may take seconds to answer: that question
/// never runs on the inspector's strand (which answers `linkKind` while a connection is admitted)
/// but through the question runner, one at a time; each refresh reads the kernel and sysfs at once
/// and judges with the services' last answer, and the facts are judged again when a new answer
/// comes. A refresh asked while a question is out asks once more after its answer. NetworkManager's
/// profiles, which the kernel does not announce, are followed on the bus (`NetworkProfileWatch`)
/// where the services are read; their changes are debounced with the kernel's.
class NetlinkLinkInspector final : public LinkInspector,
                                   public CablePortPolling,
                                   public Actor,
                                   public std::enable_shared_from_this<NetlinkLinkInspector> {
public:
    static constexpr TimeSpan debounce = TimeSpan::milliseconds(100);
    static constexpr TimeSpan pollInterval = TimeSpan::seconds(1);

    /// Runs one question to a system service where its waits hold up nothing else.
    using QuestionRunner = std::function<void(std::function<void()> question)>;
    /// A thread of its own for each question, joined when the executor's context ends.
    static QuestionRunner threadPerQuestion(const asio::any_io_executor& executor);

    /// `questions` defaults to `threadPerQuestion` on `executor`.
    static std::shared_ptr<NetlinkLinkInspector> make(asio::any_io_executor executor,
                                                      std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                      LinkInventoryReader reader = LinkInventoryReader(),
                                                      QuestionRunner questions = {});
    ~NetlinkLinkInspector() override;

    asio::awaitable<LinkFacts> currentFacts() override;
    AsyncQueue<LinkFacts> factUpdates() override;
    asio::awaitable<LinkKind> linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) override;
    asio::awaitable<void> setFrequentPortPolling(bool frequent) override;

    /// One interface of the log's summary: "eth0 ethernet up: IPv4 yes, IPv6 link-local yes, ULA no,
    /// global no".
    static std::string describe(const ClassifiedInterface& interface, const InterfaceRecord* record);
    /// The state as the log writes it: "linkedNotReady(configuring)".
    static std::string describe(const CableState& state);
    /// The warning when some observation is not in place: which changes are not followed, and
    /// why; none when all are. `profiles`: whether network profiles are followed, none where they
    /// are not read at all.
    static std::optional<std::string> unobservedLine(bool netlink, bool deviceEvents, std::optional<bool> profiles);
    /// Whether one of the kernel's device events concerns a Thunderbolt, USB-C or USB device.
    static bool changesLinkDevices(std::span<const std::uint8_t> event);

private:
    NetlinkLinkInspector(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                         std::shared_ptr<LogSink> log, LinkInventoryReader reader, QuestionRunner questions);
    struct Monitor;
    // On the strand.
    void startIfNeeded();
    /// The warning when some change is not followed, once every observation said whether it is.
    void tellObservations(std::optional<bool> profiles);
    void changeObserved();
    void refresh();
    /// Asks NetworkManager for the services through the question runner.
    void askServices();
    void servicesAnswered(std::optional<NetworkConfigurationReader::Snapshot> services);
    void judge(LinkInventory inventory);
    void logChanges(const std::optional<LinkFacts>& before, const LinkFacts& after, const LinkInventory& inventory);

    /// Also kept by the debounce task, whose cancellation may end after the inspector.
    const std::shared_ptr<ClockService> clock_;
    const std::shared_ptr<LogSink> log_;
    const LinkInventoryReader reader_;
    const QuestionRunner questions_;
    /// NetworkManager's last answer; none: not known (yet).
    std::optional<NetworkConfigurationReader::Snapshot> services_;
    bool isAsking_ = false;
    bool asksAgain_ = false;
    Broadcast<LinkFacts> facts_;
    bool started_ = false;
    std::shared_ptr<Monitor> monitor_;
    std::shared_ptr<Monitor> deviceEvents_;
    std::unique_ptr<NetworkProfileWatch> profiles_;
    std::optional<LinkInventory> inventory_;
    Task<void> pendingRefresh_;
    Task<void> polling_;
    std::optional<std::string> loggedInterfaces_;
};

} // namespace ov
