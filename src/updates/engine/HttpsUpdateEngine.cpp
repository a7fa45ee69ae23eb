/*
 * Carries an update from the feed to the restarted program as a chain of steps: check, checked,
 * download, downloaded, install, installed, relaunch. Slow work runs on a single worker thread,
 * which sends its result back through post to the main queue, where the next step starts. Between
 * steps the driver gets a reply function whose answer moves the cycle on or ends it. isBusy_ is
 * set when a cycle begins and cleared wherever one ends short of a relaunch. Code that may outlive
 * the engine reaches it through self_, a shared cell that the destructor sets to null.
 */
#include "updates/engine/HttpsUpdateEngine.h"

#include "updates/UpdateFeedConfiguration.h"
#include "updates/engine/FeedDocument.h"

#include <fmt/format.h>

namespace ov::updates {

namespace fs = std::filesystem;

namespace {

EngineError failure(int code, std::string description) {
    return EngineError{std::string(engineErrors::domain), code, std::move(description)};
}

/// The item to offer: the newest one that is newer than `running`; none when there is none.
std::expected<std::optional<std::pair<FeedItem, AppVersion>>, EngineError> newest(const std::vector<FeedItem>& items,
                                                                                  const AppVersion& running) {
    std::optional<std::pair<FeedItem, AppVersion>> best;
    for (const auto& item : items) {
        const auto version = feedItemVersion(item.version, item.displayVersion);
        // Items without a usable version are passed over. With items ranked 3, 5 and 4 against a
        // running 2, best becomes 3, then 5, and stays there. The strict comparison keeps the
        // earlier of two equal items.
        if (version && *version > running && (!best || *version > best->second)) {
            best.emplace(item, *version);
        }
    }
    return best;
}

} // namespace

/// The reply handed to the driver: answered at most once, on the main thread; a reply dropped
/// unanswered ends the cycle as a dismissal would, so the engine is never left waiting for it.
class HttpsUpdateEngine::Answer {
public:
    Answer(std::weak_ptr<HttpsUpdateEngine*> engine, MainQueue& main,
           std::function<void(HttpsUpdateEngine&, UserChoice)> choose)
        : engine_(std::move(engine)), main_(main), choose_(std::move(choose)) {}
    // Posts the dismissal instead of running it here, because the last copy of the reply may be
    // dropped on any thread or in the middle of a driver call.
    ~Answer() {
        if (!isAnswered_) {
            main_.post([engine = engine_, choose = std::move(choose_)] {
                if (auto self = engine.lock(); self && *self) {
                    choose(**self, UserChoice::dismiss);
                }
            });
        }
    }
    void give(UserChoice choice) {
        // Marked as answered before choose_ runs, so a second call made from within it does
        // nothing, and the destructor does not add a dismissal.
        if (std::exchange(isAnswered_, true)) {
            return;
        }
        if (auto self = engine_.lock(); self && *self) {
            choose_(**self, choice);
        }
    }

private:
    // Weak, so a reply the driver still holds does not keep the cell alive; it has to be locked
    // and tested for null before each use.
    std::weak_ptr<HttpsUpdateEngine*> engine_;
    MainQueue& main_;
    std::function<void(HttpsUpdateEngine&, UserChoice)> choose_;
    bool isAnswered_ = false;
};

HttpsUpdateEngine::HttpsUpdateEngine(Options options, MainQueue& main, UpdateUserDriver& driver,
                                     UpdateEngineDelegate& delegate, std::shared_ptr<LogSink> log)
    : options_(std::move(options)), main_(main), driver_(driver), delegate_(delegate), log_(std::move(log)),
      self_(std::make_shared<HttpsUpdateEngine*>(this)) {}

// Emptying the cell first turns work still waiting in the main queue, and replies still held by
// the driver, into no-ops. The stop requests go to both threads before the jthread members wait
// for their threads to end, so a running transfer breaks off instead of finishing.
HttpsUpdateEngine::~HttpsUpdateEngine() {
    *self_ = nullptr;
    scheduler_.request_stop();
    worker_.request_stop();
}

std::optional<EngineError> HttpsUpdateEngine::start() {
    if (isStarted_) {
        return std::nullopt;
    }
    // An unusable key stops the start before the scheduler thread exists, so no automatic check
    // runs without one. download dereferences key_ and therefore relies on a start that succeeded.
    auto key = ArchiveSignature::key(options_.publicKey);
    if (!key) {
        return failure(engineErrors::engineCannotStart, key.error());
    }
    key_ = *key;
    isStarted_ = true;
    scheduler_ = std::jthread([this](std::stop_token stop) { schedule(std::move(stop)); });
    return std::nullopt;
}

// The setting is kept twice: automaticChecks_ is read by tasks on the main queue, schedulesChecks_
// by the scheduler thread under the mutex.
void HttpsUpdateEngine::setAutomaticallyChecks(bool checks) {
    automaticChecks_ = checks;
    {
        std::lock_guard lock(scheduleMutex_);
        schedulesChecks_ = checks;
    }
    scheduleChanged_.notify_all();
}

void HttpsUpdateEngine::schedule(std::stop_token stop) {
    auto wait = options_.firstCheckDelay;
    for (;;) {
        std::unique_lock lock(scheduleMutex_);
        // The predicate is always false, so a spurious wake-up does not shorten the wait; it ends
        // when the time has passed or a stop is requested. The first round waits firstCheckDelay,
        // later ones checkInterval.
        if (scheduleChanged_.wait_for(lock, stop, wait, [] { return false; }); stop.stop_requested()) {
            return;
        }
        if (schedulesChecks_) {
            // Released before posting, so the main queue is never entered with this mutex held.
            lock.unlock();
            post([](HttpsUpdateEngine& engine) {
                // Asked again on the main queue, as the setting may have changed or a cycle may
                // have begun since the task was posted.
                if (engine.automaticChecks_ && engine.canCheckForUpdates()) {
                    engine.check(false);
                }
            });
        }
        wait = options_.checkInterval;
    }
}

// Lets any thread hand work to the engine: the task looks the engine up only when it runs, and is
// dropped if the engine is gone by then.
void HttpsUpdateEngine::post(std::function<void(HttpsUpdateEngine&)> work) {
    main_.post([engine = std::weak_ptr<HttpsUpdateEngine*>(self_), work = std::move(work)] {
        if (auto self = engine.lock(); self && *self) {
            work(**self);
        }
    });
}

// Allows one worker at a time: an earlier one is asked to stop and the caller blocks until it has
// ended. Never call this from the worker itself, which would then wait for its own end.
void HttpsUpdateEngine::onWorker(std::function<void(std::stop_token)> work) {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    worker_ = std::jthread(std::move(work));
}

// Copies of the returned function share one Answer, so an answer through one copy counts for all
// of them, and the dismissal for a dropped reply comes only when the last copy goes.
std::function<void(UserChoice)> HttpsUpdateEngine::answer(std::function<void(HttpsUpdateEngine&, UserChoice)> choose) {
    auto reply = std::make_shared<Answer>(self_, main_, std::move(choose));
    return [reply](UserChoice choice) { reply->give(choice); };
}

void HttpsUpdateEngine::check(bool askedFor) {
    if (!canCheckForUpdates()) {
        return;
    }
    isBusy_ = true;
    if (askedFor) {
        driver_.checkStarted();
    }
    // Fetched before the worker starts, so the delegate is not called from that thread. The limits
    // and the running version are likewise copied into the closure.
    const auto address = delegate_.feedAddress();
    onWorker([this, askedFor, address, limits = options_.feedLimits, running = options_.running](std::stop_token stop) {
        std::expected<std::optional<Found>, EngineError> result;
        if (auto text = HttpsFetch::text(address, limits, stop); !text) {
            result = std::unexpected(failure(engineErrors::feedUnreachable, "the update feed " + text.error()));
        } else if (auto feed = FeedDocument::read(*text); feed.failure) {
            result = std::unexpected(failure(engineErrors::feedUnreadable, *feed.failure));
        } else if (auto best = newest(feed.items, running); !best) {
            result = std::unexpected(best.error());
        } else if (!*best) {
            // An empty optional is a success without an offer; checked tells it apart from an
            // error.
            result = std::optional<Found>();
        } else {
            result = std::optional<Found>(Found{(*best)->first, (*best)->second});
        }
        post([askedFor, result = std::move(result)](HttpsUpdateEngine& engine) mutable {
            engine.checked(askedFor, std::move(result));
        });
    });
}

// A failure goes to the driver if a person asked for the check, else to the delegate alone.
// Finding nothing newer is reported to the delegate in both cases, and to the driver as well when
// asked for.
void HttpsUpdateEngine::checked(bool askedFor, std::expected<std::optional<Found>, EngineError> result) {
    if (!result) {
        isBusy_ = false;
        if (askedFor) {
            driver_.updaterError(result.error());
        } else {
            delegate_.didAbort(result.error());
        }
        return;
    }
    if (!*result) {
        isBusy_ = false;
        const auto none = failure(engineErrors::noUpdateFound,
                                  fmt::format("version {} is the newest", options_.running.description()));
        delegate_.didNotFindUpdate(none);
        if (askedFor) {
            driver_.updateNotFound(none);
        }
        delegate_.didAbort(none);
        return;
    }
    auto found = std::move(**result);
    if (!found.item.isInformationOnly && (found.item.url.empty() || found.item.signature.empty())) {
        // An item without an archive or without its signature is never downloaded.
        isBusy_ = false;
        const auto unsigned_ =
            failure(engineErrors::signatureRejected, fmt::format("the feed's update {} ({}) carries no signed archive",
                                                                 found.item.displayVersion, found.item.version));
        if (askedFor) {
            driver_.updaterError(unsigned_);
        } else {
            delegate_.didAbort(unsigned_);
        }
        return;
    }
    // A copy, because found is moved into the reply within the same call that passes the item to
    // the driver.
    const auto item = found.item;
    driver_.updateFound(item, ItemStage::notDownloaded,
                        answer([found = std::move(found)](HttpsUpdateEngine& engine, UserChoice choice) {
                            // An item that is only information has nothing to download, so
                            // choosing to install it ends the cycle like a dismissal. No staging
                            // folder exists yet, so there is none to remove.
                            if (choice == UserChoice::install && !found.item.isInformationOnly) {
                                engine.download(found);
                            } else {
                                engine.endCycle(std::nullopt);
                            }
                        }));
}

void HttpsUpdateEngine::download(Found found) {
    if (found.item.length > options_.archiveLimits.maxBytes) {
        endCycle(std::nullopt);
        driver_.updaterError(failure(engineErrors::downloadFailed,
                                     fmt::format("the update's archive would be {} bytes, more than the {} allowed",
                                                 found.item.length, options_.archiveLimits.maxBytes)));
        return;
    }
    driver_.downloadStarted();
    if (found.item.length > 0) {
        driver_.expectedDownloadLength(found.item.length);
    }
    auto limits = options_.archiveLimits;
    // The announced length replaces the general limit: with 183512 announced, byte 183513 ends the
    // transfer. A length of 0 means the feed gave none that could be read, and the general limit
    // stays.
    if (found.item.length > 0) {
        limits.maxBytes = found.item.length;
    }
    onWorker([this, found, limits, tree = options_.tree, key = *key_,
              unpacker = options_.unpacker](std::stop_token stop) {
        // Each way out of the worker passes through here once. A failure removes the staging
        // folder before it is reported; a success leaves the folder to downloaded. The path is
        // empty when no folder could be made.
        auto finish = [this, found](fs::path staging, std::optional<EngineError> failed) {
            if (failed && !staging.empty()) {
                // Nothing of a refused update stays in the tree once its failure is reported.
                std::error_code ignored;
                fs::remove_all(staging, ignored);
                staging.clear();
            }
            post([found, staging = std::move(staging), failed = std::move(failed)](HttpsUpdateEngine& engine) {
                engine.downloaded(found, staging, failed);
            });
        };
        const auto staging = tree.makeStaging();
        if (!staging) {
            return finish({}, failure(engineErrors::installFailed, staging.error()));
        }
        const auto archive = *staging / "archive";
        if (auto fetched = HttpsFetch::toFile(found.item.url, archive, limits, stop); !fetched) {
            return finish(*staging, failure(engineErrors::downloadFailed, "the update's archive " + fetched.error()));
        }
        // Comes before the unpacking, so libarchive never reads an archive whose signature was not
        // accepted.
        if (auto refused = ArchiveSignature::check(archive, found.item.signature, key)) {
            return finish(*staging, failure(engineErrors::signatureRejected, *refused));
        }
        post([](HttpsUpdateEngine& engine) { engine.driver_.extractionStarted(); });
        const auto unpacked = *staging / "unpacked";
        std::error_code error;
        fs::create_directory(unpacked, error);
        if (auto refused = unpacker.unpack(archive, unpacked)) {
            return finish(*staging,
                          failure(engineErrors::archiveRejected, "the update's archive is refused: " + *refused));
        }
        // The signature covers the archive's bytes but not the version the feed claims for them,
        // so the unpacked content is checked against the version that was offered.
        if (auto refused = InstallTree::checkUnpacked(unpacked, found.version)) {
            return finish(*staging,
                          failure(engineErrors::archiveRejected, "the update's archive is refused: " + *refused));
        }
        finish(*staging, std::nullopt);
    });
}

void HttpsUpdateEngine::downloaded(Found found, fs::path staging, std::optional<EngineError> failed) {
    if (failed) {
        endCycle(std::nullopt);
        driver_.updaterError(*failed);
        return;
    }
    // The reply now carries the staging folder. Installing passes it on to install; a dismissal,
    // or a reply dropped unanswered, has endCycle remove it.
    driver_.readyToInstallAndRelaunch(
        answer([found = std::move(found), staging](HttpsUpdateEngine& engine, UserChoice choice) {
            if (choice == UserChoice::install) {
                engine.install(found, staging);
            } else {
                engine.endCycle(staging);
                engine.driver_.installationDismissed();
            }
        }));
}

void HttpsUpdateEngine::install(Found found, fs::path staging) {
    // The driver may call this later to try the start again, even after the engine is gone, hence
    // the look-up through the cell.
    driver_.installing(false, [engine = std::weak_ptr<HttpsUpdateEngine*>(self_)] {
        if (auto self = engine.lock(); self && *self) {
            (*self)->relaunch();
        }
    });
    if (!(found.version > options_.running)) {
        // Never reached through the feed, which offers newer versions only; kept as the last word.
        endCycle(staging);
        delegate_.didAbort(failure(engineErrors::installFailed,
                                   fmt::format("version {} is not newer than the running {}",
                                               found.version.description(), options_.running.description())));
        return;
    }
    // The stop token has no name because this step ignores it: once begun, the change to the
    // install folder runs to its end, and whoever joins the worker waits for it.
    onWorker([this, found, staging, tree = options_.tree, identifier = options_.identifier,
              key = options_.publicKey](std::stop_token) {
        std::optional<std::string> failed;
        // A newer version already current is never replaced by an older one.
        std::optional<AppVersion> keptNewer;
        // For an update to version 3: if the folder already holds 5 with the same key, 5 stays and
        // the step succeeds; if that 5 has another key or none, the step fails and the folder is
        // left alone; if nothing newer is there, 3 is committed.
        if (const auto newer = tree.newerCurrent(identifier, found.version)) {
            if (newer->updateKey && *newer->updateKey == key) {
                keptNewer = newer->version;
            } else {
                failed = fmt::format("the install folder holds a newer version ({}) that is not signed like this one; "
                                     "it stays untouched",
                                     newer->version->description());
            }
        } else {
            failed = tree.commit(staging / "unpacked", found.version);
        }
        std::error_code ignored;
        // Follows the commit, which takes its content from this folder, and runs for all three
        // outcomes.
        fs::remove_all(staging, ignored);
        post([failed = std::move(failed), keptNewer, found](HttpsUpdateEngine& engine) {
            if (failed) {
                engine.installed(failure(engineErrors::installFailed, *failed));
            } else if (keptNewer) {
                engine.log_->info(LogCategory::updates,
                                  fmt::format("The install folder holds version {}, newer than the update {}; it "
                                              "stays current and opens instead",
                                              keptNewer->description(), found.version.description()));
                // Keeping the newer version counts as success, so the cycle goes on to the
                // relaunch.
                engine.installed(std::nullopt);
            } else {
                engine.log_->info(LogCategory::updates,
                                  fmt::format("Version {} is installed as the current one in {}",
                                              found.version.description(), engine.options_.tree.root().string()));
                engine.installed(std::nullopt);
            }
        });
    });
}

void HttpsUpdateEngine::installed(std::optional<EngineError> failed) {
    if (failed) {
        isBusy_ = false;
        delegate_.didAbort(*failed);
        return;
    }
    // The delegate is told first, since a successful relaunch may leave no later chance.
    delegate_.willRelaunch();
    relaunch();
}

void HttpsUpdateEngine::relaunch() {
    // An empty function counts as a failed start. After a successful one isBusy_ stays set, so the
    // cycle is not marked as over while the program is being replaced.
    if (!options_.relaunch || !options_.relaunch(options_.tree.program())) {
        isBusy_ = false;
        delegate_.didAbort(failure(engineErrors::installFailed,
                                   "the update is installed, but the program cannot be started again; it runs the "
                                   "new version when it is next opened"));
    }
}

// Ends a cycle without telling the driver or the delegate, which is left to the caller. The folder
// is removed on the worker to keep the main thread free; a check begun meanwhile waits in onWorker
// until the removal is done.
void HttpsUpdateEngine::endCycle(const std::optional<fs::path>& staging) {
    isBusy_ = false;
    if (staging) {
        onWorker([staging = *staging](std::stop_token) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
        });
    }
}

} // namespace ov::updates
