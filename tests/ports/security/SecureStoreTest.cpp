/*
 * Runs the shared store contract against `FakeSecureStore` and then tests the types around it:
 * failures and their text, limits on reading records, owner presence results, and the identity
 * shared through `FakeSharedIdentityStore`. The record tests plant raw JSON text with `setSecret`
 * and read it back as a typed record, which lets them try input that `setRecord` would not
 * produce. The identity tests check that printing hides the seed while comparison still takes it
 * into account.
 */
#include "core/common/StoredForm.h"
#include "ports/security/OwnerPresence.h"
#include "ports/security/SecureStoreContract.h"
#include "ports/security/SharedIdentity.h"
#include "ports/testing/FakeSecureStore.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <sstream>

namespace ov::testing {
namespace {

struct FakeSecureStoreHarness {
    FakeSecureStore fake;
    ErasableSecureStore& store() { return fake; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, SecureStoreContract, ::testing::Types<FakeSecureStoreHarness>);

TEST(SecureStoreFailure, ComparesByCaseAndStatusAndPrintsForLogLines) {
    struct Case {
        SecureStoreFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {SecureStoreFailure::unavailable(), "unavailable"},
        {SecureStoreFailure::accessDenied(), "accessDenied"},
        {SecureStoreFailure::unexpected(-25299), "unexpected(status: -25299)"},
        {SecureStoreFailure::unexpected(0), "unexpected(status: 0)"},
        {SecureStoreFailure::unexpected(2147483647), "unexpected(status: 2147483647)"},
    };
    // Compares every failure with every other: equal only at the same position. Three cases are
    // `unexpected` with different statuses, so comparing the case alone would fail.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].failure.description(), cases[i].text);
        EXPECT_EQ(fmt::format("{}", cases[i].failure), cases[i].text);
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            EXPECT_EQ(cases[i].failure == cases[j].failure, i == j) << cases[i].text << " vs " << cases[j].text;
        }
    }
    // A failure without a status gives `nullopt` and not 0, because 0 is a status that
    // `unexpected` can carry.
    EXPECT_EQ(SecureStoreFailure::accessDenied().status(), std::nullopt);
    EXPECT_EQ(SecureStoreFailure::unexpected(-34018).status(), -34018);
}

TEST(FakeSecureStore, AFailingStorePassesItsFailureThroughTheRecordOperations) {
    FakeSecureStore store;
    // The byte 1 is not JSON text, so a record read that ignored the store's failure would report
    // damaged instead.
    awaitResult(store.setSecret({1}, SecretKey{"k"}));
    store.failEveryOperation(SecureStoreFailure::unexpected(-25308));
    try {
        (void)awaitResult(store.record<int>(SecretKey{"k"}));
        ADD_FAILURE() << "expected the store's failure";
    } catch (const SecureStoreFailure& failure) {
        EXPECT_EQ(failure, SecureStoreFailure::unexpected(-25308)) << "passed on unchanged, never as damaged";
    }
    EXPECT_THROW(awaitResult(store.setRecord(1, SecretKey{"k"})), SecureStoreFailure);
    store.failEveryOperation(std::nullopt);
    // The stored byte is still 1. Had the failed `setRecord` gone through, the secret would be the
    // JSON text "1", which is byte 49.
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"k"})), SecretBytes{1});
}

TEST(SecureStore, RecordsNestedBeyondTheLimitAreDamagedNotACrash) {
    FakeSecureStore store;
    // Builds nested empty arrays: 3 levels give `[[[]]]`, so the number of levels is exactly the
    // nesting depth.
    const auto nested = [](std::size_t levels) {
        const auto text = std::string(levels, '[') + std::string(levels, ']');
        return SecretBytes(text.begin(), text.end());
    };
    const auto depth = static_cast<std::size_t>(stored::maximumNestingDepth);
    // The limit itself is still allowed; the first depth to be refused is one more.
    awaitResult(store.setSecret(nested(depth), SecretKey{"k"}));
    EXPECT_EQ(awaitResult(store.record<nlohmann::json>(SecretKey{"k"})).kind,
              StoredRecord<nlohmann::json>::Kind::found);
    // One level too many tests the exact boundary. The 200000 levels test that the depth is
    // refused before recursion could use up the stack.
    for (const auto levels : {depth + 1, std::size_t{200'000}}) {
        awaitResult(store.setSecret(nested(levels), SecretKey{"k"}));
        EXPECT_EQ(awaitResult(store.record<nlohmann::json>(SecretKey{"k"})), StoredRecord<nlohmann::json>::damaged())
            << levels;
    }
}

TEST(FakeSecureStore, ANumberThatIsNotAWholeSignedIntegerIsADamagedIntegerRecord) {
    FakeSecureStore store;
    struct Case {
        const char* bytes;
        StoredRecord<std::int64_t> expected;
    };
    // A number counts by its value and not its spelling, so 2.0 reads as 2 while 2.5 is refused
    // rather than rounded. 18446744073709551615 is 2^64 - 1, above the signed maximum of
    // 9223372036854775807, and must not wrap to -1.
    const Case cases[] = {
        {"42", StoredRecord<std::int64_t>::found(42)},
        {"2.0", StoredRecord<std::int64_t>::found(2)},
        {"2.5", StoredRecord<std::int64_t>::damaged()},
        {"true", StoredRecord<std::int64_t>::damaged()},
        {"1.5e300", StoredRecord<std::int64_t>::damaged()},
        {"18446744073709551615", StoredRecord<std::int64_t>::damaged()},
    };
    for (const auto& c : cases) {
        const std::string text = c.bytes;
        awaitResult(store.setSecret(std::vector<std::uint8_t>(text.begin(), text.end()), SecretKey{"n"}));
        EXPECT_EQ(awaitResult(store.record<std::int64_t>(SecretKey{"n"})), c.expected) << c.bytes;
    }
}

TEST(OwnerPresenceResult, RawValuesAreTheCaseNames) {
    for (const auto result : allCases<OwnerPresenceResult>()) {
        EXPECT_EQ(fromToken<OwnerPresenceResult>(toToken(result)), result);
    }
    EXPECT_EQ(fromToken<OwnerPresenceResult>("noLock"), OwnerPresenceResult::noLock);
    // Differs from the valid token only in one capital letter, so the lookup must be
    // case-sensitive.
    EXPECT_EQ(fromToken<OwnerPresenceResult>("nolock"), std::nullopt);
    EXPECT_EQ(fromToken<OwnerPresenceResult>("denied"), std::nullopt);
}

TEST(SharedIdentity, NeverPrintsTheSeed) {
    // The ID contains neither "AB" nor "171", so a match for either in the printed text does not
    // come from the ID.
    const SharedIdentity identity{*InstallationID::fromString("D0000000-0000-4000-8000-00000000000D"),
                                  ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 0xAB)}};
    std::ostringstream streamed;
    streamed << identity << ' ' << SharedIdentityReading::stored(identity);
    // Covers every way of printing used here: `description`, `fmt`, stream output and the test
    // framework's own printer, which would otherwise put the seed into failure messages.
    const std::string texts[] = {identity.description(), fmt::format("{}", identity), streamed.str(),
                                 SharedIdentityReading::stored(identity).description(),
                                 ::testing::PrintToString(identity)};
    for (const auto& text : texts) {
        // The placeholder must be there, so the text shows that a seed exists without giving its
        // value.
        EXPECT_NE(text.find("<connection identity seed>"), std::string::npos) << text;
        EXPECT_EQ(text.find("ab"), std::string::npos) << text;
        EXPECT_EQ(text.find("AB"), std::string::npos) << text;
        // 171 is 0xAB in decimal, so a dump of the bytes as numbers is caught as well as one in
        // hex.
        EXPECT_EQ(text.find("171"), std::string::npos) << text;
    }
}

TEST(SharedIdentityReading, ComparesCaseByCase) {
    const auto id = *InstallationID::fromString("D0000000-0000-4000-8000-00000000000D");
    // `one` and `two` share an ID and differ only in the seed, so the comparison has to include
    // the seed. The two `unusable` readings differ only in their reason in the same way.
    const SharedIdentity one{id, ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 1)}};
    const SharedIdentity two{id, ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 2)}};
    const SharedIdentityReading readings[] = {SharedIdentityReading::stored(one), SharedIdentityReading::stored(two),
                                              SharedIdentityReading::unusable("owned by another user"),
                                              SharedIdentityReading::unusable("damaged"),
                                              SharedIdentityReading::absent()};
    for (std::size_t i = 0; i < std::size(readings); ++i) {
        for (std::size_t j = 0; j < std::size(readings); ++j) {
            EXPECT_EQ(readings[i] == readings[j], i == j) << i << " vs " << j;
        }
    }
    EXPECT_EQ(SharedIdentityReading::stored(one).identity()->seed, one.seed);
    // `identity()` returns a pointer that is null when nothing is stored, so callers must check it
    // before reading the seed.
    EXPECT_EQ(SharedIdentityReading::absent().identity(), nullptr);
}

TEST(FakeSharedIdentityStore, AClaimPublishesOnlyWhenNoRecordIsInPlace) {
    FakeSharedIdentityStore store;
    const SharedIdentity mine{InstallationID::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 1)}};
    const SharedIdentity theirs{InstallationID::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 2)}};
    EXPECT_EQ(awaitResult(store.read()), SharedIdentityReading::absent());
    EXPECT_EQ(awaitResult(store.claim(mine)), SharedIdentityReading::stored(mine));
    // A claim that loses returns the record already in place. The caller must go on with the
    // returned identity and not with the one it offered.
    EXPECT_EQ(awaitResult(store.claim(theirs)), SharedIdentityReading::stored(mine)) << "the first record stands";
    store.setReading(SharedIdentityReading::unusable("wrong owner"));
    // An unusable record also counts as being in place: the claim reports it and does not
    // overwrite it.
    EXPECT_EQ(awaitResult(store.claim(theirs)), SharedIdentityReading::unusable("wrong owner"));
}

} // namespace
} // namespace ov::testing
