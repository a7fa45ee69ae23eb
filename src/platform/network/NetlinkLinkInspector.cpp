/*
 * Follows the machine's links and publishes a judged set of facts when they change. Kernel
 * announcements and the profile watch lead to a debounced refresh, which reads the links, judges
 * them with the services as last known and then asks for the services in the background. A
 * differing answer is put into the stored inventory and judged again. Nothing is opened until the
 * first question, subscription or polling request, and the inspector's working state is used on
 * its strand, so work from other threads is posted there.
 */
#include "platform/network/NetlinkLinkInspector.h"

#include "core/concurrency/ContextThreads.h"
#include "core/logging/LogSink.h"
#include "platform/network/CableStateEvaluator.h"
#include "platform/network/InterfaceClassifier.h"

#include <asio/posix/stream_descriptor.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// One of the kernel's announcement sockets (link and address changes, device events), read on the
/// inspector's strand.
struct NetlinkLinkInspector::Monitor : std::enable_shared_from_this<Monitor> {
    using Matters = bool (*)(std::span<const std::uint8_t>);
    // The descriptor takes over fd and closes it. The owner is held weakly, so a wait in progress
    // does not keep the inspector alive.
    Monitor(const Actor::Strand& strand, int fd, std::weak_ptr<NetlinkLinkInspector> owner, Matters matters)
        : socket(strand, fd), owner(std::move(owner)), matters(matters), buffer(65536) {}

    // One wait gives one completion, so drain() has to call this again. The handler's shared
    // pointer keeps the monitor alive meanwhile; an error, such as the one that closing the socket
    // causes, ends the chain and lets go of it.
    void wait() {
        socket.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](std::error_code error) {
            if (!error) {
                self->drain();
            }
        });
    }
    // Empties the socket before telling the owner, so a burst of forty announcements leads to one
    // changeObserved() call.
    void drain() {
        bool changed = false;
        for (;;) {
            const ssize_t received = ::recv(socket.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received < 0) {
                // ENOBUFS: announcements were lost, so anything may have changed.
                changed = changed || errno == ENOBUFS;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                // Lost announcements and an interrupted call do not mean that the queue is empty,
                // so after these two the loop reads on.
                if (errno != ENOBUFS && errno != EINTR) {
                    break;
                }
                continue;
            }
            if (received == 0) {
                break;
            }
            // Once a change is known the filter is no longer called, but the remaining datagrams
            // are still received so that they do not wake the next wait.
            changed = changed || matters({buffer.data(), static_cast<std::size_t>(received)});
        }
        if (changed) {
            if (auto inspector = owner.lock()) {
                inspector->changeObserved();
            }
        }
        wait();
    }
    // Runs on the strand, like the reads. The wait in progress then completes with an error and is
    // not renewed.
    void close() {
        std::error_code ignored;
        socket.close(ignored);
    }

    asio::posix::stream_descriptor socket;
    std::weak_ptr<NetlinkLinkInspector> owner;
    Matters matters;
    std::vector<std::uint8_t> buffer;
};

namespace {

// Returns a non-blocking socket that the caller owns, or -1. The groups are a bit mask joined by
// bind; the zeroed port lets the kernel choose an address, so the process can hold several such
// sockets.
int announcementSocket(int protocol, std::uint32_t groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The kernel's own device events (not udev's copies of them).
constexpr std::uint32_t kernelDeviceEvents = 1;

// The bridge flag takes precedence over the kind. The token table is indexed by the enum's value,
// so its order must follow the enum's.
std::string kindWord(const ClassifiedInterface& interface) {
    if (interface.isUnidentifiedBridge) {
        return "bridge";
    }
    return std::string(EnumTokens<LinkKind>::tokens[static_cast<std::size_t>(interface.kind)]);
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

} // namespace

// The default runner: a question may block for long, so it gets a thread of its own instead of
// holding up the strand.
NetlinkLinkInspector::QuestionRunner NetlinkLinkInspector::threadPerQuestion(const asio::any_io_executor& executor) {
    return [executor](std::function<void()> question) {
        ContextThreads::start(executor, "ov-link-nm", std::move(question));
    };
}

std::shared_ptr<NetlinkLinkInspector> NetlinkLinkInspector::make(asio::any_io_executor executor,
                                                                 std::shared_ptr<ClockService> clock,
                                                                 std::shared_ptr<LogSink> log,
                                                                 LinkInventoryReader reader, QuestionRunner questions) {
    // Must come before the executor is moved into the constructor below.
    if (!questions) {
        questions = threadPerQuestion(executor);
    }
    return std::shared_ptr<NetlinkLinkInspector>(new NetlinkLinkInspector(
        std::move(executor), std::move(clock), std::move(log), std::move(reader), std::move(questions)));
}

// Opens no socket and starts no watch: those need weak_from_this(), which is empty until a shared
// pointer owns the object. startIfNeeded() does that work later.
NetlinkLinkInspector::NetlinkLinkInspector(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                           std::shared_ptr<LogSink> log, LinkInventoryReader reader,
                                           QuestionRunner questions)
    : Actor(executor), clock_(std::move(clock)), log_(std::move(log)), reader_(std::move(reader)),
      questions_(std::move(questions)), facts_(BroadcastReplay::latest(), StreamBuffering::unbounded()) {}

NetlinkLinkInspector::~NetlinkLinkInspector() {
    profiles_.reset();
    pendingRefresh_.cancel();
    polling_.cancel();
    // The monitors' sockets are used on the strand, so they are closed there. The posted work
    // holds the monitor itself and not the inspector, which is gone by then.
    for (const auto& monitor : {monitor_, deviceEvents_}) {
        if (monitor) {
            asio::post(strand(), [monitor] { monitor->close(); });
        }
    }
    facts_.finish();
}

// Runs on the strand at the start of the public questions; the flag makes later calls return at
// once. A socket that cannot be opened leaves its monitor null, which is logged, and the rest
// still starts.
void NetlinkLinkInspector::startIfNeeded() {
    if (started_) {
        return;
    }
    started_ = true;
    if (const int fd = announcementSocket(NETLINK_ROUTE, RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
        fd >= 0) {
        monitor_ = std::make_shared<Monitor>(strand(), fd, weak_from_this(), &netlink::changesLinksOrAddresses);
        monitor_->wait();
    }
    if (const int fd = announcementSocket(NETLINK_KOBJECT_UEVENT, kernelDeviceEvents); fd >= 0) {
        deviceEvents_ = std::make_shared<Monitor>(strand(), fd, weak_from_this(), &changesLinkDevices);
        deviceEvents_->wait();
    }
    if (const auto& configuration = reader_.configuration()) {
        // The watch's thread only posts: the inspector may end meanwhile, and never on that thread.
        const auto toStrand = [strand = strand(), weak = weak_from_this()](auto work) {
            asio::post(strand, [weak, work = std::move(work)] {
                if (auto self = weak.lock()) {
                    work(*self);
                }
            });
        };
        // The first callback says whether the profiles can be watched, and the warning waits for
        // it, so that one line can cover all three sources. The second reports a change, which
        // takes the same debounced path as a kernel announcement.
        profiles_ = std::make_unique<NetworkProfileWatch>(
            configuration->busAddress(),
            [toStrand](bool watches) {
                toStrand([watches](NetlinkLinkInspector& self) { self.tellObservations(watches); });
            },
            [toStrand] { toStrand([](NetlinkLinkInspector& self) { self.changeObserved(); }); });
    } else {
        // Without a configuration reader there are no profiles to follow, so their absence is not
        // reported as a loss.
        tellObservations(std::nullopt);
    }
    // Comes after the sockets are bound: a change during this first read is then queued on a
    // socket and leads to another refresh instead of being missed.
    refresh();
}

// Builds one line from the sources that are missing, or none if nothing is. For example (true,
// false, nullopt) names the device events alone.
std::optional<std::string> NetlinkLinkInspector::unobservedLine(bool netlink, bool deviceEvents,
                                                                std::optional<bool> profiles) {
    std::vector<std::string> missing;
    if (!netlink) {
        missing.emplace_back("the kernel's link and address announcements cannot be heard, so links and addresses "
                             "that change are seen only when the links are read again");
    }
    if (!deviceEvents) {
        missing.emplace_back("the kernel's device events cannot be heard, so a network device plugged in or out is "
                             "seen only when the links are read again");
    }
    // True only for a known false; an empty optional compares unequal and adds nothing.
    if (profiles == false) {
        missing.emplace_back("the system bus cannot be reached, so changes of network profiles are not followed");
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    return "Some link changes are not observed: " + fmt::format("{}", fmt::join(missing, "; "));
}

void NetlinkLinkInspector::tellObservations(std::optional<bool> profiles) {
    if (const auto line = unobservedLine(monitor_ != nullptr, deviceEvents_ != nullptr, profiles)) {
        log_->warning(LogCategory::link, *line);
    }
}

// The first change sets the deadline and later ones do not move it, so a steady run of changes
// cannot put the refresh off. Changes at 0 and at half the debounce time give one refresh, at the
// end of that time.
void NetlinkLinkInspector::changeObserved() {
    if (pendingRefresh_ && !pendingRefresh_.isFinished()) {
        return;
    }
    const auto deadline = clock_->now() + debounce;
    // Holds the clock and a weak pointer, so the sleeping task does not keep the inspector alive.
    pendingRefresh_ = spawn([weak = weak_from_this(), clock = clock_, deadline]() -> asio::awaitable<void> {
        co_await clock->sleep(deadline);
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
}

void NetlinkLinkInspector::refresh() {
    // A refresh from any source makes the debounced one unnecessary (when that task is the caller,
    // it has passed its last wait and cancelling it changes nothing).
    pendingRefresh_ = Task<void>();
    // Publishes without waiting for the services: the last answer is used, or unknown before the
    // first one. servicesAnswered() corrects the facts if the new answer differs.
    judge(reader_.readWith(services_));
    askServices();
}

// Keeps at most one question running. Requests made meanwhile are merged into one more question,
// since the running one may have read the services before the change: three refreshes during a
// question lead to one further question, not three.
void NetlinkLinkInspector::askServices() {
    const auto& configuration = reader_.configuration();
    if (!configuration) {
        return;
    }
    if (isAsking_) {
        asksAgain_ = true;
        return;
    }
    isAsking_ = true;
    // The thread holds the reader, never the inspector: an answer after the inspector went falls
    // on nothing.
    questions_([configuration, strand = strand(), weak = weak_from_this()] {
        auto services = configuration->read();
        // The answer returns through the strand because it changes the asking flags, the services
        // and the inventory, which other work there also uses.
        asio::post(strand, [weak, services = std::move(services)]() mutable {
            if (auto self = weak.lock()) {
                self->servicesAnswered(std::move(services));
            }
        });
    });
}

void NetlinkLinkInspector::servicesAnswered(std::optional<NetworkConfigurationReader::Snapshot> services) {
    // Cleared first, because the askServices() call at the end would otherwise just mark another
    // question as wanted and start none.
    isAsking_ = false;
    if (services != services_) {
        services_ = std::move(services);
        if (inventory_) {
            // Works on a copy with the services replaced, so the kernel and the registry are not
            // read again for a change that concerns neither.
            auto inventory = *inventory_;
            inventory.areServicesKnown = services_.has_value();
            inventory.services = services_ ? services_->services : std::vector<NetworkServiceRecord>{};
            judge(std::move(inventory));
        }
    }
    // The mark is cleared as it is read, so one merged request gives one more question.
    if (std::exchange(asksAgain_, false)) {
        askServices();
    }
}

// Stores the inventory before judging it, since linkKind() and servicesAnswered() work from the
// stored one. The reference below points into it and holds until the next judgement replaces it.
void NetlinkLinkInspector::judge(LinkInventory inventory) {
    inventory_ = std::move(inventory);
    const auto& read = *inventory_;
    auto facts =
        LinkFacts::make(CableStateEvaluator::cableState(read), InterfaceClassifier(read).classifiedInterfaces(),
                        CableStateEvaluator::linkedPeerCount(read), CableStateEvaluator::cableBesideThunderbolt(read));
    // Must come before publishing: latest() still gives the previous facts here, and the new ones
    // are moved away afterwards.
    logChanges(facts_.latest(), facts, read);
    facts_.publishIfChanged(std::move(facts));
}

void NetlinkLinkInspector::logChanges(const std::optional<LinkFacts>& before, const LinkFacts& after,
                                      const LinkInventory& inventory) {
    if (!before || before->cable != after.cable || before->thunderboltPeers != after.thunderboltPeers) {
        log_->info(LogCategory::link, fmt::format("Cable: {}; computers on Thunderbolt: {}", describe(after.cable),
                                                  after.thunderboltPeers));
    }
    // On the first judgement there is nothing to compare with, so this line is written only if
    // there is such a cable; later, its disappearance is logged as "none".
    const bool besideChanged = before ? before->cableBesideThunderbolt != after.cableBesideThunderbolt
                                      : after.cableBesideThunderbolt.has_value();
    if (besideChanged) {
        log_->info(LogCategory::link,
                   "Cable beside Thunderbolt: " +
                       (after.cableBesideThunderbolt ? describe(*after.cableBesideThunderbolt) : std::string("none")));
    }
    std::string summary;
    for (const auto& interface : after.interfaces) {
        if (!summary.empty()) {
            summary += "; ";
        }
        summary += describe(interface, inventory.record(interface.interface.systemName));
    }
    // Compares the finished text and not the facts, because the text also holds the unique local
    // and global address flags taken from the inventory's records.
    if (summary != loggedInterfaces_) {
        loggedInterfaces_ = summary;
        log_->info(LogCategory::link, "Interfaces: " + summary);
    }
}

bool NetlinkLinkInspector::changesLinkDevices(std::span<const std::uint8_t> event) {
    // "ACTION@DEVPATH", then "KEY=value" fields, each ended by a NUL.
    const std::string_view text(reinterpret_cast<const char*>(event.data()), event.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // A last field without a NUL gives npos, which is cut to the text's length so that the
        // field is still compared. In "add@/x", NUL, "SUBSYSTEM=usb", NUL the first field ends at
        // 6, the second starts at 7, ends at 20 and matches.
        const auto end = std::min(text.find('\0', at), text.size());
        const auto field = text.substr(at, end - at);
        // The whole field must be equal, so "SUBSYSTEM=usbmisc" does not count as usb.
        if (field == "SUBSYSTEM=thunderbolt" || field == "SUBSYSTEM=typec" || field == "SUBSYSTEM=usb") {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The record may be null if the inventory has none of that name; the last two flags then read
// "no".
std::string NetlinkLinkInspector::describe(const ClassifiedInterface& interface, const InterfaceRecord* record) {
    return fmt::format("{} {}{}: IPv4 {}, IPv6 link-local {}, ULA {}, global {}", interface.interface.systemName,
                       kindWord(interface), interface.hasActiveLink ? " up" : "", yesNo(interface.hasIPv4Address),
                       yesNo(interface.hasLinkLocalAddress), yesNo(record && record->hasUniqueLocalAddress),
                       yesNo(record && record->hasGlobalAddress));
}

// The visitor needs an overload for each alternative of the state, so a newly added one does not
// compile until it has a text here.
std::string NetlinkLinkInspector::describe(const CableState& state) {
    struct Text {
        std::string operator()(const CableState::NoThunderboltHardware&) const { return "noThunderboltHardware"; }
        std::string operator()(const CableState::None&) const { return "none"; }
        std::string operator()(const CableState::Linked& linked) const {
            // The speed and the peer's model may both be absent and are then written as "nil". The
            // g format drops trailing zeros, so 40.0 becomes "40 Gbit/s".
            const auto& speed = linked.link.negotiatedSpeed;
            return fmt::format("linked(negotiatedSpeed: {}, peerModelIdentifier: {})",
                               speed ? fmt::format("{:g} Gbit/s", speed->gigabitsPerSecond()) : std::string("nil"),
                               linked.link.peerModelIdentifier.value_or("nil"));
        }
        std::string operator()(const CableState::LinkedNotReady& notReady) const {
            return fmt::format("linkedNotReady({})",
                               EnumTokens<LinkNotReadyReason>::tokens[static_cast<std::size_t>(notReady.reason)]);
        }
        std::string operator()(const CableState::AwaitingAccessoryApproval&) const {
            return "awaitingAccessoryApproval";
        }
        std::string operator()(const CableState::PluggedNotThunderbolt& plugged) const {
            return fmt::format("pluggedNotThunderbolt({})",
                               EnumTokens<PluggedCableCause>::tokens[static_cast<std::size_t>(plugged.cause)]);
        }
        std::string operator()(const CableState::Unknown&) const { return "unknown"; }
    };
    return std::visit(Text{}, state.value());
}

// The first call reads the links before it returns, so its facts are already judged, though with
// the services still unknown.
asio::awaitable<LinkFacts> NetlinkLinkInspector::currentFacts() {
    return onStrand([this]() -> LinkFacts {
        startIfNeeded();
        return facts_.latest().value_or(LinkFacts::unread());
    });
}

AsyncQueue<LinkFacts> NetlinkLinkInspector::factUpdates() {
    // The stream is made before the start is posted, so the facts published by the first refresh
    // reach it.
    auto stream = facts_.makeStream();
    post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->startIfNeeded();
        }
    });
    return stream;
}

asio::awaitable<LinkKind> NetlinkLinkInspector::linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) {
    return onStrand([this, of = std::move(of), reportedAs]() -> LinkKind {
        startIfNeeded();
        // A name that is not in the stored inventory may belong to an interface that has just
        // appeared, so the links are read once more before answering.
        if (!inventory_ || inventory_->record(of.systemName) == nullptr) {
            refresh();
        }
        // Looked up after the possible refresh, which replaces the inventory and would leave an
        // earlier pointer dangling. judge() has stored an inventory by now, so the dereference
        // holds.
        const auto* record = inventory_->record(of.systemName);
        if (reportedAs == InterfaceMedium::loopback ||
            (record != nullptr && record->functionalType == InterfaceFunctionalType::loopback)) {
            // A computer on this machine itself: no link of any kind the person could name.
            return LinkKind::unknown;
        }
        return InterfaceClassifier(*inventory_).kind(of.systemName);
    });
}

asio::awaitable<void> NetlinkLinkInspector::setFrequentPortPolling(bool frequent) {
    return onStrand([this, frequent] {
        startIfNeeded();
        // Drops the earlier loop first, so repeated requests for frequent polling do not leave two
        // running.
        polling_ = Task<void>();
        if (!frequent) {
            return;
        }
        polling_ = spawn([weak = weak_from_this(), clock = clock_]() -> asio::awaitable<void> {
            for (;;) {
                co_await clock->sleep(clock->now() + pollInterval);
                // The strong pointer lasts for one round and is released before the next sleep, so
                // polling does not keep the inspector alive; the loop ends once it is gone.
                auto self = weak.lock();
                if (!self) {
                    co_return;
                }
                self->refresh();
            }
        });
    });
}

} // namespace ov
