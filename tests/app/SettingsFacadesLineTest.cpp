/*
 * Checks the one line of text that sums up the general, permissions and advanced settings. Three
 * snapshots are built once and then changed row by row, and after each change the whole line is
 * compared, so a change in wording or order anywhere in it fails the test.
 */
#include "app/SettingsFacadesLine.h"

#include <gtest/gtest.h>

namespace ov::app::settings_facades_line_test {
namespace {

TEST(SettingsFacadesLineTest, NamesWhatEachTabShowsInOneLine) {
    GeneralSettingsSnapshot general;
    general.opensAtLogin = OpenAtLoginStatus::enabled();
    PermissionsSettingsSnapshot permissions;
    DisplayPermissions display;
    display.desktopControl = AccessibilityPermission::granted;
    permissions.display = display;
    auto advanced = AdvancedSettingsSnapshot::defaults(Role::display, {});

    struct Row {
        const char* name;
        std::function<void()> change;
        std::string expected;
    };
    // The changes capture the snapshots by reference and add up, so the order of the rows matters:
    // the second row still shows the login and desktop control values set above.
    const std::vector<Row> rows{
        {"the defaults", [] {},
         "settings: general role display, open at login on, files absent; permissions desktop control granted, local "
         "network notRequired, link-local ok; advanced port automatic, encryption off, layout separate, verbosity "
         "standard, 0 peers"},
        {"files, a missing link-local address and a fixed port in use",
         [&] {
             // Two entries give "2 allowed", even though both carry the same second text. While
             // files is unset, as in the first row, the line says "files absent".
             general.files = DisplayFilesSettings{true, false, {{"a", "A"}, {"b", "A"}}};
             permissions.linkLocal.verdict =
                 LinkLocalVerdict::missing({"veth0", "veth1"}, LinkLocalCause::ipv6Off({"veth0", "veth1"}));
             advanced.port.listeningPort = ListeningPortChoice::fixed(ListeningPort::fromNumber(5000).value());
             // The port in use is listed apart from the port chosen, which is why 5000 appears
             // twice in the expected line.
             advanced.port.portsInUse = {ListeningPort::fromNumber(5000).value()};
             advanced.encryptsConnections = true;
             advanced.connectedPeers.resize(2);
         },
         "settings: general role display, open at login on, files on (2 allowed); permissions desktop control granted, "
         "local network notRequired, link-local missing on veth0, veth1 (IPv6 off); advanced port 5000 (in use 5000), "
         "encryption on, layout separate, verbosity standard, 2 peers"},
    };
    for (const auto& row : rows) {
        row.change();
        EXPECT_EQ(settingsFacadesLine(general, permissions, advanced), row.expected) << row.name;
    }
}

} // namespace
} // namespace ov::app::settings_facades_line_test
