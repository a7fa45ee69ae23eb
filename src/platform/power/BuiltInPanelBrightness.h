#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "platform/power/BrightnessRoute.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/PowerService.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <optional>
#include <string_view>

namespace ov {

class JsonDocumentFile;
class LogSink;

/// The built-in panel's brightness: read once a second and broadcast when it moves by half a
/// percent or more, set when a computer asks, and put back after the panel woke at another level
/// when the route loses levels over the panel's sleep.
///
/// The level this control last set ("own level") is kept under "brightness.ownLevel" in the
/// defaults; a read outside the 3-second window after a wake that finds the panel elsewhere means
/// someone else changed it, and the own level is forgotten.
///
/// Promises: every route call runs on one strand, never two at once; bursts of requests collapse
/// into one write of the newest; a refused write is logged once per run of refusals and the panel
/// is read again. Without a route the broadcast holds one "none" and requests are ignored.
class BuiltInPanelBrightness final : public PanelBrightnessControl,
                                     public std::enable_shared_from_this<BuiltInPanelBrightness> {
public:
    static constexpr std::string_view ownLevelKey = "brightness.ownLevel";
    static constexpr TimeSpan readInterval = TimeSpan::seconds(1);
    static constexpr TimeSpan restoreWindow = TimeSpan::seconds(3);

    /// `power` (optional) is followed for the panel's sleep and wake; `preferences` (optional)
    /// keeps the own level. Starts reading at once.
    static std::shared_ptr<BuiltInPanelBrightness> make(asio::any_io_executor executor,
                                                        std::shared_ptr<ClockService> clock,
                                                        std::shared_ptr<LogSink> log,
                                                        std::unique_ptr<BrightnessRoute> route,
                                                        std::optional<AsyncQueue<PowerEvent>> power,
                                                        std::shared_ptr<JsonDocumentFile> preferences,
                                                        bool readsPeriodically = true);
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
                           std::shared_ptr<JsonDocumentFile> preferences);
    void start(std::optional<AsyncQueue<PowerEvent>> power, bool readsPeriodically);
    // On the strand.
    void readPass();
    void writeNewest();
    void report(std::optional<PanelBrightness> value);
    std::optional<PanelBrightness> ownLevelToRestore(PanelBrightness level);
    bool restore(PanelBrightness own, PanelBrightness current);
    void forgetOwnLevel();

    asio::strand<asio::any_io_executor> strand_;
    /// Also kept by the detached read task, which wakes once more after the control is gone.
    const std::shared_ptr<ClockService> clock_;
    const std::shared_ptr<LogSink> log_;
    const std::unique_ptr<BrightnessRoute> route_;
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
};

} // namespace ov
