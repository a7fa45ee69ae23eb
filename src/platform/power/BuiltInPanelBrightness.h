#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "platform/power/BrightnessRoute.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/PowerService.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace ov {

class JsonDocumentFile;
class LogSink;
class QueueExecutor;

/// The built-in panel's brightness: read once a second and broadcast when it moves by half a
/// percent or more, set when a computer asks, and put back after the panel woke at another level
/// when the route loses levels over the panel's sleep.
///
/// The level this control last set ("own level") is kept under "brightness.ownLevel" in the
/// defaults; a read outside the 3-second window after a wake that finds the panel elsewhere means
/// someone else changed it, and the own level is forgotten.
///
/// A write is a call to a system service (logind) that may take its time or never answer, so it
/// never runs on the control's strand: it runs on the writes executor, one at a time, and its
/// answer comes back to the strand as an event. Reads (the panel's own files) go on meanwhile.
///
/// Promises: reads run on the strand, writes on the writes executor, never two writes at once;
/// bursts of requests, also those made while a write is out, collapse into one write of the newest;
/// a refused write is logged once per run of refusals and the panel is read again. Without a route
/// the broadcast holds one "none" and requests are ignored.
class BuiltInPanelBrightness final : public PanelBrightnessControl,
                                     public std::enable_shared_from_this<BuiltInPanelBrightness> {
public:
    static constexpr std::string_view ownLevelKey = "brightness.ownLevel";
    static constexpr TimeSpan readInterval = TimeSpan::seconds(1);
    static constexpr TimeSpan restoreWindow = TimeSpan::seconds(3);

    /// `power` (optional) is followed for the panel's sleep and wake; `preferences` (optional)
    /// keeps the own level; `writes` is where the route's writes run, by default a thread of the
    /// control's own (whose call under way is let end, within the route's time limit, when the
    /// control goes). Starts reading at once.
    static std::shared_ptr<BuiltInPanelBrightness> make(asio::any_io_executor executor,
                                                        std::shared_ptr<ClockService> clock,
                                                        std::shared_ptr<LogSink> log,
                                                        std::unique_ptr<BrightnessRoute> route,
                                                        std::optional<AsyncQueue<PowerEvent>> power,
                                                        std::shared_ptr<JsonDocumentFile> preferences,
                                                        bool readsPeriodically = true,
                                                        std::optional<asio::any_io_executor> writes = std::nullopt);
    ~BuiltInPanelBrightness() override;

    AsyncQueue<std::optional<PanelBrightness>> brightnessUpdates() override;
    void setBrightness(PanelBrightness brightness) override;

    /// One read pass, on the strand.
    void readNow();
    void panelSlept();
    void panelWoke();

private:
    BuiltInPanelBrightness(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                           std::shared_ptr<LogSink> log, std::unique_ptr<BrightnessRoute> route,
                           std::shared_ptr<JsonDocumentFile> preferences,
                           std::optional<asio::any_io_executor> writes);
    void start(std::optional<AsyncQueue<PowerEvent>> power, bool readsPeriodically);
    // On the strand.
    void readPass();
    void writeNewest();
    /// Hands one write to the writes executor; `restoringFrom` is the level the panel woke at when
    /// the write puts the own level back.
    void startWrite(PanelBrightness level, std::optional<PanelBrightness> restoringFrom);
    void written(PanelBrightness level, std::optional<PanelBrightness> restoringFrom, bool ok);
    void report(std::optional<PanelBrightness> value);
    std::optional<PanelBrightness> ownLevelToRestore(PanelBrightness level);
    void forgetOwnLevel();

    asio::strand<asio::any_io_executor> strand_;
    /// Also kept by the detached read task, which wakes once more after the control is gone.
    const std::shared_ptr<ClockService> clock_;
    const std::shared_ptr<LogSink> log_;
    /// Shared with the write under way, which may end after the control.
    const std::shared_ptr<BrightnessRoute> route_;
    const std::shared_ptr<JsonDocumentFile> preferences_;
    Broadcast<std::optional<PanelBrightness>> broadcast_;
    /// Kept by the power follower task too; closing it here ends that task.
    std::shared_ptr<AsyncQueue<PowerEvent>> power_;
    // Touched by `setBrightness` from any thread.
    std::mutex waitingMutex_;
    std::optional<PanelBrightness> waiting_;
    // On the strand only.
    bool writeFails_ = false;
    std::optional<PanelBrightness> ownLevel_;
    bool isPanelAsleep_ = false;
    std::optional<MonotonicInstant> restoresUntil_;
    std::optional<std::optional<PanelBrightness>> published_;
    bool isWriting_ = false;
    /// The writes thread when the control has its own: stopped with the control, the call under
    /// way let end within the route's time limit.
    std::unique_ptr<QueueExecutor> ownWrites_;
    asio::any_io_executor writes_;
};

} // namespace ov
