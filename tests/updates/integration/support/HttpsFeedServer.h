#pragma once

// A loopback https server of the test's own for update feeds and archives: a certificate authority
// and two server certificates made with the openssl command (one for 127.0.0.1, one for another
// host name), served by Python's ssl module from a folder. This process, and every thread it
// starts afterwards, trusts the authority through the certificate bundle of a private mount
// namespace, so the program's code is the same as in use. Needs root; `unavailableReason` says why
// not otherwise.

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ov::updates::testing {

/// Enters a private mount namespace in which `authority` is the system's certificate bundle.
/// Empty on success, else why it could not.
std::string trustOnly(const std::filesystem::path& authority);

class HttpsFeedServer {
public:
    /// Serves `folder`. Paths: "/redirect-http/<file>" answers with a redirect to the same file
    /// over plain http, "/redirect/<file>" with one to "/<file>", "/stall/<file>" sends ten bytes of
    /// a longer body and then nothing.
    explicit HttpsFeedServer(std::filesystem::path folder);
    ~HttpsFeedServer();
    HttpsFeedServer(const HttpsFeedServer&) = delete;
    HttpsFeedServer& operator=(const HttpsFeedServer&) = delete;

    /// Why the server cannot run here (not root, no python3 or openssl), or empty.
    const std::string& unavailableReason() const noexcept { return unavailable_; }
    /// "https://127.0.0.1:<port>/<path>" on the server whose certificate names 127.0.0.1.
    std::string url(const std::string& path) const;
    /// The same on the server whose certificate names another host.
    std::string wrongHostUrl(const std::string& path) const;
    const std::filesystem::path& folder() const noexcept { return folder_; }
    const std::filesystem::path& authority() const noexcept { return authority_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path keys_;
    std::filesystem::path authority_;
    std::string unavailable_;
    pid_t server_ = -1;
    int port_ = 0;
    int wrongPort_ = 0;
};

} // namespace ov::updates::testing
