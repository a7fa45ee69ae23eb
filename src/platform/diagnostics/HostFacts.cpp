#include "platform/diagnostics/HostFacts.h"

#include "core/time/Saturating.h"

#include <fstream>
#include <limits>

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace ov {
namespace {

std::string distributionName() {
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.starts_with("PRETTY_NAME=")) {
            auto value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return "Linux";
}

} // namespace

HostFacts HostFacts::current(std::optional<VPNConfigurations> vpnConfigurations) {
    HostFacts facts;
    facts.systemDescription = distributionName();
    if (utsname names{}; ::uname(&names) == 0) {
        facts.systemDescription += std::string(" (kernel ") + names.release + ")";
    }
    facts.processorCount = std::max<long>(::sysconf(_SC_NPROCESSORS_CONF), 0);
    facts.activeProcessorCount = std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 0);
    const auto pages = ::sysconf(_SC_PHYS_PAGES);
    const auto pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        facts.physicalMemory = ByteCount(multiplyingSaturating<std::int64_t>(pages, pageSize));
    }
    if (timespec boot{}; ::clock_gettime(CLOCK_BOOTTIME, &boot) == 0) {
        facts.uptime = TimeSpan(addingSaturating(multiplyingSaturating<std::int64_t>(boot.tv_sec, 1'000'000'000),
                                                 static_cast<std::int64_t>(boot.tv_nsec)));
    }
    facts.vpnConfigurations = vpnConfigurations;
    return facts;
}

} // namespace ov
