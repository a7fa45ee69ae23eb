#pragma once

#include "core/account/DisplayAccountFacts.h"
#include "core/account/DisplayAccountNames.h"
#include "core/account/DisplayAccountPlan.h"
#include "core/account/DisplayAccountRecord.h"
#include "core/account/DisplayAccountStatus.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>

namespace ov {

struct PrivilegedPrompt;

class DisplayAccountReader {
public:
    virtual ~DisplayAccountReader() = default;
    /// Reads the record file now: stored, absent, or a file that gave no record.
    virtual asio::awaitable<DisplayAccountRecordReading> record() = 0;
    virtual asio::awaitable<CurrentUserFacts> currentUser() = 0;
    /// Everything the set-up plan and its blockers depend on, read now.
    virtual asio::awaitable<DisplayAccountFacts> facts() = 0;
};


class DisplayAccountInstaller {
public:
    virtual ~DisplayAccountInstaller() = default;
    /// Creates or replaces the account in one administrator batch; `progress` tells the step the
    /// batch began last. Throws `DisplayAccountChangeError`.
    virtual asio::awaitable<void> setUp(DisplayAccountSetUp plan, const PrivilegedPrompt& prompt,
                                        std::function<void(DisplayAccountSetUpProgress)> progress) = 0;
    /// Removes the account and restores what the set-up changed. Throws `DisplayAccountChangeError`.
    virtual asio::awaitable<void> stop(DisplayAccountRestore restore, const PrivilegedPrompt& prompt) = 0;
};

using KioskPreferenceError = AccountAdapterError<KioskPreferenceFailure>;
using ScreenLockError = AccountAdapterError<ScreenLockFailure>;

class KioskPreferences {
public:
    virtual ~KioskPreferences() = default;
    /// Throws `KioskPreferenceError` (`notWritten`).
    virtual asio::awaitable<void> showWallpaper() = 0;
    /// From the next login on; throws `KioskPreferenceError` when not saved or not read back as written.
    virtual asio::awaitable<void> hideMacOS() = 0;
    /// None when the preferences cannot be read.
    virtual asio::awaitable<std::optional<bool>> isMacOSHidden() = 0;
};

class ScreenLockSetting {
public:
    virtual ~ScreenLockSetting() = default;
    /// None when the system does not tell.
    virtual asio::awaitable<std::optional<bool>> isOff() = 0;
    /// Throws `ScreenLockError` (`noKey`, `refused`).
    virtual asio::awaitable<void> turnOff() = 0;
};

class SessionLogOut {
public:
    virtual ~SessionLogOut() = default;
    /// True when the request was delivered.
    virtual asio::awaitable<bool> logOut() = 0;
};

} // namespace ov
