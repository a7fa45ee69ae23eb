#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

namespace ov::updates {

/// Bounds of one fetch.
struct FetchLimits {
    /// More bytes than this ends the fetch as a failure.
    std::uint64_t maxBytes = 1 << 20;
    /// A transfer that moves no byte for this long ends as a failure.
    std::chrono::seconds stallTime{30};
    /// A transfer longer than this ends as a failure.
    std::chrono::seconds totalTime{900};
};

/// Fetches one resource over https with libcurl: only https, redirects included (at most five),
/// with the peer's certificate and host name verified against the system's certificate bundle.
/// Blocking; runs on the caller's thread and ends early, as a failure, once `stop` is requested.
/// Failures carry a sentence saying why (libcurl's own wording of the cause).
class HttpsFetch {
public:
    static std::expected<std::string, std::string> text(const std::string& url, const FetchLimits& limits,
                                                        std::stop_token stop = {});
    /// Writes the body into `file` (created or truncated, mode 0600); the byte count on success.
    static std::expected<std::uint64_t, std::string> toFile(const std::string& url, const std::filesystem::path& file,
                                                            const FetchLimits& limits, std::stop_token stop = {});
};

} // namespace ov::updates
