#pragma once

#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/AnalyticsUserProperties.h"
#include "core/analytics/SettingChange.h"
#include "core/link/LinkKind.h"
#include "core/peer/AppVersion.h"
#include "core/peer/Role.h"
#include "ports/system/Diagnostics.h"
#include "ports/system/PermissionPorts.h"

#include <asio/awaitable.hpp>

#include <optional>

namespace ov {

/// The application's one analytics front: every service that reports something holds the same
/// instance. It forwards events to the recorder port and adds screen views, setting changes made
/// from a definition and its new value, and the user properties of the role and this machine.
///
/// Promises: no state changes after construction and no lock is taken, so every operation may be
/// called from any thread; recording returns as soon as the recorder has taken the event; nothing
/// fails toward the caller. The recorder and the provider must outlive the front.
class ProductAnalytics {
public:
    ProductAnalytics(AnalyticsRecorder& recorder, SystemInformationProvider& systemInformation, AppVersion appVersion,
                     DeviceKind device)
        : recorder_(recorder), systemInformation_(systemInformation), appVersion_(std::move(appVersion)), device_(device) {}

    void record(const AnalyticsEvent& event) { recorder_.record(event); }

    void screenAppeared(AnalyticsScreen screen) { record(AnalyticsEvent::screenAppeared(screen)); }

    /// Records the change unless the setting is one analytics does not report.
    template <SettingValue Value, SettingScopeKind Scope>
    void settingChanged(const SettingDefinition<Value, Scope>& definition, const Value& value) {
        if (auto change = SettingChange::made(definition, value)) {
            record(AnalyticsEvent::settingChanged(std::move(*change)));
        }
    }

    /// Sets the user properties from the role (none clears it) and this machine's facts.
    asio::awaitable<void> identify(std::optional<Role> role);

private:
    AnalyticsRecorder& recorder_;
    SystemInformationProvider& systemInformation_;
    const AppVersion appVersion_;
    const DeviceKind device_;
};

} // namespace ov
