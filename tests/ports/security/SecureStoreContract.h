/*
 * Checks what a store must do with raw secrets and with records, which are values kept as JSON
 * text under the same keys. Several tests write raw bytes with `setSecret` and read them back
 * through `record`, or the other way round, so both views must share one storage. Each operation
 * is awaited before the next starts, and a failure surfaces as an exception from `awaitResult`.
 */
#pragma once

// The promises of every `ErasableSecureStore`, as a typed test suite. A harness owns an empty
// store that it may reach:
//
//   struct Harness {
//       ErasableSecureStore& store();
//   };

#include "ports/security/SecureStore.h"
#include "ports/support/Await.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace ov::testing {

using SecretBytes = std::vector<std::uint8_t>;

// Each test gets a new harness and relies on its store being empty; a harness over lasting storage
// must clear it first.
template <class Harness>
class SecureStoreContract : public ::testing::Test {
protected:
    Harness harness;
    ErasableSecureStore& store() { return harness.store(); }
    // Takes the key as plain text, so a test can read by literal name what it wrote through a
    // named key.
    std::optional<SecretBytes> secret(const char* key) { return awaitResult(store().secret(SecretKey{key})); }
};

TYPED_TEST_SUITE_P(SecureStoreContract);

TYPED_TEST_P(SecureStoreContract, AKeyNeverWrittenHoldsNothingAndRemovingItSucceeds) {
    EXPECT_EQ(this->secret("connection.identity"), std::nullopt);
    // Removal can be repeated: a key that holds nothing is not an error, so callers need not check
    // first.
    EXPECT_NO_THROW(awaitResult(this->store().removeSecret(SecretKey{"connection.identity"})));
    EXPECT_EQ(this->secret("connection.identity"), std::nullopt);
}

TYPED_TEST_P(SecureStoreContract, SecretsAreReplacedAndRemovedByKey) {
    const SecretBytes first(32, 0xA5);
    // Shorter than `first` and with zero bytes at both ends, so leftovers of the old value or
    // handling as a C string would show.
    const SecretBytes second{0x00, 0xFF, 0x00};
    awaitResult(this->store().setSecret(first, SecretKey::connectionIdentity()));
    awaitResult(this->store().setSecret(SecretBytes{1}, SecretKey{"other"}));
    // Written through `connectionIdentity()` but read by its literal name, which pins the key's
    // text. Changing that text would orphan secrets already stored.
    EXPECT_EQ(this->secret("connection.identity"), first);
    awaitResult(this->store().setSecret(second, SecretKey::connectionIdentity()));
    EXPECT_EQ(this->secret("connection.identity"), second);
    awaitResult(this->store().removeSecret(SecretKey::connectionIdentity()));
    EXPECT_EQ(this->secret("connection.identity"), std::nullopt);
    EXPECT_EQ(this->secret("other"), SecretBytes{1}) << "other keys stay";
}

TYPED_TEST_P(SecureStoreContract, RecordsReadAsFoundAbsentOrDamaged) {
    using Record = std::map<std::string, int>;
    // The type of `store` depends on the harness, so calls to `record` need the `template` keyword
    // to parse `<` as a template argument list.
    auto& store = this->store();
    EXPECT_EQ(awaitResult(store.template record<Record>(SecretKey{"record"})), StoredRecord<Record>::absent());

    awaitResult(store.setRecord(Record{{"a", 1}}, SecretKey{"record"}));
    EXPECT_EQ(awaitResult(store.template record<Record>(SecretKey{"record"})), StoredRecord<Record>::found({{"a", 1}}));

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Something is stored in each case, so the answer must be damaged and not absent. `[1,2]` is
    // valid JSON but an array, which cannot become a map from text to numbers.
    const Case damaged[] = {{"not JSON", "\x01\x02"}, {"JSON of another shape", "[1,2]"}, {"empty", ""},
                            {"a truncated record", "{\"a\":"}};
    for (const auto& item : damaged) {
        awaitResult(store.setSecret(SecretBytes(item.bytes.begin(), item.bytes.end()), SecretKey{"record"}));
        EXPECT_EQ(awaitResult(store.template record<Record>(SecretKey{"record"})), StoredRecord<Record>::damaged())
            << item.what;
    }
}

// Encoding has to succeed before anything is written; otherwise a failed `setRecord` would destroy
// the value it was meant to replace.
TYPED_TEST_P(SecureStoreContract, ARecordWithoutEncodingFailsAsUnavailableAndLeavesTheSecret) {
    awaitResult(this->store().setSecret(SecretBytes{7, 7}, SecretKey{"record"}));
    // A valid 1.0 comes before the NaN, so one good element must not be enough to let the list
    // through.
    const std::vector<double> notEncodable{1.0, std::numeric_limits<double>::quiet_NaN()};
    try {
        awaitResult(this->store().setRecord(notEncodable, SecretKey{"record"}));
        ADD_FAILURE() << "a NaN has no JSON form";
    } catch (const SecureStoreFailure& failure) {
        EXPECT_EQ(failure, SecureStoreFailure::unavailable());
    }
    try {
        // The bytes FF and FE occur nowhere in valid UTF-8.
        awaitResult(this->store().setRecord(std::string("\xFF\xFE"), SecretKey{"record"}));
        ADD_FAILURE() << "text that is not UTF-8 has no JSON form";
    } catch (const SecureStoreFailure& failure) {
        EXPECT_EQ(failure, SecureStoreFailure::unavailable());
    }
    // The two bytes written at the start must survive both failed attempts.
    EXPECT_EQ(this->secret("record"), (SecretBytes{7, 7}));
}

TYPED_TEST_P(SecureStoreContract, RemovingAllSecretsForgetsEveryKey) {
    // The named identity key is included, so removing everything makes no exception for it.
    for (const auto* key : {"connection.identity", "a", "b"}) {
        awaitResult(this->store().setSecret(SecretBytes{1, 2, 3}, SecretKey{key}));
    }
    awaitResult(this->store().removeAllSecrets());
    for (const auto* key : {"connection.identity", "a", "b"}) {
        EXPECT_EQ(this->secret(key), std::nullopt) << key;
    }
}

REGISTER_TYPED_TEST_SUITE_P(SecureStoreContract, AKeyNeverWrittenHoldsNothingAndRemovingItSucceeds,
                            SecretsAreReplacedAndRemovedByKey, RecordsReadAsFoundAbsentOrDamaged,
                            ARecordWithoutEncodingFailsAsUnavailableAndLeavesTheSecret,
                            RemovingAllSecretsForgetsEveryKey);

} // namespace ov::testing
