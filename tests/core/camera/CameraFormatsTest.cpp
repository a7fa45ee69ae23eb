/*
 * Covers the choice of a camera format and the states a camera can be in. Requested sizes are
 * first mapped to a short ladder of 16:9 rasters, then a device format and one of its frame rate
 * ranges are picked to serve that raster. The later tests cover the log line describing a device's
 * formats, the availability kinds, and how an extension's error code changes or keeps its current
 * state.
 */
#include "core/camera/CameraAvailability.h"
#include "core/camera/CameraFormats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::camera_formats_test {
namespace {

// Builds a device format with one range per maximum, each starting at 1 fps. The position of a
// maximum in the list is the rate index that the tests expect back.
CameraDeviceFormat format(std::int64_t width, std::int64_t height, std::vector<double> maxima, bool video420 = false) {
    CameraDeviceFormat f{{width, height}, video420, {}};
    for (const double maximum : maxima) {
        f.frameRateRanges.push_back({1.0, maximum});
    }
    return f;
}

TEST(CameraDeviceFormatTest, LadderRateIndex) {
    struct Case {
        std::vector<double> maxima;
        std::optional<std::size_t> index;
    };
    // A maximum slightly off 30, such as 29.97, still counts, while 30.5 is too far away. Among
    // 29.6, 30.2 and 30.2 the result is index 1: 30.2 beats 29.6, and the first of two equal
    // maxima wins. A range reaching 60 does not stand in for one ending near 30.
    const Case cases[] = {
        {{29.97}, 0}, {{30.5}, std::nullopt}, {{60}, std::nullopt}, {{29.6, 30.2, 30.2}, 1}, {{}, std::nullopt}, {{15, 30}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(1280, 720, c.maxima).ladderRateIndex(), c.index);
    }
}

TEST(CameraFormatLadderTest, RequestsAndCaps) {
    // The raster must fit inside the request in both directions, so 1919 pixels of width already
    // fall back to 1280x720. A request below the smallest step still gets 640x360.
    EXPECT_EQ(CameraFormatLadder::raster(PixelSize{1919, 1080}), (PixelSize{1280, 720}));
    EXPECT_EQ(CameraFormatLadder::raster(PixelSize{100, 100}), (PixelSize{640, 360}));
    EXPECT_EQ(CameraFormatLadder::raster(PixelSize{3840, 2160}), (PixelSize{1920, 1080}));
    // The largest request decides and the cap is applied afterwards. A cap of 320x240 lies under
    // the ladder, yet 640x360 is returned, so a cap alone never leaves a request without a raster
    // here.
    const std::vector<PixelSize> requests{{1920, 1080}, {640, 360}};
    EXPECT_EQ(CameraFormatLadder::raster(requests, PixelSize{1280, 720}), (PixelSize{1280, 720}));
    EXPECT_EQ(CameraFormatLadder::raster(requests, PixelSize{320, 240}), (PixelSize{640, 360}));
    EXPECT_EQ(CameraFormatLadder::raster(requests, std::nullopt), (PixelSize{1920, 1080}));
    // Without any request there is nothing to choose, and the result is empty instead of the
    // smallest raster.
    EXPECT_FALSE(CameraFormatLadder::raster({}, std::nullopt));
    EXPECT_EQ(CameraFormatLadder::rastersCappedBy(std::nullopt).size(), 3u);
    EXPECT_EQ(CameraFormatLadder::rastersCappedBy(PixelSize{1300, 800}),
              (std::vector<PixelSize>{{1280, 720}, {640, 360}}));
}

TEST(CameraDeviceFormatChoiceTest, ChoiceTable) {
    struct Case {
        const char* name;
        PixelSize wanted;
        std::vector<CameraDeviceFormat> formats;
        // The choice holds two indices, the format first and then the frame rate range within it.
        // Empty means that no format can be used.
        std::optional<CameraDeviceFormatChoice> choice;
    };
    // Formats lacking a range near 30 fps are discarded first. Among those that cover the wanted
    // size, 16:9 outranks a smaller size: 1920x1080 wins over 1280x960. If none covers it, the
    // pixel count decides, so 1440x1080 with 1,555,200 pixels beats 1280x720 with 921,600.
    const Case cases[] = {
        {"16:9 before size when both fit", {1280, 720}, {format(1280, 960, {30}), format(1920, 1080, {30})},
         CameraDeviceFormatChoice{1, 0}},
        {"the smallest fitting 16:9", {1280, 720}, {format(1920, 1080, {30}), format(1280, 720, {60, 30})},
         CameraDeviceFormatChoice{1, 1}},
        {"nothing fits: the larger pixel count", {1920, 1080}, {format(1280, 720, {30}), format(1440, 1080, {30})},
         CameraDeviceFormatChoice{1, 0}},
        {"equal formats: the 420v one", {1280, 720}, {format(1280, 720, {30}), format(1280, 720, {30}, true)},
         CameraDeviceFormatChoice{1, 0}},
        {"equal 420v formats: the first", {1280, 720}, {format(1280, 720, {30}, true), format(1280, 720, {30}, true)},
         CameraDeviceFormatChoice{0, 0}},
        {"only 1 to 60 fps ranges: no choice", {1280, 720}, {format(1920, 1080, {60})}, std::nullopt},
        {"no formats", {1280, 720}, {}, std::nullopt},
        {"formats without the ladder rate are skipped", {640, 360}, {format(640, 360, {60}), format(1920, 1080, {30})},
         CameraDeviceFormatChoice{1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraDeviceFormatChoice::make(c.wanted, c.formats), c.choice) << c.name;
    }
    // The result is a ladder raster and not the device's own size, so 1280x960 yields 1280x720.
    // Unlike a small request, a 600x400 device gives no format, since it cannot deliver even
    // 640x360.
    EXPECT_EQ(CameraDeviceFormatChoice::largest({format(1280, 960, {30})}), (CameraFormat{{1280, 720}, FrameRate(30)}));
    EXPECT_FALSE(CameraDeviceFormatChoice::largest({format(600, 400, {30})}));
    EXPECT_FALSE(CameraDeviceFormatChoice::largest({format(1920, 1080, {60})}));
}

TEST(CameraDeviceFormatSummaryTest, Line) {
    auto wide = format(1920, 1080, {30}, true);
    // A range whose ends are equal is printed as one number, while 1 to 30 is printed as a span.
    auto other = CameraDeviceFormat{{1280, 720}, false, {{30, 30}, {60, 60}}};
    EXPECT_EQ(CameraDeviceFormatSummary::line({wide, other}), "1920x1080 420v 1.00-30.00; 1280x720 other 30.00,60.00");
    EXPECT_EQ(CameraDeviceFormatSummary::line({}), "no formats");
    EXPECT_EQ(CameraDeviceFormatSummary::line({CameraDeviceFormat{{640, 480}, false, {}}}), "640x480 other no rates");
}

TEST(CameraAvailabilityTest, ReadinessCameraAndExtensionFailures) {
    using K = DisplayCameraAvailability::Kind;
    for (const auto kind : {K::noCamera, K::notDetermined, K::denied, K::suspended, K::unsupported, K::failed, K::turnedOff}) {
        const auto availability = DisplayCameraAvailability::of(kind);
        EXPECT_FALSE(availability.isReady());
        // noCamera and unsupported are the two kinds tested that mean no camera is present. The
        // others, such as denied or turnedOff, have a camera that cannot be used at the moment.
        EXPECT_EQ(availability.hasCamera(), kind != K::noCamera && kind != K::unsupported);
    }
    EXPECT_TRUE(DisplayCameraAvailability::ready({{1280, 720}, FrameRate(30)}).isReady());

    const auto enabled = CameraExtensionState::enabled({"2.1", "45"});
    EXPECT_EQ(enabled.enabledVersion()->description(), "2.1 (45)");
    struct Case {
        std::int64_t code;
        CameraExtensionState after;
        CameraExtensionFailure::Kind kind;
    };
    // Codes 10, 9 and 3 replace the enabled state. Codes 11, 12 and 13 leave it as it was, and 13
    // still reports a kind of its own so that the caller can tell it from no failure.
    const Case cases[] = {
        {10, CameraExtensionState::failed(10), CameraExtensionFailure::Kind::changesState},
        {9, CameraExtensionState::failed(9), CameraExtensionFailure::Kind::changesState},
        {3, CameraExtensionState::of(CameraExtensionState::Kind::needsInstalledPlace), CameraExtensionFailure::Kind::changesState},
        {11, enabled, CameraExtensionFailure::Kind::noFailure},
        {12, enabled, CameraExtensionFailure::Kind::noFailure},
        {13, enabled, CameraExtensionFailure::Kind::administratorApprovalNotGiven},
    };
    for (const auto& c : cases) {
        const auto failure = CameraExtensionFailure::fromCode(c.code);
        EXPECT_EQ(failure.kind, c.kind) << c.code;
        EXPECT_EQ(failure.stateAfter(enabled), c.after) << c.code;
    }
    // Both states are failures, but whether one counts as blocked depends on the code it carries.
    EXPECT_TRUE(CameraExtensionState::failed(10).isBlocked());
    EXPECT_FALSE(CameraExtensionState::failed(9).isBlocked());

    const auto json = nlohmann::json{{"marketing", "2.1"}, {"build", "45"}};
    EXPECT_EQ(json.get<CameraExtensionVersion>(), (CameraExtensionVersion{"2.1", "45"}));
    // A version without its build must be refused. The expectation accepts any standard exception,
    // so the exact type is not fixed here.
    EXPECT_THROW(nlohmann::json({{"marketing", "2.1"}}).get<CameraExtensionVersion>(), std::exception);
    EXPECT_EQ(fromToken<CameraUnavailableReason>("absentFromBuild"), CameraUnavailableReason::absentFromBuild);
    EXPECT_EQ(allCases<CameraStartStep>().size(), 4u);
}

} // namespace
} // namespace ov::camera_formats_test
