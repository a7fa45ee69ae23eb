/*
 * Turns remote access activity into named analytics events and keeps some session records as JSON.
 * During a session the path digest gathers facts step by step; at the end those totals are
 * condensed into buckets, wrapped in an event payload and mapped to a package event by an overload
 * chosen through std::visit. Changed settings take a separate route and yield parameters without
 * an event name. The JSON functions at the end share small token helpers, and their keys and enum
 * tokens form a persisted format that must stay readable.
 */
#include "core/analytics/RemoteAccessAnalytics.h"

#include "core/common/StoredForm.h"

#include <algorithm>
#include <vector>

namespace ov {

// Closings without a case of their own give no end reason. A newly added close reason also lands
// in the default without a compiler warning, so decide here whether it should be reported.
std::optional<RemoteSessionEndReason> remoteSessionEndReason(RemoteLinkCloseReason closing) noexcept {
    switch (closing) {
    case RemoteLinkCloseReason::removed: return RemoteSessionEndReason::removed;
    case RemoteLinkCloseReason::accessOff: return RemoteSessionEndReason::accessOff;
    case RemoteLinkCloseReason::stoppedAtComputer: return RemoteSessionEndReason::stoppedAtComputer;
    case RemoteLinkCloseReason::replaced: return RemoteSessionEndReason::replaced;
    case RemoteLinkCloseReason::noScreen: return RemoteSessionEndReason::noScreen;
    default: return std::nullopt;
    }
}

// A failure is tested first because it brings its own token; after that only two alternatives
// remain, and whatever isn't Succeeded counts as cancelled. A fourth alternative would need its
// own test here.
std::string_view RemoteAttemptResult::token() const noexcept {
    if (const auto* failure = std::get_if<RemoteFailure>(&value)) {
        return toToken(*failure);
    }
    return std::holds_alternative<Succeeded>(value) ? "succeeded" : "cancelled";
}

// The braces fill the struct by position, so this list must follow the order of its fields. Only
// the wait is bucketed; the path trials are moved in.
RemoteConnectSummary RemoteConnectSummary::make(RemoteAttemptResult result, RemoteConnectStage stage,
                                                std::optional<RemotePathKind> path, TimeSpan wait,
                                                RemotePathTrials paths, RemoteNetworkKind network) {
    return {result, stage, path, waitBucket(wait), std::move(paths), network};
}

// Relies on being called once a second, since each call on the relay counts as one full second.
// The first path is set once, the last path is overwritten on each call, and the two relay totals
// stand still while another path is in use.
void RemotePathDigest::step(const RemoteLinkFacts& facts) noexcept {
    if (!first) {
        first = facts.path;
    }
    last = facts.path;
    if (facts.path == RemotePathKind::relay) {
        // Stops at the largest value, because signed overflow would be undefined behaviour.
        relaySeconds = relaySeconds < INT64_MAX ? relaySeconds + 1 : relaySeconds;
        // The rate stands for one second of traffic: 8,000,000 bits per second adds 1,000,000
        // bytes. Fractions of a byte are dropped.
        const std::int64_t bytes = facts.deliveryRate.bitsPerSecond() / 8;
        // The builtin stores the wrapped sum even when it reports overflow, so the total has to be
        // overwritten with the maximum afterwards.
        if (__builtin_add_overflow(relayBytes, bytes, &relayBytes)) {
            relayBytes = INT64_MAX;
        }
    }
}

RemoteSessionEnd RemoteSessionEnd::make(TimeSpan length, RemoteSessionEndReason reason,
                                        const RemotePathDigest& paths) noexcept {
    RemoteSessionEnd end;
    end.length = sessionLengthBucket(length);
    end.reason = reason;
    end.firstPath = paths.first;
    end.lastPath = paths.last;
    // Passes part and whole, both in seconds, so 150 relay steps in a 600 second session stand for
    // a quarter. The share is only as accurate as the one-second rhythm of step.
    end.relayTime = shareBucket(static_cast<double>(paths.relaySeconds), length.seconds());
    end.relayVolume = byteVolumeBucket(paths.relayBytes);
    return end;
}

RemoteViewerActivity RemoteViewerActivity::make(std::optional<RemotePathKind> path, TimeSpan length,
                                                const RemotePictureFigures& figures) noexcept {
    RemoteViewerActivity activity;
    activity.path = path;
    activity.level = figures.level;
    activity.length = sessionLengthBucket(length);
    activity.frameRate = frameRateBucket(figures.framesPerSecond);
    activity.framesReplaced = frameCountBucket(figures.framesReplaced);
    // Median and 95th percentile come from the same summary, so both are present or both are
    // absent.
    if (figures.latency) {
        activity.latency = latencyBucket(figures.latency->median);
        activity.latencyP95 = latencyBucket(figures.latency->percentile95);
    }
    return activity;
}

RemoteViewerSession RemoteViewerSession::make(TimeSpan length, std::optional<RemotePathKind> path, QualityLevel level,
                                              RemoteSessionEndReason reason, std::set<RemoteFeature> features) {
    return {sessionLengthBucket(length), path, level, reason, std::move(features)};
}

std::string RemoteViewerSession::featuresToken() const {
    // No feature has the token "none", so this can't be confused with a real list.
    if (features.empty()) {
        return "none";
    }
    std::vector<std::string_view> names;
    for (const auto feature : features) {
        names.push_back(toToken(feature));
    }
    // The set iterates in enum order, which isn't name order. Keyboard, keyRow and zoom become
    // "keyRow,keyboard,zoom", because an uppercase R sorts before a lowercase b. Sorting by name
    // keeps the token the same if the enumerators are reordered.
    std::sort(names.begin(), names.end());
    std::string token;
    for (const auto name : names) {
        if (!token.empty()) {
            token += ',';
        }
        token += name;
    }
    return token;
}

namespace {

using Parameter = std::optional<AnalyticsPackageParameter>;

// One overload exists for each payload type of RemoteEvent. The visitor in packageEventOf picks
// among them at compile time, so a new payload without an overload fails to build.
AnalyticsPackageEvent remoteMapped(const RemoteEvent::AccessChanged& e) { return {"remote_access_changed", {{"on", e.isOn}}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::AccessBlocked& e) { return {"remote_access_blocked", {{"reason", e.block}}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::AccessReset&) { return {"remote_access_reset", {}}; }
// Takes a list of optional parameters, so an unknown device kind is left out instead of being sent
// as an empty value.
AnalyticsPackageEvent remoteMapped(const RemoteEvent::Pairing& e) {
    return AnalyticsPackageEvent::present("remote_pairing",
                                          {Parameter({"outcome", e.outcome}), optionalParameter("device_kind", e.device)});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::DeviceRemoved&) { return {"remote_device_removed", {}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::DeviceStopped&) { return {"remote_device_stopped", {}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::SessionStarted& e) {
    return AnalyticsPackageEvent::present(
        "remote_session_started", {optionalParameter("path", e.start.path), Parameter({"device_kind", e.start.device}),
                                   optionalParameter("codec", e.start.encoding), optionalParameter("quality", e.start.level)});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::SessionEnded& e) {
    // The session's last path goes under "path", beside "first_path".
    return AnalyticsPackageEvent::present(
        "remote_session_ended",
        {Parameter({"length", e.end.length}), Parameter({"reason", e.end.reason}), optionalParameter("first_path", e.end.firstPath),
         optionalParameter("path", e.end.lastPath), Parameter({"relay_share", e.end.relayTime}),
         Parameter({"relay_volume", e.end.relayVolume})});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ConnectFailed& e) {
    return {"remote_connect_failed", {{"stage", e.stage}, {"reason", e.reason}}};
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::SetupChosen&) { return {"remote_setup_chosen", {}}; }
// Reports an attempt made from a device under "remote_pair"; the similar "remote_pairing" above
// carries the computer's side with its own outcome tokens.
AnalyticsPackageEvent remoteMapped(const RemoteEvent::Paired& e) {
    return {"remote_pair", {{"outcome", e.result.token()}, {"origin", e.origin}}};
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::Connected& e) {
    const auto& s = e.summary;
    return AnalyticsPackageEvent::present(
        "remote_connect", {Parameter({"outcome", s.result.token()}), Parameter({"stage", s.stage}), Parameter({"wait", s.wait}),
                           optionalParameter("path", s.path), Parameter({"paths", s.paths.token()}),
                           Parameter({"network", s.network})});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ViewerActivity& e) {
    const auto& a = e.activity;
    return AnalyticsPackageEvent::present(
        "remote_session_active",
        {optionalParameter("path", a.path), optionalParameter("quality", a.level), Parameter({"length", a.length}),
         Parameter({"frame_rate", a.frameRate}), optionalParameter("latency", a.latency),
         optionalParameter("latency_p95", a.latencyP95), Parameter({"frames_replaced", a.framesReplaced})});
}
// The feature set travels as one joined string, so the number of parameters doesn't depend on how
// many features were used.
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ViewerSession& e) {
    const auto& s = e.session;
    return AnalyticsPackageEvent::present(
        "remote_session", {Parameter({"length", s.length}), optionalParameter("path", s.path), Parameter({"quality", s.level}),
                           Parameter({"reason", s.reason}), Parameter({"features", s.featuresToken()})});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ScreenSwitched& e) { return {"remote_screen_switched", {{"method", e.method}}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::GroupChanged& e) { return {"remote_group_changed", {{"action", e.action}}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::Clipboard& e) {
    const auto& t = e.tally;
    // Zero counts vanish from the event, while the two transfer parameters are always sent. A
    // tally with tooLarge at 2 and the other skip counts at 0 gives three parameters.
    const auto skipped = [](std::string_view name, std::int64_t count) {
        return count == 0 ? Parameter() : Parameter({name, count});
    };
    return AnalyticsPackageEvent::present(
        "remote_clipboard",
        {Parameter({"to_device", t.toDevice}), Parameter({"to_computer", t.toComputer}),
         skipped("skipped_too_large", t.tooLarge), skipped("skipped_private", t.privateItems),
         skipped("skipped_relay", t.relay), skipped("skipped_newer_here", t.newerHere), skipped("skipped_locked", t.locked),
         skipped("skipped_unsupported", t.unsupported)});
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ClipboardSwitch& e) {
    return {"remote_clipboard_switch", {{"on", e.isOn}, {"place", e.place}}};
}
AnalyticsPackageEvent remoteMapped(const RemoteEvent::ClipboardOpenSettings&) { return {"remote_clipboard_open_settings", {}}; }
AnalyticsPackageEvent remoteMapped(const RemoteEvent::PrivateUseEnded& e) {
    return {"remote_private_use_ended", {{"end", e.end}, {"locked", e.locked}}};
}

} // namespace

AnalyticsPackageEvent packageEventOf(const RemoteEvent& event) {
    return std::visit([](const auto& payload) { return remoteMapped(payload); }, event.value);
}

// Tests the alternatives one by one and takes the default quality as the remainder. Any further
// alternative needs its own branch before the last return: std::get would throw
// std::bad_variant_access for it at run time, and the compiler wouldn't point it out.
AnalyticsPackageParameters remoteParameters(const RemoteSettingChange& change) {
    using C = RemoteSettingChange;
    if (const auto* mode = std::get_if<C::PointerMode>(&change.value)) {
        return {{"setting", "remote.pointer.mode"}, {"value", mode->mode}};
    }
    if (const auto* pinch = std::get_if<C::Pinch>(&change.value)) {
        return {{"setting", "remote.pointer.pinchTarget"}, {"value", pinch->target}};
    }
    if (const auto* follows = std::get_if<C::FollowsPointerToOtherScreens>(&change.value)) {
        return {{"setting", "remote.pointer.followsToOtherScreens"}, {"value", follows->on}};
    }
    if (const auto* keeps = std::get_if<C::KeepsScreenOn>(&change.value)) {
        return {{"setting", "remote.screen.keepsOn"}, {"value", keeps->on}};
    }
    if (const auto* shows = std::get_if<C::ShowsConnectedMessage>(&change.value)) {
        return {{"setting", "remote.screen.showsConnectedMessage"}, {"value", shows->on}};
    }
    return {{"setting", "remote.quality.default"}, {"value", std::get<C::DefaultQuality>(change.value).level}};
}

namespace remote_stored_forms {

// Stores an enum by its token rather than its number, so enumerators can be reordered along with
// their tokens without spoiling old records. Renaming a token does make old records unreadable.
template <TokenEnum Enum>
void writeToken(nlohmann::json& record, std::string_view key, Enum value) {
    record[std::string(key)] = std::string(toToken(value));
}

template <TokenEnum Enum>
void writeOptionalToken(nlohmann::json& record, std::string_view key, const std::optional<Enum>& value) {
    // An absent value writes no key at all, not a null.
    if (value) {
        writeToken(record, key, *value);
    }
}

// The key plays no part in reading the value; it is added to a StoredFormError so that the error
// tells which field was damaged.
template <TokenEnum Enum>
Enum tokenIn(const nlohmann::json& value, std::string_view key) {
    try {
        return stored::readToken<Enum>(value);
    } catch (const StoredFormError& error) {
        throw error.nestedIn(std::string(key));
    }
}

template <TokenEnum Enum>
Enum readTokenKey(const nlohmann::json& record, std::string_view key) {
    // The key lookup runs before tokenIn is entered, so an error for a missing key passes through
    // without being nested under that key a second time.
    return tokenIn<Enum>(stored::requireKey(record, key), key);
}

// Only a missing key reads as absent. A key that is there with an unknown token still throws, so
// damage isn't quietly taken for an empty field.
template <TokenEnum Enum>
std::optional<Enum> readOptionalTokenKey(const nlohmann::json& record, std::string_view key) {
    const nlohmann::json* value = stored::optionalKey(record, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return tokenIn<Enum>(*value, key);
}

} // namespace remote_stored_forms

void to_json(nlohmann::json& json, const RemoteSessionStart& value) {
    using namespace remote_stored_forms;
    // Starts from an empty object, which discards whatever the target held and leaves no stale
    // optional keys behind.
    json = nlohmann::json::object();
    writeOptionalToken(json, "path", value.path);
    writeToken(json, "device", value.device);
    writeOptionalToken(json, "encoding", value.encoding);
    writeOptionalToken(json, "level", value.level);
}

void from_json(const nlohmann::json& json, RemoteSessionStart& value) {
    using namespace remote_stored_forms;
    // Fields are read into a local and assigned at the end, so the caller's value stays untouched
    // when a field throws. The other two readers work the same way.
    RemoteSessionStart read;
    read.path = readOptionalTokenKey<RemotePathKind>(json, "path");
    read.device = readTokenKey<DeviceKind>(json, "device");
    read.encoding = readOptionalTokenKey<AnalyticsEncoding>(json, "encoding");
    read.level = readOptionalTokenKey<QualityLevel>(json, "level");
    value = read;
}

// Holds all the state that step uses, with both totals as exact integers, so a digest that is read
// back can go on counting where it stopped.
void to_json(nlohmann::json& json, const RemotePathDigest& value) {
    using namespace remote_stored_forms;
    json = nlohmann::json::object();
    writeOptionalToken(json, "first", value.first);
    writeOptionalToken(json, "last", value.last);
    json["relaySeconds"] = value.relaySeconds;
    json["relayBytes"] = value.relayBytes;
}

void from_json(const nlohmann::json& json, RemotePathDigest& value) {
    using namespace remote_stored_forms;
    RemotePathDigest read;
    read.first = readOptionalTokenKey<RemotePathKind>(json, "first");
    read.last = readOptionalTokenKey<RemotePathKind>(json, "last");
    read.relaySeconds = stored::readKey<std::int64_t>(json, "relaySeconds");
    read.relayBytes = stored::readKey<std::int64_t>(json, "relayBytes");
    value = read;
}

// Keys follow the field names, not the event's parameter names: relayTime here is sent as
// "relay_share". Renaming an event parameter therefore leaves stored records alone.
void to_json(nlohmann::json& json, const RemoteSessionEnd& value) {
    using namespace remote_stored_forms;
    json = nlohmann::json::object();
    writeToken(json, "length", value.length);
    writeToken(json, "reason", value.reason);
    writeOptionalToken(json, "firstPath", value.firstPath);
    writeOptionalToken(json, "lastPath", value.lastPath);
    writeToken(json, "relayTime", value.relayTime);
    writeToken(json, "relayVolume", value.relayVolume);
}

// Only the two paths may be missing. The struct's defaults, such as the reason failed, never stand
// in for a required key that is gone.
void from_json(const nlohmann::json& json, RemoteSessionEnd& value) {
    using namespace remote_stored_forms;
    RemoteSessionEnd read;
    read.length = readTokenKey<SessionLengthBucket>(json, "length");
    read.reason = readTokenKey<RemoteSessionEndReason>(json, "reason");
    read.firstPath = readOptionalTokenKey<RemotePathKind>(json, "firstPath");
    read.lastPath = readOptionalTokenKey<RemotePathKind>(json, "lastPath");
    read.relayTime = readTokenKey<ShareBucket>(json, "relayTime");
    read.relayVolume = readTokenKey<ByteVolumeBucket>(json, "relayVolume");
    value = read;
}

} // namespace ov
