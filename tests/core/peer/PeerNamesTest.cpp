#include "core/peer/PeerNameCleaning.h"
#include "core/peer/RemoteBytes.h"
#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace ov::peer_names_test {
namespace {

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

TEST(PeerNameCleaningTest, AcceptedNames) {
    const std::string seventy = repeated("abcdefghij", 7);
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> accepted;
    };
    const Case cases[] = {
        {"blanks, tabs and controls only", " \t \x01\x7f\t  ", std::nullopt},
        {"empty", "", std::nullopt},
        {"two spaces around", "  Studio  ", "Studio"},
        {"a no-break space is trimmed", "\xC2\xA0Studio\xC2\xA0", "Studio"},
        {"a right-to-left mark inside", "Stu\xE2\x80\x8F" "dio", "Studio"},
        {"a line separator and a line feed", "Stu\xE2\x80\xA8" "di\no", "Studio"},
        {"seventy characters keep sixty-four", seventy, seventy.substr(0, 64)},
        {"a blank at the cut is trimmed", repeated("a", 63) + " bcdef", repeated("a", 63)},
        {"a letter with a combining accent is one character", repeated("e\xCC\x81", 70),
         repeated("e\xCC\x81", 64)},
        {"a zero-width joiner stays", "A\xE2\x80\x8D" "B", "A\xE2\x80\x8D" "B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerNameCleaning::accepted(c.input), c.accepted) << c.name;
    }
}

TEST(PeerNameCleaningTest, ShownNamesHaveAtMostThirtyTwoCharacters) {
    const std::string thirtyTwo = repeated("abcdefgh", 4);
    EXPECT_EQ(PeerNameCleaning::shown(thirtyTwo), thirtyTwo);
    EXPECT_EQ(PeerNameCleaning::shown(thirtyTwo + "x"), thirtyTwo.substr(0, 31) + "\xE2\x80\xA6");
    EXPECT_EQ(PeerNameCleaning::shown(repeated("\xC3\xA9", 33)), repeated("\xC3\xA9", 31) + "\xE2\x80\xA6");
    EXPECT_EQ(PeerNameCleaning::shown(""), "");
}

TEST(PeerNameCleaningTest, AShownNameIsCutAtTheEndOfAWord) {
    struct Case {
        const char* name;
        std::string input;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"64 characters of words", "The Quick Brown Fox Jumps Over The Lazy Dog Studio Mac Mini Pro",
         "The Quick Brown Fox Jumps Over\xE2\x80\xA6"},
        {"a blank just past the room keeps all 31", "Thirty One Characters Exactly!! and more",
         "Thirty One Characters Exactly!!\xE2\x80\xA6"},
        {"a dash at the cut goes", "Office Mac mini of Anna Berg - upstairs left",
         "Office Mac mini of Anna Berg\xE2\x80\xA6"},
        {"a comma before the cut goes", "Studio Mac Mini, upstairs office, left desk",
         "Studio Mac Mini, upstairs\xE2\x80\xA6"},
        {"one long word is cut inside", "Ab Supercalifragilisticexpialidocious-Workstation",
         "Ab Supercalifragilisticexpialid\xE2\x80\xA6"},
        {"thirty-two stay whole", "Thirty Two Characters Name Here!", "Thirty Two Characters Name Here!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerNameCleaning::shown(c.input), c.shown) << c.name;
    }
}

TEST(PeerNameCleaningTest, LookAlikes) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool alike;
    };
    const Case cases[] = {
        {"Cyrillic small a and o", "Studi\xD0\xBE L\xD0\xB0" "b", "Studio Lab", true},
        {"Greek capital alpha", "\xCE\x91lpha", "Alpha", true},
        {"small l and digit one", "Studio l", "STUDIO 1", true},
        {"three spaces and a capital I", "Studio l", "Studio   I", true},
        {"a zero-width joiner", "Stu\xE2\x80\x8D" "dio", "Studio", true},
        {"accents and full-width letters", "St\xC3\xBC" "dio", "\xEF\xBC\xB3tudio", true},
        {"curly apostrophe and en dash", "Ann\xE2\x80\x99s \xE2\x80\x93 Mac", "Ann's - Mac", true},
        {"different words", "Studio", "Office", false},
        {"different digits", "Mac 2", "Mac 3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerNameCleaning::looksAlike(c.a, c.b), c.alike)
            << c.name << ": " << PeerNameCleaning::lookalikeKey(c.a) << " / " << PeerNameCleaning::lookalikeKey(c.b);
    }
    EXPECT_EQ(PeerNameCleaning::lookalikeKey("  Studio   l  "), "studio i");
}

TEST(RemoteBytesTest, ExactLengthOnlyAndHexadecimalText) {
    const std::vector<std::uint8_t> eight{0x00, 0x01, 0xab, 0xcd, 0xef, 0x10, 0x7f, 0xff};
    const auto pairing = RemotePairingBytes::fromBytes(eight);
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->hexEncoded(), "0001abcdef107fff");
    EXPECT_EQ(pairing->debugDescription(), "0001abcdef107fff");
    EXPECT_FALSE(RemotePairingBytes::fromBytes(std::span(eight).first(7)));
    std::vector<std::uint8_t> nine = eight;
    nine.push_back(1);
    EXPECT_FALSE(RemotePairingBytes::fromBytes(nine));
    EXPECT_EQ(RemoteComputerBytes::byteCount, 16U);
    EXPECT_EQ(RemoteHandleBytes::fromBytes(std::vector<std::uint8_t>(16, 0xA5))->hexEncoded(), repeated("a5", 16));
}

struct SecretKind {
    static constexpr std::size_t byteCount = 4;
    static constexpr bool isSecret = true;
};

TEST(RemoteBytesTest, SecretKindsNeverPrint) {
    const auto key = RemoteBytes<SecretKind>::fromBytes(std::vector<std::uint8_t>{1, 2, 3, 4});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->debugDescription(), "<secret>");
    std::ostringstream printed;
    printed << *key;
    EXPECT_EQ(printed.str(), "<secret>");
    EXPECT_EQ(key->hexEncoded(), "01020304");
}

TEST(RemoteBytesTest, StoredAsOneDataValue) {
    const std::string text = R"("AAGrze8Qf/8=")";
    const auto pairing = nlohmann::json::parse(text).get<RemotePairingBytes>();
    EXPECT_EQ(pairing.hexEncoded(), "0001abcdef107fff");
    EXPECT_EQ(nlohmann::json(pairing).dump(), text);

    struct Case {
        const char* stored;
        const char* description;
    };
    const Case cases[] = {
        {R"("AAGrze8Qfw==")", "not 8 bytes"},  // 7 bytes
        {R"("AAGrze8Qf/8B")", "not 8 bytes"},  // 9 bytes
        {R"("")", "not 8 bytes"},
        {R"("AAGrze8Qf/8")", "Not valid Base64"},
        {R"("AAGrze8Q f/8=")", "Not valid Base64"},
        {R"("AAGrze8Qf/9=")", "Not valid Base64"},  // stray bits after the last byte
    };
    for (const auto& c : cases) {
        try {
            nlohmann::json::parse(c.stored).get<RemotePairingBytes>();
            ADD_FAILURE() << c.stored << " was read";
        } catch (const StoredFormError& error) {
            EXPECT_EQ(error.kind(), StoredFormError::Kind::dataCorrupted) << c.stored;
            EXPECT_EQ(error.description(), c.description) << c.stored;
        }
    }
    EXPECT_THROW(nlohmann::json(8).get<RemotePairingBytes>(), StoredFormError);

    const auto computer = RemoteComputerBytes::fromBytes(std::vector<std::uint8_t>(16, 7));
    EXPECT_EQ(nlohmann::json(*computer).get<RemoteComputerBytes>(), *computer);
    EXPECT_EQ(std::hash<RemoteComputerBytes>{}(*computer),
              std::hash<RemoteComputerBytes>{}(*RemoteComputerBytes::fromBytes(std::vector<std::uint8_t>(16, 7))));
}

} // namespace
} // namespace ov::peer_names_test
