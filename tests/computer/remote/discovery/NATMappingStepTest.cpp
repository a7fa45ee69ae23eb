/*
 * Checks how a reply to a NAT port mapping request becomes an external address, and how that
 * reply, or the end of the operation, becomes the next step. NATMappingStep::after and
 * NATMappingStep::endedBy both take the state reported before, so a step depends only on its
 * arguments and the cases can stand in a table. The helpers build replies and states from readable
 * host-order numbers.
 */
#include "computer/remote/discovery/NATMappingStep.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace ov::nat_mapping_step_test {
namespace {

// The reply takes address and port in network byte order. Converting here lets the cases use host
// order, where 0xCB007105 reads as CB.00.71.05, that is 203.0.113.5.
NATMappingReply natReply(std::int32_t code, std::uint32_t hostAddress, std::uint16_t hostPort) {
    return NATMappingReply(code, htonl(hostAddress), htons(hostPort));
}

PortMappingState natMapped(std::vector<std::uint8_t> bytes, std::uint16_t port) {
    return PortMappingState{PortMappingState::Mapped{{*IPAddress::fromBytes(bytes), port, std::nullopt}}};
}

const PortMappingState natUnavailable{PortMappingState::Unavailable{}};

TEST(NATMappingReply, KeepsOnlyAUsablePublicAddressOfASuccessfulReply) {
    struct Case {
        std::int32_t code;
        std::uint32_t address;
        std::uint16_t port;
        bool usable;
    };
    const Case cases[] = {
        {0, 0xCB007105, 4500, true},  // 203.0.113.5
        {0, 0x00000000, 4500, false}, // unspecified
        {0, 0x7F000001, 4500, false}, // loopback
        {0, 0x7FFFFFFF, 4500, false},
        {0, 0xCB007105, 0, false},
        {-65563, 0xCB007105, 4500, false},
    };
    for (const auto& [code, address, port, usable] : cases) {
        const auto reply = natReply(code, address, port);
        EXPECT_EQ(reply.external.has_value(), usable) << address << ":" << port;
    }
    EXPECT_EQ(natReply(0, 0xCB007105, 4500).external,
              (RemoteSocketAddress{*IPAddress::fromBytes(std::vector<std::uint8_t>{203, 0, 113, 5}), 4500, std::nullopt}));
}

TEST(NATMappingStep, ReportsEachChangeOnceAndRetriesOnlyWhatANewAttemptCanMend) {
    const auto mapped = natMapped({203, 0, 113, 5}, 4500);
    const auto reply = natReply(0, 0xCB007105, 4500);
    struct Case {
        const char* what;
        NATMappingStep step;
        NATMappingStep expected;
    };
    // The expected values are the state to report, whether the operation is over, and the delay
    // before a new attempt. An unchanged state is reported as nullopt, yet a retry is still due: a
    // second refusal reports nothing and waits 2 seconds. A daemon that is gone waits 1 second.
    // Other ends give no delay.
    const Case cases[] = {
        {"first mapping", NATMappingStep::after(reply, std::nullopt), {mapped, false, std::nullopt}},
        {"same mapping again", NATMappingStep::after(reply, mapped), {std::nullopt, false, std::nullopt}},
        {"unusable address", NATMappingStep::after(natReply(0, 0, 4500), mapped), {natUnavailable, false, std::nullopt}},
        {"ordinary error keeps the operation", NATMappingStep::after(natReply(-65537, 0, 0), std::nullopt),
         {natUnavailable, false, std::nullopt}},
        {"reply: local network refused", NATMappingStep::after(natReply(-65570, 0, 0), mapped),
         {natUnavailable, true, TimeSpan::seconds(2)}},
        {"reply: daemon gone", NATMappingStep::after(natReply(-65569, 0, 0), std::nullopt),
         {natUnavailable, true, TimeSpan::seconds(1)}},
        {"ended: local network refused again", NATMappingStep::endedBy(DNSServiceOutcome::localNetworkDenied(), natUnavailable),
         {std::nullopt, true, TimeSpan::seconds(2)}},
        {"ended: daemon gone", NATMappingStep::endedBy(DNSServiceOutcome::daemonUnavailable(), mapped),
         {natUnavailable, true, TimeSpan::seconds(1)}},
        {"ended: failure", NATMappingStep::endedBy(DNSServiceOutcome::failed(-1), mapped), {natUnavailable, true, std::nullopt}},
        {"ended: no reference", NATMappingStep::endedBy(DNSServiceOutcome::success(), std::nullopt),
         {natUnavailable, true, std::nullopt}},
    };
    for (const auto& [what, step, expected] : cases) {
        EXPECT_EQ(step, expected) << what;
    }
}

} // namespace
} // namespace ov::nat_mapping_step_test
