#pragma once

#include "core/analytics/BlockVideoAnalytics.h"
#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/blockvideo/DisplayTileGuard.h"
#include "core/common/HashCombine.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/display/DisplayPanel.h"
#include "core/format/BC7Offer.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "ports/tiles/TileAssembler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ov {

class ClockService;
class LogSink;

/// What the display offers of block video now, which computers' streams carry tiles, and the one
/// computer that may use the tile layer once the layer has been limited to one.
struct DisplayBC7State {
    std::optional<BC7Offer> offer;
    std::set<InstallationID> tileStreams;
    std::optional<InstallationID> layerHolder;

    /// The offer of a display whose probe has not answered lastingly yet: no mode, 64 × 64, no ceiling.
    static BC7Offer pendingOffer();
    static bool isPending(const BC7Offer& offer) noexcept { return !offer.layer && !offer.full; }

    /// One computer's share: shaped to its surface, the ceiling divided among the computers carrying
    /// tiles (this one counted), the layer only for the holder once it is limited; none unless usable.
    /// The pending offer is every computer's share as it is.
    std::optional<BC7Offer> share(const InstallationID& computer, std::optional<PixelSize> surface) const;

    friend bool operator==(const DisplayBC7State&, const DisplayBC7State&) = default;
};


/// The analytics events of the offer coordinator.
struct BC7AnalyticsEvent {
    struct ProbeFinished {
        BC7ProbeAnswer answer;
        TimeSpan duration;
        bool operator==(const ProbeFinished&) const = default;
    };
    struct GuardTripped {
        TileWithdrawal withdrawal = TileWithdrawal::full;
        TileGuardCause cause = TileGuardCause::compose;
        bool operator==(const GuardTripped&) const = default;
    };
    std::variant<ProbeFinished, GuardTripped> value;
};
using BC7Analytics = std::function<void(const BC7AnalyticsEvent&)>;

/// What the platform supplies when this display composes block video.
struct DisplayBC7Parts {
    std::shared_ptr<BlockDecodeProbe> probe;
    bool offersLayer = false;
    std::function<std::shared_ptr<TileAssembler>()> makeAssembler;
};

/// The display-wide decision on block video, shared by every session: it runs the block-decode probe
/// at start, after a device or display-configuration change (deferred while any stream carries
/// tiles) and when a settled state is asked for without a lasting answer; it turns the answer, the
/// tile guard and the withholding into the current offer; it withdraws modes whose cost went over
/// their limits and offers them again after their cooldowns, and limits the layer to one computer
/// when several strain the display.
///
/// Promises: state is touched only on the actor's strand; `state()` never waits for it; a transient
/// answer never replaces a lasting one; a caller of `settledState()` waits at most 1 s; tasks that
/// outlive the coordinator do nothing.
class DisplayBC7OfferCoordinator final : public Actor, public std::enable_shared_from_this<DisplayBC7OfferCoordinator> {
public:
    static constexpr TimeSpan settleLimit = TimeSpan::seconds(1);
    static constexpr TimeSpan deviceBlame = TimeSpan::seconds(5);

    static std::shared_ptr<DisplayBC7OfferCoordinator> make(const asio::any_io_executor& executor,
                                                            std::shared_ptr<BlockDecodeProbe> probe, bool offersLayer,
                                                            ExperimentSwitches experiments,
                                                            std::shared_ptr<ClockService> clock, BC7Analytics analytics,
                                                            std::shared_ptr<LogSink> log);

    DisplayBC7State state() const;
    AsyncQueue<DisplayBC7State> updates();
    void start(AsyncQueue<std::optional<DisplayPanel>> displayConfigurations);
    void stop();
    asio::awaitable<DisplayBC7State> settledState();
    void tileStreamChanged(InstallationID computer, bool carriesTiles, bool runsFully);
    void withhold(bool withheld);
    void judge(TileGuardWindow window);
    asio::awaitable<BC7FailureCause> failureCause();

    DisplayBC7OfferCoordinator(const asio::any_io_executor& executor, std::shared_ptr<BlockDecodeProbe> probe,
                               bool offersLayer, ExperimentSwitches experiments, std::shared_ptr<ClockService> clock,
                               BC7Analytics analytics, std::shared_ptr<LogSink> log);

private:
    void run();
    void askForProbe();
    void finished(BC7ProbeAnswer answer, TimeSpan elapsed);
    void reoffer(TileWithdrawal withdrawal, TimeSpan cooldown);
    void judgeGrant(const TileGuardWindow& window);
    std::optional<BC7Offer> currentOffer() const;
    void publishOffer();
    void publish(DisplayBC7State state);
    void resumeWaiters();

    const std::shared_ptr<BlockDecodeProbe> probe_;
    const bool offersLayer_;
    const ExperimentSwitches experiments_;
    const std::shared_ptr<ClockService> clock_;
    const BC7Analytics analytics_;
    const std::shared_ptr<LogSink> log_;
    Broadcast<DisplayBC7State> published_;
    std::optional<BC7ProbeAnswer> answer_;
    std::optional<DisplayTileGuard> tileGuard_;
    TileLayerGrant layerGrant_;
    std::set<InstallationID> fullStreams_;
    Task<void> probing_;
    bool isProbing_ = false;
    bool rerunDue_ = false;
    std::uint64_t nextWaiter_ = 0;
    std::map<std::uint64_t, std::shared_ptr<AsyncQueue<std::monostate>>> waiters_;
    std::vector<Task<void>> watches_;
    std::map<TileWithdrawal, Task<void>> reoffers_;
    std::optional<MonotonicInstant> deviceChangedAt_;
    bool isWithheld_ = false;
};

} // namespace ov
