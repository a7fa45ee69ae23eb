// The update service with its real engine against a loopback https server: a signed newer version
// is found, downloaded, checked, unpacked and made current in the install tree, and the program is
// asked to start again from there; every hostile feed, archive or transfer is refused with its
// reason in the log, and nothing is installed.

#include "core/concurrency/MainQueue.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "updates/FrameworkUpdateService.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/engine/HttpsUpdateEngine.h"
#include "updates/integration/support/HttpsFeedServer.h"
#include "updates/support/TestArchives.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace ov::update_over_https_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace updates;
using updates::testing::ArchiveEntry;

// The number in brackets in the log texts is the second argument: these two read "0.1.0 (1)" and
// "0.1.1 (2)", and an installed version's folder joins both parts with a dash, as in "0.1.1-2".
const AppVersion v010 = *AppVersion::parse("0.1.0", "1");
const AppVersion v011 = *AppVersion::parse("0.1.1", "2");

// The https server, the signing key and the trust set-up are shared by the whole suite, while each
// test gets its own home folder, install tree, log and service. A test that runs several scenarios
// calls TearDown and SetUp itself between them, and has to clear the log and `relaunched` too,
// because neither of those two methods does.
class UpdateOverHttps : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The process id keeps two runs at the same time apart; the removal clears what an earlier
        // process with the same id may have left behind.
        const auto folder = fs::temp_directory_path() / fmt::format("update-over-https-{}", ::getpid());
        fs::remove_all(folder);
        fs::create_directories(folder / "served");
        server = new updates::testing::HttpsFeedServer(folder / "served");
        // Trust is switched for the whole process, so this is done only when there is a server
        // whose authority can be trusted. SetUp turns either kind of failure into a skip.
        if (server->unavailableReason().empty()) {
            trustFailure = updates::testing::trustOnly(server->authority());
        }
    }
    static void TearDownTestSuite() {
        // The suite's set-up can fail before the server exists (a full disk, say).
        if (server == nullptr) {
            return;
        }
        // The parent is asked for before the server is deleted. It holds the served folder and the
        // tests' homes alike, and it is removed only after the server that reads from it is gone.
        const auto folder = server->folder().parent_path();
        delete server;
        server = nullptr;
        fs::remove_all(folder);
    }

    // A skip returns from here before `home` is set, and TearDown relies on that emptiness to know
    // there is no folder to remove.
    void SetUp() override {
        if (server == nullptr) {
            GTEST_SKIP() << "the suite's served folder could not be made";
        }
        if (!server->unavailableReason().empty()) {
            GTEST_SKIP() << server->unavailableReason();
        }
        if (!trustFailure.empty()) {
            GTEST_SKIP() << trustFailure;
        }
        // Every home lies beside the served folder, not in it, so emptying a home leaves the
        // served archives and feeds in place.
        home = server->folder().parent_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home / "bundle");
        tree.emplace(home / "share" / "orvane", home / "bin", home / "share" / "applications");
        // The manifest starts out with the suite's key, the same one most tests configure. A test
        // that needs the two to disagree writes the manifest again before startService.
        writeManifest(key.publicBase64());
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& entry : log->entries()) {
                std::cerr << entry.message << "\n";
            }
        }
        // The service goes first, while the queue, the io context and the home folder it was given
        // still exist.
        service.reset();
        // The ended status streams let their readers finish.
        turn();
        if (!home.empty()) {
            fs::remove_all(home);
        }
    }

    // Version and build are those of `v010`, the version the engine is told is running. An empty
    // `publicKey` leaves the field there with an empty text.
    void writeManifest(const std::string& publicKey) {
        std::ofstream(home / "bundle" / "orvane-manifest.json", std::ios::trunc)
            << fmt::format(R"({{"version": "0.1.0", "build": "1", "updatePublicKey": "{}"}})", publicKey);
    }

    /// A signed archive of `entries` served as `name`; its signature.
    std::string serveArchive(const std::string& name, const std::vector<ArchiveEntry>& entries) {
        updates::testing::writeArchive(server->folder() / name, entries);
        // The signature covers the file as it is on disk now, so a case that wants a mismatch
        // changes the file or the signature after this call.
        return key.sign(server->folder() / name);
    }
    // The archive has to be served first, since file_size throws for a file that does not exist.
    std::uint64_t sizeOf(const std::string& name) { return fs::file_size(server->folder() / name); }

    /// Serves a feed of one item 0.1.1 (2) with the archive at `url`.
    std::string serveFeed(const std::string& url, std::uint64_t length, const std::string& signature,
                          const std::string& version = "2", const std::string& display = "0.1.1") {
        // The feed is named after the running test, so a test has one feed at a time and a second
        // call replaces the first one's text.
        const auto name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml";
        // The values go into the attributes unescaped, so callers pass only text without quotes,
        // ampersands or angle brackets.
        std::ofstream(server->folder() / name, std::ios::trunc) << fmt::format(
            R"(<?xml version="1.0"?><feed><item version="{}" displayVersion="{}"><enclosure url="{}" length="{}" edSignature="{}"/></item></feed>)",
            version, display, url, length, signature);
        return server->url(name);
    }

    // The key goes both to the engine and to the feed configuration; the manifest's key is a
    // separate text, which the service compares with it. Everything that shapes the service, the
    // manifest above all, has to be in place before this call.
    void startService(const std::string& feed, const std::string& configuredKey) {
        HttpsUpdateEngine::Options options;
        options.running = v010;
        options.identifier = "app.orvane.Orvane";
        options.publicKey = configuredKey;
        options.tree = *tree;
        // Two seconds let a stalled transfer fail well within the 30 s the waiting loops allow,
        // and long before the server's own 60 s pause ends.
        options.feedLimits.stallTime = 2s;
        options.archiveLimits.stallTime = 2s;
        // An hour puts the first automatic check beyond any test, so the checks seen here are the
        // ones the tests ask for.
        options.firstCheckDelay = 3600s;
        // The path is only recorded and success reported; no program is started. The waiting loops
        // take a filled `relaunched` as the end of an install.
        options.relaunch = [this](const fs::path& program) {
            relaunched = program;
            return true;
        };
        // The service makes its engine through this factory and hands itself in as driver and
        // delegate. The lambda holds copies of the options, the queue pointer and the sink, so it
        // does not depend on this method's locals.
        service = std::make_unique<FrameworkUpdateService>(
            UpdateFeedConfiguration::make(feed, configuredKey), log,
            FrameworkUpdateService::Host{home / "bundle", home / "bundle" / "orvane-manifest.json"}, main,
            [options, queue = mainQueue, sink = logSink](UpdateUserDriver& driver,
                                                         UpdateEngineDelegate& delegate) mutable {
                return std::make_unique<HttpsUpdateEngine>(options, *queue, driver, delegate, sink);
            });
        // A new list for each service: the reader of an earlier one holds its own pointer and
        // cannot add to this list.
        seen = std::make_shared<std::vector<UpdateStatus>>();
        // The callable itself is handed to co_spawn, not the awaitable from calling it, so the
        // captured stream and list live as long as the coroutine does.
        asio::co_spawn(
            io,
            [stream = service->statusUpdates(), seen = seen]() mutable -> asio::awaitable<void> {
                // An empty answer means the stream has ended, which finishes the reader.
                while (auto next = co_await stream.next(asio::use_awaitable)) {
                    seen->push_back(*next);
                }
            },
            asio::detached);
        // Lets the reader start and take the first status, so a test can look at `seen` right
        // after this method.
        turn();
    }

    // One round without blocking: coroutines run, then the main queue, then the coroutines that
    // the queue's work has woken. The restarts are needed because an io_context that ran out of
    // work stays stopped, and poll would then do nothing.
    void turn() {
        io.restart();
        io.poll();
        main.pump();
        io.restart();
        io.poll();
    }

    /// Runs `work` to its end, turning the main queue meanwhile.
    template <class T> T await(asio::awaitable<T> work) {
        // The handler writes to this local by reference, which holds because the loop does not
        // leave before the handler has run. An exception in `work` is dropped and the answer is
        // then a default-made T, so false for a bool.
        std::optional<T> answer;
        asio::co_spawn(io, std::move(work), [&answer](std::exception_ptr, T value) { answer = std::move(value); });
        while (!answer) {
            turn();
        }
        return *answer;
    }
    void await(asio::awaitable<void> work) {
        // Work that ends with an exception counts as done as well; callers learn how it went from
        // the log and the statuses.
        bool done = false;
        asio::co_spawn(io, std::move(work), [&done](std::exception_ptr) { done = true; });
        while (!done) {
            turn();
        }
    }

    /// Turns the main queue until the service's status is of `kind`, for at most 30 s.
    UpdateStatus waitFor(UpdateStatus::Kind kind) {
        // Only the newest status is looked at after each turn. A status that is replaced within
        // the same turn is missed, so this suits those the service rests in, such as available,
        // readyToInstall or failed.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        UpdateStatus last = UpdateStatus::notChecked();
        while (std::chrono::steady_clock::now() < deadline) {
            turn();
            if (!seen->empty()) {
                last = seen->back();
            }
            if (last.kind() == kind) {
                return last;
            }
            std::this_thread::sleep_for(10ms);
        }
        // This marks the test as failed but does not stop it; the caller gets the last status
        // seen, and its own comparison then shows what came instead.
        ADD_FAILURE() << "the status did not become the one waited for";
        return last;
    }

    /// Checks, downloads and installs the feed's update, as the unattended road does with its two
    /// words; the status it ends in, installing when a relaunch was asked for.
    UpdateStatus checkAndInstall(const std::string& feed) {
        // The steps depend on each other: the first installUpdate is given once the update is
        // available and leads to readyToInstall, the second one starts the install itself.
        startService(feed, key.publicBase64());
        await(service->checkForUpdates());
        waitFor(UpdateStatus::Kind::available);
        await(service->installUpdate());
        waitFor(UpdateStatus::Kind::readyToInstall);
        await(service->installUpdate());
        // An install ends either in a relaunch or in the logged failure, so both stop the loop;
        // the time limit covers an install that does neither.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline && !relaunched &&
               !log->contains("Installing the update failed")) {
            turn();
            std::this_thread::sleep_for(10ms);
        }
        // One more round brings in a status that was sent together with the event that ended the
        // loop.
        turn();
        return seen->back();
    }
    /// A current version in the tree, put there by an earlier install; its manifest carries `publicKey`.
    void installCurrent(const AppVersion& version, const std::string& publicKey) {
        // The unpacker and the tree's own commit are used directly, so the result has the form a
        // real install leaves, without feed, signature or service. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        const auto staging = tree->makeStaging();
        ASSERT_TRUE(staging);
        updates::testing::writeArchive(home / "current.tar.gz", updates::testing::programEntries(version, publicKey));
        ASSERT_EQ(ArchiveUnpacker{}.unpack(home / "current.tar.gz", *staging), std::nullopt);
        ASSERT_EQ(tree->commit(*staging, version), std::nullopt);
    }

    /// A check that ends in a failure (the reason logged, the status naming the failed step);
    /// nothing is installed.
    void checkAndInstallExpectingRefusal(const std::string& feed, const std::string& reason,
                                         UpdateStatus::Failure step) {
        // The refusal may come at the check, in which case no install is asked for, or after the
        // download. The log line "Update failed (" is the end of both roads.
        startService(feed, key.publicBase64());
        await(service->checkForUpdates());
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // An index is used because the await inside the loop can add to `seen` and move its
        // storage. It also visits each status once, so an available one that was already replaced
        // still gets its install call, and gets it once.
        std::size_t read = 0;
        while (std::chrono::steady_clock::now() < deadline && !log->contains("Update failed (")) {
            turn();
            for (; read < seen->size(); ++read) {
                if ((*seen)[read].kind() == UpdateStatus::Kind::available) {
                    await(service->installUpdate());
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(log->contains("Update failed (")) << reason;
        EXPECT_TRUE(log->contains(reason)) << reason;
        // The loop above ended on the log line, and the status may reach the reader a little
        // later, so it is waited for.
        EXPECT_EQ(waitFor(UpdateStatus::Kind::failed), UpdateStatus::failed(step)) << reason;
        // symlink_status does not follow the link, so a current link that points to nothing would
        // be found as well.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree->current()))) << "nothing is installed: " << reason;
        EXPECT_FALSE(relaunched);
        // The folder may not exist at all after a refusal; when it does, any entry in it fails the
        // test, whatever version it is named after.
        if (fs::exists(tree->versions())) {
            for (const auto& entry : fs::directory_iterator(tree->versions())) {
                ADD_FAILURE() << "left in the tree: " << entry.path();
            }
        }
    }

    // Null until SetUpTestSuite has made it and again after TearDownTestSuite, which both SetUp
    // and TearDownTestSuite check.
    static inline updates::testing::HttpsFeedServer* server = nullptr;
    // Empty means the test authority is trusted; any other text is the reason every test is
    // skipped with.
    static inline std::string trustFailure;
    // One key pair for the suite: it signs the served archives, and its public half goes into the
    // manifests and the service's configuration.
    static inline updates::testing::SigningKey key;

    fs::path home;
    std::optional<InstallTree> tree;
    // The queue, the log and the io context are declared before the service, so they are destroyed
    // after it.
    ManualMainQueue main;
    MainQueue* mainQueue = &main;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    // The same sink as `log`, held by its base type for the engine, so the tests read in `log`
    // what the engine writes here.
    std::shared_ptr<LogSink> logSink = log;
    asio::io_context io;
    std::unique_ptr<FrameworkUpdateService> service;
    std::shared_ptr<std::vector<UpdateStatus>> seen = std::make_shared<std::vector<UpdateStatus>>();
    // Empty until the engine asks for a relaunch; then the program it wanted started.
    std::optional<fs::path> relaunched;
};

TEST_F(UpdateOverHttps, ASignedNewerVersionIsInstalledAsTheCurrentOneAndTheProgramRelaunchesFromTheTree) {
    // The archive is written in a statement of its own, before sizeOf reads it: the order in which
    // arguments of one call are evaluated is not fixed in C++.
    const auto signature = serveArchive("good.tar.gz", updates::testing::programEntries(v011, key.publicBase64()));
    // Through a redirect that stays on https.
    startService(serveFeed(server->url("redirect/good.tar.gz"), sizeOf("good.tar.gz"), signature), key.publicBase64());
    EXPECT_TRUE(log->contains("Updates are checked automatically at https://127.0.0.1:"));
    await(service->checkForUpdates());
    EXPECT_EQ(waitFor(UpdateStatus::Kind::available), UpdateStatus::available(v011));
    EXPECT_TRUE(log->contains("Update 0.1.1 (2) is available"));
    await(service->installUpdate());
    EXPECT_EQ(waitFor(UpdateStatus::Kind::readyToInstall), UpdateStatus::readyToInstall(v011));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree->current()))) << "nothing is current before the second word";
    await(service->installUpdate());
    waitFor(UpdateStatus::Kind::installing);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!relaunched && std::chrono::steady_clock::now() < deadline) {
        turn();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(relaunched);
    EXPECT_EQ(*relaunched, tree->program());
    // read_symlink gives the text stored in the link, so this also pins that the link is relative
    // to the tree.
    EXPECT_EQ(fs::read_symlink(tree->current()), fs::path("versions") / "0.1.1-2");
    EXPECT_TRUE(fs::is_regular_file(tree->program()));
    EXPECT_EQ(fs::read_symlink(tree->launcher()), tree->program());
    EXPECT_TRUE(log->contains("The updater relaunches the app"));
    EXPECT_TRUE(await(service->installsWithoutAuthorization()));
}

TEST_F(UpdateOverHttps, HostileArchivesAndTransfersAreRefusedWithTheirReasonAndNothingIsInstalled) {
    using Failure = UpdateStatus::Failure;
    // `feed` is a function because all cases share the one feed file named after this test;
    // building the feeds in advance would leave only the last one's text.
    struct Case {
        const char* name;
        std::function<std::string(UpdateOverHttps&)> feed;
        std::string reason;
        Failure step;
    };
    auto good = [](UpdateOverHttps& t, const std::string& name) {
        return t.serveArchive(name, updates::testing::programEntries(v011, key.publicBase64()));
    };
    // The entry is added to a complete program and the whole is signed with the right key, so the
    // entry is the one thing left to refuse. The length is 0 because sizeOf in the same call might
    // run before the archive is written.
    auto hostile = [](UpdateOverHttps& t, const std::string& name, ArchiveEntry entry) {
        auto entries = updates::testing::programEntries(v011, key.publicBase64());
        entries.push_back(std::move(entry));
        return t.serveFeed(t.server->url(name), 0, t.serveArchive(name, entries));
    };
    using K = ArchiveEntry::Kind;
    for (const auto& c : std::vector<Case>{
             {"one byte changed in the archive",
              [good](UpdateOverHttps& t) {
                  const auto signature = good(t, "changed.tar.gz");
                  std::fstream file(t.server->folder() / "changed.tar.gz",
                                    std::ios::in | std::ios::out | std::ios::binary);
                  // Opened for reading and writing, the file is changed in place and keeps its
                  // length, so the size in the feed still fits and the signature, made before the
                  // change, does not.
                  file.seekp(40);
                  file.put('\x5a');
                  return t.serveFeed(t.server->url("changed.tar.gz"), t.sizeOf("changed.tar.gz"), signature);
              },
              "the archive's signature does not match", Failure::refused},
             {"one byte changed in the signature",
              [good](UpdateOverHttps& t) {
                  auto signature = good(t, "resigned.tar.gz");
                  // A 'Q' becomes 'R' and anything else becomes 'Q', so the letter changes in
                  // every case while the text stays base64 of the same length.
                  signature[10] = signature[10] == 'Q' ? 'R' : 'Q';
                  return t.serveFeed(t.server->url("resigned.tar.gz"), t.sizeOf("resigned.tar.gz"), signature);
              },
              "the archive's signature does not match", Failure::refused},
             {"an unsigned item",
              [good](UpdateOverHttps& t) {
                  good(t, "unsigned.tar.gz");
                  return t.serveFeed(t.server->url("unsigned.tar.gz"), t.sizeOf("unsigned.tar.gz"), "");
              },
              "carries no signed archive", Failure::refused},
             {"a redirect to http",
              [good](UpdateOverHttps& t) {
                  const auto signature = good(t, "plain.tar.gz");
                  return t.serveFeed(t.server->url("redirect-http/plain.tar.gz"), t.sizeOf("plain.tar.gz"), signature);
              },
              "Protocol \"http\" not supported", Failure::download},
             {"a wrong host name",
              [good](UpdateOverHttps& t) {
                  const auto signature = good(t, "host.tar.gz");
                  // The certificate on this port comes from the trusted authority too, so only the
                  // name in it can be the reason for the refusal.
                  return t.serveFeed(t.server->wrongHostUrl("host.tar.gz"), t.sizeOf("host.tar.gz"), signature);
              },
              "certificate subject name", Failure::download},
             {"a stalled download",
              [good](UpdateOverHttps& t) {
                  const auto signature = good(t, "stalled.tar.gz");
                  // The server never opens the archive for this path: it promises 100000 bytes,
                  // sends 10 and pauses, so the 2 s stall limit ends the transfer.
                  return t.serveFeed(t.server->url("stall/stalled.tar.gz"), 0, signature);
              },
              "stalled or took too long", Failure::download},
             {"an oversized download",
              [good](UpdateOverHttps& t) {
                  const auto signature = good(t, "big.tar.gz");
                  // The feed's length is the limit for the download: the archive is larger than
                  // the 100 bytes named here, so the transfer is refused although the signature is
                  // right.
                  return t.serveFeed(t.server->url("big.tar.gz"), 100, signature);
              },
              "is larger than 100 bytes", Failure::download},
             {"an absolute path",
              [hostile](UpdateOverHttps& t) {
                  return hostile(t, "absolute.tar.gz", {"/tmp/orvane-x", K::file, "x"});
              },
              "has an absolute path", Failure::refused},
             {"a dot-dot path",
              [hostile](UpdateOverHttps& t) {
                  // "bin/.." is the archive's root, and the second ".." goes one folder above it.
                  return hostile(t, "dotdot.tar.gz", {"bin/../../x", K::file, "x"});
              },
              "climbs out with \"..\"", Failure::refused},
             {"a link out",
              [hostile](UpdateOverHttps& t) {
                  // A link's target counts from the folder the link is in: from "bin", "../../etc"
                  // leads to an "etc" beside the archive's root.
                  return hostile(t, "link.tar.gz", {"bin/etc", K::symlink, "../../etc"});
              },
              "outside the archive", Failure::refused},
             {"a feed that is not XML",
              [](UpdateOverHttps& t) {
                  std::ofstream(t.server->folder() / "feed.json") << R"({"items": []})";
                  return t.server->url("feed.json");
              },
              "the feed is not XML", Failure::check},
             {"a feed on a wrong host", [](UpdateOverHttps& t) { return t.server->wrongHostUrl("feed.json"); },
              "certificate subject name", Failure::check},
             {"an archive of another version than its item",
              [](UpdateOverHttps& t) {
                  // The signature is genuine, so this case shows that it is not enough: the
                  // version inside the archive must also be the one the feed's item names.
                  const auto signature =
                      t.serveArchive("other.tar.gz", updates::testing::programEntries(v010, key.publicBase64()));
                  return t.serveFeed(t.server->url("other.tar.gz"), t.sizeOf("other.tar.gz"), signature);
              },
              "is of version 0.1.0 (1), not 0.1.1 (2)", Failure::refused},
         }) {
        SCOPED_TRACE(c.name);
        // The order matters: TearDown prints the log if something has failed, so the log is
        // cleared only after it, and SetUp then gives the case an empty home and tree.
        TearDown();
        log->clear();
        relaunched.reset();
        SetUp();
        checkAndInstallExpectingRefusal(c.feed(*this), c.reason, c.step);
    }
}

TEST_F(UpdateOverHttps, AnUpdateOlderThanTheCurrentVersionKeepsItAndOpensItWhenItIsSignedAlike) {
    // This copy (0.1.0) runs from elsewhere; the tree's current is 0.2.0; the feed offers 0.1.1.
    const AppVersion v020 = *AppVersion::parse("0.2.0", "3");
    const auto signature = serveArchive("older.tar.gz", updates::testing::programEntries(v011, key.publicBase64()));
    const auto feed = serveFeed(server->url("older.tar.gz"), sizeOf("older.tar.gz"), signature);
    // The update is offered because 0.1.1 is newer than the running 0.1.0; the newer 0.2.0 in the
    // tree matters only when the update is about to be installed.
    installCurrent(v020, key.publicBase64());
    // The status still names the offered 0.1.1, although it is 0.2.0 that opens.
    EXPECT_EQ(checkAndInstall(feed), UpdateStatus::installing(v011));
    ASSERT_TRUE(relaunched);
    EXPECT_EQ(*relaunched, tree->program()) << "the newer current opens instead";
    EXPECT_EQ(fs::read_symlink(tree->current()), fs::path("versions") / "0.2.0-3");
    EXPECT_FALSE(fs::exists(tree->versions() / "0.1.1-2"));
    EXPECT_TRUE(
        log->contains("The install folder holds version 0.2.0 (3), newer than the update 0.1.1 (2); it stays current "
                      "and opens instead"));

    // A newer current signed for another key is not this program's to open, nor to replace.
    TearDown();
    log->clear();
    relaunched.reset();
    // Only the home was emptied, so the archive and the feed served above are still there and
    // `feed` is used again.
    SetUp();
    updates::testing::SigningKey other;
    // The tree's manifest now carries another key than the running program's, which is the only
    // difference from the first half.
    installCurrent(v020, other.publicBase64());
    EXPECT_EQ(checkAndInstall(feed), UpdateStatus::failed(UpdateStatus::Failure::install));
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(fs::read_symlink(tree->current()), fs::path("versions") / "0.2.0-3");
    EXPECT_FALSE(fs::exists(tree->versions() / "0.1.1-2"));
    EXPECT_TRUE(log->contains("the install folder holds a newer version (0.2.0 (3)) that is not signed like this one; "
                              "it stays untouched"));
}

TEST_F(UpdateOverHttps, FilesOfASignedArchiveInstallWithoutWriteForOthersOrSetIds) {
    auto entries = updates::testing::programEntries(v011, key.publicBase64());
    // Write access for group and others is taken away: 0666 without 022 is 0644.
    entries.push_back({"share/orvane/open.json", ArchiveEntry::Kind::file, "{}", 0666});
    // The set-user and set-group bits (06000) go as well: 06777 becomes 0777, and without 022 that
    // is 0755.
    entries.push_back({"share/orvane/tool", ArchiveEntry::Kind::file, "#!/bin/sh\n", 06777});
    const auto signature = serveArchive("modes.tar.gz", entries);
    checkAndInstall(serveFeed(server->url("modes.tar.gz"), sizeOf("modes.tar.gz"), signature));
    ASSERT_TRUE(relaunched);
    const auto data = tree->current() / "share" / "orvane";
    EXPECT_EQ(fs::status(data / "open.json").permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(fs::status(data / "tool").permissions(), static_cast<fs::perms>(0755));
}

TEST_F(UpdateOverHttps, AnOlderOrEqualVersionIsNotOffered) {
    // The running version is 0.1.0 (1). The first pair equals it; the second has the same build
    // under an older display version.
    for (const auto& [version, display] :
         std::vector<std::pair<std::string, std::string>>{{"1", "0.1.0"}, {"1", "0.0.9"}}) {
        // The archive is properly signed, so nothing but its version keeps it from being offered.
        const auto signature = serveArchive("old.tar.gz", updates::testing::programEntries(v010, key.publicBase64()));
        startService(serveFeed(server->url("old.tar.gz"), sizeOf("old.tar.gz"), signature, version, display),
                     key.publicBase64());
        await(service->checkForUpdates());
        EXPECT_EQ(waitFor(UpdateStatus::Kind::upToDate), UpdateStatus::upToDate()) << display;
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree->current())));
        service.reset();
        turn();
    }
}

TEST_F(UpdateOverHttps, AKeyOfTheWrongLengthOrNotTheManifestsLeavesUpdatesUnavailable) {
    // The archive named here is not served and the signature is no real one; neither matters,
    // because a disabled service does not get as far as reading the feed.
    const auto feed = serveFeed(server->url("none.tar.gz"), 1, "x");
    struct Case {
        std::string configured;
        std::string manifest;
        std::string message;
    };
    // The first case gives the same text on both sides, so a difference between them cannot be the
    // reason; the other two configure a good key and vary only the manifest.
    for (const auto& c : std::vector<Case>{
             {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",
              "Updates are unavailable: the public EdDSA key is not a base64 Ed25519 key"},
             {key.publicBase64(), "", "Updates are unavailable: the application manifest has no \"updatePublicKey\""},
             {key.publicBase64(), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
              "Updates are unavailable: the configured public EdDSA key differs"},
         }) {
        log->clear();
        writeManifest(c.manifest);
        startService(feed, c.configured);
        EXPECT_TRUE(log->contains(c.message)) << c.message;
        // The whole history is compared, so any status before or after the single disabled one
        // would fail the test, here and again after the check below.
        EXPECT_EQ(*seen, std::vector{UpdateStatus::disabled()});
        await(service->checkForUpdates());
        turn();
        EXPECT_EQ(*seen, std::vector{UpdateStatus::disabled()}) << "a disabled service stays disabled";
        service.reset();
        turn();
    }
}

} // namespace
} // namespace ov::update_over_https_test
