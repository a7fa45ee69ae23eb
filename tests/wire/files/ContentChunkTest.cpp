/*
 * Checks the binary chunks that carry file and clipboard content, and the order in which clipboard
 * chunks may arrive. Both headers share one layout, so the tests run them side by side, with
 * different size limits and fault types. A sender writes a 22-byte prefix in front of content
 * already in its buffer; a receiver reads the body, which starts after the first six of those
 * bytes. ClipboardItemOrder then takes item headers through begin and chunks through accept, and a
 * refused call leaves its state as it was.
 */
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardItemOrder.h"
#include "wire/files/FileContent.h"

#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/files/ClipboardItemHeader.h"

namespace ov::wire::content_chunk_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FileContentTest, PrefixLayout) {
    const FileContentHeader header{0x01020304, 0x1122334455667788};
    // Numbers are written lowest byte first: four bytes of body length, two of kind code, four of
    // id, four zero bytes and eight of offset. The length covers the 16 header bytes after the
    // kind code as well as the content, so one content byte gives 17, or 0x11.
    EXPECT_EQ(header.messagePrefix(1),
              (Bytes{0x11, 0x00, 0x00, 0x00, 0x07, 0x01, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00,
                     0x00, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // The largest chunk: body length 1,048,592.
    const auto largest = header.messagePrefix(1'048'576);
    EXPECT_EQ((Bytes(largest.begin(), largest.begin() + 6)), (Bytes{0x10, 0x00, 0x10, 0x00, 0x07, 0x01}));

    // The same layout with another kind code. 65,536 + 16 is 0x00010010, hence 10 00 01 00 at the
    // front.
    const ClipboardDataHeader clip{5, 3};
    EXPECT_EQ(clip.messagePrefix(65'536),
              (Bytes{0x10, 0x00, 0x01, 0x00, 0x0F, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(FileContentTest, PrefixWriterChecksBufferIdAndLengthInOrderAndWritesNothingOnAFault) {
    const auto file = [](std::uint32_t id) { return FileContentHeader{id, 0}; };
    const auto clip = [](std::uint32_t id) { return ClipboardDataHeader{id, 0}; };
    const auto fileFault = [](FileContentFault f) { return WireError::invalidFileContent(f); };
    const auto clipFault = [](ClipboardDataFault f) { return WireError::invalidClipboardData(f); };
    // Several rows are wrong in more than one way, and that is what fixes the order. The row with
    // no buffer also has id 0 and length 0, yet the buffer is reported; with 22 bytes available,
    // id 0 is reported before length 0.
    const struct {
        std::size_t buffer;
        bool isFile;
        std::uint32_t id;
        std::size_t chunkLength;
        WireError expected;
    } cases[] = {
        {21, true, 1, 10, WireError::bufferTooSmall(22, 21)},
        {0, false, 0, 0, WireError::bufferTooSmall(22, 0)},
        {22, true, 0, 0, fileFault(FileContentFault::request)},
        {22, true, 1, 0, fileFault(FileContentFault::length)},
        {22, true, 1, 1'048'577, fileFault(FileContentFault::length)},
        {22, false, 0, 0, clipFault(ClipboardDataFault::itemOrder)},
        {22, false, 1, 0, clipFault(ClipboardDataFault::length)},
        {22, false, 1, 65'537, clipFault(ClipboardDataFault::length)},
    };
    for (const auto& c : cases) {
        // A filler value the writer would disturb: if the buffer still holds nothing but 0xEE
        // afterwards, no part of the prefix was written before the fault was found.
        Bytes buffer(c.buffer, 0xEE);
        if (c.isFile) {
            EXPECT_WIRE_ERROR(file(c.id).writeMessagePrefix(buffer, c.chunkLength), c.expected);
        } else {
            EXPECT_WIRE_ERROR(clip(c.id).writeMessagePrefix(buffer, c.chunkLength), c.expected);
        }
        EXPECT_EQ(buffer, Bytes(c.buffer, 0xEE));
    }
    // The variant that returns the prefix makes the same checks as the one that fills a caller's
    // buffer.
    EXPECT_WIRE_ERROR(file(0).messagePrefix(5), fileFault(FileContentFault::request));
}

TEST(FileContentTest, PrefixWriterLeavesTheContentBehindIt) {
    // 22 bytes for the prefix and 8 of content already in place. The return value is the number of
    // prefix bytes, which is also where the content starts.
    Bytes buffer(30, 0xAB);
    EXPECT_EQ((FileContentHeader{9, 0}.writeMessagePrefix(buffer, 8)), 22u);
    EXPECT_EQ(Bytes(buffer.begin() + 22, buffer.end()), Bytes(8, 0xAB));
}

// Builds what a receiver gets once the six bytes of length and kind are gone: 16 header bytes and
// then the content. Each number is stored lowest byte first, so offset 1,048,576 (0x100000) puts
// 0x10 into b[10].
Bytes body(std::uint32_t id, std::uint64_t offset, std::size_t contentLength, std::uint8_t reserved = 0) {
    Bytes b(16 + contentLength, 0x5A);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(id >> (8 * i));
    for (int i = 4; i < 8; ++i) b[i] = reserved;
    for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    return b;
}

TEST(FileContentTest, BodyReaderPointsIntoTheBody) {
    const Bytes received = body(7, 1'048'576, 3, 0xFF);  // reserved bytes are not examined
    const FileContent content = FileContent::read(received);
    EXPECT_EQ(content.header, (FileContentHeader{7, 1'048'576}));
    // The content is a view into the received body and not a copy, so the body has to outlive it.
    EXPECT_EQ(content.bytes.data(), received.data() + 16);
    EXPECT_EQ(content.bytes.size(), 3u);

    const Bytes one = body(1, 0, 1);
    const ClipboardData data = ClipboardData::read(one);
    EXPECT_EQ(data.header, (ClipboardDataHeader{1, 0}));
    EXPECT_EQ(data.bytes.size(), 1u);

    EXPECT_EQ(FileContent::read(body(1, 0, 1'048'576)).bytes.size(), 1'048'576u);
    EXPECT_EQ(ClipboardData::read(body(1, 0, 65'536)).bytes.size(), 65'536u);
}

TEST(FileContentTest, BodyReaderRefusesShortLongAndUnnamedChunks) {
    const auto file = [](FileContentFault f) { return WireError::invalidFileContent(f); };
    const auto clip = [](ClipboardDataFault f) { return WireError::invalidClipboardData(f); };
    // A body too short for its header and a header without content give the same length fault; the
    // smallest readable body is 17 bytes.
    EXPECT_WIRE_ERROR(FileContent::read({}), file(FileContentFault::length));
    EXPECT_WIRE_ERROR(FileContent::read(body(1, 0, 0)), file(FileContentFault::length));
    EXPECT_WIRE_ERROR(FileContent::read(body(0, 0, 1)), file(FileContentFault::request));
    EXPECT_WIRE_ERROR(FileContent::read(body(1, 0, 1'048'577)), file(FileContentFault::length));
    // The length fault of an empty chunk comes before the id fault.
    EXPECT_WIRE_ERROR(FileContent::read(body(0, 0, 0)), file(FileContentFault::length));
    EXPECT_WIRE_ERROR(ClipboardData::read(body(1, 0, 0)), clip(ClipboardDataFault::length));
    EXPECT_WIRE_ERROR(ClipboardData::read(body(0, 0, 1)), clip(ClipboardDataFault::itemOrder));
    EXPECT_WIRE_ERROR(ClipboardData::read(body(1, 0, 65'537)), clip(ClipboardDataFault::length));
}

// Type and age play no part in the ordering, so they are fixed.
ClipboardItemHeader item(std::uint32_t id, std::uint32_t length) { return {id, ClipboardItemType::text, length, 0}; }

TEST(ClipboardItemOrderTest, ItemsBeginInRisingOrder) {
    const auto orderFault = WireError::invalidClipboardData(ClipboardDataFault::itemOrder);
    // Ids must rise but may skip, so 3 after 1 is fine. Id 0 is refused from the start, and that
    // refusal does not stop item 1 from beginning afterwards.
    ClipboardItemOrder order;
    EXPECT_WIRE_ERROR(order.begin(item(0, 5)), orderFault);
    order.begin(item(1, 5));
    order.begin(item(3, 5));
    const ClipboardItemOrder before = order;
    EXPECT_WIRE_ERROR(order.begin(item(2, 5)), orderFault);
    // The refused item must not have replaced item 3 as the current one.
    EXPECT_EQ(order, before);

    // Rising means strictly greater: the same id cannot begin twice.
    ClipboardItemOrder again;
    again.begin(item(5, 5));
    EXPECT_WIRE_ERROR(again.begin(item(5, 5)), orderFault);
}

TEST(ClipboardItemOrderTest, ChunksFillTheCurrentItemInOrderAndNoFurther) {
    const auto fault = [](ClipboardDataFault f) { return WireError::invalidClipboardData(f); };
    ClipboardItemOrder order;
    // No item has begun yet, so there is nothing the chunk could belong to.
    EXPECT_WIRE_ERROR(order.accept({1, 0}, 1), fault(ClipboardDataFault::item));
    order.begin(item(3, 10));
    // The result says whether the item is now complete; 4 of 10 bytes is not.
    EXPECT_FALSE(order.accept({3, 0}, 4));

    const ClipboardItemOrder midway = order;
    // After four bytes the next offset must be exactly 4. Offset 5 would leave a gap and 3 would
    // overlap, 4 + 7 = 11 runs past the length of 10, and id 2 is not the current item.
    const struct {
        ClipboardDataHeader header;
        std::size_t count;
        ClipboardDataFault expected;
    } faults[] = {
        {{3, 5}, 1, ClipboardDataFault::offset},
        {{3, 3}, 1, ClipboardDataFault::offset},
        {{3, 4}, 7, ClipboardDataFault::pastLength},
        {{2, 4}, 1, ClipboardDataFault::item},
    };
    for (const auto& c : faults) {
        EXPECT_WIRE_ERROR(order.accept(c.header, c.count), fault(c.expected));
        EXPECT_EQ(order, midway);
    }

    // 4 + 6 = 10 completes the item, and completing it also clears the current item. A further
    // chunk is therefore refused for its item, not for running past the length.
    EXPECT_TRUE(order.accept({3, 4}, 6));
    EXPECT_FALSE(order.current());
    EXPECT_WIRE_ERROR(order.accept({3, 10}, 1), fault(ClipboardDataFault::item));
}

TEST(ClipboardItemOrderTest, ANewItemDropsAnUnfinishedOne) {
    ClipboardItemOrder order;
    order.begin(item(3, 10));
    EXPECT_FALSE(order.accept({3, 0}, 4));
    order.begin(item(4, 2));
    // Id, length and bytes received so far. The count starts again at 0, so nothing from item 3
    // carries over.
    EXPECT_EQ(order.current(), (ClipboardItemOrder::Current{4, 2, 0}));
    // Offset 4 would have been the right continuation of item 3, but that item was dropped when
    // item 4 began.
    EXPECT_WIRE_ERROR(order.accept({3, 4}, 1), WireError::invalidClipboardData(ClipboardDataFault::item));
    EXPECT_TRUE(order.accept({4, 0}, 2));
}

}  // namespace
}  // namespace ov::wire::content_chunk_test
