/*
 * Checks how a smoothness result is turned into the form that is shared, and how a record of
 * checks picks the state to show. Fixed results go through SharedSmoothnessResult::make, and the
 * coded parts are compared as exact JSON text, so key order, left-out keys and number format all
 * count. The same text is then read back by Python, so that the coder is not judged by its own
 * strings alone. The last test drives one SmoothnessRecord through a sequence of calls in which
 * each expectation depends on the calls before it.
 */
#include "computer/core/stream/smoothness/SmoothnessResults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ov::smoothness_results_test {
namespace {

TimeSpan resultsMs(double value) { return TimeSpan::milliseconds(value); }
const VirtualDisplayMode desktop{PointSize{1512, 982}, DesktopScale::hiDPI, RefreshRate(120)};

// Only the encoding, the latency and the window count vary, so a difference between two coded
// results comes from one of these or from the link speed given to shared(). The picture of 3024 x
// 1964 is the 1512 x 982 desktop at scale 2.
SmoothnessResult resultOf(StreamEncoding encoding, std::optional<LatencySummary> latency, std::int64_t windows) {
    SmoothnessResult result;
    result.stream = {LinkKind::thunderbolt, StreamProfile::make(QualityLevel::high, {3024, 1964}, ColourTags{}, encoding),
                     desktop};
    result.targetFrameRate = FrameRate(60);
    result.measurement = {59.5, 2, latency, windows};
    result.verdict = SmoothnessVerdict::mostlySmooth;
    result.shortfall = SmoothnessShortfall::dropped;
    return result;
}

SharedSmoothnessResult shared(const SmoothnessResult& result, std::optional<BitRate> speed) {
    return SharedSmoothnessResult::make(result, Uuid(), Uuid(), AppVersion{}, {std::nullopt, "14.5"},
                                        SharedSmoothnessResult::Display{}, speed);
}

const StreamEncoding hevc = StreamEncoding::compressed(
    CompressedEncoding{CompressedCodec::hevc, BitRate::megabitsPerSecond(40), FrameRate(60), true, std::nullopt});

// Speeds are rounded to the nearest hundred, halves upwards, and capped at 100,000: 940 gives 900,
// 50 gives 100, and 200 Gbit/s gives the cap. 40 would round to 0 and gives no value instead, the
// same as an unknown speed.
TEST(SharedSmoothnessResultTest, LinkSpeedInHundreds) {
    const std::pair<std::optional<BitRate>, std::optional<std::int64_t>> cases[] = {
        {BitRate::megabitsPerSecond(940), 900},     {BitRate::megabitsPerSecond(50), 100},
        {BitRate::megabitsPerSecond(40), std::nullopt}, {BitRate::gigabitsPerSecond(200), 100'000},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [speed, expected] : cases) {
        EXPECT_EQ(SharedSmoothnessResult::linkMbps(speed), expected);
    }
}

TEST(SharedSmoothnessResultTest, CodedParts) {
    const auto compressed = shared(resultOf(hevc, LatencySummary{resultsMs(12.5), resultsMs(20)}, 4), BitRate::megabitsPerSecond(940));
    // The raw strings are joined into one line without spaces, so a reordered key fails here as
    // surely as a wrong value. The frameRateLimit of 60 comes from the HEVC encoding and not from
    // the target rate, since the raw streams below have the same target and no limit.
    EXPECT_EQ(compressed.stream.json(),
              R"({"link":"thunderbolt","linkMbps":900,"quality":"high","codec":"hevc","tileLayer":false,)"
              R"("fullColour":false,"width":3024,"height":1964,"desktop":{"width":1512,"height":982,"scale":2,)"
              R"("refreshRate":120},"frameRateLimit":60})");
    // The latencies are coded as decimals even when whole, 20 as 20.0, while the dropped frames
    // stay an integer.
    EXPECT_EQ(compressed.measurement.json(),
              R"({"framesPerSecond":59.5,"framesDropped":2,"latencyMedianMs":12.5,"latencyP95Ms":20.0,)"
              R"("measuredOnDisplay":true})");
    // The first of the two computer fields was given as nullopt, so its key is left out rather
    // than written as null.
    EXPECT_EQ(compressed.computer.json(), R"({"systemVersion":"14.5"})");
    EXPECT_EQ(compressed.targetFrameRate, 60);

    // NV12 stores colour at a lower resolution than brightness, so it does not count as full
    // colour, whereas BGRA below keeps colour for each pixel. With no latency and no windows, both
    // latency keys vanish and measuredOnDisplay turns false.
    const auto nv12 = shared(resultOf(StreamEncoding::raw(PixelLayout::nv12VideoRange), std::nullopt, 0), std::nullopt);
    EXPECT_EQ(nv12.stream.codec, CodecKind::raw);
    EXPECT_FALSE(nv12.stream.fullColour);
    EXPECT_FALSE(nv12.stream.frameRateLimit);
    EXPECT_EQ(nv12.measurement.json(), R"({"framesPerSecond":59.5,"framesDropped":2,"measuredOnDisplay":false})");
    const auto bgra = shared(resultOf(StreamEncoding::raw(PixelLayout::bgra), std::nullopt, 0), std::nullopt);
    EXPECT_TRUE(bgra.stream.fullColour);

    // The physical size is rounded to whole millimetres: 596.7 gives 597 and 335.6 gives 336.
    DisplayPanel panel({5120, 2880}, {5120, 2880}, {2560, 1440}, BackingScale::retina, true, RefreshRate(60),
                       PhysicalSize{596.7, 335.6});
    EXPECT_EQ(SharedSmoothnessResult::Panel::of(panel).json(),
              R"({"width":5120,"height":2880,"refreshRate":60,"widthMillimetres":597,"heightMillimetres":336})");
    // One side of zero makes the whole physical size unknown: the height is left out too, although
    // 335.6 alone would be usable.
    panel.physicalSize = PhysicalSize{0, 335.6};
    EXPECT_EQ(SharedSmoothnessResult::Panel::of(panel).json(), R"({"width":5120,"height":2880,"refreshRate":60})");
}

/// Reads the coded stream and measurement back with Python's own JSON reader: the keys in order, the
/// optional ones left out, and the values as written.
TEST(SharedSmoothnessResultTest, AnIndependentReaderAgrees) {
    // The shell returns a nonzero status when Python is missing or cannot import json. The test is
    // then skipped, so a machine without Python does not report a failure.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto compressed = shared(resultOf(hevc, LatencySummary{resultsMs(12.5), resultsMs(20)}, 4), BitRate::megabitsPerSecond(940));
    const auto raw = shared(resultOf(StreamEncoding::raw(PixelLayout::bgra), std::nullopt, 0), std::nullopt);
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal. The descriptor only reserves the file; the stream below opens it
    // again by name.
    char path[] = "/tmp/smoothness-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before
        // Python opens it. Each JSON object takes one line because the script parses line by line.
        std::ofstream out(path);
        out << compressed.stream.json() << "\n"
            << compressed.measurement.json() << "\n"
            << raw.stream.json() << "\n"
            << raw.measurement.json() << "\n";
    }
    // The pairs hook keeps each object as a list of pairs in the order read, and the second
    // printed line shows values from the first two rows. The hook applies to nested objects too,
    // so desktop needs its own dict() before scale can be looked up.
    const std::string script =
        "import json,sys\n"
        "rows=[json.loads(l, object_pairs_hook=lambda p: p) for l in open(sys.argv[1])]\n"
        "print('|'.join(','.join(k for k,_ in r) for r in rows))\n"
        "d=dict(rows[0]); m=dict(rows[1])\n"
        "print(d['linkMbps'], d['codec'], dict(d['desktop'])['scale'], m['latencyMedianMs'], m['measuredOnDisplay'])\n";
    // The script travels inside double quotes in a shell command. The four characters that keep a
    // meaning there get a backslash, while its single quotes and line breaks pass through
    // unchanged.
    const std::string command = "python3 -c \"" + [&] {
        std::string escaped;
        for (char c : script) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') {
                escaped += '\\';
            }
            escaped += c;
        }
        return escaped;
    }() + "\" " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    // pclose waits for Python and returns its exit status. The file is removed before the
    // assertions that follow, so a failure in them does not leave it behind.
    const int status = ::pclose(pipe);
    std::remove(path);
    ASSERT_EQ(status, 0) << output;
    // The third row lacks linkMbps and frameRateLimit because the raw result has neither, and the
    // fourth lacks both latencies. True is Python's spelling of the JSON true.
    EXPECT_EQ(output,
              "link,linkMbps,quality,codec,tileLayer,fullColour,width,height,desktop,frameRateLimit|"
              "framesPerSecond,framesDropped,latencyMedianMs,latencyP95Ms,measuredOnDisplay|"
              "link,quality,codec,tileLayer,fullColour,width,height,desktop|"
              "framesPerSecond,framesDropped,measuredOnDisplay\n"
              "900 hevc 2 12.5 True\n");
}

TEST(SmoothnessRecordTest, StateFollowsTheShownStream) {
    const auto result = resultOf(hevc, std::nullopt, 1);
    SmoothnessRecord record;
    EXPECT_TRUE(record.isEmpty());
    EXPECT_EQ(record.state(), SmoothnessCheckState::notChecked());
    record.finished({Uuid(), result, {}, std::nullopt});
    EXPECT_EQ(record.state(), SmoothnessCheckState::finished(result));
    // An interruption takes precedence over the finished result but does not erase it, as the next
    // step shows.
    record.interrupted(SmoothnessInterruption::pictureLost, result.stream);
    EXPECT_EQ(record.state(), SmoothnessCheckState::interrupted(SmoothnessInterruption::pictureLost));
    // Starting a check clears only the interruption, so the earlier result shows again.
    record.checkStarted();
    EXPECT_EQ(record.state(), SmoothnessCheckState::finished(result));
    record.streamShown(std::nullopt);
    EXPECT_EQ(record.state(), SmoothnessCheckState::finished(result));
    // Only the link differs, which is enough to make this another stream. Showing it drops both
    // the stored result and the interruption, even though that interruption was noted without a
    // stream.
    SmoothnessStream other = result.stream;
    other.link = LinkKind::wifi;
    record.interrupted(SmoothnessInterruption::mirrored, std::nullopt);
    record.streamShown(other);
    EXPECT_EQ(record.state(), SmoothnessCheckState::notChecked());
    EXPECT_TRUE(record.isEmpty());
    EXPECT_EQ(SmoothnessShareState::failed(SmoothnessShareFailure::refused),
              SmoothnessShareState::failed(SmoothnessShareFailure::refused));
    // Two sending states are equal only if their sources match, so a share begun by the button is
    // distinct from one begun by the question.
    EXPECT_FALSE(SmoothnessShareState::sending(SmoothnessShareSource::ask) ==
                 SmoothnessShareState::sending(SmoothnessShareSource::button));
}

} // namespace
} // namespace ov::smoothness_results_test
