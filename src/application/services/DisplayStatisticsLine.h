/*
 * Turns one closed statistics window into the text of a log line and, for pictures, into the
 * figures of the on-screen overlay. A line is built from exactly one of four kinds of window, kept
 * in a variant, and the queries answer according to the kind held. The log text is picked by
 * overload through a visit, while the overlay readout is computed only for a picture whose window
 * has a quality. Nothing changes the value after construction, so the queries can be called in any
 * order.
 */
#pragma once

#include "application/services/StatisticsLine.h"
#include "application/services/TileStatisticsFields.h"
#include "core/camera/CameraProfile.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsFormat.h"
#include "core/time/FrameRate.h"
#include "core/time/Saturating.h"
#include "pipeline/tiles/DisplayTileState.h"
#include "wire/control/HealthBeat.h"

#include <optional>
#include <string>
#include <variant>

namespace ov {

/// The statistics line of one closed window of the display: a computer's picture or sound, or the
/// display-wide microphone or camera. Generic over the display's tile statistics record, which the
/// picture pipeline defines; `Tiles` must have the fields `TileStatisticsFields` reads.
template <class Tiles>
class BasicDisplayStatisticsLine final : public StatisticsLine {
public:
    // The optional members say what was measured for this window: without tiles the readout has no
    // tile layer, and without input figures the log line has no input fields.
    struct Picture {
        InstallationID computer;
        DisplayStatistics window;
        std::optional<FrameRate> expectedFrameRate;
        std::optional<Tiles> tiles;
        std::optional<wire::InputPostFigures> input;
        bool isScreenStill = false;
    };
    struct Sound {
        InstallationID computer;
        DisplaySoundStatistics window;
    };
    struct Microphone {
        DisplayMicrophoneStatistics window;
    };
    struct Camera {
        DisplayCameraStatistics window;
    };

    // With a constructor for each kind and no default one, a line cannot exist without a window.
    explicit BasicDisplayStatisticsLine(Picture picture) : value_(std::move(picture)) {}
    explicit BasicDisplayStatisticsLine(Sound sound) : value_(std::move(sound)) {}
    explicit BasicDisplayStatisticsLine(Microphone microphone) : value_(std::move(microphone)) {}
    explicit BasicDisplayStatisticsLine(Camera camera) : value_(std::move(camera)) {}

    /// The picture window of the line; none for the other kinds.
    const Picture* picture() const noexcept { return std::get_if<Picture>(&value_); }

    // Microphone and camera windows belong to the whole display rather than to one computer, so
    // they have no peer.
    std::optional<InstallationID> peer() const override {
        if (const auto* picture = std::get_if<Picture>(&value_)) {
            return picture->computer;
        }
        if (const auto* sound = std::get_if<Sound>(&value_)) {
            return sound->computer;
        }
        return std::nullopt;
    }

    // Judges the picture window alone; sound, microphone and camera lines never count as idle. The
    // overlay applies a stricter test of its own.
    bool isIdle() const override {
        const auto* picture = std::get_if<Picture>(&value_);
        return picture != nullptr && picture->window.isIdle;
    }

    std::string fieldsLine() const override {
        // Overload resolution selects the matching fieldsOf, so a kind added to the variant needs
        // its own overload before this compiles.
        return std::visit([](const auto& line) { return fieldsOf(line); }, value_);
    }

    std::optional<OverlayReadout> overlayReadout() const override {
        const auto* picture = std::get_if<Picture>(&value_);
        // The quality is dereferenced further down, so a picture window without one gives no
        // readout at all.
        if (picture == nullptr || !picture->window.quality) {
            return std::nullopt;
        }
        const auto& window = picture->window;
        const auto& tiles = picture->tiles;
        OverlayReadout readout;
        readout.frameRate = window.deliveredRate;
        readout.expectedFrameRate = picture->expectedFrameRate;
        readout.latency = window.overlayLatency();
        readout.bitRate = window.receivedRate;
        readout.codec = window.codec;
        readout.quality = *window.quality;
        // A quiet video window is not enough: the screen must be still and no tile may have been
        // updated. An idle window over a still screen with 5 tile updates is therefore shown as
        // active.
        readout.isIdle = window.isIdle && picture->isScreenStill && (!tiles || tiles->tileUpdates <= 0);
        readout.hasTileLayer = tiles.has_value();
        if (tiles) {
            // Divides by the period of the picture window, so the tile and video rates cover the
            // same span and can be added.
            const BitRate tileRate = WindowArithmetic::bitRate(tiles->tileBytes.bytes(), window.period);
            // Replaces the video-only rate set above with the total. Video at 20 Mbit/s and tiles
            // at 3 Mbit/s read as 23 in all, with 3 also given as the tile share; a sum too large
            // for the type stays at its limit instead of wrapping.
            readout.bitRate = BitRate(addingSaturating(window.receivedRate.bitsPerSecond(), tileRate.bitsPerSecond()));
            readout.tileUpdatesPerSecond = WindowArithmetic::perSecond(tiles->tileUpdates, window.period);
            readout.tileBitRate = tileRate;
        }
        // Input figures can exist without a latency, so both levels are checked and the readout's
        // input latency is otherwise left untouched.
        if (picture->input && picture->input->latency) {
            readout.inputLatency = latencySummary(*picture->input->latency);
        }
        return readout;
    }

private:
    // Builds the line in a fixed order: window fields, tile fields, input fields if there are any,
    // then the window's tail fields, which must be appended last to stay at the end.
    static std::string fieldsOf(const Picture& picture) {
        auto fields = picture.window.logFields();
        StatisticsFormat::append(fields, TileStatisticsFields::fields(picture.tiles, picture.window.period));
        if (picture.input) {
            // Keeps an unknown count apart from zero: 12 posted with no dropped count gives "12"
            // and the missing marker, not "0".
            const auto count = [](const std::optional<std::uint64_t>& value) {
                return value ? std::to_string(*value) : std::string(StatisticsFormat::missing);
            };
            fields.push_back({"input_posted", count(picture.input->posted)});
            fields.push_back({"input_dropped", count(picture.input->dropped)});
            std::optional<LatencySummary> latency;
            if (picture.input->latency) {
                latency = latencySummary(*picture.input->latency);
            }
            // Called even when the latency is empty, so that the formatter decides how an
            // unmeasured latency appears.
            StatisticsFormat::append(fields, StatisticsFormat::latencyFields("input", latency));
        }
        StatisticsFormat::append(fields, picture.window.tailFields());
        return StatisticsField::line(fields);
    }
    static std::string fieldsOf(const Sound& sound) { return StatisticsField::line(sound.window.logFields()); }
    static std::string fieldsOf(const Microphone& microphone) {
        return StatisticsField::line(microphone.window.logFields());
    }
    static std::string fieldsOf(const Camera& camera) { return StatisticsField::line(camera.window.logFields()); }

    std::variant<Picture, Sound, Microphone, Camera> value_;
};

/// The statistics line of the display's windows, with the picture pipeline's tile statistics.
using DisplayStatisticsLine = BasicDisplayStatisticsLine<DisplayTileStatistics>;

} // namespace ov
