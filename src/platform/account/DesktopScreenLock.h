#pragma once

#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/SystemCommand.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace ov {

class LogSink;

/// The Display account's screen lock as the desktop's own setting (the screen saver's lock
/// switch). It is turned off only with the account's password read from its key file, the file
/// the set-up wrote and nothing else: a key that is missing or not exactly a generated password
/// turns nothing off. Lines go to the log category `app` and never hold the password.
class DesktopScreenLock final : public ScreenLockSetting {
public:
    /// `runner` and `log` outlive the lock.
    DesktopScreenLock(std::filesystem::path keyFile, SystemCommandRunning& runner, LogSink& log);

    /// The key file of this account's home folder.
    static std::filesystem::path defaultKeyFile();

    asio::awaitable<std::optional<bool>> isOff() override;
    asio::awaitable<void> turnOff() override;

private:
    std::filesystem::path keyFile_;
    SystemCommandRunning& runner_;
    LogSink& log_;
};

} // namespace ov
