#include "platform/account/DisplayAccountRecordFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace ov {
namespace record_file {
namespace {

constexpr std::size_t longestRecord = 64 * 1024;

} // namespace
} // namespace record_file


DisplayAccountRecordReading readDisplayAccountRecord(const std::filesystem::path& path) {
    using namespace record_file;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return DisplayAccountRecordReading::read(std::nullopt, {});
        }
        return {std::nullopt, DisplayAccountRecordProblem::unreadable};
    }
    struct stat status {};
    std::optional<std::string> contents;
    DisplayAccountRecordFile file;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        file = {static_cast<std::int64_t>(status.st_uid), static_cast<std::uint32_t>(status.st_mode)};
        std::string bytes;
        std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 || bytes.size() + static_cast<std::size_t>(count) > longestRecord) {
                bytes.clear();
                break;
            }
            if (count == 0) {
                contents = std::move(bytes);
                break;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    ::close(descriptor);
    if (!contents) {
        return {std::nullopt, DisplayAccountRecordProblem::unreadable};
    }
    return DisplayAccountRecordReading::read(contents, file);
}

DisplayAccountEnvironment displayAccountEnvironment(const DisplayAccountRecordReading& reading) {
    using namespace record_file;
    const uid_t uid = ::getuid();
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string name;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        name = found->pw_name;
    }
    return DisplayAccountEnvironment::classify(reading.record, static_cast<std::int64_t>(uid), name);
}

} // namespace ov
