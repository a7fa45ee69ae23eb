/*
 * Pins the wording of a diagnostics report, the masking of addresses, the choice of secret keys,
 * archive names and the reading of host facts against literal expected values. Most tests walk a
 * table of cases through one function and stream the input or a label, so a failure names its row.
 * The report tests build on the same hostFacts() and exportedAt, which keeps their text
 * independent of the machine and the clock, and sectionRows cuts out one section where the whole
 * text would be noise. Thermal readings come from a folder laid out like sysfs, while the last
 * test compares the live facts with the running kernel.
 */
#include "platform/diagnostics/ArchiveNaming.h"
#include "platform/diagnostics/DiagnosticsRedaction.h"
#include "platform/diagnostics/DiagnosticsReport.h"

#include "platform/TemporaryFolder.h"
#include "ports/system/SystemPorts.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <limits>

namespace ov::diagnostics_summary_test {
namespace {

// Expected texts are compared whole, so a mask that swallows a neighbouring comma, full stop or
// bracket fails just as one that shows too much of the address does.
TEST(DiagnosticsRedactionTest, AddressesKeepTheirFirstCharacterAndDomain) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"no address here", "no address here"},
        {"mail jane.doe+tag@Example.co.uk now", "mail j\u2026@Example.co.uk now"},
        {"TOM@EXAMPLE.COM", "T\u2026@EXAMPLE.COM"},
        {"a@b.c", "a@b.c"},                                   // no final part of two letters
        {"x@host", "x@host"},
        {"x@y@example.com", "x@y\u2026@example.com"},         // the first at sign has no domain
        {"u@mail.example.com2x", "u\u2026@mail.example.com2x"}, // the letters of the last label only
        {"u@a.bc.1d", "u\u2026@a.bc.1d"},
        {"two a@ex.org, b_c@ex.net.", "two a\u2026@ex.org, b\u2026@ex.net."},
        {"@example.com alone", "@example.com alone"},
        {"(j@x.io)", "(j\u2026@x.io)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagnosticsRedaction::maskingEmails(c.text), c.expected) << c.text;
    }
    // The input already has the shape of a masked address. The check compares the first pass with
    // a second one over its result.
    const auto masked = DiagnosticsRedaction::maskingEmails("j\u2026@x.io");
    EXPECT_EQ(DiagnosticsRedaction::maskingEmails(masked), masked) << "masking twice changes nothing";

    // A long run of local-part characters with at signs but no domain stays linear.
    std::string hostile(1'000'000, 'a');
    // At signs land on 500, 1500 and so on up to 999500, a thousand in all, with 999 letters
    // between neighbours. No dot follows any of them, so nothing is an address and the text must
    // come back unchanged. No time is asserted: a scan that starts over at each letter would show
    // only as a very slow test.
    for (std::size_t index = 500; index < hostile.size(); index += 1000) {
        hostile[index] = '@';
    }
    EXPECT_EQ(DiagnosticsRedaction::maskingEmails(hostile), hostile);
}

TEST(DiagnosticsRedactionTest, KeysNamingASecretAreRecognisedWhateverTheirPunctuation) {
    struct Case {
        const char* key;
        bool secret;
    };
    // Case and punctuation drop out before the comparison, and a secret word may sit anywhere in
    // what is left: api.keyboard becomes apikeyboard, which contains apikey, and so counts as
    // secret. The long dash in the middle of password is dropped as punctuation, while an accented
    // letter is not taken for its plain one, so that key stays unmarked.
    const std::vector<Case> cases{
        {"account.password", true},   {"remote.API-Key", true},  {"api_key", true},
        {"sessionToken", true},       {"user.e-mail", true},     {"Hardware.Identifier", true},
        {"files.sharesWithComputers", false}, {"display.quality", false}, {"api.keyboard", true},
        {"p\u00E4ssword", false},     {"pass\u2014word", true},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagnosticsRedaction::isSecretKey(c.key), c.secret) << c.key;
    }
}

// Fixed facts that each test may change in its own copy. The memory is 16 * 1024 * 1024 * 1024
// bytes and prints as 16.0 GB, and 90 minutes print as 1.5 h. An absent power profile still has
// its row, reading "not known", but absent VPN counts leave their row out, which the row count in
// the System section test relies on.
HostFacts hostFacts() {
    return HostFacts{.systemDescription = "Debian GNU/Linux 12 (bookworm)",
                     .kernelRelease = "6.1.0-18-amd64",
                     .processorCount = 8,
                     .activeProcessorCount = 6,
                     .physicalMemory = ByteCount(17'179'869'184),
                     .powerProfile = std::nullopt,
                     .thermalThrottling = {},
                     .uptime = TimeSpan::minutes(90),
                     .vpnConfigurations = std::nullopt};
}

// 2026-12-12 16:23:32 UTC, 17:23:32 one hour east.
const WallClockDate exportedAt = WallClockDate::fromUnixSeconds(1'797'092'612);

// Peers, speed test, settings, logs and crash reports keep their titles when there is nothing to
// tell, with a placeholder below. Account and notes have no placeholder and must not appear at
// all. The system version 12.0.3 is not printed either, because the host gives a kernel release.
TEST(DiagnosticsReportTest, AnEmptySummaryPrintsEveryPlaceholder) {
    DiagnosticsReport report{.product = "Orvane",
                             .summary = DiagnosticsSummary{.role = std::nullopt,
                                                           .appVersion = AppVersion::parse("2.1", "345").value(),
                                                           .systemVersion = {12, 0, 3}},
                             .host = hostFacts(),
                             .exportedAt = exportedAt,
                             .timeZone = LogTimeZone::fixedOffset(std::chrono::hours(1))};
    // The whole text is compared, so the order of sections and the blank lines between them are
    // fixed too. At an offset of one hour 16:23:32 UTC prints as 17:23:32+01:00.
    EXPECT_EQ(report.text(),
              "Orvane diagnostics\n"
              "Exported: 2026-12-12T17:23:32+01:00\n"
              "\n[App]\nVersion: 2.1 (345)\nRole: not chosen\n"
              "\n[System]\nSystem: Debian GNU/Linux 12 (bookworm)\nKernel: 6.1.0-18-amd64\nModel: unknown\n"
              "Processors: 8, 6 active\nMemory: 16.0 GB\nPower profile: not known\nThermal throttling: not known\n"
              "Uptime: 1.5 h\n"
              "\n[Peers]\nnone\n"
              "\n[Last speed test]\nnone\n"
              "\n[Settings]\nnone\n"
              "\n[Logs]\nno entries yet\n"
              "\n[Crash reports]\nnone\n");
}

// Fills each optional part at least once, so that a section missing from the text or standing in
// the wrong place shows up in a single comparison.
TEST(DiagnosticsReportTest, AFullSummaryMasksAddressesAndRedactsSecretSettings) {
    LinkMeasurement measurement;
    measurement.link = LinkKind::thunderbolt;
    // An absent rate must print as "not measured" and keep its row, so a reader can tell it from a
    // rate of zero.
    measurement.sustainedRate = std::nullopt;
    // Bits per second, shown in decimal megabits: 2'345'600'000 prints as 2345.6 Mbit/s.
    measurement.burstRate = BitRate(2'345'600'000);
    // Median, 95th percentile and worst, in nanoseconds. Two decimals are kept with rounding:
    // 1'234'000 prints as 1.23 ms and 12'345'678 as 12.35 ms.
    measurement.delay = {TimeSpan(1'234'000), TimeSpan(5'000'000), TimeSpan(12'345'678)};
    measurement.stallCount = 3;
    measurement.hasPeriodicStalls = true;
    measurement.duration = TimeSpan::seconds(10);
    // This lies 92'612 seconds before exportedAt, which is one day, 1 h 43 min 32 s, so the row
    // reads 2026-12-11T14:40:00 in the report's zone.
    measurement.measuredAt = WallClockDate::fromUnixSeconds(1'797'000'000);
    measurement.encoderFrameTime = TimeSpan(4'500'000);

    // Two rules meet in the settings. A secret key hides its value entirely, whatever the value
    // looks like, while owner is an ordinary key whose value only has its address masked. Peer
    // names and account values go through the same mask. The three peers cover a known link with a
    // quality, no link, which reads "not connected", and no quality, which leaves that part of the
    // row out.
    DiagnosticsReport report{
        .product = "Orvane",
        .summary = DiagnosticsSummary{
            .role = Role::display,
            .appVersion = AppVersion::parse("2.1", "345").value(),
            .systemVersion = {14, 2, 1},
            .modelIdentifier = "Mac14,2",
            .peers = {{"Studio of anna@example.com", LinkKind::wifi, QualityLevel::high},
                      {"Laptop", std::nullopt, QualityLevel::medium},
                      {"Spare", LinkKind::ethernet, std::nullopt}},
            .settings = {{"account.password", "plain"}, {"remote.apiKey", "k"}, {"owner", "bob@example.org"}},
            .lastSpeedTest = SpeedTestResult{measurement, QualityLevel::highest},
            .account = {{"shortName", "orvane"}, {"contact", "carol@example.net"}}},
        .host = hostFacts(),
        .exportedAt = exportedAt,
        .timeZone = LogTimeZone::fixedOffset(std::chrono::seconds(0)),
        .logFiles = {"Display-previous.log", "Display.log"},
        .crashReports = {"orvane-2026-12-01.crash"},
        .notes = {"1 log files could not be read"}};
    // Adds the one row that hostFacts() leaves out. It belongs directly after the uptime, at the
    // end of the System section.
    report.host.vpnConfigurations = VPNConfigurations{2, 1};

    EXPECT_EQ(report.text(),
              "Orvane diagnostics\n"
              "Exported: 2026-12-12T16:23:32+00:00\n"
              "\n[App]\nVersion: 2.1 (345)\nRole: display\n"
              "\n[System]\nSystem: Debian GNU/Linux 12 (bookworm)\nKernel: 6.1.0-18-amd64\nModel: Mac14,2\n"
              "Processors: 8, 6 active\nMemory: 16.0 GB\nPower profile: not known\nThermal throttling: not known\n"
              "Uptime: 1.5 h\n"
              "VPN services: 2, 1 connected\n"
              "\n[Peers]\n- Studio of a\u2026@example.com: link wifi, quality high\n"
              "- Laptop: not connected, quality medium\n- Spare: link ethernet\n"
              "\n[Last speed test]\nLink: thunderbolt\nSustained rate: not measured\nBurst rate: 2345.6 Mbit/s\n"
              "Delay: median 1.23 ms, 95th percentile 5.00 ms, worst 12.35 ms\nStalls: 3, periodic\n"
              "Duration: 10.0 s\nEncoder frame time: 4.50 ms\nMeasured: 2026-12-11T14:40:00+00:00\n"
              "Recommended level: highest\n"
              "\n[Account]\nshortName: orvane\ncontact: c\u2026@example.net\n"
              "\n[Settings]\naccount.password: <redacted>\nremote.apiKey: <redacted>\nowner: b\u2026@example.org\n"
              "\n[Logs]\nDisplay-previous.log\nDisplay.log\n"
              "\n[Crash reports]\norvane-2026-12-01.crash\n"
              "\n[Notes]\n1 log files could not be read\n");
}

/// The rows of one section of a summary's text, without its title.
std::vector<std::string> sectionRows(const std::string& text, const std::string& title) {
    std::vector<std::string> rows;
    // The newline in front ties the title to the start of a line, so the same words in brackets
    // inside a row do not match.
    const auto start = text.find("\n[" + title + "]\n");
    // A missing section and an empty one both give no rows. Callers compare the count or the whole
    // list, so neither passes unnoticed.
    if (start == std::string::npos) {
        return rows;
    }
    // The 4 counts the characters around the title: a newline and a bracket before it, a bracket
    // and a newline after it. For "System" the first row starts 10 characters past the match.
    std::size_t at = start + title.size() + 4;
    // A newline where a row should start is the blank line before the next section. The last
    // section ends with the text instead. Rows must each end in a newline, as the report writes
    // them, because the next start is taken from the one found here.
    while (at < text.size() && text[at] != '\n') {
        const auto end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

TEST(DiagnosticsReportTest, TheSystemSectionTellsThisLinuxMachinesOwnFacts) {
    struct Case {
        const char* what;
        std::string kernelRelease;
        std::optional<std::string> powerProfile;
        ThermalThrottling throttling;
        std::vector<std::string> rows;
    };
    // The wording follows which halves are known. With both, the present state comes first and the
    // count after it, where 1 reads "once" and 12 reads "12 times". A count of 0 alone reads "none
    // since boot", and a zone reading alone gives "not now" without a count. In the last row the
    // kernel release is empty, so the summary's version {6, 1, 7} fills in.
    const std::vector<Case> cases{
        {"the desktop tells its profile and the kernel counts throttling", "6.1.0-18-amd64", "power-saver",
         ThermalThrottling{.countSinceBoot = 12, .now = false},
         {"Kernel: 6.1.0-18-amd64", "Power profile: power-saver", "Thermal throttling: not now, 12 times since boot"}},
        {"throttled now, counted once", "6.1.0", "performance", ThermalThrottling{.countSinceBoot = 1, .now = true},
         {"Kernel: 6.1.0", "Power profile: performance", "Thermal throttling: now, once since boot"}},
        {"only counters, none yet", "6.1.0", "balanced", ThermalThrottling{.countSinceBoot = 0, .now = std::nullopt},
         {"Kernel: 6.1.0", "Power profile: balanced", "Thermal throttling: none since boot"}},
        {"only thermal zones", "6.1.0", std::nullopt, ThermalThrottling{.countSinceBoot = std::nullopt, .now = false},
         {"Kernel: 6.1.0", "Power profile: not known", "Thermal throttling: not now"}},
        {"no release from the kernel: the version computers are told", "", std::nullopt, ThermalThrottling{},
         {"Kernel: 6.1.7", "Power profile: not known", "Thermal throttling: not known"}},
    };
    for (const Case& c : cases) {
        DiagnosticsReport report{.product = "Orvane",
                                 .summary = DiagnosticsSummary{.role = Role::display,
                                                               .appVersion = AppVersion::parse("2.1", "345").value(),
                                                               .systemVersion = {6, 1, 7}},
                                 .host = hostFacts(),
                                 .exportedAt = exportedAt,
                                 .timeZone = LogTimeZone::fixedOffset(std::chrono::hours(1))};
        report.host.kernelRelease = c.kernelRelease;
        report.host.powerProfile = c.powerProfile;
        report.host.thermalThrottling = c.throttling;
        const auto rows = sectionRows(report.text(), "System");
        // An assertion that ends the test, because the fixed indexes below would read past the end
        // of a shorter list. The eight rows are system, kernel, model, processors, memory, power
        // profile, throttling and uptime.
        ASSERT_EQ(rows.size(), 8u) << c.what;
        EXPECT_EQ(rows[0], "System: Debian GNU/Linux 12 (bookworm)") << c.what;
        EXPECT_EQ(rows[1], c.rows[0]) << c.what;
        EXPECT_EQ(rows[5], c.rows[1]) << c.what;
        EXPECT_EQ(rows[6], c.rows[2]) << c.what;
        // These labels must not turn up in any row, under whatever index, since the power profile
        // and throttling rows carry those facts here.
        for (const auto& row : rows) {
            EXPECT_EQ(row.find("Low Power Mode"), std::string::npos) << c.what;
            EXPECT_EQ(row.find("Thermal state"), std::string::npos) << c.what;
        }
    }
}

TEST(DiagnosticsReportTest, OpenAtLoginIsOffWhereThisCopyCannotOpenAtLogin) {
    struct Case {
        std::optional<LoginItemStatus> status;
        const char* stored;
        std::string shown;
    };
    // Where opening at login is not offered, the status wins over the stored value: even a stored
    // "true" is shown as false, with the reason after it. A stored "false" gets the reason as
    // well. With enabled, disabled or no status at all the stored text is shown as it is.
    const std::vector<Case> cases{
        {LoginItemStatus::needsInstalledPlace, "true",
         "false (open at login is not offered for this copy, which is not the installed one)"},
        {LoginItemStatus::notSupported, "true", "false (open at login is not offered on this system)"},
        {LoginItemStatus::notSupported, "false", "false (open at login is not offered on this system)"},
        {LoginItemStatus::enabled, "true", "true"},
        {LoginItemStatus::disabled, "false", "false"},
        {std::nullopt, "true", "true"},
    };
    for (const Case& c : cases) {
        // The listening port is there to show that the status changes one setting only and leaves
        // its neighbour and their order alone.
        DiagnosticsReport report{
            .product = "Orvane",
            .summary = DiagnosticsSummary{.role = Role::display,
                                          .appVersion = AppVersion::parse("2.1", "345").value(),
                                          .systemVersion = {6, 1, 0},
                                          .settings = {{"general.opensAtLogin", c.stored}, {"general.listeningPort", "0"}}},
            .host = hostFacts(),
            .exportedAt = exportedAt,
            .timeZone = LogTimeZone::fixedOffset(std::chrono::hours(1)),
            .loginItem = c.status};
        // The parentheses around the vector keep the commas inside its braces from being read as
        // further macro arguments.
        EXPECT_EQ(sectionRows(report.text(), "Settings"),
                  (std::vector<std::string>{"general.opensAtLogin: " + c.shown, "general.listeningPort: 0"}))
            << (c.status ? toToken(*c.status) : "not asked");
    }
}

TEST(HostFactsTest, TheDistributionsNameComesFromItsReleaseFile) {
    struct Case {
        const char* text;
        const char* name;
    };
    // The value may stand in double quotes, single quotes or none, and the last line needs no
    // newline. NAME is never a substitute: an empty PRETTY_NAME gives "Linux" even with NAME=x on
    // the next line.
    const std::vector<Case> cases{
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 39'", "Fedora Linux 39"},
        {"PRETTY_NAME=Arch", "Arch"},
        {"PRETTY_NAME=\"\"\nNAME=x\n", "Linux"},
        {"NAME=nothing pretty\n", "Linux"},
        {"", "Linux"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostFacts::distributionName(c.text), c.name) << c.text;
    }
}

TEST(HostFactsTest, ThermalThrottlingIsReadWhereTheKernelReportsIt) {
    // Stands in for the root of sysfs, so the test needs neither special hardware nor a hot
    // machine.
    testing::TemporaryFolder folder;
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the next read.
    const auto write = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories((folder.path() / path).parent_path());
        std::ofstream(folder.path() / path) << text;
    };
    EXPECT_EQ(ThermalThrottling::read(folder.path()), ThermalThrottling{}) << "nothing reported: not known";

    // Two processors of one package: the package's count shows in both and counts once.
    write("devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "3\n");
    write("devices/system/cpu/cpu0/thermal_throttle/package_throttle_count", "5\n");
    write("devices/system/cpu/cpu0/topology/physical_package_id", "0\n");
    write("devices/system/cpu/cpu1/thermal_throttle/core_throttle_count", "4\n");
    write("devices/system/cpu/cpu1/thermal_throttle/package_throttle_count", "5\n");
    write("devices/system/cpu/cpu1/topology/physical_package_id", "0\n");
    // This folder sits beside cpu0 and cpu1 but is not a processor. Were it counted, the total
    // below would be 112.
    write("devices/system/cpu/cpufreq/thermal_throttle/core_throttle_count", "100\n");
    // A zone below its passive trip point, one with only an active one above it, a disabled one past it.
    write("class/thermal/thermal_zone0/temp", "60000\n");
    write("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    write("class/thermal/thermal_zone0/trip_point_0_temp", "90000\n");
    write("class/thermal/thermal_zone1/temp", "70000\n");
    write("class/thermal/thermal_zone1/trip_point_0_type", "active\n");
    write("class/thermal/thermal_zone1/trip_point_0_temp", "50000\n");
    // At 99000 this zone is well past its passive trip point of 80000, so only its mode keeps it
    // from reporting throttling.
    write("class/thermal/thermal_zone2/mode", "disabled\n");
    write("class/thermal/thermal_zone2/temp", "99000\n");
    write("class/thermal/thermal_zone2/trip_point_0_type", "passive\n");
    write("class/thermal/thermal_zone2/trip_point_0_temp", "80000\n");
    // The count is 3 + 4 for the two cores plus 5 once for their shared package. The state is
    // false and not absent, because there are zones to read and none of them is throttling.
    EXPECT_EQ(ThermalThrottling::read(folder.path()), (ThermalThrottling{.countSinceBoot = 12, .now = false}));

    // A zone at its second trip point, which is passive.
    write("class/thermal/thermal_zone3/temp", "85000\n");
    write("class/thermal/thermal_zone3/trip_point_0_type", "critical\n");
    write("class/thermal/thermal_zone3/trip_point_0_temp", "105000\n");
    write("class/thermal/thermal_zone3/trip_point_1_type", "passive\n");
    // The temperature equals the trip point exactly, so reaching it is enough. The critical point
    // listed first, at 105000, must not end the search.
    write("class/thermal/thermal_zone3/trip_point_1_temp", "85000\n");
    // A hot zone changes only the present state. The count comes from the processors' counters and
    // stays at 12.
    EXPECT_EQ(ThermalThrottling::read(folder.path()), (ThermalThrottling{.countSinceBoot = 12, .now = true}));
}

TEST(ArchiveNamingTest, SlugsKeepAsciiLettersAndDigitsJoinedByOneHyphen) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Apostrophes and letters outside ASCII vanish without a trace, so Tom's becomes Toms, while a
    // run of spaces, underscores or line breaks becomes one hyphen. Hyphens at either end are
    // dropped. Accented letters are not turned into plain ones, so a text made only of them gives
    // an empty slug.
    const std::vector<Case> cases{
        {" Tom's  Mac 2 ", "Toms-Mac-2"},
        {"Tom\u2019s Mac", "Toms-Mac"},
        {"Orvane", "Orvane"},
        {"\u00C9cran", "cran"},
        {"\u00E9\u00E8", ""},
        {"e\u0301t\u00E9", "t"},  // a letter with a combining accent is one character of two scalars
        {"a\r\nb", "a-b"},
        {"--a__b..", "a-b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchiveNaming::slug(c.text), c.expected) << c.text;
    }
}

// The stamp is local time without an offset: one export reads 172332 an hour east of UTC and
// 062332 ten hours west. A part that is absent takes its hyphen with it, both for a missing role
// and for a product whose slug comes out empty.
TEST(ArchiveNamingTest, TheBaseNameJoinsProductDiagnosticsRoleAndLocalTime) {
    const auto zone = LogTimeZone::fixedOffset(std::chrono::hours(1));
    EXPECT_EQ(ArchiveNaming::baseName("Orvane", "display", exportedAt, zone), "Orvane-Diagnostics-display-2026-12-12-172332");
    EXPECT_EQ(ArchiveNaming::baseName("Orvane", std::nullopt, exportedAt, zone), "Orvane-Diagnostics-2026-12-12-172332");
    EXPECT_EQ(ArchiveNaming::baseName(" Tom's  Mac 2 ", "computer", exportedAt, zone),
              "Toms-Mac-2-Diagnostics-computer-2026-12-12-172332");
    EXPECT_EQ(ArchiveNaming::baseName("\u00C9\u00E9", std::nullopt, exportedAt, zone), "Diagnostics-2026-12-12-172332");
    EXPECT_EQ(ArchiveNaming::stamp(exportedAt, LogTimeZone::fixedOffset(std::chrono::hours(-10))), "2026-12-12-062332");
}

} // namespace
} // namespace ov::diagnostics_summary_test

namespace ov::diagnostics_summary_test {
namespace {

// Runs against the real machine, so it checks relations and agreement with other sources where
// fixed values are impossible. VPN counts and the power profile are handed in by the caller and
// must come back unchanged.
TEST(HostFactsTest, CurrentFactsAgreeWithTheKernel) {
    const auto facts = HostFacts::current(VPNConfigurations{3, 1});
    EXPECT_GE(facts.processorCount, facts.activeProcessorCount);
    EXPECT_GE(facts.activeProcessorCount, 1);
    EXPECT_GT(facts.uptime.nanoseconds(), 0);
    EXPECT_EQ(facts.vpnConfigurations, (VPNConfigurations{3, 1}));
    EXPECT_EQ(facts.powerProfile, std::nullopt) << "nobody asked the desktop";
    EXPECT_EQ(HostFacts::current(std::nullopt, "balanced").powerProfile, "balanced");
    EXPECT_FALSE(facts.systemDescription.empty());
    EXPECT_EQ(facts.systemDescription.find("kernel"), std::string::npos) << "the kernel has a line of its own";
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(facts.kernelRelease, names.release);

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kibibytes = 0;
    // Takes a key and its number from each line, and the body skips the rest of the line, unit
    // included. If the file cannot be opened the first read fails, the key stays empty and the
    // memory check below is left out.
    while (meminfo >> key >> kibibytes && key != "MemTotal:") {
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (key == "MemTotal:") {
        // The kernel gives this figure in units of 1024 bytes, so the byte count is divided to
        // match.
        EXPECT_EQ(facts.physicalMemory.bytes() / 1024, kibibytes) << "the installed memory, not a failed reading";
    }
}

} // namespace
} // namespace ov::diagnostics_summary_test
