#pragma once

#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ov {

/// The per-user socket through which copies of this program meet: the copy that runs holds it in
/// the user's runtime folder ($XDG_RUNTIME_DIR, which only the user may enter), and a copy that
/// starts later asks the holder through it to come forward, to show its settings or to quit (the
/// desktop entry's actions). One request is one line, "forward", "settings" or "quit"; the holder
/// answers "ok" and closes. Nothing else is read, at most one short line per connection, so a stray
/// client can neither grow memory nor hold the holder up.
class InstanceSocket {
public:
    enum class Request { forward, settings, quit };

    /// "<runtime folder>/<identifier>.instance". The runtime folder is $XDG_RUNTIME_DIR where it
    /// is a runtime folder by the rule below; a session without one (no login manager set it: a
    /// console, a remote shell, a cron job, or one that names a folder that is missing or not this
    /// user's after su) uses the private folder Qt falls back to in the same case, so that every
    /// copy started there meets at one place; none when that folder cannot be trusted either.
    static std::optional<std::filesystem::path> location(std::string_view identifier);

    /// Why `folder` is no runtime folder; empty when it is one: a folder itself (not a link to one)
    /// that this user owns and only this user may read, write or enter (mode 0700), as the XDG base
    /// directory rules ask of $XDG_RUNTIME_DIR. "does not exist", "is not a folder", "is a link",
    /// "belongs to another account (user 65534)", "is open to others (mode 0755)", "is not its
    /// owner's to read, write and enter (mode 0500)".
    static std::string whyNoRuntimeFolder(const std::filesystem::path& folder);

    /// The user's fallback runtime folder under `base` ("runtime-<user name>"): made owner-only when
    /// missing, and taken only when it is a runtime folder by the rule above; none otherwise, so
    /// another account cannot plant the socket's folder.
    static std::optional<std::filesystem::path> fallbackRuntimeFolder(const std::filesystem::path& base);

    /// Holds the socket at `path` and calls `handle` (on the executor) for every request. A socket
    /// left by a copy that ended is taken over; none when another live copy holds it or the socket
    /// cannot be made. The socket file goes when the returned holder does. While `answers` says no
    /// (a copy that is quitting), a request is neither handled nor answered, so the copy that asks
    /// does not give way to a copy that is going.
    static std::unique_ptr<InstanceSocket> hold(const asio::any_io_executor& executor, std::filesystem::path path,
                                                std::function<void(Request)> handle,
                                                std::function<bool()> answers = {});
    /// Sends `request` to the holder at `path`; true when the holder answered and, when `holder` is
    /// given, is that process (checked through the socket's peer credentials). `answeredBy`, when
    /// given, receives the process that answered. The connection, the request and the answer
    /// together take at most `limit`, so a holder that is wedged, stopped or swamped holds no start
    /// up; `stop` ends the wait for an answer early. An asker that gave up has closed its
    /// connection, and the holder then leaves its request alone. `declined`, when given, is set
    /// when the holder closed the connection without an answer, as a copy that is quitting does.
    static bool ask(const std::filesystem::path& path, Request request, std::optional<pid_t> holder = std::nullopt,
                    pid_t* answeredBy = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(1),
                    const std::stop_token& stop = {}, bool* declined = nullptr);
    /// The process that listens at `path` (a holder that may not answer, being stopped or stuck),
    /// through the socket's peer credentials; none when nobody listens there.
    static std::optional<pid_t> listener(const std::filesystem::path& path);
    static bool askForward(const std::filesystem::path& path, pid_t holder) {
        return ask(path, Request::forward, holder);
    }

    ~InstanceSocket();
    InstanceSocket(const InstanceSocket&) = delete;
    InstanceSocket& operator=(const InstanceSocket&) = delete;

    struct State;

private:
    InstanceSocket(std::shared_ptr<State> state, Task<void> serving);
    /// Also kept by the accepting task and each client's answer, which may end after the holder.
    std::shared_ptr<State> state_;
    Task<void> serving_;
};

/// The claim of being the one copy of this program that runs in the session: an exclusive lock on
/// the instance socket's lock file ("<socket>.lock"), taken by a start before anything else it does
/// (before its toolkit, its log files and its port), so that of two starts however close together
/// exactly one runs and the other finds it, even before the first holds its socket. The lock goes
/// with the process (its descriptor is not passed to the programs it starts), so a copy that ended
/// in any way leaves nothing to clean up.
class InstanceClaim {
public:
    /// What a start found when it asked for the claim: the claim, or that another process holds it,
    /// or why the claim cannot be kept here at all (its lock file cannot be opened or locked: a
    /// runtime folder that is missing, read-only or another account's, a directory at the file's
    /// name, a file system without locks). Only the second means that another copy runs.
    struct Attempt {
        std::unique_ptr<InstanceClaim> claim;
        bool heldByAnother = false;
        /// "the lock file /run/user/1000/app.instance.lock cannot be opened (Permission denied)";
        /// empty unless the claim cannot be kept.
        std::string unavailable;
    };
    static Attempt attempt(const std::filesystem::path& socket);
    /// The claim for the socket at `socket`; none while another process holds it, or when it
    /// cannot be kept.
    static std::unique_ptr<InstanceClaim> take(const std::filesystem::path& socket) { return attempt(socket).claim; }
    /// The process that holds the claim for `socket`, as the holder wrote it into the lock file;
    /// none when it cannot be read (nobody holds it, or the holder has only just taken it).
    static std::optional<pid_t> holder(const std::filesystem::path& socket);

    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

private:
    explicit InstanceClaim(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

} // namespace ov
