// This machine's clipboard on an X server of the suite's own: what xclip copies is read through
// the adapter, what the adapter writes is pasted by xclip, the change counter follows every copy
// (the adapter's own included), secrets stay private, and pictures stay within their bounds.

#include "app/pasteboard/PictureBound.h"
#include "app/pasteboard/PictureConversion.h"
#include "app/pasteboard/integration/PasteboardOnScreen.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::app::qt_pasteboard_test {
namespace {


std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Draws a gradient rather than one flat colour, then lets Qt encode it in memory. The last
// argument of save is the quality: it shapes the JPEGs, while PNG and BMP keep their pixels
// exactly.
std::vector<std::uint8_t> encodedPicture(int width, int height, const char* format) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Multiplying before dividing matters: x / width alone is 0 in integers for every
            // column. With a width of 320, the last column gives 319 * 255 / 320 = 254, so the
            // value stays within its 8 bits.
            picture.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, 90));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 90);
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

// Reads the size from the encoded bytes through QImageReader, without decoding the pixels. No
// format is named to the reader, so it is detected from the content, and `format` receives what
// the bytes are rather than what the caller believes. Bytes it cannot read give an invalid QSize,
// which equals none of the expected sizes.
QSize sizeOf(const std::vector<std::uint8_t>& bytes, QByteArray* format = nullptr) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format != nullptr) {
        *format = reader.format();
    }
    return reader.size();
}

/// A PNG of only its signature and header, declaring a picture of `width` by `height`.
std::vector<std::uint8_t> declaredPNG(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {width, height}) {
        // PNG stores its numbers with the high byte first: 100'000 is 0x000186A0 and goes in as 00
        // 01 86 A0.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    // These five bytes complete the 13 the chunk's length announces: four of width, four of height
    // and five here.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    // The header's CRC (checked by some decoders, not by the size reading).
    std::uint32_t crc = 0xFFFFFFFFu;
    // A chunk's CRC covers its type and its data but not its length, so the loop starts past the 8
    // signature bytes and the 4 length bytes. At this point there are 29 bytes, of which the last
    // 17 are summed.
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero when it is not, so
            // the polynomial is mixed in for set bits without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return bytes;
}

TEST(PictureBound, DrawnPicturesStayWithin4096PixelsAndAreNeverEnlarged) {
    struct Case {
        PixelSize source;
        PixelSize drawn;
    };
    // The longer side is brought to 4096 and the other follows: 8000 by 2000 shrinks by 0.512 to
    // 4096 by 1024. A side never falls below one pixel: 10'000 by 1 would give a height of about
    // 0.4 and keeps 1, and an empty picture becomes 1 by 1.
    const Case cases[] = {
        {{8'000, 2'000}, {4'096, 1'024}}, {{5'000, 5'000}, {4'096, 4'096}}, {{4'096, 4'096}, {4'096, 4'096}},
        {{100, 50}, {100, 50}},           {{10'000, 1}, {4'096, 1}},       {{0, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureBound::drawn(c.source), c.drawn) << c.source.width << "x" << c.source.height;
    }
    // Decoding has a limit of its own, wider than the drawing bound: 8192 by 8192, or 67'108'864
    // pixels, is accepted and one more column is refused. A picture with an empty side is refused
    // too, although drawn() gives a size for one.
    EXPECT_TRUE(PictureBound::decodes({8'192, 8'192}));
    EXPECT_FALSE(PictureBound::decodes({8'193, 8'192}));
    EXPECT_FALSE(PictureBound::decodes({100'000, 100'000}));
    EXPECT_FALSE(PictureBound::decodes({0, 10}));
}

// Adds nothing to its base, which supplies the clipboard helpers the tests below call; it gives
// them their suite name.
class QtPasteboardOnScreen : public testing::pasteboard::DesktopClipboard {};

TEST_F(QtPasteboardOnScreen, TextAnotherProgramCopiesIsReadAndEachCopyCounts) {
    const std::int64_t start = changeCount();
    copyWithXclip(bytesOf("copied in a terminal"), "UTF8_STRING", holdingText("copied in a terminal"));
    EXPECT_EQ(holdings().text, "copied in a terminal");
    const std::int64_t once = changeCount();
    // The count is only required to grow, not to grow by one, so a copy that registers as several
    // changes still passes.
    EXPECT_GT(once, start);
    copyWithXclip(bytesOf("and again"), "UTF8_STRING", holdingText("and again"));
    EXPECT_GT(changeCount(), once);
    EXPECT_EQ(holdings().text, "and again");
    EXPECT_TRUE(holdings().pictures.empty());
}

TEST_F(QtPasteboardOnScreen, APictureAnotherProgramCopiesIsHandedOverAsItCame) {
    const auto png = encodedPicture(320, 200, "PNG");
    copyWithXclip(png, "image/png", holdingPictures({ClipboardPictureFormat::png}));
    EXPECT_EQ(holdings().pictures, (std::set{ClipboardPictureFormat::png}));
    EXPECT_EQ(picture(ClipboardPictureFormat::png, false), png);

    // Asking for the small version re-encodes even a picture that is already within the bound: 320
    // by 200 keeps its size but comes back as a JPEG, whereas the request with false returned the
    // PNG byte for byte.
    const auto downscaled = picture(ClipboardPictureFormat::png, true);
    ASSERT_TRUE(downscaled);
    QByteArray format;
    EXPECT_EQ(sizeOf(*downscaled, &format), QSize(320, 200));
    EXPECT_EQ(format, "jpeg");
}

TEST_F(QtPasteboardOnScreen, APictureInAnotherFormatReadsAsOtherAndIsHandedOverAsPNG) {
    copyWithXclip(encodedPicture(120, 80, "BMP"), "image/bmp", holdingPictures({ClipboardPictureFormat::other}));
    EXPECT_EQ(holdings().pictures, (std::set{ClipboardPictureFormat::other}));
    // The false asks for the picture unshrunk, yet a BMP does not come as it was copied: a format
    // reported as `other` is converted to PNG, at the same size.
    const auto png = picture(ClipboardPictureFormat::other, false);
    ASSERT_TRUE(png);
    QByteArray format;
    EXPECT_EQ(sizeOf(*png, &format), QSize(120, 80));
    EXPECT_EQ(format, "png");
}

TEST_F(QtPasteboardOnScreen, AFileAmongTheCopiedAddressesIsAFileReferenceAndTheWebAddressTheLink) {
    // The file address comes first on purpose of the check: the link has to be the web address,
    // not simply the first entry. Both lines end in CRLF, which must not end up in the link.
    copyWithXclip(bytesOf("file:///home/someone/notes.txt\r\nhttps://example.org/page?q=1\r\n"), "text/uri-list",
                  holdings([](const ClipboardHoldings& h) { return h.hasFileReference && h.link.has_value(); }));
    const auto held = holdings();
    EXPECT_TRUE(held.hasFileReference);
    EXPECT_EQ(held.link, "https://example.org/page?q=1");
}

TEST_F(QtPasteboardOnScreen, SecretsAPasswordManagerMarksReadAsPrivate) {
    // Each marker is offered as the copy's only type here, so one marker alone has to be enough to
    // make the reading private. The expected value is the bare PrivateItem, with none of the
    // copied bytes in it.
    for (const auto marker : QtPasteboard::privateMarkers) {
        copyWithXclip(bytesOf("secret"), std::string(marker), [](const PasteboardRead& r) {
            return std::holds_alternative<PasteboardRead::PrivateItem>(r.value);
        });
        EXPECT_EQ(read(), PasteboardRead{PasteboardRead::PrivateItem{}}) << marker;
    }
}

TEST_F(QtPasteboardOnScreen, WhatTheAdapterWritesIsPastedByOthersAndItsCountIncludesTheWrite) {
    struct Case {
        ClipboardItem item;
        std::string type;
        std::vector<std::uint8_t> pasted;
    };
    // In the second case 0xC3 opens a two-byte UTF-8 sequence that 'b' cannot complete, so it is
    // pasted as the replacement character EF BF BD and the 'b' survives. The two address cases
    // write the same item and differ in the type asked for: plain text keeps the space as it is.
    const Case cases[] = {
        {ClipboardItem(ClipboardKind::text, bytesOf("from the computer"), TimeSpan::zero), "UTF8_STRING",
         bytesOf("from the computer")},
        {ClipboardItem(ClipboardKind::text, {'a', 0xC3, 'b'}, TimeSpan::zero), "UTF8_STRING", {'a', 0xEF, 0xBF, 0xBD, 'b'}},
        {ClipboardItem(ClipboardKind::url, bytesOf("https://example.org/a b"), TimeSpan::zero), "UTF8_STRING",
         bytesOf("https://example.org/a b")},
        // A URI list carries its addresses encoded, a line each.
        {ClipboardItem(ClipboardKind::url, bytesOf("https://example.org/a b"), TimeSpan::zero), "text/uri-list",
         bytesOf("https://example.org/a%20b\r\n")},
    };
    for (const auto& c : cases) {
        const std::int64_t before = changeCount();
        // write() returns the count as it stands after its own change, so a caller that keeps this
        // number can tell its own write from a later copy by someone else.
        const std::int64_t written = write(c.item);
        EXPECT_GT(written, before);
        EXPECT_EQ(changeCount(), written) << "the adapter's own write is the latest change";
        // A paste that yields nothing is an empty optional and fails here; it does not pass for an
        // empty list of bytes.
        EXPECT_EQ(xclip.paste(steps, c.type), c.pasted) << c.type;
    }
}

TEST_F(QtPasteboardOnScreen, AWrittenPictureGoesAsItCameWithABoundedCopyForOtherFormats) {
    // 5000 by 5000 is 25 million pixels: few enough to decode, but over 4096 a side. The original
    // must therefore be pasted untouched while the bitmap made from it is shrunk.
    const auto jpeg = encodedPicture(5'000, 5'000, "JPEG");
    write(ClipboardItem(ClipboardKind::jpeg, jpeg, TimeSpan::zero));
    EXPECT_EQ(xclip.paste(steps, "image/jpeg"), jpeg);
    const auto bitmap = xclip.paste(steps, "image/bmp");
    ASSERT_TRUE(bitmap) << "the bounded copy is offered as a bitmap";
    EXPECT_EQ(sizeOf(*bitmap), QSize(4'096, 4'096));
    EXPECT_EQ(holdings().pictures, (std::set{ClipboardPictureFormat::jpeg})) << "the copy is no picture of its own";
}

TEST_F(QtPasteboardOnScreen, APictureThatDeclaresTooManyPixelsIsRefusedBeforeDecoding) {
    // Only 33 bytes long, yet it declares 10'000'000'000 pixels. The refusal has to come from the
    // declared size, because there is no pixel data to decode.
    const auto hostile = declaredPNG(100'000, 100'000);
    EXPECT_FALSE(PictureConversion::decode(QByteArray(reinterpret_cast<const char*>(hostile.data()),
                                                      static_cast<qsizetype>(hostile.size())),
                                           true));
    // Written as it came, without a copy; asked for small, there is nothing to give.
    write(ClipboardItem(ClipboardKind::png, hostile, TimeSpan::zero));
    EXPECT_EQ(xclip.paste(steps, "image/png"), hostile);
    EXPECT_EQ(picture(ClipboardPictureFormat::png, true), std::nullopt);
}

TEST_F(QtPasteboardOnScreen, ALargePictureAskedForSmallComesAsAJPEGWithinTheBound) {
    // 16 million pixels may be decoded, so unlike the picture above this one is shrunk, by the
    // same 0.512 as in the PictureBound cases.
    copyWithXclip(encodedPicture(8'000, 2'000, "PNG"), "image/png", holdingPictures({ClipboardPictureFormat::png}));
    const auto small = picture(ClipboardPictureFormat::png, true);
    ASSERT_TRUE(small);
    QByteArray format;
    EXPECT_EQ(sizeOf(*small, &format), QSize(4'096, 1'024));
    EXPECT_EQ(format, "jpeg");
}

} // namespace
} // namespace ov::app::qt_pasteboard_test
