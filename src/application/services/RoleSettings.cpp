/*
 * Resets groups of settings and lists the running role's global ones for diagnostics. A reset
 * chooses its entries, clears them from the store, reports to analytics and the log, and only then
 * lets running state follow. Each step is awaited in turn, so a removal that throws leaves nothing
 * announced.
 */
#include "application/services/RoleSettings.h"

#include "core/settings/SettingsCatalog.h"

#include <algorithm>
#include <unordered_set>

namespace ov {

asio::awaitable<void> RoleSettings::followReset(const std::vector<SettingDescriptor>& entries) {
    bool displayValuesReset = false;
    for (const auto& entry : entries) {
        // Only live settings reach running state here; a setting with another timing is cleared
        // from the store without a call to either target.
        if (entry.changeTiming != SettingChangeTiming::live) {
            continue;
        }
        // Per-display entries raise one flag, so five of them still lead to a single notice after
        // the loop, while each global entry is applied on its own.
        if (entry.scope != SettingScope::global) {
            displayValuesReset = true;
        } else if (auto effect = live_settings::defaultEffectOf(live_, entry.key)) {
            co_await std::move(*effect);
        }
    }
    if (displayValuesReset) {
        co_await propagation_.apply({RunningSessionSettingChange::DisplayValuesReset{}});
    }
}

asio::awaitable<std::vector<SettingDescriptor>> RoleSettings::reset(SettingsReset kind) {
    std::vector<SettingDescriptor> chosen;
    if (kind == SettingsReset::allSettings) {
        const auto all = SettingsCatalog::all();
        chosen.assign(all.begin(), all.end());
    } else {
        for (const auto& descriptor : SettingsCatalog::descriptors(role_)) {
            if (covers(kind, descriptor)) {
                chosen.push_back(descriptor);
            }
        }
    }
    // The set merges repeated keys for the store call; `chosen` stays intact because its order is
    // what the caller gets back.
    std::unordered_set<SettingKey> keys;
    for (const auto& descriptor : chosen) {
        keys.insert(descriptor.key);
    }
    co_await store_.removeValues(std::move(keys));
    analytics_.record(AnalyticsEvent::settingChanged(SettingChange::reset(kind)));
    log_.info(LogCategory::settings, "reset " + std::string(toToken(kind)));

    // A full reset also clears settings this role does not own. Running state follows just the
    // owned ones, yet the caller receives them all.
    std::vector<SettingDescriptor> owned;
    std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(owned),
                 [this](const SettingDescriptor& descriptor) { return includes(descriptor.owner, role_); });
    co_await followReset(owned);
    co_return chosen;
}

namespace {

// The value arrives already read, so a setting the role does not own is read from the store and
// then left out.
template <class Value>
void addField(std::vector<DiagnosticsField>& fields, Role role, const SettingDefinition<Value, GlobalSettingScope>& definition,
              const Value& value) {
    if (includes(definition.owner, role)) {
        fields.push_back({definition.key.rawValue(), settingValueText(value)});
    }
}

} // namespace

asio::awaitable<std::vector<DiagnosticsField>> RoleSettings::diagnosticsFields() {
    std::vector<DiagnosticsField> fields;
    // The order of these calls is the order of the fields in the summary.
    addField(fields, role_, SettingsCatalog::opensAtLogin(), co_await value(SettingsCatalog::opensAtLogin()));
    addField(fields, role_, SettingsCatalog::showsMenuBarItem(), co_await value(SettingsCatalog::showsMenuBarItem()));
    addField(fields, role_, SettingsCatalog::listeningPort(), co_await value(SettingsCatalog::listeningPort()));
    addField(fields, role_, SettingsCatalog::showsStatisticsOverlay(), co_await value(SettingsCatalog::showsStatisticsOverlay()));
    addField(fields, role_, SettingsCatalog::stageLayout(), co_await value(SettingsCatalog::stageLayout()));
    addField(fields, role_, SettingsCatalog::showsMenuStatistics(), co_await value(SettingsCatalog::showsMenuStatistics()));
    addField(fields, role_, SettingsCatalog::logVerbosity(), co_await value(SettingsCatalog::logVerbosity()));
    co_return fields;
}

} // namespace ov
