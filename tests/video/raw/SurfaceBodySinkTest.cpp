/*
 * Checks how the bytes of a raw picture's body get into a display surface, first through the
 * stride arithmetic of a single plane and then through the sink that takes a whole body. A sink
 * keeps its surface in use from make or reopen until it is closed or destroyed, and expects
 * section 0 complete before section 1, without gaps or repeats. Bytes reach the surface either by
 * write, which drops row padding, or by reading straight into memory lent by destinationFor and
 * handing that same memory back to write.
 */
#include "video/raw/SurfaceBodySink.h"

#include "video/support/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ov::video::surface_body_sink_test {
namespace {

using videotest::patternBytes;

TEST(StridedPlaneCopyTest, CopiesVisibleBytesRowByRowAndDropsPadding) {
    struct Case {
        std::int64_t visible, source, destination, rows;
        std::int64_t offset;
        std::size_t length;
    };
    // Offset and length count source bytes, padding included. In the third case bytes 13 to 32 are
    // handed over: 13 to 15 are padding of row 0, 16 to 25 are the visible part of row 1 and land
    // at 12 to 21, and byte 32 opens row 2 and lands at 24. In the last case the run ends at 36,
    // but the plane ends at 12 * 2 + 10 = 34, so two bytes are clipped.
    const Case cases[] = {
        {7680, 7680, 7680, 4, 0, 7680 * 4},         // equal strides: one block copy to the last picture byte
        {7680, 8192, 7680, 4, 0, 8192 * 4},         // 512 padding bytes of each row dropped
        {10, 16, 12, 5, 13, 20},                    // a run straddling rows, starting in the padding
        {10, 16, 32, 5, 5, 11},                     // ending exactly at a row boundary
        {10, 12, 12, 3, 20, 16},                    // equal strides: the last row's padding is clipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.destination << " at " << c.offset);
        const StridedPlaneCopy copy{c.visible, c.source, c.destination, c.rows};
        const auto source = patternBytes(static_cast<std::size_t>(c.source * c.rows), 9);
        // The destination is exactly as large as the plane must be, so an overrun reaches the guard.
        const auto planeBytes = static_cast<std::size_t>(c.destination * (c.rows - 1) + c.visible);
        std::vector<std::uint8_t> destination(planeBytes + 64, 0xEE);
        // The span already starts at the offset; the offset is passed as well because the row and
        // column of the first byte depend on it.
        copy.copy(std::span(source).subspan(static_cast<std::size_t>(c.offset), c.length), c.offset, destination.data());
        for (std::size_t index = planeBytes; index < destination.size(); ++index) {
            ASSERT_EQ(destination[index], 0xEE) << "written past the plane at " << index;
        }
        // Works out each byte's place on its own, without the copy's row logic. With strides 16
        // and 12, source byte 25 is row 1, column 9 and must be found at 12 + 9 = 21. Padding
        // columns are skipped, as a block copy may carry them along.
        for (std::int64_t p = c.offset; p < c.offset + static_cast<std::int64_t>(c.length); ++p) {
            const auto row = p / c.source;
            const auto column = p % c.source;
            if (column < c.visible) {
                EXPECT_EQ(destination[static_cast<std::size_t>(row * c.destination + column)], source[static_cast<std::size_t>(p)]);
            }
        }
    }
}

TEST(StridedPlaneCopyTest, LendsOnlyRunsWhoseWireAndSurfaceLayoutsAgreeClippedAtTheLastVisibleByte) {
    struct Case {
        const char* name;
        std::int64_t visible, source, destination, rows;
        std::int64_t offset, length;
        std::int64_t lentFrom, lentLength; // a length of 0: nothing lent
    };
    // Lending needs equal strides, since a reader fills the run without skipping anything. In the
    // third case bytes 20 to 35 are asked for, but the last visible byte is 2 * 12 + 10 - 1 = 33,
    // which leaves 14. Asking from 34 on therefore yields nothing.
    const Case cases[] = {
        {"equal strides, whole plane", 64, 64, 64, 4, 0, 256, 0, 256},
        {"equal strides, part way", 64, 64, 64, 4, 100, 50, 100, 50},
        {"equal strides, the last row's padding is not lent", 10, 12, 12, 3, 20, 16, 20, 14},
        {"only the last row's padding left", 10, 12, 12, 3, 34, 2, 0, 0},
        {"padded wire rows", 64, 80, 64, 4, 0, 320, 0, 0},
        {"nothing asked", 64, 64, 64, 4, 0, 0, 0, 0},
    };
    // Stands in for the plane's memory. Nothing is read or written here; just the address and
    // length of the run are compared.
    std::vector<std::uint8_t> memory(1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StridedPlaneCopy copy{c.visible, c.source, c.destination, c.rows};
        const auto run = copy.inPlaceRun(c.offset, c.length, memory.data());
        EXPECT_EQ(static_cast<std::int64_t>(run.size()), c.lentLength);
        if (!run.empty()) {
            EXPECT_EQ(run.data(), memory.data() + c.lentFrom);
        }
    }
}

// A 64 x 16 NV12 picture whose wire rows are wider than its 64 visible bytes: 80 for luma and 72
// for chroma. The bodies are therefore 80 * 16 = 1280 and 72 * 8 = 576 bytes, padding of the last
// row included. The members are built anew for each test, so no lock or use carries over.
struct SinkFixture : ::testing::Test {
    RawPictureGeometry geometry{PixelLayout::nv12VideoRange, {64, 16}};
    std::shared_ptr<DisplaySurface> surface =
        DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 64, 16).surface;
    wire::RawPicture picture = *videotest::rawHeader(PixelLayout::nv12VideoRange, 64, 16, 80, 72).content.as<wire::RawPicture>();
    std::vector<std::uint8_t> luma = patternBytes(80 * 16, 1);
    std::vector<std::uint8_t> chroma = patternBytes(72 * 8, 2);
};

TEST_F(SinkFixture, BodiesOutOfOrderOrOfTheWrongLengthAreCorrupt) {
    struct Case {
        const char* name;
        std::vector<wire::FrameBodyChunk> chunks;
        bool intact;
    };
    // Takes a half-open range, so span(luma, 0, 100) followed by span(luma, 100, size) continues
    // without a gap.
    const auto span = [](const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
        return std::span<const std::uint8_t>(bytes).subspan(from, to - from);
    };
    // A chunk must start exactly where its section stopped: after 100 bytes both 101 (a gap) and 0
    // (a repeat) spoil the body. The missing last byte can be noticed no earlier than close,
    // because each chunk that did arrive was in order.
    const Case cases[] = {
        {"whole", {{0, 0, span(luma, 0, luma.size())}, {1, 0, span(chroma, 0, chroma.size())}}, true},
        {"section 1 first", {{1, 0, span(chroma, 0, 10)}, {0, 0, span(luma, 0, luma.size())}}, false},
        {"section 1 before section 0 is complete",
         {{0, 0, span(luma, 0, 100)}, {1, 0, span(chroma, 0, chroma.size())}, {0, 100, span(luma, 100, luma.size())}},
         false},
        {"one byte short", {{0, 0, span(luma, 0, luma.size())}, {1, 0, span(chroma, 0, chroma.size() - 1)}}, false},
        {"a gap", {{0, 0, span(luma, 0, 100)}, {0, 101, span(luma, 101, luma.size())}}, false},
        {"a repeat", {{0, 0, span(luma, 0, 100)}, {0, 0, span(luma, 0, 100)}}, false},
        {"an overrun", {{0, 0, span(luma, 0, luma.size())}, {1, 0, span(chroma, 0, chroma.size())}, {1, chroma.size(), span(chroma, 0, 1)}}, false},
        {"an unknown section", {{0, 0, span(luma, 0, luma.size())}, {2, 0, span(chroma, 0, 1)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one surface, so making the next sink also depends on the previous one
        // having let go of it.
        auto sink = SurfaceBodySink::make(surface, geometry, picture);
        ASSERT_NE(sink, nullptr);
        EXPECT_TRUE(surface->isInUse());
        for (const auto& chunk : c.chunks) {
            sink->write(chunk);
        }
        sink->write(wire::FrameBodyChunk{5, 0, {}}); // empty chunks change nothing, even after corruption
        EXPECT_EQ(sink->close(), c.intact);
        // Closing again must repeat the verdict rather than compute a new one or unlock a second
        // time.
        EXPECT_EQ(sink->close(), c.intact);
        EXPECT_EQ(surface->lock(), 0) << "the sink left the surface locked";
        surface->unlock();
    }
}

TEST_F(SinkFixture, NoSinkForASurfaceThatIsLockedOrUnfit) {
    ASSERT_EQ(surface->lock(), 0);
    EXPECT_EQ(SurfaceBodySink::make(surface, geometry, picture), nullptr);
    surface->unlock();
    const RawPictureGeometry larger{PixelLayout::nv12VideoRange, {128, 16}};
    EXPECT_EQ(SurfaceBodySink::make(surface, larger, picture), nullptr);
    // The two refusals above must leave no lock behind, or this sink could not be made.
    auto sink = SurfaceBodySink::make(surface, geometry, picture);
    ASSERT_NE(sink, nullptr);
    // Destroying a sink that was never closed has to release the surface too.
    sink.reset();
    EXPECT_FALSE(surface->isInUse());
}

TEST_F(SinkFixture, AClosedSinkReopensForTheNextFrameAndFreesItsSurfaceMeanwhile) {
    auto sink = SurfaceBodySink::make(surface, geometry, picture);
    ASSERT_NE(sink, nullptr);
    sink->write({0, 0, std::span<const std::uint8_t>(luma).first(100)});
    EXPECT_FALSE(sink->close());
    // Waiting for reuse, the sink neither locks nor holds the surface, so the ring may hand it out.
    EXPECT_FALSE(surface->isInUse());
    // This chunk would continue the body exactly at byte 100, so it is the closed state, not a
    // wrong offset, that it meets.
    sink->write({0, 100, std::span<const std::uint8_t>(luma).subspan(100)});

    auto other = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 64, 16).surface;
    ASSERT_TRUE(sink->reopen(other, geometry, picture));
    // Starts at 0 again: reopening forgets both the 100 bytes received earlier and the failed
    // verdict.
    sink->write({0, 0, luma});
    sink->write({1, 0, chroma});
    EXPECT_TRUE(sink->close());
    EXPECT_EQ(other->plane(0).bytes[0], luma[0]);
    EXPECT_EQ(other->plane(1).bytes[0], chroma[0]);
    EXPECT_FALSE(other->isInUse());
    // A surface that cannot be locked leaves the sink closed and refusing writes.
    ASSERT_EQ(other->lock(), 0);
    EXPECT_FALSE(sink->reopen(other, geometry, picture));
    other->unlock();
    sink->write({0, 0, luma});
    // Neither the refused reopen nor the write after it may hold a lock on the surface.
    EXPECT_EQ(other->lock(), 0);
    other->unlock();
}

TEST_F(SinkFixture, APlaneWhoseRowsMatchTheSurfaceIsLentForReadingInPlaceAndNothingElseIs) {
    // The strides are read from the surface, so the wire rows match whatever row alignment the
    // surface was given.
    const auto lumaStride = static_cast<std::uint32_t>(surface->bytesPerRowOfPlane(0));
    const auto chromaStride = static_cast<std::uint32_t>(surface->bytesPerRowOfPlane(1));
    const auto matching =
        *videotest::rawHeader(PixelLayout::nv12VideoRange, 64, 16, lumaStride, chromaStride).content.as<wire::RawPicture>();
    const auto lumaBytes = static_cast<std::size_t>(matching.primaryPlaneLength());
    const auto chromaBytes = static_cast<std::size_t>(matching.secondaryPlaneLength());
    // Fifteen whole rows plus the 64 visible bytes of the last one. Padding between rows is lent
    // with the run, but the padding after the last row is not.
    const std::size_t lumaVisible = lumaStride * 15U + 64U;
    const std::size_t chromaVisible = chromaStride * 7U + 64U;

    struct Case {
        const char* name;
        bool padded;    // the fixture's wire rows, wider than the surface's
        bool lumaFirst; // the whole luma plane written before asking
        int section;
        std::size_t offset, length;
        std::size_t lent; // 0: nothing lent
    };
    // The request must fit the sink's progress as well as the layout: chroma is lent early, while
    // luma is still arriving, but each section just at the offset it expects next. With no chroma
    // received, offset 64 is refused even though the strides agree.
    const Case cases[] = {
        {"luma from the start", false, false, 0, 0, lumaBytes, lumaVisible},
        {"luma, part of it", false, false, 0, 0, 100, 100},
        {"luma at an offset it does not expect", false, false, 0, 64, 100, 0},
        {"chroma while the luma still arrives", false, false, 1, 0, chromaBytes, chromaVisible},
        {"chroma at an offset it does not expect", false, true, 1, 64, 100, 0},
        {"chroma after the luma", false, true, 1, 0, chromaBytes, chromaVisible},
        {"padded wire rows", true, false, 0, 0, 80 * 16, 0},
        {"an unknown section", false, true, 2, 0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = SurfaceBodySink::make(surface, geometry, c.padded ? picture : matching);
        ASSERT_NE(sink, nullptr);
        const auto wireLuma = patternBytes(lumaBytes, 3);
        if (c.lumaFirst) {
            sink->write({0, 0, wireLuma});
        }
        const auto destination = sink->destinationFor(c.section, c.offset, c.length);
        EXPECT_EQ(destination.bytes.size(), c.lent);
        if (c.lent > 0) {
            EXPECT_EQ(destination.bytes.data(), surface->baseAddressOfPlane(static_cast<std::size_t>(c.section)) + c.offset);
            // The lent memory comes with a share in the surface, so it stays valid for a read that
            // outlasts the sink.
            EXPECT_EQ(destination.keepAlive, surface);
        }
        // At most the luma has been written, so the body is incomplete and the result of closing
        // is of no interest here.
        sink->close();
        EXPECT_TRUE(sink->destinationFor(0, 0, lumaBytes).bytes.empty()) << "a closed sink lent its surface";
    }

    // A body read into the lent memory in pieces and handed back as chunks lying there fills the
    // frame, untouched by the sink and complete.
    auto sink = SurfaceBodySink::make(surface, geometry, matching);
    ASSERT_NE(sink, nullptr);
    const auto wireLuma = patternBytes(lumaBytes, 5);
    const auto wireChroma = patternBytes(chromaBytes, 6);
    for (int section = 0; section < 2; ++section) {
        const auto& wire = section == 0 ? wireLuma : wireChroma;
        std::size_t at = 0;
        while (at < wire.size()) {
            // Asks for up to 300 bytes at a time and may get fewer, where the visible part of the
            // plane ends.
            const auto destination = sink->destinationFor(section, at, std::min<std::size_t>(300, wire.size() - at));
            if (destination.bytes.empty()) {
                // The last row's padding: handed on from a read buffer and dropped.
                sink->write({section, at, std::span(wire).subspan(at)});
                break;
            }
            std::copy_n(wire.begin() + static_cast<std::ptrdiff_t>(at), destination.bytes.size(), destination.bytes.begin());
            // The chunk lies in the surface itself, so the sink has to count its bytes without
            // needing to copy them.
            sink->write({section, at, destination.bytes});
            // Advances by what was lent, not by what was asked for, or the next offset would leave
            // a gap.
            at += destination.bytes.size();
        }
    }
    EXPECT_TRUE(sink->close());
    // Compares the 64 visible bytes of each row, as the last row's padding never reaches the
    // surface.
    for (std::size_t row = 0; row < 16; ++row) {
        ASSERT_TRUE(std::equal(wireLuma.begin() + static_cast<std::ptrdiff_t>(row * lumaStride),
                               wireLuma.begin() + static_cast<std::ptrdiff_t>(row * lumaStride + 64),
                               surface->baseAddressOfPlane(0) + row * surface->bytesPerRowOfPlane(0)))
            << "luma row " << row;
    }
    for (std::size_t row = 0; row < 8; ++row) {
        ASSERT_TRUE(std::equal(wireChroma.begin() + static_cast<std::ptrdiff_t>(row * chromaStride),
                               wireChroma.begin() + static_cast<std::ptrdiff_t>(row * chromaStride + 64),
                               surface->baseAddressOfPlane(1) + row * surface->bytesPerRowOfPlane(1)))
            << "chroma row " << row;
    }
}

} // namespace
} // namespace ov::video::surface_body_sink_test
