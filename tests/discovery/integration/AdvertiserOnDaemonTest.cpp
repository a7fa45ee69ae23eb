// The display's advertiser against a real mDNS daemon, seen from another computer on the link.

#include "discovery/DNSServiceInstanceName.h"
#include "discovery/integration/support/AdvertiserOnDaemon.h"
#include "discovery/integration/support/TextRecordQuery.h"

namespace ov::advertiser_on_daemon_test {
namespace {

using namespace std::chrono_literals;
using sandbox::AdvertiserOnDaemon;
using sandbox::BrowsedService;
using sandbox::eventually;
using sandbox::serviceType;
using sandbox::sorted;

/// Facts of the announcement and the TXT strings another computer must read.
struct AnnouncedFacts {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    std::string name;
    std::int64_t protocolVersion;
    DeviceKind deviceKind;
    bool isIPv6Off;
    bool offersKeyboardMouse;
    bool onDisplayInterface;
    // May be listed in any order, since it is sorted before it is compared.
    std::vector<std::string> text;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const AnnouncedFacts& facts, std::ostream* out) { *out << facts.label; }

// The fixture is already a test class, so only the parameter interface is added to it.
class AdvertisedFacts : public AdvertiserOnDaemon, public ::testing::WithParamInterface<AnnouncedFacts> {};

TEST_P(AdvertisedFacts, AnotherComputerResolvesTheInstanceOnTheListeningPortWithItsTextRecord) {
    const AnnouncedFacts& facts = GetParam();
    PeerAnnouncement announced = announcement(facts.name, 50'123);
    announced.protocolVersion = ProtocolVersion{facts.protocolVersion};
    announced.deviceKind = facts.deviceKind;
    announced.isIPv6Off = facts.isIPv6Off;
    announced.offersKeyboardMouse = facts.offersKeyboardMouse;
    // Otherwise the interface stays as the fixture's announcement() left it.
    if (facts.onDisplayInterface) {
        announced.interface = NetworkInterfaceID{sandbox::Layout::displayInterface};
    }
    run(advertiser->advertise(announced));

    // The name can be shorter than the one asked for: 70 letters x become 63, and the status, the
    // browse and the query must all use the cut name.
    const std::string registeredName = DNSServiceInstanceName::registrable(facts.name);
    // Registration finishes some time after advertise() returns, so the status is polled before
    // the peer is asked.
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered(registeredName)); }));
    const auto seen = seenByPeer(registeredName, facts.text);
    ASSERT_TRUE(seen) << "the peer does not see \"" << registeredName << "\"";
    // Sorting hides the order of the strings; the comparison of raw bytes below is the one that
    // checks it.
    EXPECT_EQ(sorted(seen->text), sorted(facts.text));
    EXPECT_EQ(seen->port, 50'123);
    EXPECT_EQ(seen->address, sandbox::Layout::displayAddress);
    EXPECT_EQ(seen->hostName, display.hostName() + ".local");
    EXPECT_EQ(seen->interface, sandbox::Layout::peerInterface);
    // The name was free, so the system had no reason to change it.
    EXPECT_FALSE(log->contains("renamed"));

    // Byte for byte what the display encoded: strings in key order, none lost or added.
    const auto onTheWire = sandbox::queryTextRecord(sandbox::Layout::peerNamespace, sandbox::Layout::displayAddress,
                                                    registeredName, serviceType);
    ASSERT_TRUE(onTheWire) << "no answer to a TXT query";
    EXPECT_EQ(*onTheWire, DNSServicePeerAdvertiser::textRecord(announced));
}

// Expected in all records, so it must match the install value in the fixture's announcement().
const std::string install = "install=5f0c3b1e-9a2d-4c7b-8e61-0d4a2f9b7c35";

// The first case shows what is left out by default: a computer has no "kind", and options that are
// off add no string. The second turns every option on and uses a name with a dot, a backslash and
// a non-ASCII letter, which must reach the peer unchanged. The third has a name over the 63-byte
// limit, and its protocol version 0 adds no "protocol" string.
INSTANTIATE_TEST_SUITE_P(
    Announcements, AdvertisedFacts,
    ::testing::Values(
        AnnouncedFacts{"Mac", "Studio Display", 3, DeviceKind::computer, false, false, false, {install, "protocol=3"}},
        AnnouncedFacts{"IPadWithOptions", "Büro.Display \\ 2", 3, DeviceKind::iPad, true, true, false,
                       {install, "protocol=3", "kind=iPad", "ipv6=off", "keyboardMouse=1"}},
        AnnouncedFacts{"NoProtocolOnTheNamedInterface", std::string(70, 'x'), 0, DeviceKind::iPhone, false, false,
                       true, {install, "kind=iPhone"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AdvertiserOnDaemon, ATextOnlyChangeUpdatesTheRecordInPlaceAndWithdrawingRemovesIt) {
    PeerAnnouncement announced = announcement("Studio Display", 50'124);
    run(advertiser->advertise(announced));
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered("Studio Display")); }));
    // The peer must have seen the old record first, or the check below would not show a change.
    ASSERT_TRUE(seenByPeer("Studio Display", {install, "protocol=3"}));

    announced.offersKeyboardMouse = true;
    announced.isIPv6Off = true;
    // Name and port are unchanged, so only the TXT record differs from the first call.
    run(advertiser->advertise(announced));
    const auto updated = seenByPeer("Studio Display", {install, "protocol=3", "ipv6=off", "keyboardMouse=1"});
    ASSERT_TRUE(updated) << "the peer never saw the new TXT record";
    EXPECT_EQ(updated->port, 50'124);
    // Registering anew would have gone through "registering" again.
    EXPECT_EQ(recorder.statuses(),
              (std::vector{AdvertisementStatus::notAdvertised(), AdvertisementStatus::registering(),
                           AdvertisementStatus::registered("Studio Display")}));
    // The log confirms it: one registration for two calls of advertise().
    EXPECT_EQ(logLines("Advertisement: registering"), 1u);

    run(advertiser->withdraw());
    // The withdrawal takes time to reach the peer, so the test waits until a browse no longer
    // finds the instance.
    EXPECT_TRUE(eventually([&] { return !sandbox::browseFor(peer, serviceType, "Studio Display"); }))
        << "the peer still sees the withdrawn instance";
    EXPECT_EQ(recorder.statuses().back(), AdvertisementStatus::notAdvertised());
}

/// Where the name the display wants was already published.
struct TakenName {
    const char* label;
    // Chooses the computer that publishes first: the peer, or the display itself.
    bool byAnotherComputer;
};

void PrintTo(const TakenName& taken, std::ostream* out) { *out << taken.label; }

class NameTaken : public AdvertiserOnDaemon, public ::testing::WithParamInterface<TakenName> {};

TEST_P(NameTaken, TheAdvertiserRegistersUnderTheSystemsNewNameAndSaysSo) {
    // Published before the advertiser starts, so it holds the name first, and kept in a named
    // variable so that it lasts until the end of the test. Its port 9 tells it apart from the
    // advertiser's 50'125.
    const sandbox::PublishedService taken(GetParam().byAnotherComputer ? peer : display, "Studio Display",
                                          serviceType, 9);
    PeerAnnouncement announced = announcement("Studio Display", 50'125);
    run(advertiser->advertise(announced));

    // The "#2" is added by the daemon; the status must carry the name really registered and not
    // the one asked for.
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered("Studio Display #2")); }));
    EXPECT_TRUE(log->contains("Advertisement registered as \"Studio Display #2\" after the system renamed it"));
    const auto renamed = seenByPeer("Studio Display #2", {install, "protocol=3"});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->port, 50'125);
    // The new name must not come at the cost of the old one, so the first instance has to be
    // visible still, with its own port.
    const auto original = sandbox::browseFor(peer, serviceType, "Studio Display");
    ASSERT_TRUE(original);
    EXPECT_EQ(original->port, 9) << "the first holder of the name lost it";

    // Later TXT changes reach the instance under its new name.
    announced.offersKeyboardMouse = true;
    // The announcement still asks for "Studio Display"; the advertiser itself has to apply the
    // change to the name it was given.
    run(advertiser->advertise(announced));
    EXPECT_TRUE(seenByPeer("Studio Display #2", {install, "protocol=3", "keyboardMouse=1"}));
}

INSTANTIATE_TEST_SUITE_P(Holders, NameTaken,
                         ::testing::Values(TakenName{"OnThisComputer", false}, TakenName{"ByAnotherComputer", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AdvertiserOnDaemon, TheInstanceComesBackWhenTheDaemonRestarts) {
    run(advertiser->advertise(announcement("Studio Display", 50'126)));
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered("Studio Display")); }));

    display.stopDaemon();
    // Waiting for this before the daemon starts again matters: until the loss is noticed the last
    // status is still the old "registered", and the check after the restart would pass at once.
    // That check also looks at the last status, because contains() would find the first
    // registration.
    ASSERT_TRUE(eventually([&] { return recorder.statuses().back() == AdvertisementStatus::registering(); }));
    display.startDaemon();
    ASSERT_TRUE(
        eventually([&] { return recorder.statuses().back() == AdvertisementStatus::registered("Studio Display"); }));
    // The status alone is the display's own view; the peer shows that the instance is really
    // published again.
    const auto seen = seenByPeer("Studio Display", {install, "protocol=3"});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->port, 50'126);
}

TEST_F(AdvertiserOnDaemon, TheInstanceFollowsANewHostNameOfTheDaemon) {
    run(advertiser->advertise(announcement("Studio Display", 50'127)));
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered("Studio Display")); }));
    // Makes sure that the instance was visible under the old host name before it changes.
    ASSERT_TRUE(seenByPeer("Studio Display", {install, "protocol=3"}));

    // Runs to its end, so a refused host name shows as an exit code and not as a timeout further
    // down.
    const auto renamed = sandbox::runToEnd(sandbox::avahiTool(display, {"avahi-set-host-name", "orvane-renamed"}),
                                           sandbox::Layout::root);
    ASSERT_EQ(renamed.exitCode, 0) << renamed.output;
    // Declared outside the lambda so that the last browse is left for the failure message and the
    // checks below.
    std::optional<BrowsedService> seen;
    EXPECT_TRUE(eventually([&] {
        seen = sandbox::browseFor(peer, serviceType, "Studio Display");
        // Finding the instance is not enough: it can still point at the old host name, so polling
        // goes on until the new one appears.
        return seen && seen->hostName == "orvane-renamed.local";
    })) << "the instance still points at " << (seen ? seen->hostName : "nothing");
    // The expectation above lets the test go on when it fails, so this guards the dereferences
    // that follow.
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->address, sandbox::Layout::displayAddress);
    EXPECT_EQ(seen->port, 50'127);
}

} // namespace
} // namespace ov::advertiser_on_daemon_test
