/*
 * Sends a shell batch through the administrator prompt and turns its exit status and printed text
 * into log lines and either a normal return or an exception. `run` tests for a dry run and then
 * the program file before handing the text to the executor, and it logs the reply before throwing,
 * so a failed batch still leaves its transcript. "OVSTEP:" in the printed text tells a batch that
 * began from one that never did. Separately, a progress file gives the step numbers to a polling
 * task while a batch is running.
 */
#include "platform/commands/AdministratorBatchRunner.h"

#include "core/concurrency/ClockService.h"
#include "platform/commands/SystemCommandRunner.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <random>

namespace ov {
namespace batch_runner {
namespace {

constexpr std::size_t progressReadLimit = 64 * 1024;

// Whole seconds, rounded down (2.9 s gives 2), on a clock that changes to the wall time do not
// affect.
std::int64_t elapsedSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
}

std::string withSecretHidden(std::string text, const std::optional<std::string>& secret) {
    if (!secret || secret->empty()) {
        return text;
    }
    // The search resumes 4 characters on, the length of "<pw>", so the mask itself is never
    // searched. With the secret "p", "up" becomes "u<pw>" and the search goes on from index 5;
    // starting again at index 1 would find the "p" of the mask without end. An empty secret
    // matches everywhere, hence the early return.
    for (auto at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + 4)) {
        text.replace(at, secret->size(), "<pw>");
    }
    return text;
}

} // namespace
} // namespace batch_runner

AdministratorBatchRunner::AdministratorBatchRunner(asio::any_io_executor where, bool dryRun, LogSink& log,
                                                   Executor executor, std::function<bool()> isIntact)
    : batches_(std::move(where)), dryRun_(dryRun), log_(log), executor_(std::move(executor)),
      isIntact_(std::move(isIntact)) {}

CommandInvocation AdministratorBatchRunner::shellInvocation(std::string batch, std::string program,
                                                            std::vector<std::string> before) {
    CommandInvocation invocation;
    invocation.executable = std::move(program);
    // `before` lands between the program and the shell, as the program's own options: {"-x"} gives
    // `program -x /bin/sh -s`. The `-s` makes the shell read its commands from standard input.
    invocation.arguments = std::move(before);
    invocation.arguments.emplace_back("/bin/sh");
    invocation.arguments.emplace_back("-s");
    invocation.timeout = std::nullopt;  // the prompt waits for the person
    invocation.standardInput = std::move(batch);
    return invocation;
}

AdministratorBatchReply AdministratorBatchRunner::replyOf(const SystemCommandOutput& output) {
    auto printed = SystemCommandOutput::decoded(output.standardOutput);
    if (!output.standardError.empty()) {
        // Keeps the first line of standard error from joining an unfinished last line of output:
        // "a" and "b" become "a\nb", so a marker still starts its own line.
        if (!printed.empty() && printed.back() != '\n') {
            printed.push_back('\n');
        }
        printed += SystemCommandOutput::decoded(output.standardError);
    }
    if (output.status == 0) {
        return {AdministratorBatchReply::Output{std::move(printed)}};
    }
    // Given its own number so that `report` can log a dismissed prompt as a cancellation, not as a
    // failed batch.
    if (output.status == pkexecDismissed) {
        return {AdministratorBatchReply::Error{AdministratorBatchReply::Error::cancelledNumber, std::move(printed)}};
    }
    return {AdministratorBatchReply::Error{output.status, std::move(printed)}};
}

AdministratorBatchRunner::Executor AdministratorBatchRunner::pkexecExecutor() {
    return [](std::string batch) -> asio::awaitable<AdministratorBatchReply> {
        try {
            // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
            auto invocation = shellInvocation(std::move(batch));
            const auto output = co_await SystemCommandRunner::execute(std::move(invocation), {}, false);
            co_return replyOf(output);
        } catch (const SystemCommandError&) {
            // Nothing ran: the log says why, and "not installed" is the usual one.
            co_return AdministratorBatchReply{AdministratorBatchReply::Error{
                0, pkexecIsInstalled() ? std::string("pkexec could not be started")
                                       : std::string("pkexec is not installed (") + pkexecPath + ")"}};
        }
    };
}

std::optional<PrivilegeRefusal> AdministratorBatchRunner::refusalOf(const AdministratorBatchReply& reply) {
    const auto* error = std::get_if<AdministratorBatchReply::Error>(&reply.value);
    // A shell also ends with 127 when a command is not found, so the status alone proves no
    // refusal. Once a step marker has been printed the batch did begin, and the answer is none.
    if (error == nullptr || error->number != pkexecRefused || error->message.find("OVSTEP:") != std::string::npos) {
        return std::nullopt;
    }
    if (error->message.find("No authentication agent found") != std::string::npos) {
        return PrivilegeRefusal::noAuthenticationAgent;
    }
    return PrivilegeRefusal::notAuthorized;
}

bool AdministratorBatchRunner::pkexecIsInstalled() { return ::access(pkexecPath, X_OK) == 0; }

bool AdministratorBatchRunner::programIsIntact() {
    struct stat status {};
    // Following this link reaches the file of the running program, wherever it was started from.
    // When it cannot be examined the answer is false, and `run` shows no prompt.
    if (::stat("/proc/self/exe", &status) != 0) {
        return false;
    }
    // Mode 0755 owned by root or by this user passes; 0775 fails on the group's write bit, and a
    // file of any other owner fails whatever its mode.
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (status.st_uid == 0 || status.st_uid == ::getuid());
}

void AdministratorBatchRunner::report(const AdministratorBatchReply& reply, const std::optional<std::string>& secret) {
    const std::string_view hidden = secret ? std::string_view(*secret) : std::string_view();
    if (const auto* error = std::get_if<AdministratorBatchReply::Error>(&reply.value)) {
        if (error->number == AdministratorBatchReply::Error::cancelledNumber) {
            log_.info(LogCategory::app, "The administrator prompt was cancelled");
            return;
        }
        // Without a step marker there is no transcript to read, so the message is logged whole
        // with the secret masked here. The number 0 comes from `pkexecExecutor` when the program
        // could not be started, and is worded without a status.
        if (error->message.find("OVSTEP:") == std::string::npos) {
            // A batch that never started has no status of its own: its reason stands alone.
            const auto why = batch_runner::withSecretHidden(error->message, secret);
            log_.warning(LogCategory::app,
                         error->number == 0 ? "The administrator batch did not run: " +
                                                  (why.empty() ? std::string("its program could not be started") : why)
                                            : fmt::format("The administrator batch did not run (error {}): {}",
                                                          error->number, why));
            return;
        }
    }
    // Output and errors after the first step take the same path, so the steps completed before a
    // failure are logged too.
    const auto& text = std::holds_alternative<AdministratorBatchReply::Output>(reply.value)
                           ? std::get<AdministratorBatchReply::Output>(reply.value).text
                           : std::get<AdministratorBatchReply::Error>(reply.value).message;
    AdministratorBatchTranscript transcript;
    for (const auto& line : AdministratorBatchTranscript::lines(text, hidden)) {
        transcript.read(line);
    }
    for (const auto& line : transcript.logLines()) {
        if (line.failed) {
            log_.warning(LogCategory::app, line.text);
        } else {
            log_.info(LogCategory::app, line.text);
        }
    }
}

asio::awaitable<void> AdministratorBatchRunner::run(Script script, PrivilegedPrompt prompt) {
    // Comes before the file check and the prompt, so a dry run succeeds whatever the state of the
    // program file. Only the `logged` form is written, since `text` may hold the password.
    if (dryRun_) {
        log_.info(LogCategory::app, "Dry run: the administrator batch is not run\n" + script.logged);
        co_return;
    }
    if (!isIntact_()) {
        log_.error(LogCategory::app,
                   "This copy's program file can be changed by others, so no administrator prompt is shown");
        throw DisplayAccountChangeError(DisplayAccountChangeFailure::damaged);
    }
    log_.info(LogCategory::app, "Asking for the administrator's right: " + prompt.text);
    const auto started = std::chrono::steady_clock::now();
    // Only the text moves into the job; `script.secret` stays behind for `report`. The job calls
    // `executor_` through `this` when its turn comes, so the runner must still exist then.
    auto job = [this, text = std::move(script.text)]() mutable { return executor_(std::move(text)); };
    auto reply = co_await batches_.run(std::move(job));
    // Counted from before queueing, so it includes the wait for earlier batches and the time the
    // prompt was open.
    const auto elapsed = batch_runner::elapsedSeconds(started);
    report(reply, script.secret);
    if (const auto failure = AdministratorBatchTranscript::outcome(reply)) {
        log_.warning(LogCategory::app,
                     fmt::format("The administrator batch ended: {} after {} s", toToken(*failure), elapsed));
        throw DisplayAccountChangeError(*failure, refusalOf(reply));
    }
    log_.info(LogCategory::app, fmt::format("The administrator batch finished in {} s", elapsed));
}

std::optional<SetUpProgressFile> SetUpProgressFile::create(const std::filesystem::path& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto path = folder / fmt::format("set-up-progress-{:08x}", random());
        // O_EXCL makes the open fail if the name exists in any form, a link included, so the file
        // is certain to be new. Mode 0600 keeps it to its owner.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return SetUpProgressFile(std::move(path));
        }
        // Only a name already taken is worth another random one, up to 8 tries. Other errors, such
        // as a missing folder, would simply repeat.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> SetUpProgressFile::lastStep() const {
    // O_NONBLOCK keeps the open from hanging if a named pipe has taken the file's place; the type
    // check below then turns it away.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;  // gone, unreadable, or a symbolic link (ELOOP)
    }
    struct stat status {};
    std::string text;
    // The type is asked of the open descriptor, not the path, so the file checked is the file
    // read.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // Only the end matters: a file that grew beyond the limit is read from its last part.
        const auto size = static_cast<std::size_t>(status.st_size);
        // A file of 70,000 bytes is read from offset 4,464, which leaves the last 65,536.
        const auto from = size > batch_runner::progressReadLimit ? size - batch_runner::progressReadLimit : 0;
        text.resize(size - from);
        const ssize_t got = ::pread(fd, text.data(), text.size(), static_cast<off_t>(from));
        // Cuts the text to what was really read; an error or an empty file leaves no lines, and so
        // no step.
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    } else {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    std::optional<std::int64_t> last;
    for (const auto& line : SystemCommandOutput::linesOf(text)) {
        std::int64_t value = 0;
        const auto* end = line.data() + line.size();
        const auto [rest, error] = std::from_chars(line.data(), end, value);
        // The number must fill the line: "12" counts, while "12a" and an empty line are passed
        // over and leave the earlier value standing.
        if (error == std::errc{} && rest == end) {
            last = value;
        }
    }
    return last;
}

// The result is ignored, so removing a file that is already gone does nothing.
void SetUpProgressFile::remove() const { ::unlink(path_.c_str()); }

Task<void> SetUpProgressFile::watch(asio::any_io_executor executor, ClockService& clock,
                                    std::function<void(DisplayAccountSetUpProgress)> report) const {
    // The task works on its own copy of the path, but holds `clock` by reference, so the clock
    // must outlive it.
    return spawnTask(executor, [file = *this, &clock, report = std::move(report)]() -> asio::awaitable<void> {
        std::optional<std::int64_t> reported;
        for (;;) {
            // `reported` starts empty and so differs from any step, which is why the first one
            // goes out. Steps 1, 1, 2 on successive polls give two reports, and a poll that reads
            // no step gives none.
            if (const auto step = file.lastStep(); step && step != reported) {
                reported = step;
                report(DisplayAccountSetUpProgress{*step});
            }
            co_await clock.sleepFor(TimeSpan::milliseconds(250));
        }
    });
}

} // namespace ov
