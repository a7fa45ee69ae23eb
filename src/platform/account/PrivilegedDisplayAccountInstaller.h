#pragma once

#include "platform/account/DisplayAccountScript.h"
#include "platform/commands/AdministratorBatchRunner.h"
#include "ports/account/DisplayAccountPorts.h"

#include <asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class ClockService;
class LogSink;

/// This copy of the program as the set-up batch needs it: the identifier its agent label comes
/// from, its executable's name, the account picture, and the account that runs the set-up (it
/// joins the sharing group).
struct DisplayAccountScripts {
    /// The account's picture, beside the installed program's manifest (share/orvane), when it has one.
    static constexpr const char* pictureFileName = "Display Account Picture.png";

    std::string bundleIdentifier;
    std::string executableName;
    std::optional<std::string> picture;
    std::optional<AccountShortName> sharingAccount;

    /// The running program's own facts.
    static DisplayAccountScripts main();
    /// Throws `AdministratorScript::Failure`.
    std::string render(const DisplayAccountSetUp& plan, const DisplayAccountPassword& password,
                       const std::optional<std::filesystem::path>& progressFile) const;
};

/// Sets the Display account up and removes it, each as one administrator batch. A set-up draws a
/// fresh password (never logged: the logged copy of the batch shows "<pw>"), reports every step
/// the batch begins through a progress file of its own, and removes that file whatever happens.
/// A batch that cannot be written is `failedAndUndone` (nothing ran); the runner's failures pass
/// through unchanged.
class PrivilegedDisplayAccountInstaller final : public DisplayAccountInstaller {
public:
    /// `runner`, `log` and `clock` outlive the installer.
    PrivilegedDisplayAccountInstaller(AdministratorBatchRunner& runner, DisplayAccountScripts scripts,
                                      std::function<DisplayAccountPassword()> makePassword, LogSink& log,
                                      asio::any_io_executor executor, ClockService& clock,
                                      std::filesystem::path progressFolder);

    asio::awaitable<void> setUp(DisplayAccountSetUp plan, const PrivilegedPrompt& prompt,
                                std::function<void(DisplayAccountSetUpProgress)> progress) override;
    asio::awaitable<void> stop(DisplayAccountRestore restore, const PrivilegedPrompt& prompt) override;

    /// The batch as it may be logged: the password and its Base64 form shown as "<pw>".
    static std::string masked(std::string batch, const std::string& password);
    /// The user's runtime folder (private to the user), else the temporary folder.
    static std::filesystem::path defaultProgressFolder();

private:
    AdministratorBatchRunner& runner_;
    DisplayAccountScripts scripts_;
    std::function<DisplayAccountPassword()> makePassword_;
    LogSink& log_;
    asio::any_io_executor executor_;
    ClockService& clock_;
    std::filesystem::path progressFolder_;
};

} // namespace ov
