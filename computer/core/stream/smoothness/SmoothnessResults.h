/*
 * Defines three layers around a finished check: the full result with what is needed to share it,
 * the flat record made from it for contribution, and the state of the sharing itself.
 * SharedSmoothnessResult::make() builds the flat record from the full result plus identity, app,
 * computer, display and link speed. SmoothnessRecord holds the latest outcome as two independent
 * optionals, a result and an interruption note, changed by checkStarted(), finished(),
 * interrupted() and streamShown(). It does not store that a check is running, so whoever runs the
 * check has to hold that state.
 */
#pragma once

#include "computer/core/stream/smoothness/SmoothnessPolicy.h"
#include "core/display/DisplayPanel.h"
#include "core/identity/Uuid.h"
#include "core/link/LinkKind.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/stream/SmoothnessValues.h"
#include "core/time/BitRate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// The record contributed to the collecting service. Its parts are coded as JSON objects with their keys
/// in a fixed order and absent values left out.
struct SharedSmoothnessResult {
    struct Computer {
        std::optional<std::string> model;
        std::string systemVersion;
        std::string json() const;
        friend bool operator==(const Computer&, const Computer&) = default;
    };
    struct Panel {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t refreshRate = 0;
        // Panel::of() sets both millimetre values or neither, so test them as a pair.
        std::optional<std::int64_t> widthMillimetres;
        std::optional<std::int64_t> heightMillimetres;
        static Panel of(const DisplayPanel& panel) noexcept;
        std::string json() const;
        friend bool operator==(const Panel&, const Panel&) = default;
    };
    struct Display {
        DeviceKind kind = DeviceKind::computer;
        std::optional<ComputerModelFamily> modelFamily;
        std::optional<std::string> model;
        std::optional<std::string> systemVersion;
        std::optional<std::string> appVersion;
        std::optional<Panel> panel;
        // Passes the texts through unchanged and converts the panel with Panel::of(); an empty
        // panel stays empty.
        static Display make(DeviceKind kind, std::optional<ComputerModelFamily> modelFamily, std::optional<std::string> model,
                            std::optional<std::string> systemVersion, std::optional<std::string> appVersion,
                            const std::optional<DisplayPanel>& panel);
        friend bool operator==(const Display&, const Display&) = default;
    };
    struct Desktop {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t scale = 1;
        std::int64_t refreshRate = 0;
        std::string json() const;
        friend bool operator==(const Desktop&, const Desktop&) = default;
    };
    struct Stream {
        LinkKind link = LinkKind::unknown;
        std::optional<std::int64_t> linkMbps;
        QualityLevel quality = QualityLevel::low;
        CodecKind codec = CodecKind::raw;
        bool tileLayer = false;
        bool fullColour = false;
        // The size of the profile's raster, which is held apart from the desktop's own size in
        // `desktop`.
        std::int64_t width = 0;
        std::int64_t height = 0;
        Desktop desktop;
        std::optional<std::int64_t> frameRateLimit;
        std::string json() const;
        friend bool operator==(const Stream&, const Stream&) = default;
    };
    struct Measurement {
        double framesPerSecond = 0.0;
        std::int64_t framesDropped = 0;
        std::optional<double> latencyMedianMs;
        std::optional<double> latencyP95Ms;
        // True when the result counts at least one display window.
        bool measuredOnDisplay = false;
        std::string json() const;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    // make() fills these fields by position, so their order here has to match its return
    // statement.
    Uuid resultID;
    Uuid contributorID;
    AppVersion app;
    Computer computer;
    Display display;
    Stream stream;
    std::int64_t targetFrameRate = 0;
    Measurement measurement;
    SmoothnessVerdict verdict = SmoothnessVerdict::smooth;
    std::optional<SmoothnessShortfall> shortfall;

    static SharedSmoothnessResult make(const SmoothnessResult& result, Uuid resultID, Uuid contributorID,
                                       AppVersion app, Computer computer, Display display,
                                       std::optional<BitRate> linkSpeed);
    /// Megabits per second in hundreds, from 100 to 100,000; none below 50 Mbit/s.
    static std::optional<std::int64_t> linkMbps(std::optional<BitRate> speed) noexcept;

    friend bool operator==(const SharedSmoothnessResult&, const SharedSmoothnessResult&) = default;
};

// Keeps the display and link speed beside the unconverted result, so the arguments
// SharedSmoothnessResult::make() needs about the check stay together until the record is built.
struct ShareableSmoothnessResult {
    Uuid id;
    SmoothnessResult result;
    SharedSmoothnessResult::Display display;
    std::optional<BitRate> linkSpeed;
    friend bool operator==(const ShareableSmoothnessResult&, const ShareableSmoothnessResult&) = default;
};

struct SmoothnessShareState {
    enum class Kind { offer, ready, sending, shared, failed };
    Kind kind = Kind::offer;
    SmoothnessShareSource source = SmoothnessShareSource::ask;     ///< sending
    SmoothnessShareFailure failure = SmoothnessShareFailure::offline; ///< failed

    // Suits the kinds without details. For sending and failed it leaves the defaults, so
    // of(Kind::failed) equals failed(SmoothnessShareFailure::offline).
    static SmoothnessShareState of(Kind kind) noexcept { return {kind}; }
    static SmoothnessShareState sending(SmoothnessShareSource source) noexcept { return {Kind::sending, source}; }
    static SmoothnessShareState failed(SmoothnessShareFailure failure) noexcept {
        return {Kind::failed, SmoothnessShareSource::ask, failure};
    }
    // Source and failure count only for the kind that uses them, so two ready states are equal
    // even if they carry different sources.
    friend bool operator==(const SmoothnessShareState& a, const SmoothnessShareState& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::sending || a.source == b.source) &&
               (a.kind != Kind::failed || a.failure == b.failure);
    }
};

/// The latest outcome of the smoothness checks of the stream on the display now.
class SmoothnessRecord {
public:
    struct Note {
        SmoothnessInterruption interruption = SmoothnessInterruption::pictureLost;
        // May be empty; streamShown() treats such a note as belonging to no stream.
        std::optional<SmoothnessStream> stream;
        friend bool operator==(const Note&, const Note&) = default;
    };

    const std::optional<ShareableSmoothnessResult>& shareable() const noexcept { return shareable_; }
    // Returns a copy, and still gives the earlier result while a note makes state() report an
    // interruption.
    std::optional<SmoothnessResult> result() const {
        return shareable_ ? std::optional(shareable_->result) : std::nullopt;
    }
    /// An interruption note takes precedence over a finished result; `running` is never derived here.
    SmoothnessCheckState state() const;
    // True exactly when state() gives notChecked.
    bool isEmpty() const noexcept { return !shareable_ && !note_; }
    const std::optional<Note>& note() const noexcept { return note_; }

    // Replaces the earlier outcome as a whole: the note must go as well, or state() would go on
    // reporting the old interruption.
    void finished(ShareableSmoothnessResult result) {
        shareable_ = std::move(result);
        note_.reset();
    }
    // Leaves the earlier result in place, so it shows again once the note is cleared.
    void interrupted(SmoothnessInterruption cause, std::optional<SmoothnessStream> showing) {
        note_ = Note{cause, std::move(showing)};
    }
    // Clears just the note. If the check then ends with neither finished() nor interrupted(),
    // state() falls back to the earlier result.
    void checkStarted() noexcept { note_.reset(); }
    void streamShown(const std::optional<SmoothnessStream>& stream);

    friend bool operator==(const SmoothnessRecord&, const SmoothnessRecord&) = default;

private:
    std::optional<ShareableSmoothnessResult> shareable_;
    std::optional<Note> note_;
};

} // namespace ov
