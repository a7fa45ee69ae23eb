/*
 * Tests the sending side of a camera stream: the raster and bit rate chosen for encoding, the
 * limit on stand-alone pictures, the admission of pictures to one listener, and the counters
 * behind a periodic log line. Time is passed in as instants, so nothing here waits or reads a
 * clock. The admission tests are call sequences in which each decision depends on the calls before
 * it.
 */
#include "core/camera/CameraProfile.h"

#include <gtest/gtest.h>

namespace ov::camera_profile_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }

TEST(CameraProfileTest, EncodableRasterAndBitRates) {
    struct Case {
        PixelSize delivered, encoded;
    };
    // The limit is a pixel count, 1920 * 1080 = 2,073,600, and not a box: 2592x1944 scales by
    // about 0.6415 to 1662x1246, which is taller than 1080. Sides are rounded down to even
    // numbers, so 1281x721 becomes 1280x720, and they never drop below 2, even for an empty size.
    const Case cases[] = {{{1920, 1080}, {1920, 1080}}, {{1921, 1081}, {1918, 1080}}, {{2592, 1944}, {1662, 1246}},
                          {{1, 1}, {2, 2}},             {{0, 0}, {2, 2}},             {{1281, 721}, {1280, 720}}};
    for (const auto& c : cases) {
        EXPECT_EQ(CameraProfile::encodable(c.delivered), c.encoded) << c.delivered.width << "x" << c.delivered.height;
    }
    struct Rate {
        PixelSize raster;
        std::int64_t bits;
    };
    // One column or row short of a step gives the next lower rate, as 1919x1080 and 1280x719 show.
    const Rate rates[] = {{{1920, 1080}, 6'000'000}, {{1919, 1080}, 3'000'000}, {{1280, 720}, 3'000'000},
                          {{1280, 719}, 1'000'000},  {{0, 0}, 1'000'000}};
    for (const auto& r : rates) {
        EXPECT_EQ(CameraProfile::sending(r.raster).averageBitRate(), BitRate(r.bits));
    }
    // The target keeps the delivered size as source next to the smaller encoded raster, and the
    // bit rate is the one expected for 1662x1246.
    const auto target = CameraProfile::delivered({2592, 1944}).compressionTarget();
    EXPECT_EQ(target.raster, (PixelSize{1662, 1246}));
    EXPECT_EQ(target.sourceRaster, (PixelSize{2592, 1944}));
    EXPECT_TRUE(target.requiresHardware);
    ASSERT_TRUE(target.encoding.compressedEncoding());
    EXPECT_EQ(target.encoding.compressedEncoding()->codec, CompressedCodec::h264);
    EXPECT_EQ(target.encoding.compressedEncoding()->frameRateLimit, FrameRate(30));
    EXPECT_EQ(target.averageBitRate(), BitRate(3'000'000));
}

TEST(CameraStandAloneLimitTest, TwoPerSecond) {
    CameraStandAloneLimit limit;
    EXPECT_TRUE(limit.allows(at(0)));
    limit.record(at(0));
    EXPECT_TRUE(limit.allows(at(0.4)));
    limit.record(at(0.4));
    // At 0.9 both recorded instants are less than a second old. At 1.0 the first is exactly one
    // second old and no longer counts. Asking does not use up an allowance; record does.
    EXPECT_FALSE(limit.allows(at(0.9)));
    EXPECT_TRUE(limit.allows(at(1.0)));
}

TEST(CameraListenerAdmissionTest, Transcripts) {
    using D = CameraListenerAdmission::Decision;
    using C = CameraListenerAdmission::Completion;
    {
        // The argument of admit tells whether the picture stands alone. While a stand-alone one is
        // required, dependent pictures are ignored.
        CameraListenerAdmission listener;
        listener.requireStandAlone();
        EXPECT_EQ(listener.admit(false), D::ignore) << "even with nothing in flight";
        EXPECT_EQ(listener.admit(true), D::send);
    }
    {
        CameraListenerAdmission listener;
        EXPECT_EQ(listener.admit(true), D::send);   // A
        EXPECT_EQ(listener.admit(false), D::hold);  // B
        // There is one waiting place. When C finds it taken by B, both are given up, and after
        // that dependent pictures are ignored until one that stands alone arrives.
        EXPECT_EQ(listener.admit(false), D::skipWaiting); // C
        EXPECT_EQ(listener.completed(true), C::idle);
        EXPECT_EQ(listener.admit(false), D::ignore);
        EXPECT_EQ(listener.admit(true), D::send);
    }
    {
        CameraListenerAdmission listener;
        EXPECT_EQ(listener.admit(false), D::send);
        EXPECT_EQ(listener.admit(true), D::hold);
        // The send failed, but the waiting picture stands alone and does not need the lost one, so
        // it goes out and nothing further is awaited.
        EXPECT_EQ(listener.completed(false), C::sendWaiting);
        EXPECT_FALSE(listener.awaitsStandAlone);
        EXPECT_TRUE(listener.isSending);
    }
    {
        CameraListenerAdmission listener;
        EXPECT_EQ(listener.admit(false), D::send);
        EXPECT_EQ(listener.admit(false), D::hold);
        // A stand-alone picture makes the held one unnecessary and takes its place, so no gap
        // arises.
        EXPECT_EQ(listener.admit(true), D::replaceWaiting);
        EXPECT_EQ(listener.completed(true), C::sendWaiting);
        EXPECT_EQ(listener.completed(true), C::idle);
        EXPECT_EQ(listener.completed(true), C::idle) << "nothing in flight";
    }
    {
        CameraListenerAdmission listener;
        EXPECT_EQ(listener.admit(false), D::send);
        EXPECT_EQ(listener.admit(false), D::hold);
        // Here the waiting picture depends on the one that failed, so it is dropped too and a
        // stand-alone picture is awaited.
        EXPECT_EQ(listener.completed(false), C::skipWaiting);
        EXPECT_FALSE(listener.isSending);
        EXPECT_TRUE(listener.awaitsStandAlone);
    }
}

TEST(DisplayCameraWindowTest, CountsCloseAndLogLine) {
    DisplayCameraWindow window(at(10));
    EXPECT_EQ(window.close(at(10), 0).logLine(),
              "role=display stream=camera period_s=0.0 listeners=0 captured=0 encoded=0 sent=0 skipped=0 stand_alone=0");
    // encodedStandAlone raises two counters, so with encodedDependent the line shows encoded=2 and
    // stand_alone=1.
    for (const auto event : {DisplayCameraWindow::Event::captured, DisplayCameraWindow::Event::captured,
                             DisplayCameraWindow::Event::encodedStandAlone, DisplayCameraWindow::Event::encodedDependent,
                             DisplayCameraWindow::Event::sent, DisplayCameraWindow::Event::skipped}) {
        window.record(event);
    }
    // Closing returns the finished period and restarts the window at the same instant with zero
    // counts, so periods follow on without a gap. 15.04 - 10 is printed as 5.0, and the number of
    // listeners comes from the caller.
    const auto closed = window.close(at(15.04), 2);
    EXPECT_EQ(closed.logLine(),
              "role=display stream=camera period_s=5.0 listeners=2 captured=2 encoded=2 sent=1 skipped=1 stand_alone=1");
    EXPECT_EQ(window.openedAt, at(15.04));
    EXPECT_EQ(window.counts, DisplayCameraStatistics{});
}

} // namespace
} // namespace ov::camera_profile_test
