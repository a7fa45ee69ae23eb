/*
 * Pins down the value types that the remote link and pairing code passes around: enum tokens, link
 * failures and closures, the stored computer identity, pairing answers and service sightings. A
 * shared template drives the token checks in both directions, while the other tests build pairs of
 * nearly equal values and check that one differing case or payload separates them. Where a type is
 * hashed, the tests also look at the hash, so equality and hashing have to be changed together.
 * The identity test goes through JSON and fixes both the stored text and the refusal of damaged
 * input.
 */
#include "computer/remote/ports/RemoteLink.h"
#include "computer/remote/ports/RemoteServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace ov::remote_link_test {
namespace {

// Checks each pair both ways, value to token and token back to value, then checks that the
// strangers rebuild nothing. Callers have to name Enum, because it cannot be deduced from the
// nested braced lists.
template <class Enum>
void expectTokensRebuildOnlyTheirCases(std::initializer_list<std::pair<Enum, const char*>> cases,
                                       std::initializer_list<const char*> strangers) {
    for (const auto& [value, token] : cases) {
        EXPECT_EQ(toToken(value), token);
        EXPECT_EQ(fromToken<Enum>(token), value) << token;
    }
    // Strangers are near misses: a wrong capital, an empty string, or a token that belongs to a
    // sibling enum. "stopped", for example, rebuilds a RemoteRejection but not a RemoteRefusal.
    for (const char* stranger : strangers) {
        EXPECT_EQ(fromToken<Enum>(stranger), std::nullopt) << stranger;
    }
}

TEST(RemoteLinkVocabulary, RawValuesRebuildTheirCasesAndNothingElse) {
    expectTokensRebuildOnlyTheirCases<RemoteRefusal>(
        {{RemoteRefusal::offline, "offline"}, {RemoteRefusal::version, "version"}, {RemoteRefusal::busy, "busy"}},
        {"Offline", "", "stopped"});
    expectTokensRebuildOnlyTheirCases<RemoteRejection>({{RemoteRejection::version, "version"},
                                                        {RemoteRejection::newerVersion, "newerVersion"},
                                                        {RemoteRejection::busy, "busy"},
                                                        {RemoteRejection::pairingOver, "pairingOver"},
                                                        {RemoteRejection::stopped, "stopped"}},
                                                       {"Stopped", "newerversion", "offline"});
    expectTokensRebuildOnlyTheirCases<RemoteHelloRefusal>(
        {{RemoteHelloRefusal::version, "version"}, {RemoteHelloRefusal::busy, "busy"}}, {"BUSY", "offline"});
}

TEST(RemoteLinkVocabulary, FailuresAndClosuresCompareByCaseAndPayload) {
    using Failure = RemoteLinkFailure;
    // The stage is part of the value: two timeouts are equal at path and path, but differ at path
    // and secure.
    const Failure timedOutAtPath{Failure::TimedOut{RemoteConnectStage::path}};
    EXPECT_EQ(timedOutAtPath, Failure(Failure::TimedOut{RemoteConnectStage::path}));
    EXPECT_NE(timedOutAtPath, Failure(Failure::TimedOut{RemoteConnectStage::secure}));
    EXPECT_EQ(Failure(Failure::RelayRefused{}), Failure(Failure::RelayRefused{}));
    EXPECT_NE(Failure(Failure::RelayRefused{}), Failure(Failure::Cancelled{}));
    EXPECT_EQ(Failure(Failure::Cancelled{}), Failure(Failure::Cancelled{}));
    // The text names the case alone; the stage does not appear in it.
    EXPECT_STREQ(timedOutAtPath.what(), "timedOut");

    const auto here = RemoteLinkClosure::closedHere(RemoteLinkCloseReason::replaced);
    const auto byPeer = RemoteLinkClosure::closedByPeer(RemoteLinkCloseReason::replaced);
    EXPECT_NE(here, byPeer);
    // Both closures carry the reason replaced, so only the side that closed can separate the
    // hashes. Leaving the side out of the hash would fail here.
    EXPECT_NE(std::hash<RemoteLinkClosure>{}(here), std::hash<RemoteLinkClosure>{}(byPeer));
    EXPECT_NE(Failure(Failure::Closed{here}), Failure(Failure::Closed{byPeer}));
    // The two failures are built separately, so equal hashes must come from their contents.
    EXPECT_EQ(std::hash<Failure>{}(Failure(Failure::Closed{here})), std::hash<Failure>{}(Failure(Failure::Closed{here})));
}

TEST(RemoteLinkVocabulary, ComputerIdentityIsStoredAsSeedAndComputerAndRefusesShortValues) {
    std::array<std::uint8_t, 16> computerBytes{};
    computerBytes.fill(0xAB);
    const RemoteComputerIdentity identity{ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 0)},
                                          *RemoteComputerBytes::fromBytes(computerBytes)};
    const nlohmann::json stored = identity;
    // The expected text has computer before seed because nlohmann::json keeps object keys sorted.
    // The values are padded base64: 16 bytes take 24 characters and 32 bytes take 44.
    EXPECT_EQ(stored.dump(),
              R"({"computer":"q6urq6urq6urq6urq6urqw==","seed":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})");
    EXPECT_EQ(stored.get<RemoteComputerIdentity>(), identity);

    for (const char* key : {"seed", "computer"}) {
        nlohmann::json missing = stored;
        missing.erase(key);
        EXPECT_ANY_THROW((void)missing.get<RemoteComputerIdentity>()) << key;
        nlohmann::json shortened = stored;
        // "AAAA" is valid base64 for three bytes, so the refusal comes from the length, which must
        // be 16 for computer and 32 for seed. Each fault starts from a fresh copy of the stored
        // value, so one key is wrong at a time.
        shortened[key] = "AAAA";
        EXPECT_ANY_THROW((void)shortened.get<RemoteComputerIdentity>()) << key;
    }
}

TEST(RemotePairingVocabulary, AnswersCompareByCaseAndDigits) {
    const auto add123456 = PairingAnswer::add(*PairingDigits::fromTyped("123456"));
    // Typed digits may contain a space: "123 456" gives the same digits as "123456".
    EXPECT_EQ(add123456, PairingAnswer::add(*PairingDigits::fromTyped("123 456")));
    EXPECT_NE(add123456, PairingAnswer::add(*PairingDigits::fromTyped("123457")));
    EXPECT_NE(PairingAnswer::dontAdd(), PairingAnswer::refuse());
    EXPECT_NE(PairingAnswer::dontAdd(), add123456);
    EXPECT_NE(PairingAnswer::refuse(), add123456);
    // Neither answer carries digits, so the case itself has to feed the hash.
    EXPECT_NE(std::hash<PairingAnswer>{}(PairingAnswer::dontAdd()), std::hash<PairingAnswer>{}(PairingAnswer::refuse()));
}

TEST(RemotePairingVocabulary, SightingsCompareTheirAddressesInOrderAndAnEmptyListIsNoRefusal) {
    const RemoteSocketAddress first{*IPAddress::fromBytes(std::vector<std::uint8_t>{192, 168, 1, 2}), 4000, std::nullopt};
    // This address differs from the first in its last byte and also names an interface, which the
    // first leaves empty.
    const RemoteSocketAddress second{*IPAddress::fromBytes(std::vector<std::uint8_t>{192, 168, 1, 3}), 4000,
                                     NetworkInterfaceID{"en0"}};
    const RemoteServiceSighting forward{"Studio", {first, second}, {{"v", {1}}}};
    const RemoteServiceSighting reversed{"Studio", {second, first}, {{"v", {1}}}};
    // Both sightings hold the same two addresses, so only their order differs. Comparing them as a
    // set would fail here.
    EXPECT_NE(forward, reversed);
    EXPECT_EQ(forward, RemoteServiceSighting(forward));
    EXPECT_NE(forward, (RemoteServiceSighting{"Studio", {first, second}, {{"v", {2}}}}));

    // Finding no services and being denied the local network are separate results, so a caller can
    // tell an empty list from a refusal.
    EXPECT_NE(RemoteServiceBrowse::sightings({}), RemoteServiceBrowse::localNetworkDenied());
    EXPECT_NE(std::hash<RemoteServiceBrowse>{}(RemoteServiceBrowse::sightings({})),
              std::hash<RemoteServiceBrowse>{}(RemoteServiceBrowse::localNetworkDenied()));
}

} // namespace
} // namespace ov::remote_link_test
