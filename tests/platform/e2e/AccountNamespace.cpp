/*
 * Runs pieces of a test in forked children and brings their text back through a pipe, so a change
 * of user or of mounts ends with the child and never touches the caller. inPrivateAccounts needs
 * root and covers /etc, /home, /var/lib and /tmp for its body, which can then use asUser or
 * asUsersAtOnce to fork again as one of the accounts. Only text crosses the pipe: changes a body
 * makes to ordinary variables are lost, and an exception arrives as text starting with "!threw: ".
 */
#include "platform/e2e/AccountNamespace.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ov::accountns {
namespace {

/// Everything the child writes to `descriptor`, read until it closes.
std::string readAll(int descriptor) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error both end here, with whatever arrived so far.
        if (count <= 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

// A pipe may take only part of the text at once, so this goes on from where the last write
// stopped.
void writeAll(int descriptor, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + at, text.size() - at);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        at += static_cast<std::size_t>(count);
    }
}

// A pid of -1 marks a start that failed. Any other value must go through finish once, which closes
// the pipe and reaps the process.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

/// Forks; the child runs `body`, writes its text to a pipe and ends.
Child start(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    // Unwritten stdio text would otherwise be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("!threw: ") + e.what();
        }
        writeAll(pipeEnds[1], text);
        ::close(pipeEnds[1]);
        // Skips exit handlers and static destructors, which belong to the parent's run.
        std::_Exit(0);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return {};
    }
    // The parent's write end is closed by now; left open, it would keep readAll from ever seeing
    // end of file.
    return {child, pipeEnds[0]};
}

/// The child's text and its wait status.
std::pair<std::string, int> finish(Child child) {
    if (child.pid < 0) {
        return {"", -1};
    }
    // Reading comes before waiting, because a child with more text than the pipe holds cannot end
    // until someone reads it.
    auto text = readAll(child.output);
    ::close(child.output);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {std::move(text), status};
}

std::pair<std::string, int> inChild(const std::function<std::string()>& body) { return finish(start(body)); }

/// The body of a child that becomes `user` first; an empty text when it cannot.
std::function<std::string()> becoming(const std::string& user, const std::function<std::string()>& body) {
    return [user, body]() -> std::string {
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
            return "";
        }
        // Groups go first and the user last, since setting groups needs the rights that setuid
        // gives up.
        if (::initgroups(user.c_str(), found->pw_gid) != 0 || ::setgid(found->pw_gid) != 0 ||
            ::setuid(found->pw_uid) != 0) {
            return "";
        }
        return body();
    };
}

constexpr std::string_view unavailableMark = "!unavailable: ";

} // namespace

// Error output is merged into the text. `ok` may be null and becomes true only for exit status 0.
std::string run(const std::string& command, bool* ok) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        if (ok != nullptr) {
            *ok = false;
        }
        return output;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    const int status = ::pclose(pipe);
    if (ok != nullptr) {
        *ok = status == 0;
    }
    return output;
}

Outcome inPrivateAccounts(const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        return {"they need root to make accounts in a private mount namespace", ""};
    }
    auto [text, status] = inChild([&]() -> std::string {
        // Mounts are made private all the way down, or the ones below could spread to the host's
        // namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string(unavailableMark) + "cannot make a mount namespace: " + std::strerror(errno);
        }
        char pattern[] = "/tmp/orvane-accounts-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return std::string(unavailableMark) + "cannot make a folder: " + std::strerror(errno);
        }
        const std::string root = pattern;
        bool ok = false;
        const auto copied = run("/bin/mkdir '" + root + "/etc' '" + root + "/home' '" + root + "/var-lib' && /bin/cp -a /etc/. '" +
                                    root + "/etc'",
                                &ok);
        // The tmpfs comes last because the folder being bound lies in /tmp and would vanish
        // beneath it. For the same reason /tmp is uncovered first after the body, before the
        // folder is removed.
        if (!ok || ::mount((root + "/etc").c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount((root + "/home").c_str(), "/home", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount((root + "/var-lib").c_str(), "/var/lib", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
            run("/bin/rm -rf '" + root + "'");
            return std::string(unavailableMark) + "cannot cover /etc, /home and /var/lib: " + copied + std::strerror(errno);
        }
        std::string report = body();
        ::umount2("/tmp", MNT_DETACH);
        ::umount2("/var/lib", MNT_DETACH);
        ::umount2("/home", MNT_DETACH);
        ::umount2("/etc", MNT_DETACH);
        run("/bin/rm -rf '" + root + "'");
        return report;
    });
    // The child exits with 0 even after an exception, so another status means it was killed or
    // ended early.
    if (status != 0) {
        return {"the namespace's process ended with status " + std::to_string(status), text};
    }
    if (text.starts_with(unavailableMark)) {
        return {text.substr(unavailableMark.size()), ""};
    }
    return {std::nullopt, std::move(text)};
}

std::string asUser(const std::string& user, const std::function<std::string()>& body) {
    return inChild(becoming(user, body)).first;
}

std::vector<std::string> asUsersAtOnce(const std::vector<std::pair<std::string, std::function<std::string()>>>& bodies) {
    std::vector<Child> children;
    // All children start before any is waited for, so they overlap. Texts come back in the order
    // of `bodies`, not in the order of finishing.
    for (const auto& [user, body] : bodies) {
        children.push_back(start(becoming(user, body)));
    }
    std::vector<std::string> texts;
    for (auto child : children) {
        texts.push_back(finish(child).first);
    }
    return texts;
}

} // namespace ov::accountns
