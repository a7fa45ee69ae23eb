#pragma once

#include "discovery/integration/support/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::e2e {

/// One run of the `orvane` program as a user would start it, with folders of its own for settings,
/// secrets and logs, on Qt's offscreen platform or an X display, talking to the mDNS daemon on `busAddress`.
class ProgramRun {
public:
    /// `executable`: the program (or a link to it beside another manifest).
    ProgramRun(std::filesystem::path folder, std::string executable, std::string busAddress);

    /// Shows the program's windows on this X display (drawn with Mesa's software renderer)
    /// instead of Qt's offscreen platform; call before `start`.
    void showOn(std::string display) { display_ = std::move(display); }
    /// Sets (or replaces) a variable of the program's environment, for the next `start`.
    void setEnvironment(std::string name, std::string value);
    /// Runs the program with `first`'s folders for settings, secrets, state and its runtime, as a
    /// second start of the same user's program, for the next `start`.
    void sharesFoldersOf(const ProgramRun& first);
    /// Gives the program `descriptor` (a pseudo-terminal, say) as its standard error, for the next
    /// `start`; the caller keeps it open until then.
    void setStandardError(int descriptor) { standardError_ = descriptor; }
    /// The program's arguments after its name, for the next `start`.
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    void start();
    /// Writes a returning user's profile for the next `start`: the display role chosen and its
    /// first run done, so no first run stands before the stage; with `opensStage`, the stage is
    /// also chosen to open with the program.
    void writeReturningProfile(bool opensStage = false) const;
    /// Writes a returning user's profile in which the user allowed the computer of identity seed
    /// `seed` (64 hexadecimal digits) to control this desktop and to use its files, which are shared.
    void writeProfileApprovingComputer(const std::string& seed) const;
    /// Writes a returning user's profile in which the user shares files with the computers of
    /// identity seeds `seeds`, and allowed none of them to control this desktop: each proves its key
    /// on its files connection without a question, and is asked before it controls the desktop.
    void writeProfileSharingFilesWith(const std::vector<std::string>& seeds) const;
    /// Writes a returning user's profile in which the user allowed the computer of identity seed
    /// `seed` to control this desktop, and shares no files.
    void writeProfileAllowingControlBy(const std::string& seed) const;
    pid_t pid() const { return process_->pid(); }
    /// The display log file's text so far.
    std::string log() const;
    /// What the program wrote on standard output and error.
    std::string output() const { return process_ ? process_->output() : std::string(); }
    /// Waits until the log holds `line` (anywhere in a line).
    bool waitForLog(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout) { return process_->waitFor(timeout); }
    sandbox::ChildProcess& process() { return *process_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string executable_;
    std::string busAddress_;
    std::string display_;
    std::vector<std::pair<std::string, std::string>> environment_;
    int standardError_ = -1;
    std::vector<std::string> arguments_;
    std::unique_ptr<sandbox::ChildProcess> process_;
};

/// How many times `text` occurs in `haystack`.
std::size_t occurrences(const std::string& haystack, const std::string& text);

/// The first line of `log` that contains `text`, whole; empty when there is none.
std::string_view lineWith(std::string_view log, std::string_view text);

/// This build's program as `folder`/orvane (a hard link, or a copy where the file system refuses
/// one), for a test whose program must be a file of its own; with the build's manifest beside it
/// when asked. Returns the program's path.
std::filesystem::path placeProgramIn(const std::filesystem::path& folder, bool withManifest);

} // namespace ov::e2e
