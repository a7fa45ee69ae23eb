/*
 * Checks which crash reports are picked and what an exported archive holds, using real files in
 * temporary folders. The archive tests build an exporter with a fixed clock and time zone and a
 * recording log, so that names and texts can be compared exactly. They write logs and reports,
 * give the reports a time close to that clock, drive the export coroutine to its end and read the
 * zip back through Python. Failed exports come back as exceptions and are checked along with what
 * was logged. The last test covers how system error numbers are sorted into problems.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/diagnostics/CrashReportLocator.h"
#include "platform/diagnostics/DiagnosticsArchiveExporter.h"
#include "platform/files/FileTreeTestSupport.h"
#include "ports/system/SystemPorts.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <sstream>
#include <variant>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::diagnostics_archive_test {
namespace {

namespace fs = std::filesystem;
using testing::commandOutput;
using testing::quoted;
using testing::readFile;
using testing::writeFile;

// Sets only the modification time, in whole seconds; UTIME_OMIT leaves the access time alone. Call
// it after the file is written, since writing sets the time anew. A failed ASSERT here leaves just
// this function, not the test that called it.
void setModified(const fs::path& path, double unixSeconds) {
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                               {.tv_sec = static_cast<time_t>(unixSeconds), .tv_nsec = 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CrashReportLocatorTest, FindsTheNewestReportsOfOwnProcessesInsideTheWindow) {
    testing::TemporaryFolder folder;
    const auto first = folder.path() / "user";
    const auto second = folder.path() / "system";
    fs::create_directories(first);
    fs::create_directories(second);
    const double now = 1'800'000'000;
    // Thirty days of 86400 seconds before now, which makes 1'797'408'000. A file of exactly this
    // time still counts, and one a second older does not.
    const double cutoff = now - 30 * 86400;

    struct File {
        fs::path folder;
        const char* name;
        double modified;
        bool expected;
    };
    // The process name has to be followed by a mark such as "-", "_" or ".", so "OrvaneHelper" is
    // another process. The extension has to be one of a report, in capitals or not, which leaves
    // out "Orvane" without any and the ".txt" file.
    const std::vector<File> files{
        {first, "Orvane-2026-01.ips", cutoff, true},              // exactly at the cutoff
        {first, "Orvane-2026-02.ips", cutoff - 1, false},         // a second older
        {first, "Orvane_hang.HANG", now - 10, true},              // extension in capitals
        {first, "Orvane.spin", now - 20, true},
        {first, "OrvaneHelper-1.crash", now, false},              // another process
        {first, "Orvane", now, false},
        {first, "Orvane-notes.txt", now, false},
        {second, "Orvane-x.diag", now - 5, true},
        {second, "orvane-lower.crash", now, false},               // the name is case-sensitive
    };
    for (const auto& file : files) {
        writeFile(file.folder / file.name, "report");
        setModified(file.folder / file.name, file.modified);
    }
    fs::create_directory(first / "Orvane-folder.crash");
    // The link leads to a report inside the window, yet the list below holds only the report
    // itself, so the same content is not taken twice.
    fs::create_symlink(first / "Orvane.spin", first / "Orvane-link.crash");

    // The empty process name is dropped, as the next line shows. The folder "missing" does not
    // exist and is passed over without an error.
    const CrashReportLocator locator({"", "Orvane"}, {first, folder.path() / "missing", second});
    EXPECT_EQ(locator.processNames(), std::vector<std::string>{"Orvane"});
    // The reports of both folders are merged and ordered by time, newest first: 5, 10 and 20
    // seconds old, then the one at the cutoff.
    EXPECT_EQ(locator.recentReports(WallClockDate::fromUnixSeconds(now)),
              (std::vector<fs::path>{second / "Orvane-x.diag", first / "Orvane_hang.HANG", first / "Orvane.spin",
                                     first / "Orvane-2026-01.ips"}));

    // A negative limit gives an empty list, although reports lie in the window.
    EXPECT_TRUE(CrashReportLocator({"Orvane"}, {first, second}, CrashReportLocator::defaultMaximumAge, -3)
                    .recentReports(WallClockDate::fromUnixSeconds(now))
                    .empty());

    // Eleven within the window: the ten newest.
    const auto many = folder.path() / "many";
    fs::create_directories(many);
    // The file with index 0 is the oldest at now - 100 and the one with index 10 the newest at now
    // - 90. With ten kept, only index 0 falls away, so the list runs from 10 down to 1.
    for (int index = 0; index < 11; ++index) {
        const auto path = many / ("Orvane-" + std::to_string(index) + ".crash");
        writeFile(path, "r");
        setModified(path, now - 100 + index);
    }
    const auto newest = CrashReportLocator({"Orvane"}, {many}).recentReports(WallClockDate::fromUnixSeconds(now));
    ASSERT_EQ(newest.size(), 10u);
    EXPECT_EQ(newest.front(), many / "Orvane-10.crash");
    EXPECT_EQ(newest.back(), many / "Orvane-1.crash");
}

TEST(CrashReportLocatorTest, FindsTheReportsLinuxWritesOfThisProgram) {
    // apport's folder and systemd-coredump's, as two folders of a test's own.
    testing::TemporaryFolder folder;
    const auto apport = folder.path() / "crash";
    const auto coredump = folder.path() / "coredump";
    fs::create_directories(apport);
    fs::create_directories(coredump);
    const double now = 1'800'000'000;
    struct File {
        fs::path folder;
        const char* name;
        double modified;
        bool expected;
    };
    // In apport's names the program's path comes first and the user's number after it; in those of
    // systemd-coredump it is the program's name and then the user. The long number there is a time
    // in microseconds: 1799999990000000 is ten seconds before now, the same as the time set on the
    // file.
    const std::vector<File> files{
        {apport, "_opt_orvane_bin_orvane.1000.crash", now - 30, true},
        {apport, "_opt_orvane_bin_orvane.1001.crash", now, false},       // another user's
        {apport, "_usr_bin_other.1000.crash", now, false},               // another program
        {apport, "_opt_orvane_bin_orvane.1000.upload", now, false},      // apport's upload mark
        {coredump, "core.orvane.1000.0f2a6c.4242.1799999990000000.zst", now - 10, true},
        {coredump, "core.orvane.1000.0f2a6c.4343.1799999980000000", now - 20, true}, // not compressed
        {coredump, "core.orvane.1001.0f2a6c.4444.1799999999000000.zst", now, false}, // another user's
        {coredump, "core.orvane-helper.1000.0f2a6c.4545.1799999999000000.zst", now, false},
        {coredump, "core.orvane.1000.0f2a6c.4646.1700000000000000.zst", now - 31 * 86400, false}, // too old
    };
    for (const auto& file : files) {
        writeFile(file.folder / file.name, "report");
        setModified(file.folder / file.name, file.modified);
    }
    // The name serves to find the core files and the path apport's reports, and the number 1000
    // keeps other users' files out of both.
    const auto locator = CrashReportLocator::forProgram("orvane", "/opt/orvane/bin/orvane", 1000, {apport, coredump});
    EXPECT_EQ(locator.recentReports(WallClockDate::fromUnixSeconds(now)),
              (std::vector<fs::path>{coredump / "core.orvane.1000.0f2a6c.4242.1799999990000000.zst",
                                     coredump / "core.orvane.1000.0f2a6c.4343.1799999980000000",
                                     apport / "_opt_orvane_bin_orvane.1000.crash"}));
    // Slashes become underscores, then the user's number and the extension follow:
    // "/usr/bin/orvane" gives "_usr_bin_orvane" and ".1000.crash".
    EXPECT_EQ(CrashReportLocator::apportReportName("/usr/bin/orvane", 1000), "_usr_bin_orvane.1000.crash");
    // Only these two folders are required; the list may hold others, and their order is not
    // checked.
    const auto folders = CrashReportLocator::systemFolders();
    for (const char* written : {"/var/crash", "/var/lib/systemd/coredump"}) {
        EXPECT_NE(std::find(folders.begin(), folders.end(), fs::path(written)), folders.end()) << written;
    }
}

/// Runs one export to its end on a private executor.
fs::path exportNow(DiagnosticsArchiveExporter& exporter, const DiagnosticsSummary& summary, const fs::path& destination) {
    // The context has no other work, so run() returns once the export has finished. The arguments
    // outlive the coroutine for that reason, even where it holds them by reference.
    asio::io_context context;
    // The empty state means the export has not completed. If it were still there at the end,
    // std::get would throw rather than hand back an empty path.
    std::variant<std::monostate, fs::path, std::exception_ptr> result;
    asio::co_spawn(context, exporter.exportArchive(summary, destination),
                   [&](std::exception_ptr error, fs::path archive) {
                       if (error) {
                           result = error;
                       } else {
                           result = archive;
                       }
                   });
    context.run();
    // The error is thrown again here, outside the handler, so a test can catch
    // DiagnosticsExportError as if it had made a plain call.
    if (auto* error = std::get_if<std::exception_ptr>(&result)) {
        std::rethrow_exception(*error);
    }
    return std::get<fs::path>(result);
}

/// A copy run from a build tree: open at login is not offered.
class BuildTreeLoginItem final : public LoginItemService {
public:
    asio::awaitable<LoginItemStatus> status() override { co_return LoginItemStatus::needsInstalledPlace; }
    // Without co_await or co_return this is an ordinary function, so the error is thrown at the
    // call itself and not when the result is awaited.
    asio::awaitable<void> setOpensAtLogin(bool) override {
        throw LoginItemError(LoginItemFailure::needsInstalledPlace);
    }
};

class DiagnosticsArchiveTest : public ::testing::Test {
protected:
    DiagnosticsArchiveTest() {
        // The export reads from the first two folders and works in the third, so they have to be
        // there before a test writes its files.
        fs::create_directories(logs);
        fs::create_directories(crashes);
        fs::create_directories(temporary);
    }

    DiagnosticsArchiveExporter exporter(std::vector<fs::path> logFiles,
                                        std::shared_ptr<LoginItemService> loginItems = nullptr) {
        DiagnosticsArchiveExporter::Environment environment;
        // The list is copied into the function, because the exporter calls it after this method
        // has returned.
        environment.logFiles = [logFiles] { return logFiles; };
        environment.powerProfile = [] { return std::optional<std::string>("balanced"); };
        // The real facts of the machine are used except for the uptime, which would change from
        // run to run and is set to 90 minutes.
        environment.hostFacts = [](std::optional<VPNConfigurations> vpn, std::optional<std::string> profile) {
            auto facts = HostFacts::current(vpn, std::move(profile));
            facts.uptime = TimeSpan::minutes(90);
            return facts;
        };
        environment.loginItems = std::move(loginItems);
        // This is 16:23:32 UTC on 12 December 2026. With the offset of one hour below it becomes
        // the 2026-12-12-172332 in the archive's folder name.
        environment.now = [] { return WallClockDate::fromUnixSeconds(1'797'092'612); };
        environment.timeZone = LogTimeZone::fixedOffset(std::chrono::hours(1));
        // A folder of the test's own, so that a test can check that the export has cleaned up
        // behind itself.
        environment.temporaryFolder = temporary;
        return DiagnosticsArchiveExporter("Orvane", CrashReportLocator({"orvane"}, {crashes}), log, environment);
    }

    // The stored setting says "true". The archive test with a login item service expects "false"
    // in its place, which shows that the service's answer goes before the stored value.
    static DiagnosticsSummary summary(std::optional<Role> role) {
        return DiagnosticsSummary{.role = role,
                                  .appVersion = AppVersion::parse("2.1", "345").value(),
                                  .systemVersion = {1, 2, 3},
                                  .settings = {{"general.opensAtLogin", "true"}}};
    }

    /// Every member of the archive as Python's zipfile reads it, with its bytes in hexadecimal.
    std::map<std::string, std::string> members(const fs::path& archive) const {
        // One line for each member: its name, a tab and its content. Hexadecimal keeps line breaks
        // and bytes that are not text from upsetting this form.
        const auto output = commandOutput(
            "python3 -c 'import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "for n in z.namelist(): print(n + \"\\t\" + z.read(n).hex())' " +
            quoted(archive));
        // A failure is noted but the method goes on with empty text, as an ASSERT cannot be used
        // in a function that returns a value. The caller then gets an empty map.
        EXPECT_TRUE(output.has_value()) << "python could not read " << archive;
        std::map<std::string, std::string> result;
        std::istringstream lines(output.value_or(""));
        // A folder has nothing after the tab and gets an empty content. The map sorts by name, so
        // the tests compare which members there are, not the order they have in the zip.
        for (std::string line; std::getline(lines, line);) {
            const auto tab = line.find('\t');
            result[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
        }
        return result;
    }
    static std::vector<std::string> namesOf(const std::map<std::string, std::string>& members) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : members) {
            names.push_back(name);
        }
        return names;
    }

    static std::string hex(const std::string& bytes) {
        std::string text;
        // As unsigned char the byte FF prints as "ff"; a signed char would give a negative number.
        for (const unsigned char byte : bytes) {
            text += fmt::format("{:02x}", byte);
        }
        return text;
    }

    // Stays first: members are made in the order they are declared, and the three paths below are
    // built from this one. It is also destroyed after them.
    testing::TemporaryFolder folder;
    fs::path logs = folder.path() / "logs";
    fs::path crashes = folder.path() / "crashes";
    fs::path temporary = folder.path() / "tmp";
    RecordingLogSink log;
};

TEST_F(DiagnosticsArchiveTest, TheArchiveHoldsMaskedLogsCrashReportsAndTheSummary) {
    if (!testing::hasTool("python3")) {
        GTEST_SKIP() << "no python3";
    }
    // This log holds bytes that are not UTF-8 but no address, and it has to arrive unchanged. The
    // next one has both, so it is rewritten: the part before the "@" is cut to its first letter
    // and an ellipsis, and the stray byte becomes U+FFFD.
    const std::string plain = "2026-12-12T17:00:00.000+01:00 INFO  [app] \xFF\xFE not text, no address\n";
    const std::string withAddress = "line by jane.doe@example.com \xFF end\n";
    writeFile(logs / "Display-previous.log", plain);
    writeFile(logs / "Display.log", withAddress);
    fs::create_directories(folder.path() / "elsewhere");
    // Its name is already taken in the archive's Logs folder. The file from the first folder is
    // the one kept, and this one appears in the summary as the one log file under Notes.
    writeFile(folder.path() / "elsewhere" / "Display.log", "a second file of the same name");
    writeFile(crashes / "orvane-2026-12-12.crash", "crashed for bob@example.org");
    // 612 seconds before the exporter's fixed clock. Without this the file would carry the real
    // time of the run, which may lie outside the window of that clock.
    setModified(crashes / "orvane-2026-12-12.crash", 1'797'092'000);

    auto exporter = this->exporter(
        {logs / "Display-previous.log", logs / "Display.log", folder.path() / "elsewhere" / "Display.log"},
        std::make_shared<BuildTreeLoginItem>());
    // Neither "out" nor "new folder" exists yet; the export has to make both.
    const auto destination = folder.path() / "out" / "new folder" / "diagnostics.zip";
    EXPECT_EQ(exportNow(exporter, summary(Role::display), destination), destination);

    const std::string root = "Orvane-Diagnostics-display-2026-12-12-172332/";
    const auto archive = members(destination);
    // Folders are members of their own, with a slash at the end. The order is the sorted one of
    // the map.
    EXPECT_EQ(namesOf(archive), (std::vector<std::string>{root, root + "Crash Reports/", root + "Crash Reports/orvane-2026-12-12.crash",
                                                             root + "Logs/", root + "Logs/Display-previous.log",
                                                             root + "Logs/Display.log", root + "Summary.txt"}));
    EXPECT_EQ(archive.at(root + "Logs/Display-previous.log"), hex(plain)) << "byte for byte";
    EXPECT_EQ(archive.at(root + "Logs/Display.log"), hex("line by j\u2026@example.com \uFFFD end\n"));
    EXPECT_EQ(archive.at(root + "Crash Reports/orvane-2026-12-12.crash"), hex("crashed for b\u2026@example.org"));
    const auto summaryText = archive.at(root + "Summary.txt");
    // The summary is still in hexadecimal, so the text looked for is turned into the same form.
    // The log names stand in the order they were given to the exporter.
    EXPECT_NE(summaryText.find(hex("[Logs]\nDisplay-previous.log\nDisplay.log\n\n[Crash reports]\norvane-2026-12-12.crash\n\n[Notes]\n1 log files could not be read\n")),
              std::string::npos);
    // What this copy does at login, not the stored wish; the desktop's power profile.
    EXPECT_NE(summaryText.find(hex("[Settings]\ngeneral.opensAtLogin: false (open at login is not offered for this "
                                   "copy, which is not the installed one)\n")),
              std::string::npos);
    EXPECT_NE(summaryText.find(hex("\nPower profile: balanced\n")), std::string::npos);
    // The log line gives only the file's name, not the folder it went to.
    EXPECT_EQ(log.messages(LogCategory::diagnostics), std::vector<std::string>{"Diagnostics exported to diagnostics.zip"});
    EXPECT_TRUE(fs::is_empty(temporary)) << "no staging folder is left";
}

TEST_F(DiagnosticsArchiveTest, LinuxsCrashReportsAreNamedAndTheirMemoryStaysOnThisMachine) {
    if (!testing::hasTool("python3")) {
        GTEST_SKIP() << "no python3";
    }
    writeFile(logs / "Display.log", "a line\n");
    // The name has to carry the number of the user running the test, since the locator below is
    // made for that user and passes over the files of others.
    const std::string apportName = CrashReportLocator::apportReportName("/usr/bin/orvane", ::getuid());
    // A field goes on in the lines that begin with a blank. The two such lines after CoreDump have
    // to go with it, while the one after Stacktrace has to stay.
    writeFile(crashes / apportName, "ProblemType: Crash\nExecutablePath: /usr/bin/orvane\nCoreDump: base64\n"
                                    " H4sICAAAAAAC/0NvcmVEdW1wAA==\n AAAA\nSignal: 11\nStacktrace:\n #0 frame\n");
    setModified(crashes / apportName, 1'797'092'000);
    const std::string image = "core.orvane." + std::to_string(::getuid()) + ".0f2a.4242.1797092500000000.zst";
    writeFile(crashes / image, "the program's memory, its keys among it");
    // 500 seconds newer than the report above, which puts the image first in the summary.
    setModified(crashes / image, 1'797'092'500);

    // Built by hand because the fixture's exporter looks for reports by process name only, while
    // this test needs the locator that forProgram makes. The host facts and the login item service
    // keep their defaults.
    DiagnosticsArchiveExporter::Environment environment;
    environment.logFiles = [this] { return std::vector<fs::path>{logs / "Display.log"}; };
    environment.powerProfile = [] { return std::optional<std::string>(); };
    environment.now = [] { return WallClockDate::fromUnixSeconds(1'797'092'612); };
    environment.timeZone = LogTimeZone::fixedOffset(std::chrono::hours(1));
    environment.temporaryFolder = temporary;
    DiagnosticsArchiveExporter exporter(
        "Orvane", CrashReportLocator::forProgram("orvane", "/usr/bin/orvane", ::getuid(), {crashes}), log, environment);
    const auto destination = folder.path() / "linux.zip";
    EXPECT_EQ(exportNow(exporter, summary(Role::display), destination), destination);

    const std::string root = "Orvane-Diagnostics-display-2026-12-12-172332/";
    const auto archive = members(destination);
    EXPECT_FALSE(archive.contains(root + "Crash Reports/" + image)) << "a memory image left this machine";
    ASSERT_TRUE(archive.contains(root + "Crash Reports/" + apportName));
    // The field's name stays with a note in place of its value, so a reader can see that something
    // was taken out. The lines around it are unchanged.
    EXPECT_EQ(archive.at(root + "Crash Reports/" + apportName),
              hex("ProblemType: Crash\nExecutablePath: /usr/bin/orvane\nCoreDump: (left out)\nSignal: 11\n"
                  "Stacktrace:\n #0 frame\n"));
    // The newest first: the memory image, named where it lies, then the report in the archive.
    EXPECT_NE(archive.at(root + "Summary.txt")
                  .find(hex("[Crash reports]\n" + (crashes / image).string() + " (a memory image, not in the archive)\n" +
                            apportName + "\n")),
              std::string::npos)
        << archive.at(root + "Summary.txt");
    // An image left out on purpose is not counted among the files that could not be read.
    EXPECT_EQ(archive.at(root + "Summary.txt").find(hex("could not be read")), std::string::npos);
}

TEST_F(DiagnosticsArchiveTest, WithoutRoleOrCrashReportsTheArchiveHasNeitherAndReplacesAnOldOne) {
    if (!testing::hasTool("python3")) {
        GTEST_SKIP() << "no python3";
    }
    const auto destination = folder.path() / "diagnostics.zip";
    // The older file is not a zip at all, so Python could read no members if it were still there
    // or only added to.
    writeFile(destination, "an older file");
    // No log files are listed at all, which is not an error. The next test lists two that do not
    // exist, and there the export fails.
    auto exporter = this->exporter({});
    exportNow(exporter, summary(std::nullopt), destination);
    // Without a role the name goes straight from "Diagnostics" to the date.
    const std::string root = "Orvane-Diagnostics-2026-12-12-172332/";
    const auto archive = members(destination);
    // The Logs folder is there even when empty, but one for crash reports is made only when there
    // are some.
    EXPECT_EQ(namesOf(archive), (std::vector<std::string>{root, root + "Logs/", root + "Summary.txt"}));
    const auto summaryText = archive.at(root + "Summary.txt");
    EXPECT_NE(summaryText.find(hex("[Logs]\nno entries yet\n\n[Crash reports]\nnone\n")), std::string::npos);
}

TEST_F(DiagnosticsArchiveTest, NoReadableLogIsAFailureThatLeavesNothingBehind) {
    auto exporter = this->exporter({logs / "missing.log", logs / "gone.log"});
    const auto destination = folder.path() / "diagnostics.zip";
    try {
        exportNow(exporter, summary(Role::display), destination);
        // FAIL notes the failure and returns from the test; it does not throw, so the handler
        // below does not take it for an export error.
        FAIL() << "exported without logs";
    } catch (const DiagnosticsExportError& error) {
        EXPECT_EQ(error.which(), DiagnosticsExportFailure::logsUnavailable);
    }
    // The message gives the count of files tried and not their paths.
    EXPECT_EQ(log.messages(LogCategory::diagnostics),
              std::vector<std::string>{"Diagnostics could not be exported: none of 2 log files could be read"});
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(DiagnosticsArchiveTest, ADestinationThatCannotBeWrittenIsAWriteFailure) {
    writeFile(logs / "Display.log", "x");
    // A plain file stands where a folder is needed. Nothing can be made below it, whoever runs the
    // test, so this needs no special rights.
    writeFile(folder.path() / "file", "not a folder");
    auto exporter = this->exporter({logs / "Display.log"});
    try {
        exportNow(exporter, summary(Role::computer), folder.path() / "file" / "diagnostics.zip");
        FAIL() << "exported below a file";
    } catch (const DiagnosticsExportError& error) {
        EXPECT_EQ(error.which(), DiagnosticsExportFailure::writeFailed);
    }
    // An ASSERT, because front() on an empty list would be undefined. It also checks that the
    // failure is logged once and not by several layers.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries().front().level, LogLevel::error);
    EXPECT_TRUE(fs::is_empty(temporary));
}

/// Makes a folder immutable (nothing may be made in it, not even by root: "Operation not
/// permitted") while it lives; false where the file system has no such flag.
class ImmutableFolder {
public:
    // The flag is set for the life of the object and taken back only if setting it worked. In the
    // test this happens before the fixture removes its temporary folder, which could not be
    // deleted with the flag still on.
    explicit ImmutableFolder(const fs::path& folder) : folder_(folder) { isSet_ = flip(true); }
    ~ImmutableFolder() {
        if (isSet_) {
            flip(false);
        }
    }
    bool isSet() const { return isSet_; }

private:
    bool flip(bool on) {
        // The flags are changed through an open descriptor, and for a folder one opened for
        // reading is enough.
        const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        // Only this one bit changes; the other flags of the folder are written back as they were
        // read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // If the flags could not be read, nothing is written, as the value would then hold none of
        // the folder's real flags.
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return done;
    }
    fs::path folder_;
    bool isSet_ = false;
};

TEST_F(DiagnosticsArchiveTest, AFolderThatMayNotBeWrittenIsTold) {
    writeFile(logs / "Display.log", "x");
    const auto readOnly = folder.path() / "ro-folder";
    fs::create_directories(readOnly);
    // Taking away the write permission would not stop root, but this flag does. Setting it needs a
    // special right, so a run by an ordinary user ends in the skip below.
    const ImmutableFolder immutable(readOnly);
    if (!immutable.isSet()) {
        GTEST_SKIP() << "this file system keeps no immutable flag, or this user may not set it";
    }
    auto exporter = this->exporter({logs / "Display.log"});
    try {
        exportNow(exporter, summary(Role::display), readOnly / "Orvane Diagnostics.zip");
        FAIL() << "exported into a folder nothing may be written in";
    } catch (const DiagnosticsExportError& error) {
        EXPECT_EQ(error.which(), DiagnosticsExportFailure::writeFailed);
        // Beyond the general write failure, the error says why, so the person can be told to
        // choose another folder.
        EXPECT_EQ(error.problem(), DiagnosticsWriteProblem::notPermitted);
    }
    // at(0) throws if nothing was logged, which fails the test as well. The text looked for is the
    // system's own for EPERM.
    EXPECT_NE(log.messages(LogCategory::diagnostics).at(0).find("Operation not permitted"), std::string::npos)
        << "the system's own words stay in the log";
}

TEST(DiagnosticsWriteProblemTest, TheSystemsErrorsAreToldAsAPersonActsOnThem) {
    // Error numbers that call for the same action share a problem: a missing right for EPERM and
    // EACCES, a lack of space for a full disk and a used-up quota.
    EXPECT_EQ(diagnosticsWriteProblemOf(EPERM), DiagnosticsWriteProblem::notPermitted);
    EXPECT_EQ(diagnosticsWriteProblemOf(EACCES), DiagnosticsWriteProblem::notPermitted);
    EXPECT_EQ(diagnosticsWriteProblemOf(ENOSPC), DiagnosticsWriteProblem::diskFull);
    EXPECT_EQ(diagnosticsWriteProblemOf(EDQUOT), DiagnosticsWriteProblem::diskFull);
    EXPECT_EQ(diagnosticsWriteProblemOf(EROFS), DiagnosticsWriteProblem::readOnlyDisk);
    // A number without a group of its own falls to "other", and so does 0, which stands for no
    // error.
    EXPECT_EQ(diagnosticsWriteProblemOf(ENOTDIR), DiagnosticsWriteProblem::other);
    EXPECT_EQ(diagnosticsWriteProblemOf(0), DiagnosticsWriteProblem::other);
}

} // namespace
} // namespace ov::diagnostics_archive_test
