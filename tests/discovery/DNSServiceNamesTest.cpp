#include "discovery/DNSServiceInstanceName.h"
#include "discovery/DNSServiceType.h"
#include "discovery/DNSServiceOutcome.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::bonjour_names_test {
namespace {

struct TypeCase {
    const char* text;
    bool valid;
};

TEST(DNSServiceType, ValidatesNameAndTransportLabel) {
    const TypeCase cases[] = {
        {"_ovremote._udp", true},
        {"_ovremote._udp.", false},
        {"_ovremote.._udp", false},
        {"._ovremote._udp", false},
        {"_abcdefghijklmno._tcp", true},   // 15 characters
        {"_abcdefghijklmnop._tcp", false}, // 16 characters
        {"_12345._tcp", false},            // digits only
        {"_a1-2._tcp", true},
        {"_-abc._tcp", false},
        {"_abc-._tcp", false},
        {"_ab--c._tcp", false},
        {"_caf\xC3\xA9._tcp", false},
        {"_OvDisplay._tcp", true},
        {"_ovdisplay._TCP", false},
        {"_ovdisplay._Udp", false},
        {"_ovdisplay._sctp", false},
        {"ovdisplay._tcp", false},
        {"_._tcp", false},
        {"._tcp", false},
        {"_a b._tcp", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto type = DNSServiceType::make(c.text);
        EXPECT_EQ(type.has_value(), c.valid) << c.text;
        if (type) {
            EXPECT_EQ(type->rawValue(), c.text);
        }
    }
    EXPECT_EQ(DNSServiceType::remote().rawValue(), "_ovremote._udp");
}

TEST(DNSServiceInstanceName, RegistrableKeepsWholeCharactersWithinOneLabel) {
    EXPECT_EQ(DNSServiceInstanceName::registrable("Studio Display"), "Studio Display");
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(70, 'a')), std::string(63, 'a'));
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(63, 'b')), std::string(63, 'b'));

    // A two-byte letter starting at byte 63 would straddle the limit and is left out whole.
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(62, 'a') + "\xC3\xA9" + "z"), std::string(62, 'a'));
    // A letter with a combining accent is one character: it is not split from its accent.
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(61, 'a') + "e\xCC\x81" + "z"), std::string(61, 'a'));
    // A family emoji joined with zero-width joiners stays whole or goes whole.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(50, 'a') + family + "zzzz"), std::string(50, 'a'));
    EXPECT_EQ(DNSServiceInstanceName::registrable(std::string(40, 'a') + family + std::string(30, 'z')),
              std::string(40, 'a') + family + std::string(5, 'z'));
}

struct ClusterCase {
    const char* what;
    std::size_t lead;      // ASCII letters before the character
    std::string character; // one user-perceived character that straddles byte 63
};

TEST(DNSServiceInstanceName, RegistrableNeverSplitsACharacterAtTheLabelLimit) {
    const ClusterCase cases[] = {
        // Two regional indicators make one flag; the first alone ends at byte 63.
        {"flag", 59, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        // A Devanagari consonant with its spacing vowel sign.
        {"devanagari vowel sign", 60, "\xE0\xA4\x95\xE0\xA4\xBF"},
        // A Korean syllable spelled as conjoining jamo: leading consonant, vowel, trailing consonant.
        {"korean syllable", 57, "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
    };
    for (const auto& c : cases) {
        const std::string lead(c.lead, 'a');
        EXPECT_EQ(DNSServiceInstanceName::registrable(lead + c.character + "zz"), lead) << c.what;
        // With room for it, the character is kept whole.
        const std::string shorter(40, 'a');
        EXPECT_EQ(DNSServiceInstanceName::registrable(shorter + c.character + std::string(30, 'z')),
                  shorter + c.character + std::string(63 - 40 - c.character.size(), 'z'))
            << c.what;
    }
}

TEST(DNSServiceInstanceName, RandomNamesAreLowerCaseHexOfTheAskedLength) {
    EXPECT_EQ(DNSServiceInstanceName::random(0), "");
    for (int round = 0; round < 20; ++round) {
        const auto name = DNSServiceInstanceName::random(8);
        ASSERT_EQ(name.size(), 8u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    }
}

TEST(DNSServiceOutcome, ReadsCodesTheSameWayForEveryUser) {
    EXPECT_EQ(DNSServiceOutcome::fromCode(0), DNSServiceOutcome::success());
    EXPECT_EQ(DNSServiceOutcome::fromCode(-65570), DNSServiceOutcome::localNetworkDenied());
    EXPECT_EQ(DNSServiceOutcome::fromCode(-65569), DNSServiceOutcome::daemonUnavailable());
    EXPECT_EQ(DNSServiceOutcome::fromCode(-65563), DNSServiceOutcome::daemonUnavailable());
    EXPECT_EQ(DNSServiceOutcome::fromCode(-65540), DNSServiceOutcome::failed(-65540));
    EXPECT_EQ(DNSServiceOutcome::failed(-65540).description(), "failed(-65540)");
    EXPECT_EQ(DNSServiceOutcome::localNetworkDenied().description(), "localNetworkDenied");
    EXPECT_TRUE((DNSReplyFlags{3}.isAdd() && DNSReplyFlags{3}.isMoreComing()));
    EXPECT_FALSE(DNSReplyFlags{1}.isAdd());
}

} // namespace
} // namespace ov::bonjour_names_test
