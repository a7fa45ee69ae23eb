/*
 * Checks how link kinds are ranked, classified and written as text, and which link a cable state
 * offers. The kind tests work on plain enum values, passing them through allCases, the comparison
 * operators, the trait functions and the token and JSON conversions. The cable tests build states
 * with the CableState factories and look at them through cableLink(), equality and hash. No state
 * is shared between tests, so their order does not matter.
 */
#include "core/common/StoredForm.h"
#include "core/link/CableState.h"
#include "core/link/LinkKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ov::link_kind_test {
namespace {

using nlohmann::json;

TEST(LinkKindTest, OrdersByQualityNotByCaseOrder) {
    // Sorting the whole list from allCases through operator< makes a kind added there fail this
    // test until it is given a place in the expected ranking.
    const auto cases = allCases<LinkKind>();
    std::vector<LinkKind> kinds(cases.begin(), cases.end());
    std::sort(kinds.begin(), kinds.end());
    const std::vector<LinkKind> expected{LinkKind::unknown,    LinkKind::remote, LinkKind::deviceCable,
                                         LinkKind::usbNetwork, LinkKind::wifi,   LinkKind::ethernet,
                                         LinkKind::thunderbolt};
    EXPECT_EQ(kinds, expected);
    EXPECT_LT(LinkKind::remote, LinkKind::deviceCable);
    EXPECT_GT(LinkKind::deviceCable, LinkKind::remote);
    EXPECT_LE(LinkKind::remote, LinkKind::remote);
    EXPECT_GE(LinkKind::thunderbolt, LinkKind::ethernet);
}

TEST(LinkKindTest, Traits) {
    struct Case {
        LinkKind kind;
        bool measured;
        bool cable;
        bool macCable;
    };
    // A cable is not always a Mac cable: deviceCable is the former only, while usbNetwork and
    // thunderbolt are both. remote is the one kind that is not measured.
    const Case cases[] = {
        {LinkKind::unknown, true, false, false},     {LinkKind::deviceCable, true, true, false},
        {LinkKind::usbNetwork, true, true, true},    {LinkKind::wifi, true, false, false},
        {LinkKind::ethernet, true, false, false},    {LinkKind::thunderbolt, true, true, true},
        {LinkKind::remote, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isMeasured(c.kind), c.measured) << toToken(c.kind);
        EXPECT_EQ(isCable(c.kind), c.cable) << toToken(c.kind);
        EXPECT_EQ(isMacCable(c.kind), c.macCable) << toToken(c.kind);
    }
    EXPECT_EQ(linkKind(PreferredLinkClass::thunderbolt), LinkKind::thunderbolt);
    EXPECT_EQ(linkKind(PreferredLinkClass::wifi), LinkKind::wifi);
    // A preference that names no single kind gives an empty result, so a caller has to test it
    // before use.
    EXPECT_FALSE(linkKind(PreferredLinkClass::automatic));
    EXPECT_FALSE(linkKind(PreferredLinkClass::network));
    EXPECT_EQ(recommendedConnectionChoice, ConnectionChoice::cable);
}

TEST(LinkKindTest, TokensMatchExactly) {
    EXPECT_EQ(fromToken<DeviceKind>("iPad"), DeviceKind::iPad);
    EXPECT_FALSE(fromToken<DeviceKind>("ipad"));
    EXPECT_EQ(json(LinkKind::usbNetwork), json("usbNetwork"));
    EXPECT_EQ(json("thunderbolt").get<PreferredLinkClass>(), PreferredLinkClass::thunderbolt);
    // An unmatched token throws when read from JSON, while fromToken answers it with an empty
    // optional.
    EXPECT_THROW(json("Wifi").get<LinkKind>(), StoredFormError);
}

TEST(CableStateTest, CableLinks) {
    const ThunderboltLink bridge{BitRate::gigabitsPerSecond(40), "Mac14,3"};
    struct Case {
        CableState state;
        std::optional<LinkKind> link;
    };
    // Only a linked state offers thunderbolt. A linkedNotReady state offers nothing for either
    // reason listed, but a plugged cable that is not Thunderbolt still counts as usbNetwork,
    // whatever the cause.
    const Case cases[] = {
        {CableState::noThunderboltHardware(), std::nullopt},
        {CableState::none(), std::nullopt},
        {CableState::linked(bridge), LinkKind::thunderbolt},
        {CableState::linkedNotReady(LinkNotReadyReason::serviceMissing), std::nullopt},
        {CableState::linkedNotReady(LinkNotReadyReason::configuring), std::nullopt},
        {CableState::awaitingAccessoryApproval(), std::nullopt},
        {CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort), LinkKind::usbNetwork},
        {CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt), LinkKind::usbNetwork},
        {CableState::unknown(), std::nullopt},
    };
    for (const auto& c : cases) {
        // The index tells the alternative but not its payload, so both linkedNotReady rows print
        // the same number when they fail.
        EXPECT_EQ(c.state.cableLink(), c.link) << c.state.value().index();
    }
    EXPECT_EQ(CableState(), CableState::unknown());
}

TEST(CableStateTest, EqualityLooksAtThePayload) {
    // The two bridges share the rate and differ only in the second field, so the inequality below
    // can come from nothing but the payload.
    const ThunderboltLink a{BitRate::gigabitsPerSecond(40), "Mac14,3"};
    const ThunderboltLink b{BitRate::gigabitsPerSecond(40), "Mac15,3"};
    EXPECT_NE(CableState::linked(a), CableState::linked(b));
    EXPECT_EQ(CableState::linked(a), CableState::linked(a));
    EXPECT_EQ(std::hash<CableState>{}(CableState::linked(a)), std::hash<CableState>{}(CableState::linked(a)));
    EXPECT_NE(CableState::linkedNotReady(LinkNotReadyReason::serviceMissing),
              CableState::linkedNotReady(LinkNotReadyReason::serviceDisabled));
    EXPECT_NE(CableState::none(), CableState::unknown());
}

} // namespace
} // namespace ov::link_kind_test
