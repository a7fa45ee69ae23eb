#include "platform/account/PrivilegedDisplayAccountInstaller.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "platform/commands/AdministratorScript.h"
#include "wire/text/Base64.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace ov {
namespace privileged_installer {
namespace {

void replaceAll(std::string& text, const std::string& what, std::string_view with) {
    for (auto at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

} // namespace
} // namespace privileged_installer

std::string PrivilegedDisplayAccountInstaller::masked(std::string batch, const std::string& password) {
    if (password.empty()) {
        return batch;
    }
    const std::vector<std::uint8_t> bytes(password.begin(), password.end());
    privileged_installer::replaceAll(batch, wire::Base64::encode(bytes), "<pw>");
    privileged_installer::replaceAll(batch, password, "<pw>");
    return batch;
}

DisplayAccountScripts DisplayAccountScripts::main() {
    DisplayAccountScripts scripts;
    scripts.bundleIdentifier = "app.orvane.Orvane";
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        scripts.executableName = executable.filename().string();
        const auto picture = executable.parent_path().parent_path() / "share" / "orvane" / pictureFileName;
        if (std::filesystem::is_regular_file(picture, error)) {
            scripts.picture = picture.string();
        }
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_uid != 0) {
        scripts.sharingAccount = AccountShortName::make(found->pw_name);
    }
    return scripts;
}

std::string DisplayAccountScripts::render(const DisplayAccountSetUp& plan, const DisplayAccountPassword& password,
                                          const std::optional<std::filesystem::path>& progressFile) const {
    DisplayAccountScript::SetUpInputs inputs{plan, password, bundleIdentifier, executableName, picture, std::nullopt,
                                            sharingAccount};
    if (progressFile) {
        inputs.progressFile = progressFile->string();
    }
    return DisplayAccountScript::setUp(inputs);
}

PrivilegedDisplayAccountInstaller::PrivilegedDisplayAccountInstaller(
    AdministratorBatchRunner& runner, DisplayAccountScripts scripts,
    std::function<DisplayAccountPassword()> makePassword, LogSink& log, asio::any_io_executor executor,
    ClockService& clock, std::filesystem::path progressFolder)
    : runner_(runner), scripts_(std::move(scripts)), makePassword_(std::move(makePassword)), log_(log),
      executor_(std::move(executor)), clock_(clock), progressFolder_(std::move(progressFolder)) {}

std::filesystem::path PrivilegedDisplayAccountInstaller::defaultProgressFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    return std::filesystem::temp_directory_path();
}

asio::awaitable<void> PrivilegedDisplayAccountInstaller::setUp(DisplayAccountSetUp plan, const PrivilegedPrompt& prompt,
                                                               std::function<void(DisplayAccountSetUpProgress)> progress) {
    if (!scripts_.picture) {
        log_.warning(LogCategory::app, "The account picture is skipped: this copy has no image for it");
    }
    const auto progressFile = SetUpProgressFile::create(progressFolder_);
    if (!progressFile) {
        log_.warning(LogCategory::app,
                     "The setup's progress file could not be made, so its rows are checked only when it ends");
    }
    std::optional<std::filesystem::path> progressPath;
    if (progressFile) {
        progressPath = progressFile->path();
    }
    const auto password = plan.usesEmptyPassword ? *DisplayAccountPassword::make("") : makePassword_();
    std::string batch;
    std::string logged;
    try {
        batch = scripts_.render(plan, password, progressPath);
        // The logged copy has the password's place marked: never the password, nor its encoding.
        logged = masked(batch, password.text());
    } catch (const AdministratorScript::Failure& failure) {
        log_.error(LogCategory::app, "The setup batch could not be written: " + failure.text());
        if (progressFile) {
            progressFile->remove();
        }
        throw DisplayAccountChangeError(DisplayAccountChangeFailure::failedAndUndone);
    }
    std::optional<Task<void>> watcher;
    if (progressFile) {
        watcher.emplace(progressFile->watch(executor_, clock_, std::move(progress)));
    }
    std::exception_ptr failure;
    try {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = runner_.run({std::move(batch), std::move(logged), password.text()}, prompt);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    watcher.reset();
    if (progressFile) {
        progressFile->remove();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> PrivilegedDisplayAccountInstaller::stop(DisplayAccountRestore restore, const PrivilegedPrompt& prompt) {
    std::string batch;
    try {
        batch = DisplayAccountScript::stop(restore);
    } catch (const AdministratorScript::Failure& failure) {
        log_.error(LogCategory::app, "The stop batch could not be written: " + failure.text());
        throw DisplayAccountChangeError(DisplayAccountChangeFailure::failedAndUndone);
    }
    auto running = runner_.run({batch, batch, std::nullopt}, prompt);
    co_await std::move(running);
}

} // namespace ov
