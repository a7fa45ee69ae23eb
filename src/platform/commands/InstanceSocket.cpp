#include "platform/commands/InstanceSocket.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace ov {
namespace instance_socket {
namespace {

using Local = asio::local::stream_protocol;

constexpr std::size_t longestRequest = 64;

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

/// A connection to the holder at `address`, made by `until` (or `stop`); -1 when none was made. A
/// local connection is made at once or refused, except while the holder's queue of connections is
/// full: then it is tried again until the deadline. The descriptor is non-blocking.
int connectInTime(const sockaddr_un& address, std::chrono::steady_clock::time_point until,
                  const std::stop_token& stop) {
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const bool full = errno == EAGAIN;
        ::close(fd);
        if (!full || std::chrono::steady_clock::now() >= until || stop.stop_requested()) {
            return -1;
        }
        ::usleep(20'000);
    }
}

/// Whether the client of `peer` still waits for its answer: one that gave up has closed its end,
/// and reading past its request finds the end of the stream.
bool stillAsks(Local::socket& peer) {
    char next = 0;
    const auto read = ::recv(peer.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return read != 0;
}

/// Whether a live holder answers at the path (a refused connection means a socket left behind; one
/// that cannot be made in time is taken for a live holder, whose socket is not taken over).
bool someoneListens(const std::filesystem::path& path) {
    const auto address = addressOf(path);
    if (!address) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !refused;
}

/// The line of each request, its newline included.
std::string_view lineOf(InstanceSocket::Request request) {
    switch (request) {
    case InstanceSocket::Request::settings:
        return "settings\n";
    case InstanceSocket::Request::quit:
        return "quit\n";
    case InstanceSocket::Request::forward:
        break;
    }
    return "forward\n";
}

std::optional<InstanceSocket::Request> requestOf(std::string_view line) {
    using Request = InstanceSocket::Request;
    for (const auto request : {Request::forward, Request::settings, Request::quit}) {
        if (line == lineOf(request)) {
            return request;
        }
    }
    return std::nullopt;
}

/// Reads one request of a client and answers it.
asio::awaitable<void> answer(std::shared_ptr<Local::socket> peer, std::function<void(InstanceSocket::Request)> take,
                             std::function<bool()> answers) {
    asio::steady_timer limit(peer->get_executor(), std::chrono::seconds(1));
    limit.async_wait([peer](const asio::error_code& error) {
        if (!error) {
            asio::error_code ignored;
            peer->close(ignored);
        }
    });
    try {
        asio::streambuf request(longestRequest);
        co_await asio::async_read_until(*peer, request, '\n', asio::use_awaitable);
        const std::string line(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
        // A request whose client has gone (it gave up while this copy was held up) is left alone:
        // that start has ended, or asks again on a connection of its own.
        if (const auto asked = requestOf(line); asked && (!answers || answers()) && stillAsks(*peer)) {
            take(*asked);  // before the answer: an answered client may count on it
            co_await asio::async_write(*peer, asio::buffer(std::string_view("ok\n")), asio::use_awaitable);
        }
    } catch (const std::system_error&) {
        // A client that said something else, too much or nothing in time: it gets no answer.
    }
    limit.cancel();
}

} // namespace
} // namespace instance_socket

struct InstanceSocket::State {
    std::filesystem::path path;
    instance_socket::Local::acceptor acceptor;
    std::function<void(Request)> handle;
    std::function<bool()> answers;
};

std::optional<std::filesystem::path> InstanceSocket::location(std::string_view identifier) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::filesystem::path> folder;
    // A folder the variable names that is missing or not this user's own is no place to meet: each
    // copy would fail to keep its claim there and run, and another account could answer for it.
    if (runtime != nullptr && runtime[0] == '/' && whyNoRuntimeFolder(runtime).empty()) {
        folder = std::filesystem::path(runtime);
    } else {
        folder = fallbackRuntimeFolder(std::filesystem::temp_directory_path());
    }
    if (!folder) {
        return std::nullopt;
    }
    return *folder / (std::string(identifier) + ".instance");
}

std::string InstanceSocket::whyNoRuntimeFolder(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "does not exist" : fmt::format("cannot be looked at ({})", std::strerror(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return "is a link";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "is not a folder";
    }
    if (status.st_uid != ::geteuid()) {
        return fmt::format("belongs to another account (user {})", status.st_uid);
    }
    if ((status.st_mode & 077) != 0) {
        return fmt::format("is open to others (mode {:04o})", status.st_mode & 07777);
    }
    if ((status.st_mode & 0700) != 0700) {
        return fmt::format("is not its owner's to read, write and enter (mode {:04o})", status.st_mode & 07777);
    }
    return {};
}

std::optional<std::filesystem::path> InstanceSocket::fallbackRuntimeFolder(const std::filesystem::path& base) {
    const uid_t user = ::geteuid();
    std::string name = std::to_string(user);
    std::vector<char> buffer(16'384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        name = found->pw_name;
    }
    const auto folder = base / ("runtime-" + name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!whyNoRuntimeFolder(folder).empty()) {
        return std::nullopt;
    }
    return folder;
}

std::unique_ptr<InstanceSocket> InstanceSocket::hold(const asio::any_io_executor& executor, std::filesystem::path path,
                                                     std::function<void(Request)> handle,
                                                     std::function<bool()> answers) {
    using namespace instance_socket;
    auto state =
        std::make_shared<State>(State{path, Local::acceptor(executor), std::move(handle), std::move(answers)});
    asio::error_code error;
    state->acceptor.open(Local(), error);
    if (!error) {
        state->acceptor.bind(Local::endpoint(path.native()), error);
        if (error == asio::error::address_in_use && !someoneListens(path)) {
            ::unlink(path.c_str());  // left by a copy that ended
            error.clear();
            state->acceptor.bind(Local::endpoint(path.native()), error);
        }
    }
    if (!error) {
        state->acceptor.listen(16, error);
    }
    if (error) {
        return nullptr;
    }
    using instance_socket::answer;
    auto serving = spawnTask(executor, [state, executor]() -> asio::awaitable<void> {
        for (;;) {
            // Each client on a strand of its own, given a second to ask: a client that says
            // nothing holds up neither the holder nor the next client.
            auto strand = asio::make_strand(executor);
            auto peer = std::make_shared<Local::socket>(co_await state->acceptor.async_accept(strand, asio::use_awaitable));
            asio::co_spawn(strand, answer(peer, state->handle, state->answers), asio::detached);
        }
    });
    return std::unique_ptr<InstanceSocket>(new InstanceSocket(std::move(state), std::move(serving)));
}

InstanceSocket::InstanceSocket(std::shared_ptr<State> state, Task<void> serving)
    : state_(std::move(state)), serving_(std::move(serving)) {}

InstanceSocket::~InstanceSocket() {
    serving_.cancel();
    asio::error_code ignored;
    state_->acceptor.close(ignored);
    ::unlink(state_->path.c_str());
}

bool InstanceSocket::ask(const std::filesystem::path& path, Request request, std::optional<pid_t> holder,
                         pid_t* answeredBy, std::chrono::milliseconds limit, const std::stop_token& stop,
                         bool* declined) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + limit;
    const auto address = instance_socket::addressOf(path);
    if (!address) {
        return false;
    }
    const int fd = instance_socket::connectInTime(*address, until, stop);
    if (fd < 0) {
        return false;
    }
    bool answered = false;
    ucred peer{};
    socklen_t length = sizeof peer;
    const std::string_view line = instance_socket::lineOf(request);
    // The request is a few bytes into an empty socket: it is sent whole at once or not at all.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && (!holder || peer.pid == *holder) &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        // Waited for in short steps, so that a start asked to stop does not wait out the limit.
        constexpr auto step = std::chrono::milliseconds(50);
        pollfd wait{fd, POLLIN, 0};
        int ready = 0;
        while (ready == 0 && !stop.stop_requested()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            ready = ::poll(&wait, 1, static_cast<int>(std::min(left, step).count()));
            if (ready < 0 && errno == EINTR) {
                ready = 0;
            }
        }
        char answer[4] = {};
        const auto read = ready == 1 ? ::recv(fd, answer, 3, 0) : -1;
        answered = read == 3 && std::string_view(answer, 3) == "ok\n";
        if (declined != nullptr) {
            *declined = read == 0;
        }
    }
    ::close(fd);
    if (answered && answeredBy != nullptr) {
        *answeredBy = peer.pid;
    }
    return answered;
}

std::optional<pid_t> InstanceSocket::listener(const std::filesystem::path& path) {
    const auto address = instance_socket::addressOf(path);
    if (!address) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<pid_t> found;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0) {
        found = peer.pid;
    }
    ::close(fd);
    return found;
}

namespace {

std::filesystem::path lockFileOf(const std::filesystem::path& socket) {
    auto file = socket;
    file += ".lock";
    return file;
}

} // namespace

InstanceClaim::Attempt InstanceClaim::attempt(const std::filesystem::path& socket) {
    const auto file = lockFileOf(socket);
    Attempt found;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        found.unavailable = "the lock file " + file.string() + " cannot be opened (" + std::strerror(errno) + ")";
        return found;
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        // Only a lock that another process holds is another copy; any other failure is this
        // folder's (a file system without locks), and a start that waited on it would wait for
        // nobody.
        if (error == EWOULDBLOCK) {
            found.heldByAnother = true;
        } else {
            found.unavailable = "the lock file " + file.string() + " cannot be locked (" + std::strerror(error) + ")";
        }
        return found;
    }
    // The holder names itself in the file, for a later start to say whom it waits for.
    const auto self = std::to_string(::getpid()) + "\n";
    // On a full disk the claim holds all the same, only unnamed.
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, self.data(), self.size(), 0) == static_cast<ssize_t>(self.size());
    found.claim = std::unique_ptr<InstanceClaim>(new InstanceClaim(fd));
    return found;
}

std::optional<pid_t> InstanceClaim::holder(const std::filesystem::path& socket) {
    const int fd = ::open(lockFileOf(socket).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[24] = {};
    const auto read = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (read <= 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || *end != '\n' || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

InstanceClaim::~InstanceClaim() { ::close(descriptor_); }

} // namespace ov
