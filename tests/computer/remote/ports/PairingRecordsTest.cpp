/*
 * Checks how pairing records are stored as JSON, what reading them rejects, and how their secret
 * fields behave in comparison and printing. The samples are built from byte fields that each
 * repeat one value, so a field can be recognized in the stored text. Most tests copy a valid
 * sample, change one thing and look at the effect.
 */
#include "computer/remote/ports/PairingRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

namespace ov::pairing_records_test {
namespace {

// Takes the length from the type itself, so one helper serves all the fixed-length keys and
// identifiers here. The dereference relies on fromBytes accepting exactly byteCount bytes.
template <class Bytes>
Bytes filledPairingBytes(std::uint8_t value) {
    std::array<std::uint8_t, Bytes::byteCount> bytes{};
    bytes.fill(value);
    return *Bytes::fromBytes(bytes);
}

PeerIdentityKey pairingTestKey(std::uint8_t value) { return PeerIdentityKey{std::vector<std::uint8_t>(32, value)}; }

// Each byte field has a different fill value, so two fields swapped in storage would not go
// unnoticed. lastConnected stays unset.
PairedDevice samplePairedDevice() {
    PairedDevice device;
    device.installationID = *InstallationID::fromString("6F1C2B3A-0000-4000-8000-0000000000AB");
    device.name = "Tablet";
    device.kind = DeviceKind::iPad;
    device.identityKey = pairingTestKey(1);
    device.pairingKey = filledPairingBytes<RemotePairingKey>(2);
    device.pairing = filledPairingBytes<RemotePairingBytes>(3);
    device.handle = filledPairingBytes<RemoteHandleBytes>(4);
    // The largest 64-bit unsigned value, 2^64 - 1. It would not survive a detour through a signed
    // integer or a double.
    device.acceptedCounter = 18446744073709551615ULL;
    device.state = PairedDeviceState::stopped;
    return device;
}

PairedComputer samplePairedComputer() {
    PairedComputer computer;
    computer.computer = filledPairingBytes<RemoteComputerBytes>(5);
    computer.environment = RemoteEnvironment::sandbox;
    computer.name = "Studio";
    computer.platform = ComputerPlatform::windows;
    computer.identityKey = pairingTestKey(6);
    computer.pairing = filledPairingBytes<RemotePairingBytes>(7);
    computer.tagKey = filledPairingBytes<RemoteTagKey>(8);
    computer.counter = 42;
    computer.addedAt = WallClockDate(789.5);
    return computer;
}

TEST(PairingRecords, PairedDeviceWithoutLastConnectionIsStoredWithoutTheKeyAndReadsBackEqual) {
    const PairedDevice device = samplePairedDevice();
    const nlohmann::json stored = device;
    // Pins the stored format exactly: keys in sorted order, bytes as Base64 ("AQEB" is 1, 1, 1)
    // and the counter as a full integer. An unset lastConnected leaves no key, not even a null.
    EXPECT_EQ(stored.dump(),
              R"({"acceptedCounter":18446744073709551615,"handle":"BAQEBAQEBAQEBAQEBAQEBA==",)"
              R"("identityKey":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=",)"
              R"("installationID":"6F1C2B3A-0000-4000-8000-0000000000AB","kind":"iPad","name":"Tablet",)"
              R"("pairing":"AwMDAwMDAwM=","pairingKey":"AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=",)"
              R"("state":"stopped"})");
    EXPECT_EQ(stored.get<PairedDevice>(), device);

    PairedDevice connected = device;
    connected.lastConnected = WallClockDate(12.25);
    const nlohmann::json withDate = connected;
    // 12.25, like 789.5 in the computer sample, is exact in binary, so comparing floating-point
    // values for equality is reliable here.
    EXPECT_EQ(withDate.at("lastConnected"), 12.25);
    EXPECT_EQ(withDate.get<PairedDevice>(), connected);
}

TEST(PairingRecords, PairedComputerAndCredentialsRoundTrip) {
    const PairedComputer computer = samplePairedComputer();
    const nlohmann::json stored = computer;
    EXPECT_EQ(stored.at("environment"), "sandbox");
    EXPECT_EQ(stored.at("platform"), "windows");
    EXPECT_EQ(stored.at("addedAt"), 789.5);
    EXPECT_EQ(stored.get<PairedComputer>(), computer);

    const PairingCredentials credentials{filledPairingBytes<RemotePairingKey>(9)};
    EXPECT_EQ(nlohmann::json(credentials).get<PairingCredentials>(), credentials);
}

TEST(PairingRecords, EveryRequiredKeyIsRequiredAndTokensAndByteLengthsAreChecked) {
    const nlohmann::json device = samplePairedDevice();
    // Goes through the keys the sample really stores. This works because lastConnected is unset:
    // it is optional, so erasing it would not throw.
    for (const auto& [key, value] : device.items()) {
        nlohmann::json missing = device;
        missing.erase(key);
        EXPECT_ANY_THROW((void)missing.get<PairedDevice>()) << key;
    }
    const nlohmann::json computer = samplePairedComputer();
    for (const auto& [key, value] : computer.items()) {
        nlohmann::json missing = computer;
        missing.erase(key);
        EXPECT_ANY_THROW((void)missing.get<PairedComputer>()) << key;
    }
    // Each entry spoils one field of an otherwise valid device. A plain nlohmann conversion to an
    // unsigned integer would wrap -1 and cut 1.5 to 1 without an error, so the counter needs a
    // check of its own. lastConnected may be absent, but when present it must be a date.
    const std::pair<const char*, nlohmann::json> faults[] = {
        {"state", "Allowed"},
        {"kind", "android"},
        {"pairing", "AwMDAwMDAw=="},       // 7 bytes, not 8
        {"identityKey", "AQEB"},           // 3 bytes, not 32
        {"acceptedCounter", -1},
        {"acceptedCounter", 1.5},
        {"acceptedCounter", true},
        {"installationID", "not a uuid"},
        {"lastConnected", "yesterday"},
    };
    for (const auto& [key, value] : faults) {
        nlohmann::json faulty = device;
        faulty[key] = value;
        EXPECT_ANY_THROW((void)faulty.get<PairedDevice>()) << key << " " << value.dump();
    }
}

TEST(PairingRecords, SecretFieldsDecideEqualityButNeverPrint) {
    PairedDevice device = samplePairedDevice();
    PairedDevice otherKey = device;
    // Only the secret differs, so the records compare unequal only if equality looks at it.
    otherKey.pairingKey = filledPairingBytes<RemotePairingKey>(0x22);
    EXPECT_NE(device, otherKey);

    PairedComputer computer = samplePairedComputer();
    PairedComputer otherTag = computer;
    otherTag.tagKey = filledPairingBytes<RemoteTagKey>(0x23);
    EXPECT_NE(computer, otherTag);

    PairingPayload payload{RemoteEnvironment::production, filledPairingBytes<RemoteComputerBytes>(1), pairingTestKey(2),
                           filledPairingBytes<RemotePairingSecret>(3)};
    PairingPayload otherSecret = payload;
    otherSecret.secret = filledPairingBytes<RemotePairingSecret>(4);
    EXPECT_NE(payload, otherSecret);
    // Both offers carry the same date, so the difference has to come from the secret inside the
    // payload.
    EXPECT_NE(PairingOffer({payload, WallClockDate(1)}), PairingOffer({otherSecret, WallClockDate(1)}));

    std::ostringstream printed;
    // Streaming a secret type writes a fixed placeholder, so its bytes do not end up in logs or
    // test messages that print it.
    printed << payload.secret << ' ' << device.pairingKey << ' ' << computer.tagKey;
    EXPECT_EQ(printed.str(), "<secret> <secret> <secret>");
}

} // namespace
} // namespace ov::pairing_records_test
