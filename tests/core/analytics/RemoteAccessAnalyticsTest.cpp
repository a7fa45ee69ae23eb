/*
 * Checks how remote access events become analytics packages of a name plus ordered parameters, and
 * how session records survive being stored as JSON. Typed events go through packageEventOf, and
 * the resulting parameters are flattened to string pairs and compared with literal tables. The
 * bucketing of shares, bytes and times is probed at its edges through the make functions. The last
 * two tests turn session records into JSON and back, then feed in damaged texts and expect an
 * error naming the kind of damage and the key. A digest built by relayThenLocal is shared by
 * several tests, so its numbers turn up in their expectations.
 */
#include "core/analytics/RemoteAccessAnalytics.h"
#include "core/common/StoredForm.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <utility>
#include <vector>

namespace ov::remote_access_analytics_test {
namespace {

using RemotePairs = std::vector<std::pair<std::string, std::string>>;

// Flattens parameters to plain string pairs in their original order, so that one vector comparison
// checks names, values, order and count together.
RemotePairs remotePairs(const AnalyticsPackageParameters& parameters) {
    RemotePairs pairs;
    for (const auto& parameter : parameters) {
        pairs.emplace_back(parameter.name, parameter.value);
    }
    return pairs;
}

// Two relay steps followed by one on the same network. A step stands for one second, so this gives
// relaySeconds 2, and 800,000,000 bits are 100,000,000 bytes, so relayBytes ends at 200,000,000.
// Changing a step or the rate here also changes the expected share, volume and stored JSON in the
// tests below.
RemotePathDigest relayThenLocal() {
    RemotePathDigest digest;
    RemoteLinkFacts relay;
    relay.path = RemotePathKind::relay;
    relay.deliveryRate = BitRate(800'000'000);
    digest.step(relay);
    digest.step(relay);
    // No delivery rate is set, and the path is not a relay, so this step moves the last path but
    // adds neither relay seconds nor relay bytes.
    RemoteLinkFacts local;
    local.path = RemotePathKind::sameNetwork;
    digest.step(local);
    return digest;
}

TEST(RemoteAccessAnalyticsTest, EveryRemoteEventHasItsNameAndParametersInOrder) {
    // The relay is tried before the same network, yet the expected token is "sameNetwork-,relay+":
    // the token has its own order, and the sign tells whether that kind answered.
    RemotePathTrials trials;
    trials.tried(RemotePathKind::relay);
    trials.tried(RemotePathKind::sameNetwork);
    trials.answered(RemotePathKind::relay);
    // toComputer is left at its default. The rows show that both direction counts are written even
    // at zero, while skipped_too_large appears here with 3 and is absent for the empty tally.
    ClipboardTally tally;
    tally.toDevice = 2;
    tally.tooLarge = 3;
    // The two latencies differ so that a swap of the typical and the p95 figure would show up
    // under the wrong key. The final 0 is the count of replaced frames, which is reported as
    // "none" instead of being left out.
    RemotePictureFigures figures{QualityLevel::high, 60, LatencySummary{TimeSpan::milliseconds(20), TimeSpan::milliseconds(90)}, 0};
    struct Row {
        RemoteEvent event;
        std::string name;
        RemotePairs parameters;
    };
    // Several events appear twice, once with their optional values absent and once with them
    // present, because an absent value must drop its parameter and not send an empty one. In the
    // second SessionEnded row, 2 relay seconds out of 10 make 20 %, hence tenToFiftyPercent, and
    // 200,000,000 bytes fall in from100MegabytesTo1Gigabyte. The latency values are taken from
    // latencyBucket itself, so these rows pin the keys and not the bucket limits.
    const std::vector<Row> rows{
        {{RemoteEvent::AccessChanged{false}}, "remote_access_changed", {{"on", "false"}}},
        {{RemoteEvent::AccessBlocked{RemoteAccessBlock::serviceUnreachable}}, "remote_access_blocked", {{"reason", "serviceUnreachable"}}},
        {{RemoteEvent::AccessReset{}}, "remote_access_reset", {}},
        {{RemoteEvent::Pairing{RemotePairingOutcome::declined, std::nullopt}}, "remote_pairing", {{"outcome", "declined"}}},
        {{RemoteEvent::Pairing{RemotePairingOutcome::added, DeviceKind::iPad}}, "remote_pairing",
         {{"outcome", "added"}, {"device_kind", "iPad"}}},
        {{RemoteEvent::DeviceRemoved{}}, "remote_device_removed", {}},
        {{RemoteEvent::DeviceStopped{}}, "remote_device_stopped", {}},
        {{RemoteEvent::SessionStarted{{std::nullopt, DeviceKind::iPhone, AnalyticsEncoding::hevc, QualityLevel::low}}},
         "remote_session_started",
         {{"device_kind", "iPhone"}, {"codec", "hevc"}, {"quality", "low"}}},
        {{RemoteEvent::SessionEnded{RemoteSessionEnd::make(TimeSpan::seconds(100), RemoteSessionEndReason::linkLost, {})}},
         "remote_session_ended",
         {{"length", "oneToFiveMinutes"}, {"reason", "linkLost"}, {"relay_share", "none"}, {"relay_volume", "none"}}},
        {{RemoteEvent::SessionEnded{RemoteSessionEnd::make(TimeSpan::seconds(10), RemoteSessionEndReason::endedByDevice,
                                                           relayThenLocal())}},
         "remote_session_ended",
         {{"length", "underOneMinute"}, {"reason", "endedByDevice"}, {"first_path", "relay"}, {"path", "sameNetwork"},
          {"relay_share", "tenToFiftyPercent"}, {"relay_volume", "from100MegabytesTo1Gigabyte"}}},
        {{RemoteEvent::ConnectFailed{RemoteConnectStage::secure, RemoteConnectFailureReason::version}}, "remote_connect_failed",
         {{"stage", "secure"}, {"reason", "version"}}},
        {{RemoteEvent::SetupChosen{}}, "remote_setup_chosen", {}},
        {{RemoteEvent::Paired{{RemoteFailure::pairingCodeExpired}, PairingOrigin::link}}, "remote_pair",
         {{"outcome", "pairingCodeExpired"}, {"origin", "link"}}},
        {{RemoteEvent::Connected{RemoteConnectSummary::make({RemoteAttemptResult::Cancelled{}}, RemoteConnectStage::path,
                                                            std::nullopt, TimeSpan::seconds(4), {}, RemoteNetworkKind::cellular)}},
         "remote_connect",
         {{"outcome", "cancelled"}, {"stage", "path"}, {"wait", "threeToFiveSeconds"}, {"paths", "none"}, {"network", "cellular"}}},
        {{RemoteEvent::Connected{RemoteConnectSummary::make({RemoteAttemptResult::Succeeded{}}, RemoteConnectStage::picture,
                                                            RemotePathKind::relay, TimeSpan::seconds(1), trials,
                                                            RemoteNetworkKind::wifi)}},
         "remote_connect",
         {{"outcome", "succeeded"}, {"stage", "picture"}, {"wait", "oneToThreeSeconds"}, {"path", "relay"},
          {"paths", "sameNetwork-,relay+"}, {"network", "wifi"}}},
        {{RemoteEvent::ViewerActivity{RemoteViewerActivity::make(RemotePathKind::mappedPort, TimeSpan::seconds(30),
                                                                 RemotePictureFigures{std::nullopt, 25, std::nullopt, 4})}},
         "remote_session_active",
         {{"path", "mappedPort"}, {"length", "underOneMinute"}, {"frame_rate", "from20To30"}, {"frames_replaced", "upToTen"}}},
        {{RemoteEvent::ViewerActivity{RemoteViewerActivity::make(std::nullopt, TimeSpan::seconds(30), figures)}},
         "remote_session_active",
         {{"quality", "high"}, {"length", "underOneMinute"}, {"frame_rate", "atLeast55"},
          {"latency", std::string(toToken(latencyBucket(TimeSpan::milliseconds(20))))},
          {"latency_p95", std::string(toToken(latencyBucket(TimeSpan::milliseconds(90))))}, {"frames_replaced", "none"}}},
        {{RemoteEvent::ViewerSession{RemoteViewerSession::make(TimeSpan::seconds(5), std::nullopt, QualityLevel::medium,
                                                               RemoteSessionEndReason::away, {})}},
         "remote_session",
         {{"length", "underOneMinute"}, {"quality", "medium"}, {"reason", "away"}, {"features", "none"}}},
        {{RemoteEvent::ScreenSwitched{ScreenSwitchMethod::picker}}, "remote_screen_switched", {{"method", "picker"}}},
        {{RemoteEvent::GroupChanged{RemoteGroupAction::moved}}, "remote_group_changed", {{"action", "moved"}}},
        {{RemoteEvent::Clipboard{ClipboardTally{}}}, "remote_clipboard", {{"to_device", "0"}, {"to_computer", "0"}}},
        {{RemoteEvent::Clipboard{tally}}, "remote_clipboard",
         {{"to_device", "2"}, {"to_computer", "0"}, {"skipped_too_large", "3"}}},
        {{RemoteEvent::ClipboardSwitch{true, ClipboardSwitchPlace::settings}}, "remote_clipboard_switch",
         {{"on", "true"}, {"place", "settings"}}},
        {{RemoteEvent::ClipboardOpenSettings{}}, "remote_clipboard_open_settings", {}},
        {{RemoteEvent::PrivateUseEnded{PrivateUseEnd::lockedAtComputer, true}}, "remote_private_use_ended",
         {{"end", "lockedAtComputer"}, {"locked", "true"}}},
    };
    // Collects variant indices. As a set it counts an event with two rows once, which makes its
    // size comparable with the number of alternatives.
    std::set<std::size_t> covered;
    for (const auto& row : rows) {
        covered.insert(row.event.value.index());
        const auto mapped = packageEventOf(row.event);
        EXPECT_EQ(mapped.name, row.name);
        // The name is streamed so that a mismatch in the long table can be traced to its row.
        EXPECT_EQ(remotePairs(mapped.parameters), row.parameters) << row.name;
    }
    // Fails as soon as RemoteEvent gains an alternative that has no row above, so a new event
    // cannot be added without stating its name and parameters here.
    EXPECT_EQ(covered.size(), std::variant_size_v<decltype(RemoteEvent::value)>);
}

TEST(RemoteAccessAnalyticsTest, ValuesReadAtTheirBoundaries) {
    // Relay share of a 100 s session.
    const std::pair<std::int64_t, ShareBucket> shares[] = {{9, ShareBucket::underTenPercent},
                                                           {10, ShareBucket::tenToFiftyPercent},
                                                           {50, ShareBucket::tenToFiftyPercent},
                                                           {51, ShareBucket::overFiftyPercent}};
    for (const auto& [seconds, bucket] : shares) {
        RemotePathDigest digest;
        digest.relaySeconds = seconds;
        EXPECT_EQ(RemoteSessionEnd::make(TimeSpan::seconds(100), RemoteSessionEndReason::failed, digest).relayTime, bucket)
            << seconds;
    }
    // A session of zero length has no meaningful share: 40 relay seconds still give none, and the
    // length must not be used as a divisor.
    RemotePathDigest busy;
    busy.relaySeconds = 40;
    EXPECT_EQ(RemoteSessionEnd::make(TimeSpan(), RemoteSessionEndReason::failed, busy).relayTime, ShareBucket::none);

    // A relay step adds its delivery rate in whole bytes.
    const std::pair<std::int64_t, std::int64_t> steps[] = {{12, 1}, {7, 0}};
    for (const auto& [bits, bytes] : steps) {
        RemotePathDigest digest;
        RemoteLinkFacts facts;
        facts.path = RemotePathKind::relay;
        facts.deliveryRate = BitRate(bits);
        digest.step(facts);
        EXPECT_EQ(digest.relayBytes, bytes) << bits;
    }
    // The first path stays at the relay while the last one follows the latest step. The count
    // remains 2 because the third step was not on a relay.
    const auto digest = relayThenLocal();
    EXPECT_EQ(digest.first, RemotePathKind::relay);
    EXPECT_EQ(digest.last, RemotePathKind::sameNetwork);
    EXPECT_EQ(digest.relaySeconds, 2);

    // The features are passed as keyboard, keyRow, zoom but read back with keyRow first, so the
    // token does not depend on the order in which the caller lists them.
    const auto session = RemoteViewerSession::make(TimeSpan::seconds(1), std::nullopt, QualityLevel::low, RemoteSessionEndReason::away,
                                                   {RemoteFeature::keyboard, RemoteFeature::keyRow, RemoteFeature::zoom});
    EXPECT_EQ(session.featuresToken(), "keyRow,keyboard,zoom");

    // These closing reasons have no session end reason of their own and map to an empty optional,
    // so a caller has to handle that result before using it. The two reasons checked after the
    // loop map to the end reason of the same name.
    for (const auto closing : {RemoteLinkCloseReason::ended, RemoteLinkCloseReason::version, RemoteLinkCloseReason::pairingOver,
                               RemoteLinkCloseReason::protocolViolation, RemoteLinkCloseReason::pictureFailed}) {
        EXPECT_EQ(remoteSessionEndReason(closing), std::nullopt) << toToken(closing);
    }
    EXPECT_EQ(remoteSessionEndReason(RemoteLinkCloseReason::noScreen), RemoteSessionEndReason::noScreen);
    EXPECT_EQ(remoteSessionEndReason(RemoteLinkCloseReason::stoppedAtComputer), RemoteSessionEndReason::stoppedAtComputer);
    // Two failures with different reasons must not compare equal, although both hold the same
    // alternative. A failure's token is the bare name of its reason, without a prefix that marks
    // it as a failure.
    EXPECT_NE(RemoteAttemptResult{RemoteFailure::noScreen}, RemoteAttemptResult{RemoteFailure::computerLocked});
    EXPECT_NE(RemoteAttemptResult{RemoteFailure::noScreen}, RemoteAttemptResult{RemoteAttemptResult::Succeeded{}});
    EXPECT_EQ(RemoteAttemptResult{RemoteFailure::pairingCodeUsed}.token(), "pairingCodeUsed");
}

TEST(RemoteAccessAnalyticsTest, AChangedRemoteSettingGivesItsSettingAndValue) {
    using C = RemoteSettingChange;
    // The setting names are written out as literals because they are what gets reported. Renaming
    // a C++ type must leave them unchanged, and booleans are sent as the words "true" and "false".
    const std::pair<RemoteSettingChange, RemotePairs> cases[] = {
        {{C::PointerMode{TouchMode::trackpad}}, {{"setting", "remote.pointer.mode"}, {"value", "trackpad"}}},
        {{C::Pinch{PinchTarget::computer}}, {{"setting", "remote.pointer.pinchTarget"}, {"value", "computer"}}},
        {{C::FollowsPointerToOtherScreens{true}}, {{"setting", "remote.pointer.followsToOtherScreens"}, {"value", "true"}}},
        {{C::KeepsScreenOn{false}}, {{"setting", "remote.screen.keepsOn"}, {"value", "false"}}},
        {{C::ShowsConnectedMessage{true}}, {{"setting", "remote.screen.showsConnectedMessage"}, {"value", "true"}}},
        {{C::DefaultQuality{QualityLevel::highest}}, {{"setting", "remote.quality.default"}, {"value", "highest"}}},
    };
    for (const auto& [change, expected] : cases) {
        // The first pair holds the setting, so front().second prints the setting's name when a
        // case fails, not its value.
        EXPECT_EQ(remotePairs(remoteParameters(change)), expected) << expected.front().second;
    }
}

TEST(RemoteAccessAnalyticsTest, TheStoredSessionRecordsReadBackEqual) {
    // Full and bare variants are paired on purpose: one has its optional fields set, the other
    // leaves them empty, so the round trip covers both writing a field and omitting it.
    const RemoteSessionStart fullStart{RemotePathKind::relay, DeviceKind::iPad, AnalyticsEncoding::hevcBC7, QualityLevel::low};
    const RemoteSessionStart bareStart{std::nullopt, DeviceKind::iPhone, std::nullopt, std::nullopt};
    const RemotePathDigest digest = relayThenLocal();
    const RemotePathDigest emptyDigest;
    const RemoteSessionEnd fullEnd = RemoteSessionEnd::make(TimeSpan::seconds(100), RemoteSessionEndReason::linkLost, digest);
    // A zero length still falls into underOneMinute, and the empty digest yields none for both
    // relay buckets.
    const RemoteSessionEnd bareEnd = RemoteSessionEnd::make(TimeSpan::seconds(0), RemoteSessionEndReason::away, emptyDigest);

    for (const auto& start : {fullStart, bareStart}) {
        // Converting to JSON and back with get runs the writer and the reader against each other.
        // A key misspelled the same way in both would still pass, which is why literal texts are
        // compared below as well.
        EXPECT_EQ(nlohmann::json(start).get<RemoteSessionStart>(), start);
    }
    for (const auto& paths : {digest, emptyDigest}) {
        EXPECT_EQ(nlohmann::json(paths).get<RemotePathDigest>(), paths);
    }
    for (const auto& end : {fullEnd, bareEnd}) {
        EXPECT_EQ(nlohmann::json(end).get<RemoteSessionEnd>(), end);
    }

    // Absent fields are left out, enumerations are their case names, the counters plain integers.
    EXPECT_EQ(nlohmann::json(bareStart), nlohmann::json::parse(R"({"device":"iPhone"})"));
    EXPECT_EQ(nlohmann::json(digest), nlohmann::json::parse(
                                          R"({"first":"relay","last":"sameNetwork","relaySeconds":2,"relayBytes":200000000})"));
    // The bare end writes its relay buckets as "none" but has no path keys at all: a bucket is a
    // value in its own right, whereas a missing path is an absent field.
    EXPECT_EQ(nlohmann::json(bareEnd), nlohmann::json::parse(
                                           R"({"length":"underOneMinute","reason":"away","relayTime":"none","relayVolume":"none"})"));
    EXPECT_EQ(nlohmann::json(fullEnd).at("lastPath"), "sameNetwork");
}

// Each instantiation has the same signature, so readers for different record types fit into one
// table of function pointers. The record is discarded because the callers are interested in the
// exception.
template <class Record> void readStoredRecord(const char* text) {
    (void)nlohmann::json::parse(text).get<Record>();
}

TEST(RemoteAccessAnalyticsTest, AStoredSessionRecordMissingOrDamagedIsRefusedAtItsKey) {
    using Kind = StoredFormError::Kind;
    // The path is the key at which reading stopped. It is empty when the root itself has the wrong
    // shape, as with the array ["iPad"] where an object is needed.
    struct Case {
        void (*read)(const char*);
        const char* text;
        Kind kind;
        const char* path;
    };
    // Three kinds of damage are told apart. A required key that is absent gives keyNotFound, a
    // value of another JSON type gives typeMismatch, and a value of the right type that cannot be
    // used gives dataCorrupted. So true for relaySeconds is a type mismatch, but 1.5 is corrupt.
    // Names are case-sensitive: "HEVC" and "Relay" are refused. Optional keys may be missing, so
    // {"relaySeconds":1} is refused at relayBytes and not at first.
    const Case cases[] = {
        {readStoredRecord<RemoteSessionStart>, R"({"path":"relay"})", Kind::keyNotFound, "device"},
        {readStoredRecord<RemoteSessionStart>, R"({"device":"toaster"})", Kind::dataCorrupted, "device"},
        {readStoredRecord<RemoteSessionStart>, R"({"device":"iPad","encoding":"HEVC"})", Kind::dataCorrupted, "encoding"},
        {readStoredRecord<RemoteSessionStart>, R"({"device":"iPad","level":3})", Kind::typeMismatch, "level"},
        {readStoredRecord<RemoteSessionStart>, R"(["iPad"])", Kind::typeMismatch, ""},
        {readStoredRecord<RemotePathDigest>, R"({"relaySeconds":1})", Kind::keyNotFound, "relayBytes"},
        {readStoredRecord<RemotePathDigest>, R"({"relaySeconds":true,"relayBytes":0})", Kind::typeMismatch, "relaySeconds"},
        {readStoredRecord<RemotePathDigest>, R"({"relaySeconds":1.5,"relayBytes":0})", Kind::dataCorrupted, "relaySeconds"},
        {readStoredRecord<RemotePathDigest>, R"({"first":"moon","relaySeconds":0,"relayBytes":0})", Kind::dataCorrupted, "first"},
        {readStoredRecord<RemoteSessionEnd>, R"({"length":"underOneMinute","reason":"away","relayTime":"none"})",
         Kind::keyNotFound, "relayVolume"},
        {readStoredRecord<RemoteSessionEnd>,
         R"({"length":"underOneMinute","reason":"bored","relayTime":"none","relayVolume":"none"})", Kind::dataCorrupted,
         "reason"},
        {readStoredRecord<RemoteSessionEnd>,
         R"({"length":"underOneMinute","reason":"away","lastPath":"Relay","relayTime":"none","relayVolume":"none"})",
         Kind::dataCorrupted, "lastPath"},
    };
    for (const auto& entry : cases) {
        try {
            entry.read(entry.text);
            // Reached when the text was accepted. Without this line such a case would pass
            // unnoticed, because the expectations sit in the handler.
            ADD_FAILURE() << "read " << entry.text;
        } catch (const StoredFormError& error) {
            // An exception of another type is not caught here and ends the whole test, so the
            // remaining cases would not run.
            EXPECT_EQ(error.kind(), entry.kind) << entry.text << ": " << error.what();
            EXPECT_EQ(error.codingPath(), entry.path) << entry.text;
        }
    }
}

} // namespace
} // namespace ov::remote_access_analytics_test
