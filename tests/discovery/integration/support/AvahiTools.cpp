/*
 * Drives the Avahi command-line tools against one host's daemon and turns their text output into
 * values. Browsing runs the tool to its end and parses the resolved lines one by one, dropping
 * those that do not parse; the lookup by name filters that list. Publishing instead keeps its tool
 * running as a child process, since the service lasts only as long as that process, and watches
 * its output file until the name is established.
 */
#include "discovery/integration/support/AvahiTools.h"

#include "discovery/integration/support/Sandbox.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ov::sandbox {

using namespace std::chrono_literals;

namespace {

/// Undoes the tool's label escaping: "\." and "\\" for the character, "\DDD" for one byte.
std::string unescaped(const std::string& label) {
    std::string result;
    for (std::size_t at = 0; at < label.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (label[at] != '\\' || at + 1 >= label.size()) {
            result += label[at];
            continue;
        }
        // Three decimal digits make one byte: `Studio\032Display` gives 32, a space, and so
        // "Studio Display". The loop's own increment steps over the backslash, the 3 added below
        // over the digits.
        if (at + 3 < label.size() && std::isdigit(static_cast<unsigned char>(label[at + 1])) &&
            std::isdigit(static_cast<unsigned char>(label[at + 2])) &&
            std::isdigit(static_cast<unsigned char>(label[at + 3]))) {
            result += static_cast<char>(std::stoi(label.substr(at + 1, 3)));
            at += 3;
        } else {
            result += label[at + 1];
            at += 1;
        }
    }
    return result;
}

/// `"a=1" "b=2"` as its strings. The tool writes the strings between quotes without escaping, so
/// this holds for strings without a quote, as every TXT string of these tests is.
std::vector<std::string> textStrings(const std::string& field) {
    std::vector<std::string> strings;
    // Without room for two quotes there are no strings, as when the service has an empty TXT
    // field.
    if (field.size() < 2) {
        return strings;
    }
    // Dropping the outer quotes leaves `a=1" "b=2`. The separator is found at 3, giving `a=1`, and
    // the next string starts at 6, giving `b=2`.
    const std::string inner = field.substr(1, field.size() - 2);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = inner.find("\" \"", start);
        strings.push_back(inner.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return strings;
        }
        start = end + 3;
    }
}

std::optional<BrowsedService> parseResolvedLine(const std::string& line) {
    // =;interface;protocol;name;type;domain;host;address;port;txt
    if (line.empty() || line[0] != '=') {
        return std::nullopt;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Only the first nine fields are cut at semicolons. The rest of the line stays whole as the
    // TXT field, because a TXT string may hold a semicolon itself.
    while (fields.size() < 9) {
        const std::size_t end = line.find(';', start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    BrowsedService service;
    service.interface = fields[1];
    service.name = unescaped(fields[3]);
    service.type = fields[4];
    service.hostName = fields[6];
    service.address = fields[7];
    const auto& port = fields[8];
    // The target is 16 bits wide, so a number above 65535 is refused just like text that is no
    // number, and the line is dropped.
    if (std::from_chars(port.data(), port.data() + port.size(), service.port).ec != std::errc()) {
        return std::nullopt;
    }
    service.text = textStrings(line.substr(start));
    return service;
}

} // namespace

std::vector<BrowsedService> browse(const MdnsHost& host, const std::string& type) {
    const RunResult result =
        runToEnd(avahiTool(host, {"avahi-browse", "--resolve", "--parsable", "--terminate", "--no-db-lookup", type}),
                 Layout::root);
    // A run killed at the timeout ends here too, since its exit code is not 0 either. The output
    // holds the tool's standard error as well, so the message says why.
    if (result.exitCode != 0) {
        throw std::runtime_error("avahi-browse failed: " + result.output);
    }
    std::vector<BrowsedService> services;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto service = parseResolvedLine(line)) {
            services.push_back(std::move(*service));
        }
    }
    return services;
}

std::optional<BrowsedService> browseFor(const MdnsHost& host, const std::string& type, const std::string& name) {
    // The first match wins, even if the service was resolved more than once. The list is a
    // temporary, so its element can be moved out.
    for (auto& service : browse(host, type)) {
        if (service.name == name) {
            return std::move(service);
        }
    }
    return std::nullopt;
}

PublishedService::PublishedService(const MdnsHost& host, const std::string& name, const std::string& type,
                                   std::uint16_t port) {
    // Output files are opened for appending, so each object needs a file name of its own in this
    // process.
    static std::atomic<unsigned> counter{0};
    const std::string output = std::string(Layout::root) + "/publish-" + std::to_string(counter.fetch_add(1)) + ".out";
    process_ = std::make_unique<ChildProcess>(
        avahiTool(host, {"avahi-publish", "--service", name, type, std::to_string(port), "origin=avahi-publish"},
                  output));
    // The quotes are part of the match, so a service established under a changed name does not
    // count.
    const std::string established = "Established under name '" + name + "'";
    // The wait also ends early when the tool exits, hence the second `poll()`: an exited tool is a
    // failure even if it printed the line. On the throw the member already holds the process, so
    // the child is stopped.
    if (!eventually([&] { return process_->output().find(established) != std::string::npos || process_->poll(); }) ||
        process_->poll()) {
        throw std::runtime_error("avahi-publish did not establish \"" + name + "\": " + process_->output());
    }
}

} // namespace ov::sandbox
