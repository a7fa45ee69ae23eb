#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::accountns {

/// What a body run in a private account namespace printed, or why it could not run there.
struct Outcome {
    std::optional<std::string> unavailable;
    std::string report;
};

/// Runs `body` in a child process with a mount namespace of its own, in which /etc is a private
/// copy of this machine's and /home, /var/lib and /tmp are empty private folders: accounts, groups
/// and display-manager files made there never reach the machine. The child is root; what `body`
/// returns comes back as the report. Without root or namespaces, `unavailable` says why.
Outcome inPrivateAccounts(const std::function<std::string()>& body);

/// Runs a fixed test command through /bin/sh; its standard output and error. `ok` tells whether it
/// ended with status 0.
std::string run(const std::string& command, bool* ok = nullptr);

/// Runs `body` in a child process that has become `user` (its groups included) and returns what
/// it returned; an empty text when the user cannot be taken on.
std::string asUser(const std::string& user, const std::function<std::string()>& body);

/// Starts every body in its own child as its user, all at once, and returns their texts in order.
std::vector<std::string> asUsersAtOnce(const std::vector<std::pair<std::string, std::function<std::string()>>>& bodies);

} // namespace ov::accountns
