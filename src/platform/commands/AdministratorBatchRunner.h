#pragma once

#include "core/account/AdministratorBatchTranscript.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/concurrency/SerialTasks.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "ports/system/SystemCommand.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class ClockService;

/// The one place that runs a privileged change: one administrator batch, run once by `/bin/sh` as
/// the administrator behind the desktop's administrator prompt (`pkexec /bin/sh -s`, the batch on
/// standard input, so no value of it is ever in an argument list). Its marker lines become a
/// transcript, which is logged with the secret shown as "<pw>", and the reply becomes success or
/// one `DisplayAccountChangeFailure`.
///
/// Promises: the batches of one runner run one after another, so one owner never shows two prompts
/// at once; once submitted a batch runs to its end even when the caller is cancelled. A dismissed
/// prompt is `cancelled`; a copy whose program file others may change gets no prompt (`damaged`).
/// Every line goes to the log category `app`.
class AdministratorBatchRunner {
public:
    struct Script {
        std::string text;    // the batch exactly as run (it may hold the password)
        std::string logged;  // the form written to the log in a dry run, the password as "<pw>"
        std::optional<std::string> secret;
        friend bool operator==(const Script&, const Script&) = default;
    };
    /// Runs a batch as the administrator and answers what it did.
    using Executor = std::function<asio::awaitable<AdministratorBatchReply>(std::string batch)>;

    /// pkexec's status when the person dismissed its prompt, and when it could not get the right.
    static constexpr int pkexecDismissed = 126;
    static constexpr int pkexecRefused = 127;

    /// `log` outlives the runner.
    AdministratorBatchRunner(asio::any_io_executor where, bool dryRun, LogSink& log,
                             Executor executor = pkexecExecutor(), std::function<bool()> isIntact = programIsIntact);

    /// Throws `DisplayAccountChangeError`. The prompt's words cannot be handed to pkexec, which
    /// shows its own; they are logged so the reason stays on record.
    asio::awaitable<void> run(Script script, PrivilegedPrompt prompt);

    /// `pkexec /bin/sh -s` with the batch on standard input.
    static Executor pkexecExecutor();
    /// The invocation that runs `batch` through the given privilege program (pkexec, or a test's
    /// stand-in) as `program /bin/sh -s`.
    static CommandInvocation shellInvocation(std::string batch, std::string program = pkexecPath,
                                             std::vector<std::string> before = {});
    /// What pkexec's end means: status 0 the batch's output; the dismissed status the cancelled
    /// reply; any other status an error carrying everything printed.
    static AdministratorBatchReply replyOf(const SystemCommandOutput& output);
    /// Why pkexec gave no right, where it said so and the batch never ran: its refusal status with
    /// polkit's words for a missing authentication agent, or for any other refusal (this account
    /// not allowed, the password wrong).
    static std::optional<PrivilegeRefusal> refusalOf(const AdministratorBatchReply& reply);
    /// The administrator prompt's program, run by its full path.
    static constexpr const char* pkexecPath = "/usr/bin/pkexec";
    /// Whether the prompt's program is installed (and may be run).
    static bool pkexecIsInstalled();
    /// True unless this program's file may be changed by someone other than its owner and root.
    static bool programIsIntact();

private:
    void report(const AdministratorBatchReply& reply, const std::optional<std::string>& secret);

    SerialTasks batches_;
    bool dryRun_;
    LogSink& log_;
    Executor executor_;
    std::function<bool()> isIntact_;
};

/// The file into which a running set-up batch appends the number of each step it begins. It is made
/// by this program (never by the batch) in a folder of its own, and read without ever following a
/// symbolic link: a file replaced by a link, or by anything but a regular file, reads as no step.
class SetUpProgressFile {
public:
    /// Makes a new empty file in `folder` (which must exist); none when it cannot be made.
    static std::optional<SetUpProgressFile> create(const std::filesystem::path& folder);
    explicit SetUpProgressFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return path_; }
    /// The last line that is a whole decimal number; none when there is none or the file cannot be
    /// read as a regular file.
    std::optional<std::int64_t> lastStep() const;
    void remove() const;
    /// Every 250 ms until cancelled: reports the last step when it differs from the one reported
    /// last (the first one read is always reported).
    Task<void> watch(asio::any_io_executor executor, ClockService& clock,
                     std::function<void(DisplayAccountSetUpProgress)> report) const;

private:
    std::filesystem::path path_;
};

} // namespace ov
