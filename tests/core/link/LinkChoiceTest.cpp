/*
 * Checks how a link is picked, from the raw sightings and preferences to the decision to dial,
 * wait, move or stay. Preferences give an order of kinds, the sightings reduce it to live
 * candidates, and measurements and failures reorder those. The choose cases then cover starting a
 * connection, and the review cases cover one that is already running. Monotonic instants drive
 * waits and failures while wall-clock dates drive the age of measurements, and both are passed in,
 * so every result is repeatable.
 */
#include "core/link/LinkChoicePolicy.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::link_choice_test {
namespace {

using K = LinkKind;
MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }
// A fixed date against which measurement ages are counted; its value does not matter, only the
// differences do.
const WallClockDate today(800'000'000.0);

// These three helpers differ in the two trailing flags, live and bridge. A bridge carries the
// unknown kind, so only its flag tells it from an unidentified interface such as utun0.
LinkInterface live(const char* name, K kind) { return {{name}, kind, true, false}; }
LinkInterface down(const char* name, K kind) { return {{name}, kind, false, false}; }
LinkInterface bridge(const char* name) { return {{name}, K::unknown, true, true}; }

// The age is subtracted from today, so a negative age gives a measurement from the future. The
// default of 60 s keeps a result well inside the one-day reuse limit.
LinkMeasurement measured(K kind, std::int64_t megabits, double ageSeconds = 60) {
    LinkMeasurement m;
    m.link = kind;
    // Rates are stored in bits per second: 400 becomes 400,000,000.
    m.burstRate = BitRate(megabits * 1'000'000);
    m.measuredAt = today.addingSeconds(-ageSeconds);
    return m;
}

// The cable state starts at 0, so waits in the tables can be read straight from the settling
// times: a plugged cable without Thunderbolt gives a deadline of 3. The instant of first sighting
// stays empty unless a case sets it.
LinkChoiceFacts factsOf(std::vector<LinkInterface> sightings, CableState cable = CableState::none(),
                        PathMeasurements measurements = PathMeasurements::none()) {
    return LinkChoiceFacts{std::move(sightings), CableObservation{std::move(cable), at(0)}, std::nullopt,
                           std::move(measurements)};
}

std::vector<K> kindsOf(const std::vector<LinkInterface>& interfaces) {
    std::vector<K> kinds;
    for (const auto& i : interfaces) {
        kinds.push_back(i.kind);
    }
    return kinds;
}

// Starts from the standard preferences, so each case spells out only the setting it depends on.
LinkPreferences prefs(std::function<void(LinkPreferences&)> change) {
    auto p = LinkPreferences::standard();
    change(p);
    return p;
}

TEST(LinkPreferencesTest, CandidateOrderTable) {
    struct Case {
        const char* name;
        LinkPreferences preferences;
        std::vector<K> order;
    };
    // The preferences do two separate things, reorder and remove. Without the Thunderbolt
    // preference, Thunderbolt drops behind wifi but stays in the list. The network class removes
    // Thunderbolt and the USB network altogether, while turning network mode off removes ethernet
    // and wifi. Thunderbolt only leaves a single kind, whether it comes from the preference or
    // from the experiment switch.
    const Case cases[] = {
        {"standard", LinkPreferences::standard(), {K::thunderbolt, K::deviceCable, K::ethernet, K::usbNetwork, K::wifi}},
        {"no Thunderbolt preference", prefs([](auto& p) { p.prefersThunderbolt = false; }),
         {K::deviceCable, K::ethernet, K::wifi, K::thunderbolt, K::usbNetwork}},
        {"wifi preferred", prefs([](auto& p) { p.preferredClass = PreferredLinkClass::wifi; }),
         {K::wifi, K::thunderbolt, K::deviceCable, K::ethernet, K::usbNetwork}},
        {"network preferred", prefs([](auto& p) { p.preferredClass = PreferredLinkClass::network; }),
         {K::deviceCable, K::ethernet, K::wifi}},
        {"network mode off", prefs([](auto& p) { p.allowsNetworkMode = false; }),
         {K::thunderbolt, K::deviceCable, K::usbNetwork}},
        {"Thunderbolt only", prefs([](auto& p) { p.isThunderboltOnly = true; }), {K::thunderbolt}},
        {"Thunderbolt only by switch", LinkPreferences::standard().applying(ExperimentSwitches{.dialsOnlyThunderbolt = true}),
         {K::thunderbolt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.preferences.candidateOrder(), c.order) << c.name;
    }
    const auto noNetwork = prefs([](auto& p) { p.allowsNetworkMode = false; });
    // Permission is wider than the candidate order: remote is permitted by the standard
    // preferences although it does not appear in their order. Turning network mode off withdraws
    // it.
    EXPECT_FALSE(noNetwork.permits(K::remote));
    EXPECT_TRUE(LinkPreferences::standard().permits(K::remote));
    EXPECT_FALSE(LinkPreferences::standard().permits(K::unknown));
}

TEST(LinkCandidatesTest, CandidateTable) {
    PathMeasurements thunderboltFailed;
    // Building candidates takes no current instant, so a recorded failure counts here whatever its
    // age. Old failures have to be removed beforehand with forgivingFailures.
    thunderboltFailed.failed[K::thunderbolt] = at(0);
    struct Case {
        const char* name;
        LinkChoiceFacts facts;
        LinkPreferences preferences;
        std::vector<K> candidates;
    };
    const auto standard = LinkPreferences::standard();
    // Only live interfaces of a permitted kind get through, in preference order. Bridges are the
    // exception: their kind is unknown, yet they are added at the end unless the network class or
    // Thunderbolt only rules them out. A live Thunderbolt link hides the USB network, but once
    // Thunderbolt has failed the USB network returns and goes ahead of it, so there is still
    // something else to try.
    const Case cases[] = {
        {"nothing sighted", factsOf({}), standard, {}},
        {"nothing live", factsOf({down("en0", K::ethernet), down("bridge0", K::thunderbolt)}), standard, {}},
        {"unknown that is not a bridge", factsOf({live("utun0", K::unknown)}), standard, {}},
        {"a bridge ranks after every permitted kind", factsOf({bridge("bridge1"), live("en0", K::ethernet)}), standard,
         {K::ethernet, K::unknown}},
        {"no bridges with the network class", factsOf({bridge("bridge1"), live("en0", K::ethernet)}),
         standard.preferring(PreferredLinkClass::network), {K::ethernet}},
        {"no bridges when Thunderbolt only", factsOf({bridge("bridge1"), live("bridge0", K::thunderbolt)}),
         prefs([](auto& p) { p.isThunderboltOnly = true; }), {K::thunderbolt}},
        {"Thunderbolt hides the USB network", factsOf({live("en5", K::usbNetwork), live("bridge0", K::thunderbolt)}),
         standard, {K::thunderbolt}},
        {"a failed Thunderbolt keeps the USB network ahead of it",
         factsOf({live("en5", K::usbNetwork), live("bridge0", K::thunderbolt)}, CableState::none(), thunderboltFailed),
         standard, {K::usbNetwork, K::thunderbolt}},
        {"standard: Thunderbolt before wifi", factsOf({live("en1", K::wifi), live("bridge0", K::thunderbolt)}), standard,
         {K::thunderbolt, K::wifi}},
        {"without the Thunderbolt preference wifi comes first",
         factsOf({live("en1", K::wifi), live("bridge0", K::thunderbolt)}), prefs([](auto& p) { p.prefersThunderbolt = false; }),
         {K::wifi, K::thunderbolt}},
        {"network mode off", factsOf({live("en1", K::wifi), live("en0", K::ethernet), live("r", K::remote),
                                      live("d", K::deviceCable), live("u", K::usbNetwork)}),
         prefs([](auto& p) { p.allowsNetworkMode = false; }), {K::deviceCable, K::usbNetwork}},
        {"remote is never a candidate", factsOf({live("r", K::remote)}), standard, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindsOf(LinkChoicePolicy::candidates(c.facts, c.preferences)), c.candidates) << c.name;
    }
    // Each kind yields one candidate, and the first sighting wins, so en7 is dropped in favour of
    // en0.
    const auto twoEthernet = LinkChoicePolicy::candidates(factsOf({live("en0", K::ethernet), live("en7", K::ethernet)}), standard);
    ASSERT_EQ(twoEthernet.size(), 1u);
    EXPECT_EQ(twoEthernet[0].id.rawValue, "en0");
}

TEST(LinkRankingTest, MeasuredLevelsReorder) {
    const auto standard = LinkPreferences::standard();
    struct Case {
        const char* name;
        std::vector<LinkMeasurement> results;
        std::vector<K> failed;
        std::vector<K> input;
        std::vector<K> expected;
    };
    // Ranking compares quality levels, not raw rates, and treats a missing measurement as no
    // evidence either way. In the third case wifi at 400 beats Thunderbolt at 50 and moves
    // directly in front of it; the two do not trade places, so the unmeasured device cable and
    // ethernet keep their order behind Thunderbolt. A failure outweighs any measurement:
    // Thunderbolt at 9000 still ends up last. Age plays no part, and a three-day-old result still
    // ranks.
    const Case cases[] = {
        {"higher cable level first", {measured(K::deviceCable, 400), measured(K::thunderbolt, 150)}, {},
         {K::thunderbolt, K::deviceCable, K::ethernet}, {K::deviceCable, K::thunderbolt, K::ethernet}},
        {"equal levels keep their places", {measured(K::ethernet, 400), measured(K::deviceCable, 400)}, {},
         {K::deviceCable, K::ethernet}, {K::deviceCable, K::ethernet}},
        {"unmeasured keep their places", {measured(K::wifi, 400), measured(K::thunderbolt, 50)}, {},
         {K::thunderbolt, K::deviceCable, K::ethernet, K::wifi}, {K::wifi, K::thunderbolt, K::deviceCable, K::ethernet}},
        {"failed kinds last, behind unmeasured", {}, {K::thunderbolt}, {K::thunderbolt, K::deviceCable, K::wifi},
         {K::deviceCable, K::wifi, K::thunderbolt}},
        {"a failed kind's measurement does not count", {measured(K::thunderbolt, 9000), measured(K::wifi, 50)}, {K::thunderbolt},
         {K::thunderbolt, K::ethernet, K::wifi}, {K::ethernet, K::wifi, K::thunderbolt}},
        {"stale measurements still rank", {measured(K::wifi, 400, 3 * 86400.0), measured(K::ethernet, 150)}, {},
         {K::ethernet, K::wifi}, {K::wifi, K::ethernet}},
    };
    for (const auto& c : cases) {
        PathMeasurements measurements;
        measurements.results = c.results;
        for (const auto kind : c.failed) {
            // The instant is arbitrary, because ordering only asks whether a failure is recorded.
            measurements.failed[kind] = at(0);
        }
        EXPECT_EQ(LinkRanking::ordered(c.input, measurements, standard), c.expected) << c.name;
    }
    // These are the measurements that swap the two kinds in the first case above. Without the
    // Thunderbolt preference the input order is returned unchanged.
    PathMeasurements reorders;
    reorders.results = {measured(K::deviceCable, 400), measured(K::thunderbolt, 150)};
    EXPECT_EQ(LinkRanking::ordered({K::thunderbolt, K::deviceCable}, reorders, prefs([](auto& p) { p.prefersThunderbolt = false; })),
              (std::vector{K::thunderbolt, K::deviceCable}))
        << "only automatic Thunderbolt-first preferences reorder";
}

TEST(PathMeasurementsTest, ReuseForgivenessAndLastMeasured) {
    auto thunderbolt = measured(K::thunderbolt, 400);
    // The negotiated speed is recorded with the result, because a measurement taken at 40 gigabits
    // says little about a cable that now runs at 20.
    thunderbolt.negotiatedSpeed = BitRate::gigabitsPerSecond(40);
    EXPECT_TRUE(isReusable(thunderbolt, today, BitRate::gigabitsPerSecond(40)));
    EXPECT_FALSE(isReusable(thunderbolt, today, BitRate::gigabitsPerSecond(20)));
    // An unknown current speed does not match a recorded one, but two absent speeds do match, as
    // the next check shows.
    EXPECT_FALSE(isReusable(thunderbolt, today, std::nullopt));
    EXPECT_TRUE(isReusable(measured(K::thunderbolt, 400), today, std::nullopt));
    // A result can be reused while it is less than 86,400 s old, so a full day is already too old.
    // A date in the future is refused as well.
    EXPECT_TRUE(isReusable(measured(K::wifi, 400, 86399), today, std::nullopt));
    EXPECT_FALSE(isReusable(measured(K::wifi, 400, 86400), today, std::nullopt));
    EXPECT_FALSE(isReusable(measured(K::wifi, 400, -1), today, std::nullopt));

    PathMeasurements measurements;
    // The order of this list matters. Wifi appears twice, and its level comes from the first
    // entry, 400, although the second is newer. Ethernet and the second wifi entry share the
    // latest date, 10 s ago, and the one listed first is returned.
    measurements.results = {measured(K::wifi, 400, 100), measured(K::ethernet, 150, 10), measured(K::wifi, 50, 10)};
    EXPECT_EQ(measurements.level(K::wifi), QualityLevel::high) << "the first result of a kind counts";
    EXPECT_EQ(measurements.lastMeasuredLink(), K::ethernet) << "the earlier of equal dates";
    EXPECT_FALSE(measurements.level(K::thunderbolt));
    EXPECT_FALSE(PathMeasurements::none().lastMeasuredLink());

    measurements.failed[K::thunderbolt] = at(100);
    measurements.failed[K::wifi] = at(95);
    // A failure is forgiven after 10 s and the earliest such moment is reported: wifi at 95 + 10,
    // ahead of Thunderbolt at 100 + 10.
    EXPECT_EQ(measurements.nextForgiveness(), at(105));
    const std::vector<LinkInterface> sighted{live("bridge0", K::thunderbolt), down("en1", K::wifi)};
    // At 109.9 the Thunderbolt failure is 9.9 s old and still stands; at 110 it is exactly 10 s
    // old and gone.
    const auto kept = measurements.forgivingFailures(sighted, at(109.9));
    EXPECT_TRUE(kept.hasFailed(K::thunderbolt));
    EXPECT_FALSE(kept.hasFailed(K::wifi)) << "no live wifi sighted";
    EXPECT_FALSE(measurements.forgivingFailures(sighted, at(110)).hasFailed(K::thunderbolt));
}

// These wrap one alternative of the choice, payload included, so the tables also check which
// interface is dialled and until when to wait.
LinkChoice dialOf(const LinkInterface& i) { return {LinkChoice::Dial{i}}; }
LinkChoice waitOf(double seconds) { return {LinkChoice::Wait{at(seconds)}}; }
LinkChoice unavailableOf(LinkUnavailability reason) { return {LinkChoice::Unavailable{std::move(reason)}}; }

TEST(LinkChoicePolicyTest, ChooseTable) {
    const auto tb = live("bridge0", K::thunderbolt);
    const auto cable = live("en6", K::deviceCable);
    const auto wifi = live("en1", K::wifi);
    const auto ethernetPreferred = LinkPreferences::standard().preferring(PreferredLinkClass::ethernet);
    const auto noNetwork = prefs([](auto& p) { p.allowsNetworkMode = false; });
    // The facts are taken by value, so setting the first sighting changes only this case's copy.
    const auto seen = [](LinkChoiceFacts facts, double since) {
        facts.seenSince = at(since);
        return facts;
    };
    const auto plugged = CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort);
    // A linked cable with no speed recorded, which is enough where only the kind of state matters.
    const auto linked = CableState::linked({});
    struct Case {
        const char* name;
        LinkChoiceFacts facts;
        LinkPreferences preferences;
        // The kind the caller already expects to use; when it matches a candidate there is no
        // reason to hold out for a better one.
        std::optional<K> expecting;
        double now;
        LinkChoice expected;
    };
    // Two different waits appear here. With ethernet preferred, another link is held back for 2 s
    // after the first sighting: seen at 9 it waits until 11, seen at 8 it is dialled at 10. With a
    // plugged cable that may still become Thunderbolt, wifi waits until the arrival deadline at 3
    // and is dialled from that instant on, while a device cable goes ahead at once. The remaining
    // cases fix which reason is reported when nothing can be dialled. A dead Thunderbolt sighting
    // reports the cable state, but a dead device cable counts as a peer not seen. A linked cable
    // turns unknown interfaces into a Thunderbolt problem, except under the network class, which
    // excludes Thunderbolt.
    const Case cases[] = {
        {"no sightings", factsOf({}), LinkPreferences::standard(), std::nullopt, 10, unavailableOf({LinkUnavailability::PeerNotSeen{}})},
        {"only a dead device cable", factsOf({down("en6", K::deviceCable)}), LinkPreferences::standard(), std::nullopt, 10,
         unavailableOf({LinkUnavailability::PeerNotSeen{}})},
        {"live Thunderbolt at once", seen(factsOf({tb}), 9.5), LinkPreferences::standard(), std::nullopt, 10, dialOf(tb)},
        {"ethernet preferred, cable seen 1 s ago", seen(factsOf({cable}), 9), ethernetPreferred, std::nullopt, 10, waitOf(11)},
        {"... expecting the cable", seen(factsOf({cable}), 9), ethernetPreferred, K::deviceCable, 10, dialOf(cable)},
        {"... seen 2 s ago", seen(factsOf({cable}), 8), ethernetPreferred, std::nullopt, 10, dialOf(cable)},
        {"wifi while a cable may become Thunderbolt", factsOf({wifi}, plugged), LinkPreferences::standard(), std::nullopt, 1,
         waitOf(3)},
        {"... after that instant", factsOf({wifi}, plugged), LinkPreferences::standard(), std::nullopt, 3, dialOf(wifi)},
        {"a device cable does not wait for Thunderbolt", factsOf({cable}, plugged), LinkPreferences::standard(), std::nullopt, 1,
         dialOf(cable)},
        {"dead Thunderbolt sighting", factsOf({down("bridge0", K::thunderbolt)}), LinkPreferences::standard(), std::nullopt, 10,
         unavailableOf({LinkUnavailability::ThunderboltNotUsable{CableState::none()}})},
        {"wifi with network mode off", factsOf({wifi}), noNetwork, std::nullopt, 10,
         unavailableOf({LinkUnavailability::NetworkModeNotAllowed{}})},
        {"only unknown interfaces", factsOf({live("utun0", K::unknown)}), LinkPreferences::standard(), std::nullopt, 10,
         unavailableOf({LinkUnavailability::NoIdentifiedInterface{}})},
        {"only unknown interfaces, cable linked", factsOf({live("utun0", K::unknown)}, linked), LinkPreferences::standard(),
         std::nullopt, 10, unavailableOf({LinkUnavailability::ThunderboltNotUsable{linked}})},
        {"only unknown interfaces, cable linked, network class", factsOf({live("utun0", K::unknown)}, linked),
         LinkPreferences::standard().preferring(PreferredLinkClass::network), std::nullopt, 10,
         unavailableOf({LinkUnavailability::NoIdentifiedInterface{}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkChoicePolicy::choose(c.facts, c.preferences, c.expecting, at(c.now)), c.expected) << c.name;
    }
}

// The same wrapping for reviews: move switches to the interface, while measure only asks for a
// test of it.
LinkReview moveTo(const LinkInterface& i) { return {LinkReview::Move{i}}; }
LinkReview measureOf(const LinkInterface& i) { return {LinkReview::Measure{i}}; }
LinkReview stayed() { return {LinkReview::Stay{}}; }

TEST(LinkChoicePolicyTest, ReviewTable) {
    const auto tb = live("bridge0", K::thunderbolt);
    const auto cable = live("en6", K::deviceCable);
    const auto wifi = live("en1", K::wifi);
    const auto ethernet = live("en0", K::ethernet);
    const auto noNetwork = prefs([](auto& p) { p.allowsNetworkMode = false; });
    const auto standard = LinkPreferences::standard();
    // 400 megabits rates as high, the same level some cases use as the recommended or running one,
    // which sets up the comparison of equals. The 9000 below rates above high.
    PathMeasurements cableHigh;
    cableHigh.results = {measured(K::deviceCable, 400)};
    PathMeasurements tbHighest;
    tbHighest.results = {measured(K::thunderbolt, 9000)};
    struct Case {
        const char* name;
        K current;
        // The recommended level is what alternatives are compared with; the running level takes
        // over when there is no recommendation. With neither, the standard preferences give no
        // reason to move.
        std::optional<QualityLevel> recommending;
        std::optional<QualityLevel> running;
        LinkChoiceFacts facts;
        LinkPreferences preferences;
        LinkReview expected;
    };
    // A link that is no longer permitted is left first, for an allowed alternative if one is live.
    // Otherwise the levels decide: a device cable needs only to equal the current level, and when
    // it has no measurement it is measured before anything moves. Unmeasured Thunderbolt brings no
    // move when the highest level is already recommended. Class-directed preferences ignore levels
    // and follow the candidate order, so ethernet is taken unmeasured when preferred, and
    // Thunderbolt is passed over when it ranks behind the current ethernet.
    const Case cases[] = {
        {"network mode off moves to Thunderbolt", K::ethernet, std::nullopt, std::nullopt, factsOf({ethernet, tb}), noNetwork,
         moveTo(tb)},
        {"network mode off without an alternative leaves", K::ethernet, std::nullopt, std::nullopt, factsOf({ethernet}), noNetwork,
         {LinkReview::Leave{{LinkUnavailability::NetworkModeNotAllowed{}}}}},
        {"unmeasured cable, recommending high", K::wifi, QualityLevel::high, std::nullopt, factsOf({wifi, cable}), standard,
         measureOf(cable)},
        {"unmeasured cable, recommending highest", K::wifi, QualityLevel::highest, std::nullopt, factsOf({wifi, cable}), standard,
         measureOf(cable)},
        {"unmeasured Thunderbolt, recommending highest", K::wifi, QualityLevel::highest, std::nullopt, factsOf({wifi, tb}),
         standard, stayed()},
        {"measured cable equal to the recommendation", K::wifi, QualityLevel::high, std::nullopt,
         factsOf({wifi, cable}, CableState::none(), cableHigh), standard, moveTo(cable)},
        {"measured Thunderbolt above it", K::wifi, QualityLevel::high, std::nullopt,
         factsOf({wifi, tb}, CableState::none(), tbHighest), standard, moveTo(tb)},
        {"no recommendation, nothing running", K::wifi, std::nullopt, std::nullopt, factsOf({wifi, tb}, CableState::none(), tbHighest),
         standard, stayed()},
        {"no recommendation, measured above running", K::wifi, std::nullopt, QualityLevel::high,
         factsOf({wifi, tb}, CableState::none(), tbHighest), standard, moveTo(tb)},
        {"no recommendation, cable equal to running", K::wifi, std::nullopt, QualityLevel::high,
         factsOf({wifi, cable}, CableState::none(), cableHigh), standard, moveTo(cable)},
        {"class-directed: the preferred kind", K::wifi, std::nullopt, std::nullopt, factsOf({wifi, ethernet}),
         standard.preferring(PreferredLinkClass::ethernet), moveTo(ethernet)},
        {"class-directed: unmeasured cable is measured", K::wifi, std::nullopt, std::nullopt, factsOf({wifi, cable}),
         prefs([](auto& p) { p.prefersThunderbolt = false; }), measureOf(cable)},
        {"class-directed: an alternative after the current stays", K::ethernet, std::nullopt, std::nullopt,
         factsOf({ethernet, tb}), prefs([](auto& p) { p.prefersThunderbolt = false; }), stayed()},
    };
    for (const auto& c : cases) {
        // The date passed in is the one the measurements were aged against, which makes them 60 s
        // old here.
        EXPECT_EQ(LinkChoicePolicy::review(c.current, c.recommending, c.running, c.facts, c.preferences, today), c.expected)
            << c.name;
    }
}

TEST(LinkChoicePolicyTest, OffersAgreedKindsAndReach) {
    const auto tb = live("bridge0", K::thunderbolt);
    // Moving and measuring both produce an offer for the interface's kind, and the flag tells them
    // apart: true for a move, false for a measurement. Staying and leaving offer nothing.
    EXPECT_EQ(PathOffer::of(moveTo(tb)), (PathOffer{K::thunderbolt, true}));
    EXPECT_EQ(PathOffer::of(measureOf(tb)), (PathOffer{K::thunderbolt, false}));
    EXPECT_FALSE(PathOffer::of(stayed()));
    EXPECT_FALSE(PathOffer::of({LinkReview::Leave{{LinkUnavailability::PeerNotSeen{}}}}));
    EXPECT_EQ(LinkChoicePolicy::agreedKind(K::thunderbolt, K::wifi), K::wifi);
    // Differing kinds still resolve to a single kind, and that kind may be unknown.
    EXPECT_EQ(LinkChoicePolicy::agreedKind(K::remote, K::unknown), K::unknown);
    EXPECT_EQ(LinkChoicePolicy::agreedKind(K::wifi, K::wifi), K::wifi);
    // The token is matched by its text, so changing the spelling of either side breaks this
    // lookup.
    EXPECT_EQ(fromToken<IPv4FallbackReason>("linkLocalSilent"), IPv4FallbackReason::linkLocalSilent);
    EXPECT_TRUE(AddressFamilyPolicy::allowsIPv4(K::wifi));
    // IPv4 is decided by the kind of link alone: wifi may use it, Thunderbolt may not.
    EXPECT_FALSE(AddressFamilyPolicy::allowsIPv4(K::thunderbolt));

    // One live link of each sort, so cable and network are both reachable under the standard
    // preferences.
    const auto facts = factsOf({tb, live("en1", K::wifi)});
    EXPECT_TRUE(LinkChoicePolicy::reachesOverCable(facts, LinkPreferences::standard()));
    EXPECT_TRUE(LinkChoicePolicy::reachesOverNetwork(facts, LinkPreferences::standard()));
    // The network class removes Thunderbolt from the candidates while it is live, which is exactly
    // the situation reported here. The standard preferences would use that cable, so nothing is
    // kept out.
    EXPECT_TRUE(LinkChoicePolicy::keepsLiveCableOut(facts, LinkPreferences::standard().preferring(PreferredLinkClass::network)));
    EXPECT_FALSE(LinkChoicePolicy::keepsLiveCableOut(facts, LinkPreferences::standard()));
}

} // namespace
} // namespace ov::link_choice_test
