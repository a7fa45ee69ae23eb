/*
 * Runs one blocking libcurl transfer and hands the body, chunk by chunk, to a Sink that either
 * appends to a string or writes to a file. Both entry points fill in the Sink's writer and stop
 * token, and run sets its limit, performs the transfer and turns libcurl's result into a sentence.
 * The libcurl callbacks end a transfer early by their return values, so the Sink also records the
 * cause that libcurl cannot tell apart.
 */
#include "updates/engine/HttpsFetch.h"

#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ov::updates {

namespace {

struct EasyFree {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};

// Fetches may start on several threads; call_once lets one do the global set-up while the others
// wait for it.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// Where the body goes, with the byte bound and the stop request.
struct Sink {
    std::function<bool(const char*, std::size_t)> write;
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    bool isOverLimit = false;
    std::stop_token stop;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const std::size_t bytes = size * count;
    // received never exceeds limit, so the subtraction cannot wrap, as a sum of the two sizes
    // might. With a limit of 100 and 90 received, a chunk of 20 is more than the 10 left and none
    // of it is written. Returning fewer bytes than were offered makes libcurl end the transfer.
    if (bytes > sink.limit - sink.received) {
        sink.isOverLimit = true;
        return 0;
    }
    sink.received += bytes;
    return sink.write(data, bytes) ? bytes : 0;
}

// A result other than 0 ends the transfer as CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
// while no data arrives, so a stop request is noticed on a stalled connection too.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Sink*>(context)->stop.stop_requested() ? 1 : 0;
}

std::expected<std::uint64_t, std::string> run(const std::string& url, const FetchLimits& limits, Sink& sink) {
    initialiseOnce();
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(std::string("libcurl could not make a transfer"));
    }
    char reason[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Makes an HTTP status of 400 or above a failure; otherwise the server's error page would come
    // back as the body.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(limits.totalTime.count()));
    // Refuses early when the server announces too large a body; onData holds the bound when no
    // size is announced.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only while this option is 0, and stopping depends on
    // that function.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);
    sink.limit = limits.maxBytes;
    const CURLcode result = curl_easy_perform(e);
    // Tested first, because a body cut off by onData reaches this point as a plain write error.
    if (sink.isOverLimit || result == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(fmt::format("{} is larger than {} bytes", url, limits.maxBytes));
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        return std::unexpected(fmt::format("the transfer of {} was stopped", url));
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        return std::unexpected(fmt::format("{} stalled or took too long ({})", url, reason[0] ? reason : "timed out"));
    }
    if (result != CURLE_OK) {
        return std::unexpected(
            fmt::format("{} could not be fetched: {}", url, reason[0] ? reason : curl_easy_strerror(result)));
    }
    return sink.received;
}

} // namespace

std::expected<std::string, std::string> HttpsFetch::text(const std::string& url, const FetchLimits& limits,
                                                         std::stop_token stop) {
    std::string body;
    Sink sink;
    sink.stop = std::move(stop);
    sink.write = [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    auto fetched = run(url, limits, sink);
    if (!fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    return body;
}

std::expected<std::uint64_t, std::string> HttpsFetch::toFile(const std::string& url, const std::filesystem::path& file,
                                                             const FetchLimits& limits, std::stop_token stop) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so the body
    // never lands in the link's target.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return std::unexpected(fmt::format("{} cannot be written: {}", file.string(), std::strerror(errno)));
    }
    bool writeFailed = false;
    Sink sink;
    sink.stop = std::move(stop);
    sink.write = [descriptor, &writeFailed](const char* data, std::size_t size) {
        // write may take only part of the chunk or be interrupted by a signal, so the loop goes on
        // with the rest. A result of 0 counts as a failure, or the loop might never end.
        while (size > 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                writeFailed = true;
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    };
    auto fetched = run(url, limits, sink);
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    // A failed write is reported as such and not as the transfer error it caused. A failed sync
    // matters only after a complete transfer; otherwise the transfer's own error is returned.
    if (writeFailed || (fetched && !synced)) {
        return std::unexpected(fmt::format("{} cannot be written: {}", file.string(), std::strerror(errno)));
    }
    return fetched;
}

} // namespace ov::updates
