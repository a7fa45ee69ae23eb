/*
 * These tests run InstallTreeMover against real folders below the temporary directory. The fixture
 * builds a downloaded copy of the app with its manifest and data files, and describes it to the
 * mover in an Environment whose callbacks record what would be opened and count the quits. Each
 * test changes that environment or the tree, calls move(), and then reads the links, files, log
 * lines and counters left behind. A refused or failed move shows up as an ApplicationMoveFailure,
 * and an empty optional means the move went through.
 */
#include "updates/InstallTreeMover.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/support/TestArchives.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ov::install_tree_mover_test {
namespace {

namespace fs = std::filesystem;
using updates::InstallTree;
using updates::InstallTreeMover;

// The second text is the build, so this version's folder is named 0.1.0-1 and the next one's
// 0.1.1-2.
const AppVersion v010 = *AppVersion::parse("0.1.0", "1");
const AppVersion v011 = *AppVersion::parse("0.1.1", "2");

class InstallTreeMoverTest : public ::testing::Test {
protected:
    // Some tests call this again in mid-test to start from fresh folders and a fresh environment.
    // It does not reset opened, quits or log, so those keep collecting over the whole test.
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders, and removing the folder first clears what an earlier process with the same id
        // may have left.
        home = fs::temp_directory_path() / ("mover-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "download" / "share" / "orvane");
        fs::create_directories(home / "download" / "bin");
        std::ofstream(home / "download" / "bin" / "orvane") << "#!/bin/sh\n";
        fs::permissions(home / "download" / "bin" / "orvane", fs::perms::owner_all);
        writeManifest(home / "download" / "share" / "orvane" / "orvane-manifest.json", v010, "key-a");
        std::ofstream(home / "download" / "share" / "orvane" / "orvane-acknowledgements.json") << acknowledgements;
        std::ofstream(home / "download" / "share" / "orvane" / "analytics-package.json") << "{}";
        environment.program = home / "download" / "bin" / "orvane";
        environment.manifest = home / "download" / "share" / "orvane" / "orvane-manifest.json";
        // Three names are listed but only the first two files are written above, so the plain move
        // also covers a data file that this copy lacks.
        environment.dataFiles = {"orvane-acknowledgements.json", "analytics-package.json",
                                 "Display Account Picture.png"};
        environment.identifier = "app.orvane.Orvane";
        environment.version = v010;
        environment.tree = InstallTree(home / "data" / "orvane", home / "bin", home / "data" / "applications");
        environment.otherCopies = [] { return std::vector<std::int32_t>{}; };
        environment.openAfterExit = [this](const fs::path& program) { opened.push_back(program); };
        // The co_return makes this lambda a coroutine. An asio awaitable starts suspended, so the
        // count rises only when the mover awaits the result, not when it merely calls quit.
        environment.quit = [this]() -> asio::awaitable<void> {
            ++quits;
            co_return;
        };
    }
    void TearDown() override { fs::remove_all(home); }

    // The build is written as text, as in "build": "1", and the key is what the mover compares
    // when the tree already holds a newer version.
    static void writeManifest(const fs::path& file, const AppVersion& version, const std::string& key) {
        nlohmann::json manifest = {{"identifier", "app.orvane.Orvane"},
                                   {"version", version.marketing.description()},
                                   {"build", std::to_string(version.build)},
                                   {"updatePublicKey", key}};
        // The temporary stream closes at the end of the statement, so the manifest is complete on
        // disk before anything reads it.
        std::ofstream(file) << manifest.dump();
    }

    /// Runs the move; the failure it threw, if any.
    std::optional<ApplicationMoveFailure> move() {
        // A new mover for each call picks up whatever the test has changed in environment since
        // the last one.
        InstallTreeMover mover(environment, log);
        asio::io_context io;
        std::optional<ApplicationMoveFailure> failure;
        asio::co_spawn(io, mover.moveToInstalledPlace(), [&failure](std::exception_ptr error) {
            try {
                // The completion handler receives the coroutine's exception as a pointer and has
                // to rethrow it to learn its type. Only ApplicationMoveError is turned into a
                // result; another exception leaves the handler, comes out of io.run() and fails
                // the test.
                if (error) {
                    std::rethrow_exception(error);
                }
            } catch (const ApplicationMoveError& moved) {
                failure = moved.which();
            }
        });
        // Runs the coroutine to its end on this thread, so failure is final before it is returned.
        io.run();
        return failure;
    }
    // An exception counts as "no" here: the handler ignores the pointer, and asio then passes a
    // default bool, which is false.
    bool isInstalled() {
        InstallTreeMover mover(environment, log);
        asio::io_context io;
        bool answer = false;
        asio::co_spawn(io, mover.isAlreadyInInstalledPlace(),
                       [&answer](std::exception_ptr, bool a) { answer = a; });
        io.run();
        return answer;
    }
    /// A current version in the tree with its manifest's key.
    void installCurrent(const AppVersion& version, const std::string& key) {
        // Goes through the tree's own staging and commit, so the links and folder names are those
        // of a real install. The version gets only a program and a manifest and no data files,
        // which lets a test see whether a later copy touched it.
        const auto staging = environment.tree.makeStaging();
        const auto unpacked = *staging / "unpacked";
        fs::create_directories(unpacked / "bin");
        fs::create_directories(unpacked / "share" / "orvane");
        std::ofstream(unpacked / "bin" / "orvane") << "#!/bin/sh\n";
        fs::permissions(unpacked / "bin" / "orvane", fs::perms::owner_all);
        writeManifest(unpacked / "share" / "orvane" / "orvane-manifest.json", version, key);
        ASSERT_EQ(environment.tree.commit(unpacked, version), std::nullopt);
        fs::remove_all(*staging);
    }

    /// The data folder of the tree's current version.
    fs::path currentData() const { return environment.tree.current() / "share" / "orvane"; }
    // Reads the bytes unformatted, so white space is kept. A missing file gives an empty text,
    // which differs from the non-empty contents the tests expect.
    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Nothing but version folders and the current link below the versions.
    void expectNoStaging() {
        std::error_code absent;
        // With the error code, a versions folder that does not exist gives an empty range instead
        // of an exception, and the check passes. A name that starts with a dot counts as staging.
        for (const auto& entry : fs::directory_iterator(environment.tree.versions(), absent)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
        }
    }

    const std::string acknowledgements = R"([{"component":"libexample","licence":"MIT","notice":"(c) them"}])";
    fs::path home;
    InstallTreeMover::Environment environment;
    std::vector<fs::path> opened;
    int quits = 0;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(InstallTreeMoverTest, ACopyFromElsewhereBecomesTheCurrentVersionOpensAfterTheEndAndThisOneQuits) {
    EXPECT_FALSE(isInstalled());
    EXPECT_EQ(move(), std::nullopt);
    // The current link is relative to its own folder, while the launcher link checked below holds
    // the full path of the program.
    EXPECT_EQ(fs::read_symlink(environment.tree.current()), fs::path("versions") / "0.1.0-1");
    EXPECT_TRUE(fs::is_regular_file(environment.tree.program()));
    EXPECT_EQ(fs::read_symlink(environment.tree.launcher()), environment.tree.program());
    EXPECT_EQ(opened, std::vector{environment.tree.program()});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(log->contains("the app in the install folder opens once this process has quit"));
    EXPECT_TRUE(fs::exists(environment.program)) << "the copy it was started from stays where it is";
    EXPECT_EQ(contents(currentData() / "orvane-acknowledgements.json"), acknowledgements);
    EXPECT_EQ(contents(currentData() / "analytics-package.json"), "{}");
    EXPECT_FALSE(fs::exists(currentData() / "Display Account Picture.png")) << "a file this copy does not have";
    expectNoStaging();

    // The canonical path has its links resolved and so lies in the version folder itself, while
    // tree.program() leads through the current link. The mover has to recognise both as installed.
    environment.program = fs::canonical(environment.tree.program());
    EXPECT_TRUE(isInstalled()) << "a program below the versions, through the current link too";
    environment.program = environment.tree.program();
    EXPECT_TRUE(isInstalled());
}

// The fixture's download folder still holds an analytics-package.json, but the manifest now points
// into the build folder. That the file is absent from the installed version shows data files are
// looked up beside the manifest in use.
TEST_F(InstallTreeMoverTest, ABuildTreesCopyTakesTheFilesBesideItsManifestIntoTheInstalledLayout) {
    // A build tree: the manifest and the files the program reads lie beside the program.
    const auto build = home / "build";
    fs::create_directories(build);
    fs::copy_file(environment.program, build / "orvane");
    fs::copy_file(environment.manifest, build / "orvane-manifest.json");
    std::ofstream(build / "orvane-acknowledgements.json") << acknowledgements;
    std::ofstream(build / "Display Account Picture.png") << "picture";
    std::ofstream(build / "unrelated.o") << "object code";
    environment.program = build / "orvane";
    environment.manifest = build / "orvane-manifest.json";
    EXPECT_EQ(move(), std::nullopt);
    EXPECT_EQ(contents(currentData() / "orvane-acknowledgements.json"), acknowledgements);
    EXPECT_EQ(contents(currentData() / "Display Account Picture.png"), "picture");
    EXPECT_FALSE(fs::exists(currentData() / "analytics-package.json"));
    EXPECT_FALSE(fs::exists(currentData() / "unrelated.o")) << "only the files the program reads";
    EXPECT_FALSE(fs::exists(environment.tree.current() / "bin" / "unrelated.o"));
    // The program must still be executable by its owner after the copy, or it could not be opened.
    EXPECT_NE(fs::status(environment.tree.program()).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The running program sits in 0.1.0-1 while the current link names 0.1.1-2. It must reopen from
// its own path, not from the current version, and the link must stay as it was.
TEST_F(InstallTreeMoverTest, AProgramAlreadyInTheTreeOpensItselfAgain) {
    installCurrent(v011, "key-a");
    // This program runs from a version folder that is no longer the current one.
    const auto versionFolder = environment.tree.versions() / "0.1.0-1";
    fs::create_directories(versionFolder / "bin");
    fs::copy_file(environment.program, versionFolder / "bin" / "orvane");
    environment.program = versionFolder / "bin" / "orvane";
    EXPECT_EQ(move(), std::nullopt);
    EXPECT_EQ(opened, std::vector{environment.program});
    EXPECT_TRUE(log->contains("the app in the install folder it was moved into opens once this process has quit"));
    EXPECT_EQ(fs::read_symlink(environment.tree.current()), fs::path("versions") / "0.1.1-2") << "nothing copied";
    EXPECT_EQ(quits, 1);
}

TEST_F(InstallTreeMoverTest, AnotherRunningCopyStopsTheMoveBeforeAnythingIsCopied) {
    // One entry in the list is enough to stop the move. Since the versions folder does not exist
    // afterwards, the question must be asked before staging is made.
    environment.otherCopies = [] { return std::vector<std::int32_t>{4242}; };
    EXPECT_EQ(move(), ApplicationMoveFailure::anotherCopyRunning);
    EXPECT_TRUE(log->contains("another copy of the app is running, so this one stays where it is"));
    EXPECT_FALSE(fs::exists(environment.tree.versions()));
    EXPECT_EQ(quits, 0);
}

TEST_F(InstallTreeMoverTest, ANewerCurrentVersionOpensInsteadOnlyWhenItCarriesTheSameUpdateKey) {
    // This key equals the one in the running copy's manifest, so the newer version is opened in
    // its place and the move counts as done.
    installCurrent(v011, "key-a");
    EXPECT_EQ(move(), std::nullopt);
    EXPECT_EQ(fs::read_symlink(environment.tree.current()), fs::path("versions") / "0.1.1-2") << "no downgrade";
    EXPECT_FALSE(fs::exists(environment.tree.versions() / "0.1.0-1"));
    EXPECT_TRUE(log->contains("the install folder holds a newer copy (0.1.1 (2)), which opens instead"));
    EXPECT_EQ(quits, 1);

    // Commits the same version again with another key. The version number is still newer, so only
    // the key can turn the outcome into a refusal.
    installCurrent(v011, "key-b");
    // The first move has already quit once, so the counter starts again for the second.
    quits = 0;
    EXPECT_EQ(move(), ApplicationMoveFailure::notCopied);
    EXPECT_TRUE(log->contains("holds a newer copy that is not signed like this one; it stays untouched"));
    EXPECT_EQ(fs::read_symlink(environment.tree.current()), fs::path("versions") / "0.1.1-2");
    EXPECT_EQ(quits, 0);
}

TEST_F(InstallTreeMoverTest, AFailedCopyLeavesNoStagingFolderAndAFailedOpenDoesNotQuit) {
    fs::remove(environment.manifest);
    EXPECT_EQ(move(), ApplicationMoveFailure::notCopied);
    EXPECT_TRUE(log->contains("the app could not be copied into the install folder: " + environment.manifest.string() +
                              " cannot be copied: "));
    // Without an error code the iterator throws on a missing folder. The loop therefore also
    // requires that the versions folder was made, and that it holds nothing at all, not even a
    // finished version.
    for (const auto& entry : fs::directory_iterator(environment.tree.versions())) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }

    // A data file that cannot be copied (a folder where the file should be), after the program and
    // the manifest were: nothing of the copy stays, and the earlier current version stays current.
    SetUp();
    // The version in the tree is the same 0.1.0-1 that the move is about to install, so a copy
    // written straight into the version folder would show in it.
    installCurrent(v010, "key-a");
    const auto before = fs::read_symlink(environment.tree.current());
    fs::remove(home / "download" / "share" / "orvane" / "orvane-acknowledgements.json");
    // Removing the file alone would not do, because a missing data file is skipped. A folder of
    // that name exists but cannot be copied as a file.
    fs::create_directory(home / "download" / "share" / "orvane" / "orvane-acknowledgements.json");
    EXPECT_EQ(move(), ApplicationMoveFailure::notCopied);
    EXPECT_TRUE(log->contains("the app could not be copied into the install folder: " +
                              (home / "download" / "share" / "orvane" / "orvane-acknowledgements.json").string() +
                              " cannot be copied: "));
    EXPECT_EQ(fs::read_symlink(environment.tree.current()), before);
    EXPECT_FALSE(fs::exists(currentData() / "orvane-acknowledgements.json")) << "the current version was not touched";
    expectNoStaging();
    // The lists were not reset by SetUp, so these two checks cover both failed moves.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(quits, 0);

    SetUp();
    // Here the copy succeeds and only the opening fails. The process must not quit then, as no
    // other copy would open in its place.
    environment.openAfterExit = [](const fs::path&) { throw std::runtime_error("no shell"); };
    EXPECT_EQ(move(), ApplicationMoveFailure::notReopened);
    EXPECT_TRUE(log->contains("the copy in the install folder could not be set to open: no shell"));
    EXPECT_EQ(quits, 0);
}

} // namespace
} // namespace ov::install_tree_mover_test
