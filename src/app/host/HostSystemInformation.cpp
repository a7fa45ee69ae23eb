/*
 * Gathers what the machine says of itself from the machine-info file, the host name and uname, and
 * samples this process's use of CPU and memory. The two static methods parse text handed to them
 * and touch no system state, while the coroutines do the reading and pass the results in. Reads
 * that fail here leave a fallback or a default, so a description still comes back.
 */
#include "app/host/HostSystemInformation.h"

#include "core/concurrency/ClockService.h"
#include "platform/process/ProcessProbes.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace ov::app {

namespace {

// At most the first 4096 bytes are read; a file that can't be opened leaves a count of 0 and gives
// empty text.
std::string readSmallFile(const char* path) {
    std::ifstream in(path);
    std::string text;
    std::array<char, 4096> buffer{};
    in.read(buffer.data(), buffer.size());
    text.assign(buffer.data(), static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// mainQueue_ is built from *clock_, so clock_ must stay declared before it in the header: members
// are initialised in declaration order.
HostSystemInformation::HostSystemInformation(std::shared_ptr<ClockService> clock, MainQueue& main)
    : clock_(std::move(clock)), mainQueue_(main, *clock_) {}

std::string HostSystemInformation::computerName(std::string_view machineInfo, std::string_view hostName) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::size_t start = 0;
    while (start < machineInfo.size()) {
        auto end = machineInfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = machineInfo.size();
        }
        auto line = trimmed(machineInfo.substr(start, end - start));
        if (line.starts_with(key)) {
            auto value = trimmed(line.substr(key.size()));
            // The length check keeps a lone quote from serving as both ends. A value of "" in
            // quotes becomes empty, and the search goes on to later lines and then the host name.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            if (!value.empty()) {
                return std::string(value);
            }
        }
        start = end + 1;
    }
    hostName = trimmed(hostName);
    return hostName.empty() ? std::string("Linux") : std::string(hostName);
}

SystemVersion HostSystemInformation::kernelVersion(std::string_view release) {
    std::array<std::int64_t, 3> parts{0, 0, 0};
    const char* at = release.data();
    const char* end = release.data() + release.size();
    // For "6.1.0-18-amd64" this reads 6, 1 and 0 and ends at the array's size; "6.8-rc1" stops at
    // the hyphen and gives 6.8.0. A part that doesn't parse keeps its 0.
    for (std::size_t index = 0; index < parts.size() && at < end; ++index) {
        const auto [next, error] = std::from_chars(at, end, parts[index]);
        if (error != std::errc{}) {
            break;
        }
        at = next;
        if (at == end || *at != '.') {
            break;
        }
        ++at;
    }
    return SystemVersion{parts[0], parts[1], parts[2]};
}

asio::awaitable<SystemInformation> HostSystemInformation::systemInformation() {
    SystemInformation information;
    std::array<char, 256> host{};
    // One byte is held back from the zeroed buffer, so a name cut to fit still ends in a null.
    if (gethostname(host.data(), host.size() - 1) != 0) {
        host[0] = '\0';
    }
    information.computerName = computerName(readSmallFile("/etc/machine-info"), host.data());
    utsname names{};
    if (uname(&names) == 0) {
        information.systemVersion = kernelVersion(names.release);
        const std::string_view machine = names.machine;
        // Machine names without these prefixes count as intel, x86_64 among them.
        information.architecture = machine.starts_with("arm") || machine.starts_with("aarch64")
                                       ? ProcessorArchitecture::appleSilicon
                                       : ProcessorArchitecture::intel;
    }
    information.modelFamily = ComputerModelFamily::other;
    information.productName = SystemControlText::value("hw.model");
    co_return information;
}

asio::awaitable<ProcessUsageSample> HostSystemInformation::processUsage() {
    ProcessUsageSample sample;
    sample.cpuTime = ProcessCPUTime::current();
    sample.residentMemory = ByteCount(ProcessMemory::footprint().value_or(0));
    sample.takenAt = clock_->now();
    // Closing the window here ties the lateness to the time since the previous sample, so a second
    // caller would split the figures.
    sample.mainQueueLateness = mainQueue_.closeWindow();
    co_return sample;
}

} // namespace ov::app
