/*
 * Checks how NetworkManager's devices and profiles become network service records, and what
 * happens when its bus cannot be reached. The conversion is tested through a static function on
 * plain values, without a bus; the failure goes through a real reader and a recording log.
 */
#include "platform/network/NetworkConfigurationReader.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

namespace ov::network_configuration_reader_test {
namespace {

// Fixes the second field to true, a device that NetworkManager manages; the unmanaged cases build
// the structure directly.
NetworkManagerDevice managed(std::string interface, std::vector<std::string> profiles, bool autoconnects = true,
                             bool active = false) {
    return NetworkManagerDevice{std::move(interface), true, autoconnects, active, std::move(profiles)};
}

TEST(NetworkConfigurationReader, ProfilesBecomeTheServicesOfTheirDevices) {
    // Maps a profile's path to whether it connects by itself. "/S/gone" is absent on purpose: such
    // a profile yields no record, not a disabled one.
    const std::map<std::string, bool> autoconnect{{"/S/on", true}, {"/S/off", false}};
    struct Case {
        const char* what;
        NetworkManagerDevice device;
        std::vector<NetworkServiceRecord> expected;
    };
    // An enabled service needs both the device and the profile to allow connecting. An active
    // device gains an enabled record beside that of its profile, hence two. For an unmanaged
    // device the profiles are ignored and one enabled record stands in.
    const std::vector<Case> cases{
        {"a profile that connects by itself", managed("eth0", {"/S/on"}), {{"eth0", true, true}}},
        {"a profile that waits to be asked", managed("eth0", {"/S/off"}), {{"eth0", false, true}}},
        {"a device that may not connect by itself", managed("eth0", {"/S/on"}, false), {{"eth0", false, true}}},
        {"an active profile", managed("eth0", {"/S/off"}, false, true), {{"eth0", true, true}, {"eth0", false, true}}},
        {"no profile", managed("eth0", {}), {}},
        {"a profile that could not be read", managed("eth0", {"/S/gone"}), {}},
        {"a device left to the kernel",
         NetworkManagerDevice{"veth0", false, true, false, {"/S/off"}},
         {{"veth0", true, true}}},
        {"a device without an interface", NetworkManagerDevice{"", false, true, false, {}}, {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(NetworkConfigurationReader::services({test.device}, autoconnect), test.expected) << test.what;
    }

    // eth1 lists off, on, off: the enabled one moves to the front and both disabled ones remain,
    // so equal records are not merged.
    const auto sorted = NetworkConfigurationReader::services(
        {managed("wlan0", {"/S/on"}), managed("eth1", {"/S/off", "/S/on", "/S/off"})}, autoconnect);
    EXPECT_EQ(sorted, (std::vector<NetworkServiceRecord>{
                          {"eth1", true, true}, {"eth1", false, true}, {"eth1", false, true}, {"wlan0", true, true}}))
        << "by interface name, the enabled ones first";
}

TEST(NetworkConfigurationReader, SaysOnceThatNetworkManagerDoesNotAnswer) {
    auto log = std::make_shared<RecordingLogSink>();
    // No socket exists at this path, so connecting fails whether or not the machine runs
    // NetworkManager.
    const NetworkConfigurationReader reader(log, "unix:path=/nonexistent/orvane-test-bus");
    EXPECT_FALSE(reader.read());
    // The second read fails too but must add no second message to the log.
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(log->messages(LogCategory::link),
              (std::vector<std::string>{
                  "NetworkManager does not answer on the system bus: the links' network services are not known"}));
}

} // namespace
} // namespace ov::network_configuration_reader_test
