/*
 * Writes the choices a person makes, then tells the running session about those that were applied.
 * The per-display choices share one path: write through `roleSettings_`, stop if the write was not
 * applied, then record analytics and pass a change to `propagation_`. Mirror choices can also
 * alter the settings of other displays, and values kept before any display was known move to the
 * first one after `start`. The open-at-login methods run on the strand and compare the system's
 * login item with the stored wish, two override flags and the last recorded problem.
 */
#include "application/settings/SettingsController.h"

#include "core/settings/SettingsCatalog.h"

#include <algorithm>

namespace ov {

namespace {

/// Keeps `change` unless an equal one is kept already.
void keepChangeOnce(std::vector<RunningSessionSettingChange>& kept, std::optional<RunningSessionSettingChange> change) {
    // Several keys can lead to the same change. When encoder and colour both moved, each yields
    // the display's complete overrides, so one change is kept, at the place of the first.
    if (change && std::find(kept.begin(), kept.end(), *change) == kept.end()) {
        kept.push_back(std::move(*change));
    }
}

bool mirrorNamesDisplay(const MirrorMember& member, const InstallationID& display) {
    // A member that holds something other than a display gives null here and so names no display.
    const auto* named = std::get_if<MirrorMember::Display>(&member.member);
    return named != nullptr && named->installation == display;
}

// For a bit-rate limit this overload wins over the template below, as a non-template does on an
// equal match. A limit with a rate reads "limit(...)" around the rate's description; one without a
// rate reads "automatic".
std::string displayDiagnosticsText(const BitRateLimit& limit) {
    if (const auto rate = limit.limit()) {
        return "limit(" + rate->description() + ")";
    }
    return "automatic";
}

template <class Value>
std::string displayDiagnosticsText(const Value& value) {
    return settingValueText(value);
}

} // namespace

// `self_` is a shared cell holding this object's address. The hand-over task keeps a weak
// reference to the cell, so it can tell that the controller has gone without prolonging its life.
SettingsController::SettingsController(const asio::any_io_executor& executor, Role role, Ports ports)
    : Actor(executor), role_(role), store_(ports.store),
      roleSettings_(role, ports.store, ports.propagation, ports.live, ports.analytics, ports.log),
      peerRecords_(ports.peerRecords), loginItems_(ports.loginItems), applicationMover_(ports.applicationMover),
      propagation_(ports.propagation), displays_(ports.displays), analytics_(ports.analytics), log_(ports.log),
      alsoResetAll_(std::move(ports.alsoResetAll)), self_(std::make_shared<SettingsController*>(this)) {}

SettingsController::~SettingsController() {
    *self_ = nullptr;
    // The cell is emptied first, so a watch that still gets to run finds a null address; one that
    // is waiting for a list is cancelled.
    if (waitingValuesHandOver_) {
        waitingValuesHandOver_->cancel();
    }
}

// MARK: - Values

asio::awaitable<QualityChoice> SettingsController::qualityChoice(InstallationID display, LinkKind link) {
    // Quality is addressed by display and link kind together, so one display can hold a different
    // choice for each kind of link. `resolve` receives the stored value as an optional and settles
    // what an absent one means.
    const auto& quality = SettingsCatalog::quality();
    co_return quality.resolve(co_await store_.value<QualityChoice>(quality.address(display, link)));
}

asio::awaitable<AdvancedOverrides> SettingsController::advancedOverrides(InstallationID display) {
    // The values are read one after another, with a suspension possible at each read. They are the
    // values met along the way, not a picture of one instant, so callers that change several
    // settings finish their writes before calling this.
    AdvancedOverrides overrides;
    overrides.encoder = co_await value(SettingsCatalog::encoder(), display);
    overrides.colour = co_await value(SettingsCatalog::colour(), display);
    overrides.frameRateCap = co_await value(SettingsCatalog::frameRateCap(), display);
    overrides.bitRateLimit = co_await value(SettingsCatalog::bitRateLimit(), display);
    overrides.lowLatencyMode = co_await value(SettingsCatalog::lowLatencyMode(), display);
    // The preferred link is part of the overrides as well, although `displayChange` announces a
    // change of it as link preferences.
    overrides.preferredLink = co_await value(SettingsCatalog::preferredLink(), display);
    overrides.keepsMotionSmooth = co_await value(SettingsCatalog::keepsMotionSmooth(), display);
    co_return overrides;
}

// Maps a changed setting to the message a running session understands. The values are read back
// from the store, so the new value must be written, or the old one removed, before this is called.
asio::awaitable<std::optional<RunningSessionSettingChange>> SettingsController::displayChange(SettingKey key,
                                                                                               InstallationID display) {
    using Change = RunningSessionSettingChange;
    const auto is = [&key](const auto& definition) { return key == definition.key; };
    if (is(SettingsCatalog::encoder()) || is(SettingsCatalog::colour()) || is(SettingsCatalog::frameRateCap()) ||
        is(SettingsCatalog::bitRateLimit()) || is(SettingsCatalog::lowLatencyMode()) ||
        is(SettingsCatalog::keepsMotionSmooth())) {
        // The message carries the complete set of overrides, not just the one that changed. This
        // is what lets `keepChangeOnce` fold several changed keys into one message.
        const auto overrides = co_await advancedOverrides(display);
        co_return Change{Change::AdvancedOverridesChanged{overrides, display}};
    }
    if (is(SettingsCatalog::prefersThunderbolt()) || is(SettingsCatalog::allowsNetworkMode()) ||
        is(SettingsCatalog::preferredLink())) {
        // The three link settings travel together for the same reason: a change of one sends the
        // current values of all three.
        LinkPreferences preferences;
        preferences.prefersThunderbolt = co_await value(SettingsCatalog::prefersThunderbolt(), display);
        preferences.allowsNetworkMode = co_await value(SettingsCatalog::allowsNetworkMode(), display);
        preferences.preferredClass = co_await value(SettingsCatalog::preferredLink(), display);
        preferences.isThunderboltOnly = false;
        co_return Change{Change::LinkPreferencesChanged{preferences, display}};
    }
    if (is(SettingsCatalog::keepsDisplayWhenDisconnected())) {
        const bool keeps = co_await value(SettingsCatalog::keepsDisplayWhenDisconnected(), display);
        co_return Change{Change::KeepsDisplayWhenDisconnected{keeps, display}};
    }
    if (is(SettingsCatalog::remembersArrangement())) {
        const bool remembers = co_await value(SettingsCatalog::remembersArrangement(), display);
        co_return Change{Change::RemembersArrangement{remembers, display}};
    }
    if (is(SettingsCatalog::screenUse())) {
        // This message carries neither a display nor a value, so the settings have to be read
        // again to learn what the mirror choices are now.
        co_return Change{Change::MirrorChoicesChanged{}};
    }
    // A key without a message for the running session gives nothing, which `keepChangeOnce` passes
    // over.
    co_return std::nullopt;
}

// MARK: - Per-display choices

asio::awaitable<SettingWriteOutcome> SettingsController::setScaleOption(ScaleOption option, InstallationID display) {
    const auto& scale = SettingsCatalog::scaleOption();
    const auto outcome = co_await roleSettings_.write(option, scale, scale.address(display));
    // A write that was not applied goes back to the caller as it is, with no analytics event and
    // no message to the session. The other choice methods keep the same rule.
    if (!outcome.isApplied()) {
        co_return outcome;
    }
    analytics_.record(AnalyticsEvent::scaleOptionChanged(option));
    co_await propagation_.apply({RunningSessionSettingChange::ScaleOptionChanged{option, display}});
    co_return outcome;
}

// Sets how a display is used and brings the displays tied to it into line. `screenless` is the
// display to name when mirroring begins and `display` does not name one yet.
asio::awaitable<SettingWriteOutcome> SettingsController::chooseScreenUse(ScreenUse use, InstallationID display,
                                                                         std::optional<InstallationID> screenless) {
    const auto& screenUse = SettingsCatalog::screenUse();
    const auto outcome = co_await roleSettings_.write(use, screenUse, screenUse.address(display));
    if (!outcome.isApplied()) {
        co_return outcome;
    }
    analytics_.settingChanged(screenUse, use);
    if (use == ScreenUse::mirror) {
        // The order matters, because `joinShownOnDisplay` reads the name that `showOnDisplay` may
        // just have stored. Say A turns to mirror, names no display, and B is given: A's mirror
        // screen becomes B, then B, if not mirroring yet, gets A as its mirror screen and turns to
        // mirror too.
        if (screenless) {
            co_await showOnDisplay(*screenless, display);
        }
        co_await joinShownOnDisplay(display);
    } else {
        // A itself is already stored as extended at this point, so a B that mirrors A is switched
        // back here without the walk returning to A. The result is not needed, since the message
        // below is sent in either case.
        co_await setExtended(display);
    }
    co_await propagation_.apply({RunningSessionSettingChange::MirrorChoicesChanged{}});
    co_return outcome;
}

// Switches to extended the displays that mirror `shownOn`, directly or through others, and tells
// whether any was switched. `shownOn` itself is the starting point; its own use is left to the
// caller. If B mirrors A and C mirrors B, starting at A switches B, queues it, then finds and
// switches C.
asio::awaitable<bool> SettingsController::setExtended(InstallationID shownOn) {
    const auto& screenUse = SettingsCatalog::screenUse();
    bool changed = false;
    std::vector<InstallationID> pending{shownOn};
    while (!pending.empty()) {
        const InstallationID current = pending.back();
        pending.pop_back();
        // The records are read again for each display taken from the list, as every write in
        // between can suspend. A display without a peer record is not found by this walk.
        const auto records = co_await peerRecords_.allRecords();
        for (const auto& record : records) {
            const auto& peer = record.peer;
            const auto shown = co_await value(SettingsCatalog::mirrorScreen(), peer);
            if (!mirrorNamesDisplay(shown, current)) {
                continue;
            }
            const auto use = co_await value(screenUse, peer);
            // A display that names the current one but is not mirroring keeps its stored mirror
            // screen; only its use would matter here.
            if (use != ScreenUse::mirror) {
                continue;
            }
            // Only a display that really switched is followed further, so each is visited once.
            const auto outcome = co_await roleSettings_.write(ScreenUse::extended, screenUse, screenUse.address(peer));
            // A refused write is not followed. As a switched display no longer counts as
            // mirroring, two displays that name each other cannot keep the loop going.
            if (outcome.isApplied()) {
                pending.push_back(peer);
                changed = true;
            }
        }
    }
    co_return changed;
}

// Stores `other` as the mirror screen of `unlessNamedBy`, unless that display names a display
// already. An existing choice of a display is thus kept, while any other kind of member is
// replaced.
asio::awaitable<void> SettingsController::showOnDisplay(InstallationID other, InstallationID unlessNamedBy) {
    const auto& mirrorScreen = SettingsCatalog::mirrorScreen();
    const auto current = co_await value(mirrorScreen, unlessNamedBy);
    if (std::holds_alternative<MirrorMember::Display>(current.member)) {
        co_return;
    }
    co_await roleSettings_.write(MirrorMember::display(other), mirrorScreen, mirrorScreen.address(unlessNamedBy));
}

// Makes the display that `display` names mirror it in return. Nothing happens when the stored
// member is not a display.
asio::awaitable<void> SettingsController::joinShownOnDisplay(InstallationID display) {
    const auto& mirrorScreen = SettingsCatalog::mirrorScreen();
    const auto& screenUse = SettingsCatalog::screenUse();
    const auto shown = co_await value(mirrorScreen, display);
    const auto* other = std::get_if<MirrorMember::Display>(&shown.member);
    if (other == nullptr) {
        co_return;
    }
    const InstallationID joined = other->installation;
    const auto joinedUse = co_await value(screenUse, joined);
    // A display that is mirroring already keeps its own mirror screen; taking it over would break
    // the tie it has.
    if (joinedUse == ScreenUse::mirror) {
        co_return;
    }
    // The screen is written before the use, so by the time the other display turns to mirror, its
    // new partner has already been dealt with.
    co_await roleSettings_.write(MirrorMember::display(display), mirrorScreen, mirrorScreen.address(joined));
    co_await roleSettings_.write(ScreenUse::mirror, screenUse, screenUse.address(joined));
}

// `member` is what gets stored, while `kind` serves the analytics event alone, so the two must
// describe the same choice. The pairing runs before the session is told, so one message covers
// both displays.
asio::awaitable<SettingWriteOutcome> SettingsController::chooseMirrorScreen(MirrorMember member, MirrorMemberKind kind,
                                                                            InstallationID display) {
    const auto& mirrorScreen = SettingsCatalog::mirrorScreen();
    const auto outcome = co_await roleSettings_.write(member, mirrorScreen, mirrorScreen.address(display));
    if (!outcome.isApplied()) {
        co_return outcome;
    }
    analytics_.record(AnalyticsEvent::settingChanged(SettingChange::mirrorScreen(kind)));
    co_await joinShownOnDisplay(display);
    co_await propagation_.apply({RunningSessionSettingChange::MirrorChoicesChanged{}});
    co_return outcome;
}

// Stores one master for a whole group of displays, with one analytics event and one message for
// the group rather than one per display.
asio::awaitable<SettingWriteOutcome> SettingsController::chooseMirrorMaster(MirrorMember member, MirrorMemberKind kind,
                                                                            std::vector<InstallationID> displays) {
    const auto& mirrorMaster = SettingsCatalog::mirrorMaster();
    auto result = SettingWriteOutcome::unchanged();
    for (const auto& display : displays) {
        const auto outcome = co_await roleSettings_.write(member, mirrorMaster, mirrorMaster.address(display));
        // The first applied outcome is kept; until then the latest one stands. Outcomes of
        // unchanged, applied, unchanged therefore give applied, and the session is told. With an
        // empty list the result stays unchanged.
        if (!result.isApplied()) {
            result = outcome;
        }
    }
    if (!result.isApplied()) {
        co_return result;
    }
    analytics_.record(AnalyticsEvent::settingChanged(SettingChange::mirrorMaster(kind)));
    co_await propagation_.apply({RunningSessionSettingChange::MirrorChoicesChanged{}});
    co_return result;
}

asio::awaitable<SettingWriteOutcome> SettingsController::chooseQuality(QualityChoice choice, InstallationID display,
                                                                       LinkKind link,
                                                                       std::optional<QualityLevel> recommendation,
                                                                       QualityChangeCause cause) {
    const auto& quality = SettingsCatalog::quality();
    // Must be read before the write, which replaces the value the analytics event needs as its
    // starting point.
    const QualityChoice previous = co_await qualityChoice(display, link);
    const auto outcome = co_await roleSettings_.write(choice, quality, quality.address(display, link));
    if (!outcome.isApplied()) {
        co_return outcome;
    }
    // Turns a choice into the level it asks for: the recommended choice stands for
    // `recommendation`, which may be absent, and a fixed choice for its own level.
    const auto requested = [&recommendation](const QualityChoice& of) -> std::optional<QualityLevel> {
        return of.isRecommended() ? recommendation : of.chosenLevel();
    };
    const auto from = requested(previous);
    const auto to = requested(choice);
    // The event counts changes of level, not of choice. Going from recommended to a fixed level
    // equal to the recommendation records nothing, and neither does a recommended choice while no
    // recommendation is known. The session is told of the new choice in these cases too.
    if (from && to && *from != *to) {
        analytics_.record(AnalyticsEvent::qualityChanged(QualityChange{*from, *to, cause}));
    }
    co_await propagation_.apply({RunningSessionSettingChange::QualityChoiceChanged{choice, display, link}});
    co_return outcome;
}

// MARK: - Resets and forgetting

asio::awaitable<void> SettingsController::forgetRememberedArrangement(InstallationID display) {
    auto record = co_await peerRecords_.record(display);
    // With no record, or none of an arrangement, there is nothing to forget, so no save, message
    // or event follows.
    if (!record || !record->arrangement) {
        co_return;
    }
    record->arrangement.reset();
    // The whole record is saved back without its arrangement, so the peer's other data, such as
    // its name, stays.
    co_await peerRecords_.save(std::move(*record));
    co_await propagation_.apply({RunningSessionSettingChange::ArrangementForgotten{display}});
    analytics_.record(AnalyticsEvent::settingChanged(SettingChange::arrangementForgotten()));
}

asio::awaitable<void> SettingsController::resetAdvanced(std::optional<InstallationID> display) {
    // In the display role the advanced values are reset as one set through `reset`, and the
    // `display` argument plays no part.
    if (role_ == Role::display) {
        co_await reset(SettingsReset::advancedDefaults);
        co_return;
    }
    // In the other role the values belong to single displays, so without a display there is
    // nothing to reset.
    if (!display) {
        co_return;
    }
    std::vector<SettingDescriptor> kept;
    for (const auto& descriptor : SettingsCatalog::descriptors(role_)) {
        if (descriptor.section == SettingsSection::advanced && descriptor.scope == SettingScope::perDisplay) {
            kept.push_back(descriptor);
        }
    }
    for (const auto& descriptor : kept) {
        // A descriptor that yields no address for this display is skipped. Removing a value,
        // rather than writing the default over it, leaves the display without a choice of its own.
        if (auto address = descriptor.address(*display)) {
            co_await store_.removeValue(std::move(*address));
        }
    }
    analytics_.record(AnalyticsEvent::settingChanged(SettingChange::reset(SettingsReset::advancedDefaults)));
    log_.info(LogCategory::settings, "reset the Advanced values of " + display->uuidString());
    // The messages are built once all removals are done, so that a complete set of overrides does
    // not carry a value about to be removed. If encoder, colour and preferred link are among the
    // keys, two messages come out of them: one with the overrides and one with the link
    // preferences.
    std::vector<RunningSessionSettingChange> changes;
    for (const auto& descriptor : kept) {
        auto change = co_await displayChange(descriptor.key, *display);
        keepChangeOnce(changes, std::move(change));
    }
    for (auto& change : changes) {
        co_await propagation_.apply(std::move(change));
    }
}

asio::awaitable<void> SettingsController::reset(SettingsReset which) {
    // The returned descriptors tell which settings the reset covered, and so whether the login
    // item is concerned.
    const auto descriptors = co_await roleSettings_.reset(which);
    const auto& opensAtLogin = SettingsCatalog::opensAtLogin();
    const bool coversLoginItem =
        std::any_of(descriptors.begin(), descriptors.end(),
                    [&opensAtLogin](const SettingDescriptor& descriptor) { return descriptor.key == opensAtLogin.key; });
    // Resetting the stored value does not touch the system's login item, so the default is applied
    // to it separately. An active hold or keep still decides over that default.
    if (coversLoginItem) {
        co_await applyLoginItem(opensAtLogin.defaultValue);
    }
    // The extra step is optional and belongs to the full reset alone; it runs last, after the
    // settings and the login item.
    if (alsoResetAll_ && which == SettingsReset::allSettings) {
        co_await alsoResetAll_();
    }
}

// Removes the display's values and its record before other displays are looked at, so the walk in
// `setExtended` no longer meets the forgotten display among the records.
asio::awaitable<void> SettingsController::forgetDisplay(InstallationID display) {
    co_await store_.removeValuesForDisplay(display);
    co_await peerRecords_.removeRecord(display);
    analytics_.record(AnalyticsEvent::displayForgotten());
    log_.info(LogCategory::settings, "forgot display " + display.uuidString());
    co_await propagation_.apply({RunningSessionSettingChange::DisplayForgotten{display}});
    // Displays that mirrored the forgotten one lose their partner and go back to extended. The
    // second message is sent only when at least one was really switched.
    const bool changed = co_await setExtended(display);
    if (changed) {
        co_await propagation_.apply({RunningSessionSettingChange::MirrorChoicesChanged{}});
    }
}

// MARK: - Waiting values

void SettingsController::start() {
    // Values wait for a display in the computer role alone, and the watch needs a source of
    // display lists.
    if (role_ != Role::computer || displays_ == nullptr) {
        return;
    }
    // Taken now, so no list published after this call is missed; dropped when a watch exists.
    auto stream = std::make_shared<AsyncQueue<std::vector<KnownDisplay>>>(displays_->knownDisplays());
    post([this, stream] {
        // Tested on the strand, so of several `start` calls the first to get here makes the watch
        // and the others change nothing.
        if (waitingValuesHandOver_) {
            return;
        }
        std::weak_ptr<SettingsController*> weak = self_;
        waitingValuesHandOver_ = spawn([weak, lists = std::move(*stream)]() mutable -> asio::awaitable<void> {
            while (auto list = co_await lists.next(asio::use_awaitable)) {
                // An empty list does not end the watch; it goes on to the next list until a
                // display appears.
                if (list->empty()) {
                    continue;
                }
                const InstallationID first = list->front().display.installationID;
                // The lock keeps the cell alive, not the controller, so the address inside must be
                // checked as well: the destructor sets it to null.
                if (auto self = weak.lock(); self && *self) {
                    co_await (*self)->handOverWaitingValues(first);
                }
                // One non-empty list is enough. The waiting values go to the first display in it,
                // and displays that turn up later get none of them.
                co_return;
            }
        });
    });
}

asio::awaitable<bool> SettingsController::isWatchingDisplays() {
    // Tells whether a watch was made, not whether it is still running: the task stays stored after
    // it has handed the values over.
    return onStrand([this] { return waitingValuesHandOver_.has_value(); });
}

// Moves one waiting value to `display` and returns the setting's key if the display took it. With
// V waiting and nothing stored for the display, V is stored there and the key returned; with W
// already stored, W stays and V is dropped. The value has to be read before its entry is removed.
template <SettingValue Value>
asio::awaitable<std::optional<SettingKey>>
SettingsController::handOver(const SettingDefinition<Value, DisplaySettingScope>& definition, InstallationID display) {
    const auto waiting = co_await store_.value<Value>(definition.waitingAddress());
    // The display-less entry goes whatever follows: it waited for the first display only.
    co_await store_.removeValue(definition.waitingAddress());
    // A waiting value equal to the default would change nothing for the display, so it is not
    // written and its key is not reported.
    if (!waiting || *waiting == definition.defaultValue) {
        co_return std::nullopt;
    }
    const auto own = co_await store_.value<Value>(definition.address(display));
    if (own) {
        co_return std::nullopt;  // the display keeps its own value
    }
    co_await store_.setValue(*waiting, definition.address(display));
    co_return definition.key;
}

// GCC 12 takes the frame of this long coroutine, which Asio's frame allocator gets from
// `aligned_alloc` and returns with `free`, for one released by a mismatched `operator delete`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<void> SettingsController::handOverWaitingValues(InstallationID display) {
    std::vector<SettingKey> keys;
    // Collects the keys of the settings that really moved, in the order of the calls below; an
    // empty result leaves no trace. Scale, quality and mirror choices take no part in the
    // hand-over.
    const auto take = [&keys](std::optional<SettingKey> key) {
        if (key) {
            keys.push_back(std::move(*key));
        }
    };
    // Each result is named before it is used: GCC 12 mishandles a temporary awaited inside a call.
    {
        auto key = co_await handOver(SettingsCatalog::prefersThunderbolt(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::allowsNetworkMode(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::encoder(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::colour(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::frameRateCap(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::bitRateLimit(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::lowLatencyMode(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::preferredLink(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::keepsDisplayWhenDisconnected(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::keepsMotionSmooth(), display);
        take(std::move(key));
    }
    {
        auto key = co_await handOver(SettingsCatalog::remembersArrangement(), display);
        take(std::move(key));
    }
    // With nothing moved, neither a log line nor a message follows.
    if (keys.empty()) {
        co_return;
    }
    log_.info(LogCategory::settings,
              display.uuidString() + " takes the Connection and Advanced values kept before any Display");
    // Built in a second pass, after the last move, so that the complete overrides hold every moved
    // value. If encoder and colour both moved, one message with both goes out instead of a first
    // one that lacks the colour.
    std::vector<RunningSessionSettingChange> changes;
    for (const auto& key : keys) {
        auto change = co_await displayChange(key, display);
        keepChangeOnce(changes, std::move(change));
    }
    for (auto& change : changes) {
        co_await propagation_.apply(std::move(change));
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// MARK: - Open at login

asio::awaitable<OpenAtLoginStatus> SettingsController::shownStatus(LoginItemStatus status) {
    switch (status) {
    case LoginItemStatus::enabled:
        co_return OpenAtLoginStatus::enabled();
    case LoginItemStatus::disabled:
        co_return OpenAtLoginStatus::disabled();
    case LoginItemStatus::requiresApproval:
        co_return OpenAtLoginStatus::requiresApproval();
    case LoginItemStatus::notSupported:
        co_return OpenAtLoginStatus::unsupported();
    case LoginItemStatus::needsInstalledPlace:
        break;
    }
    // Without a mover no move can be carried out, so the state is shown but nothing is offered.
    if (applicationMover_ == nullptr) {
        co_return OpenAtLoginStatus::needsInstalledPlace(false);
    }
    const bool installedCopy = co_await applicationMover_->isAlreadyInInstalledPlace();
    // Read after the suspension above, so that it reflects a move begun in the meantime. During a
    // move the status stays the same but its offer is false.
    const bool offer = !isMovingApplication_;
    co_return installedCopy ? OpenAtLoginStatus::needsReopening(offer) : OpenAtLoginStatus::needsInstalledPlace(offer);
}

// Adds the last problem to a status for as long as that status is the one it was recorded with. A
// failure to turn on, recorded at disabled, shows while the item stays disabled; once it reads
// enabled the problem is dropped for good and does not return with a later disabled. The
// comparison includes the offer flags, so a changed `canMove` or `canReopen` drops it too.
OpenAtLoginState SettingsController::attachIssue(OpenAtLoginStatus shown) {
    if (openAtLoginIssue_ && openAtLoginIssue_->leftStatus == shown) {
        return {std::move(shown), openAtLoginIssue_->problem};
    }
    openAtLoginIssue_.reset();
    return {std::move(shown), std::nullopt};
}

asio::awaitable<OpenAtLoginState> SettingsController::openAtLogin() {
    return onStrand([this] { return openAtLoginOnStrand(); });
}

// Runs on the strand already, for `openAtLogin` and for a finished move. It reads without storing:
// unlike `followLoginItem`, it leaves the setting as it is even if the system's item differs.
asio::awaitable<OpenAtLoginState> SettingsController::openAtLoginOnStrand() {
    const auto status = co_await loginItems_.status();
    auto shown = co_await shownStatus(status);
    auto state = attachIssue(std::move(shown));
    state.held = co_await loginItems_.entryHold();
    co_return state;
}

asio::awaitable<OpenAtLoginState> SettingsController::applyLoginItem(bool wanted) {
    return onStrand([this, wanted] { return applyLoginItemOnStrand(wanted); });
}

asio::awaitable<OpenAtLoginState> SettingsController::applyLoginItemOnStrand(bool wanted) {
    // The hold outranks the keep, and the keep outranks the wish. With `wanted` false and the keep
    // on, the target is true; with the hold on as well, it is false.
    const bool target = (wanted || isOpenAtLoginKept_) && !isOpenAtLoginHeld_;
    const auto status = co_await loginItems_.status();
    const auto held = co_await loginItems_.entryHold();
    bool changes = false;
    switch (held ? LoginItemStatus::notSupported : status) { // a held entry is changed by nobody here
    case LoginItemStatus::enabled:
        // An item of another copy of the program is made this copy's by turning it on.
        changes = !target || co_await loginItems_.opensAnotherCopy();
        break;
    // The item is already registered and waits for the user's consent, so asking for it again
    // would add nothing; turning it off is still a change.
    case LoginItemStatus::requiresApproval:
        changes = !target;
        break;
    case LoginItemStatus::disabled:
        changes = target;
        break;
    case LoginItemStatus::notSupported:
    case LoginItemStatus::needsInstalledPlace:
        break;
    }
    if (!changes) {
        // Even without a change the setting is brought into line with the item. This takes the
        // status as read, not the replacement the switch uses for a held entry.
        co_await storeWhatTheLoginItemSays(status);
        auto shown = co_await shownStatus(status);
        auto state = attachIssue(std::move(shown));
        state.held = held;
        co_return state;
    }
    try {
        co_await loginItems_.setOpensAtLogin(target);
    } catch (const LoginItemError& error) {
        log_.warning(LogCategory::settings, std::string("open at login could not change to ") +
                                                (target ? "true" : "false") + ": " +
                                                std::string(toToken(error.which())));
    }
    // Read again because the item may end up in a state other than the target.
    const auto after = co_await loginItems_.status();
    auto shown = co_await shownStatus(after);
    std::optional<OpenAtLoginProblem> problem;
    // Turning on counts as failed only if the item is still disabled: one that requires approval
    // has been registered and is no problem. Turning off counts as failed for both enabled and
    // requires approval, since the request still stands in either.
    if (target && after == LoginItemStatus::disabled) {
        problem = OpenAtLoginProblem::notTurnedOn;
    } else if (!target && (after == LoginItemStatus::enabled || after == LoginItemStatus::requiresApproval)) {
        problem = OpenAtLoginProblem::notTurnedOff;
    }
    if (problem) {
        // The status is copied into the issue, as it is moved into the result further down. Later
        // reads compare with this copy.
        openAtLoginIssue_ = OpenAtLoginIssue{*problem, shown};
    } else {
        openAtLoginIssue_.reset();
    }
    co_await storeWhatTheLoginItemSays(after);
    // `held` stays absent here, which is right: a held entry makes `changes` false and returns
    // earlier.
    co_return OpenAtLoginState{std::move(shown), problem};
}

asio::awaitable<OpenAtLoginState> SettingsController::followLoginItem() {
    return onStrand([this]() -> asio::awaitable<OpenAtLoginState> {
        // The system's item leads and the setting follows: if the user turned the item off in the
        // desktop's own settings, the stored value becomes false here. The item itself is not
        // changed.
        const auto status = co_await loginItems_.status();
        co_await storeWhatTheLoginItemSays(status);
        auto shown = co_await shownStatus(status);
        auto state = attachIssue(std::move(shown));
        state.held = co_await loginItems_.entryHold();
        co_return state;
    });
}

asio::awaitable<void> SettingsController::storeWhatTheLoginItemSays(LoginItemStatus status) {
    // While the item is held off or kept on, it says what the hold wants, not the person.
    if (isOpenAtLoginHeld_ || isOpenAtLoginKept_) {
        co_return;
    }
    // Stays empty when the status says nothing about the person's wish, and the setting is then
    // left alone.
    std::optional<bool> opens;
    switch (status) {
    case LoginItemStatus::enabled:
    case LoginItemStatus::requiresApproval:
        // An item that waits for approval was asked for, so it counts as wanted, as in
        // `OpenAtLoginStatus::isRequested`.
        opens = true;
        break;
    case LoginItemStatus::disabled:
        opens = false;
        break;
    case LoginItemStatus::notSupported:
    case LoginItemStatus::needsInstalledPlace:
        // No item to agree with: the setting keeps the person's wish for a copy that can have one.
        break;
    }
    const auto& opensAtLogin = SettingsCatalog::opensAtLogin();
    // Writes only on a difference, so following an item that already agrees causes no write.
    if (opens && *opens != co_await value(opensAtLogin)) {
        co_await set(*opens, opensAtLogin);
    }
}

asio::awaitable<OpenAtLoginState> SettingsController::moveToInstalledPlace() {
    return onStrand([this] { return moveOnStrand(); });
}

asio::awaitable<OpenAtLoginState> SettingsController::moveOnStrand() {
    const auto status = co_await loginItems_.status();
    // A move needs a mover, no other move under way and a program outside its installed place.
    // Otherwise the call only reports the current state, along with a problem that still applies.
    if (applicationMover_ == nullptr || isMovingApplication_ || status != LoginItemStatus::needsInstalledPlace) {
        auto shown = co_await shownStatus(status);
        co_return attachIssue(std::move(shown));
    }
    // Tested and set with no suspension between: a second move meanwhile only reads the state.
    isMovingApplication_ = true;
    std::optional<ApplicationMoveFailure> failure;
    try {
        co_await applicationMover_->moveToInstalledPlace();
    } catch (const ApplicationMoveError& error) {
        failure = error.which();
    }
    // On success the earlier problem is dropped, and the state returned offers no further move,
    // because `isMovingApplication_` is still true when it is read.
    if (!failure) {
        // Stays set: the program hands over to the moved copy, so no second move is offered.
        openAtLoginIssue_.reset();
        analytics_.record(AnalyticsEvent::movedToInstalledPlace());
        co_return co_await openAtLoginOnStrand();
    }
    // Must be cleared before the status is built below. The issue keeps that status, and later
    // reads offer the move again; had the flag still been set, the kept status would hold a false
    // offer, differ from the next read and lose the problem at once.
    isMovingApplication_ = false;
    log_.warning(LogCategory::settings,
                 "the program could not move to its installed place: " + std::string(toToken(*failure)));
    const auto after = co_await loginItems_.status();
    auto shown = co_await shownStatus(after);
    OpenAtLoginProblem problem = OpenAtLoginProblem::notReopened;
    // Translates the mover's reason into the problem the settings show; each reason has its own,
    // so the person learns which step went wrong.
    switch (*failure) {
    case ApplicationMoveFailure::anotherCopyRunning:
        problem = OpenAtLoginProblem::anotherCopyOpen;
        break;
    case ApplicationMoveFailure::notCopied:
        problem = OpenAtLoginProblem::notMoved;
        break;
    case ApplicationMoveFailure::notReopened:
        problem = OpenAtLoginProblem::notReopened;
        break;
    }
    openAtLoginIssue_ = OpenAtLoginIssue{problem, shown};
    co_return OpenAtLoginState{std::move(shown), problem};
}

asio::awaitable<void> SettingsController::keepOpenAtLogin(bool keep) {
    return onStrand([this, keep]() -> asio::awaitable<void> {
        // A repeated call with the same value ends here, without touching the login item.
        if (keep == isOpenAtLoginKept_) {
            co_return;
        }
        isOpenAtLoginKept_ = keep;
        // The stored value is still the person's own wish, since `storeWhatTheLoginItemSays`
        // writes nothing during a keep. With false stored, keeping turns the item on and leaves
        // false in place; ending the keep then gives the target false and turns the item off
        // again.
        const bool wanted = co_await value(SettingsCatalog::opensAtLogin());
        co_await applyLoginItemOnStrand(wanted);
    });
}

asio::awaitable<void> SettingsController::holdOpenAtLogin(bool held) {
    return onStrand([this, held]() -> asio::awaitable<void> {
        if (held == isOpenAtLoginHeld_) {
            co_return;
        }
        // Set before the item is applied, because `applyLoginItemOnStrand` reads the flag for its
        // target and to protect the stored wish. With true stored, a hold turns the item off while
        // true stays stored, and the end of the hold turns it on again.
        isOpenAtLoginHeld_ = held;
        const bool wanted = co_await value(SettingsCatalog::opensAtLogin());
        co_await applyLoginItemOnStrand(wanted);
    });
}

// MARK: - Diagnostics

template <SettingValue Value>
asio::awaitable<void> SettingsController::appendField(std::vector<DiagnosticsField>& fields,
                                                      const SettingDefinition<Value, DisplaySettingScope>& definition,
                                                      const PeerRecord& record) {
    // A display is labelled by its name, or by its identifier when the record has no name.
    const std::string label = record.name ? *record.name : record.peer.uuidString();
    const Value resolved = co_await value(definition, record.peer);
    // The label follows the setting's key after an "@", which tells apart the values of one
    // setting on displays with different labels. The value is the resolved one, so a display
    // without a choice of its own is listed as well.
    fields.push_back(DiagnosticsField{definition.key.rawValue() + "@" + label, displayDiagnosticsText(resolved)});
}

// GCC 12 takes the frame of this long coroutine, which Asio's frame allocator gets from
// `aligned_alloc` and returns with `free`, for one released by a mismatched `operator delete`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<std::vector<DiagnosticsField>> SettingsController::diagnosticsFields() {
    auto fields = co_await roleSettings_.diagnosticsFields();
    // The other role has no per-display values to add, so the role's own fields are the whole
    // answer.
    if (role_ != Role::computer) {
        co_return fields;
    }
    // The displays come from the peer records, so a forgotten display is not listed. Fields are
    // grouped by display, in the order of the records, after the role's own fields.
    const auto records = co_await peerRecords_.allRecords();
    for (const auto& record : records) {
        co_await appendField(fields, SettingsCatalog::prefersThunderbolt(), record);
        co_await appendField(fields, SettingsCatalog::allowsNetworkMode(), record);
        co_await appendField(fields, SettingsCatalog::encoder(), record);
        co_await appendField(fields, SettingsCatalog::colour(), record);
        co_await appendField(fields, SettingsCatalog::frameRateCap(), record);
        co_await appendField(fields, SettingsCatalog::bitRateLimit(), record);
        co_await appendField(fields, SettingsCatalog::lowLatencyMode(), record);
        co_await appendField(fields, SettingsCatalog::preferredLink(), record);
        co_await appendField(fields, SettingsCatalog::keepsDisplayWhenDisconnected(), record);
        co_await appendField(fields, SettingsCatalog::keepsMotionSmooth(), record);
        co_await appendField(fields, SettingsCatalog::remembersArrangement(), record);
    }
    co_return fields;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace ov
