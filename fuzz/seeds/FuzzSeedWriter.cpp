// Writes the seed corpora of the fuzz targets with the project's own writers, so that every seed is
// a valid input that reaches past the first check: one body of every control message kind (the
// greetings among them), every files request operation and conversations over the files target's
// tree (FilesSeeds.cpp), the records of RecordSeeds.cpp, camera frames (CameraFrameSeeds.cpp), the
// sender end watch's streams (EndWatchSeeds.cpp), bands and tile updates from the band writer over
// blocks of the mode-6 encoder, raw frames, H.264 access units cut from an Annex B stream,
// preambles, remote-link packets and contents, and rendezvous messages. scripts/fuzz-seeds runs it:
//   fuzz_seed_writer <corpus folder> <H.264 Annex B file of 64 x 32 pictures> <folder of JPEG pictures>
// Each seed is <corpus folder>/<target>/<name>.bin; seeds of other writers in the same folders stay.

#include "blockvideo/bands/LZ4Band.h"
#include "blockvideo/bc7/BC7Mode6Encoder.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "computer/remote/wire/RemoteLinkContents.h"
#include "computer/remote/wire/RemoteLinkPacket.h"
#include "computer/remote/wire/RemoteLinkPlaintext.h"
#include "computer/remote/wire/RemotePairingPayload.h"
#include "computer/remote/wire/Rendezvous.h"
#include "core/format/ColourTags.h"
#include "core/format/TileGrid.h"
#include "video/compressed/AnnexB.h"
#include "video/raw/RawPictureDescription.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/ControlMessageSamples.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/SoundPacketHeader.h"

#include "SeedKit.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ov;
using namespace ov::seeds;

// ---- control messages -------------------------------------------------------------------------

/// Every sample read by its reader and written again by its writer; the table holds every kind.
std::vector<wire::ControlMessage> everyControlMessage() {
    // Both writeControlSeeds and writeSessionSeeds take the list made here, so a kind shows up in
    // the seeds of all three control targets or in none of them.
    std::vector<wire::ControlMessage> messages;
    for (const auto& sample : wire::samples::samples()) {
        const Bytes text(sample.body.begin(), sample.body.end());
        messages.push_back(wire::ControlMessage::decode(sample.kind, text).message);
    }
    // The check compares counts: a message kind added without a sample makes the table one short,
    // and the run stops here, before writeControlSeeds has started.
    if (messages.size() != wire::ControlMessage::caseCount) {
        throw std::runtime_error("the control samples do not hold every kind");
    }
    return messages;
}

// The result becomes part of a seed's file name, so two kinds must not give the same text. A kind
// with no row in the table falls back to its number, which still tells it apart.
std::string kindName(wire::MessageKind kind) {
    for (const auto& row : wire::messageKindTable) {
        if (row.kind == kind) {
            return std::string(row.token);
        }
    }
    return std::to_string(wire::rawValue(kind));
}

void writeControlSeeds(SeedFolder& seeds, const std::vector<wire::ControlMessage>& messages) {
    // The control connection target: mode (odd seals), then the stream the computer sends.
    Bytes everything;
    // One pass builds two things: a seed for each kind by itself, and in `everything` the same
    // encodings back to back in sample order, which become the long streams below.
    for (const auto& message : messages) {
        // This target plays the receiving side, so kinds the computer does not send are left out
        // here. The control_message loop further down has no such filter.
        if (!wire::isSent(message.kind(), wire::WireRole::computer)) {
            continue;
        }
        const auto encoded = message.encoded();
        append(everything, encoded);
        // The low bit of the mode byte chooses the form: 0x10 is even and the stream follows as it
        // is, while 0x11 below is odd and goes with the output of sealedForm. The mode byte itself
        // stays outside the seal.
        seeds.write("control_connection", "kind_" + kindName(message.kind()), joined({0x10}, encoded));
    }
    seeds.write("control_connection", "every_kind", joined({0x10}, everything));
    seeds.write("control_connection", "every_kind_sealed", joined({0x11}, sealedForm(everything)));
    // The control message target: a 16-bit kind, then the body.
    for (const auto& message : messages) {
        // The kind is written by hand, so encodedBody is used here. Taking encoded, as the loop
        // above does, would put the message's own framing where the target looks for the body.
        Bytes seed;
        appendLE16(seed, wire::rawValue(message.kind()));
        append(seed, message.encodedBody());
        seeds.write("control_message", "kind_" + kindName(message.kind()), seed);
    }
}

/// A record of the greeted session target: tag, 16-bit length, bytes.
void appendRecord(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> bytes) {
    // The callers below use tag 0 for a control message, 1 for a sound packet, 2 for time passing
    // and 3 for a display-wide fact. The length field has 16 bits, so one record can describe at
    // most 65,535 bytes.
    out.push_back(tag);
    appendLE16(out, bytes.size());
    append(out, bytes);
}

void writeSessionSeeds(SeedFolder& seeds, const std::vector<wire::ControlMessage>& messages) {
    // Collects the message records of all kinds without the waits between them, so that every_kind
    // runs the messages through one session in direct succession.
    Bytes everything;
    for (const auto& message : messages) {
        // The record body has the same layout as a control_message seed, the 16-bit kind and then
        // the encoded body. appendRecord puts the tag and length around it.
        Bytes record;
        appendLE16(record, wire::rawValue(message.kind()));
        append(record, message.encodedBody());
        Bytes seed;
        appendRecord(seed, 0, record);
        // Then time passes, so the timers the message started fire.
        appendRecord(seed, 2, Bytes(1200));
        seeds.write("greeted_session", "kind_" + kindName(message.kind()), seed);
        // Only the message record goes into the joint stream; the 1200-byte time record stays with
        // the single-kind seed.
        appendRecord(everything, 0, record);
    }
    seeds.write("greeted_session", "every_kind", everything);

    // Sound packets on the sound connection, time passing, display-wide facts.
    Bytes sound;
    // Packets 1 to 4 are 16-bit PCM and packets 5 and 6 are Opus, so one stream also takes the
    // receiver through a change of format in mid-sequence.
    for (std::uint32_t sequence = 1; sequence <= 6; ++sequence) {
        wire::SoundPacketHeader header;
        header.format = sequence > 4 ? wire::WireSampleFormat::opus : wire::WireSampleFormat::signed16LittleEndian;
        header.channels = 2;
        header.sampleRate = 48000;
        // For PCM the count has to agree with the payload appended below: 4 frames of 2 channels
        // at 2 bytes each are the 16 bytes of pattern. An Opus payload has no such fixed relation,
        // so its 24 bytes do not follow from the 480 frames.
        header.frameCount = sequence > 4 ? 480 : 4;
        header.generation = 1;
        header.sequence = sequence;
        // The PCM packets start at frames 4, 8, 12 and 16, each exactly 4 frames after the one
        // before, so they join without a gap.
        header.firstFrameIndex = sequence * 4;
        const auto encoded = header.encoded();
        Bytes record(encoded.begin(), encoded.end());
        append(record, patterned(sequence > 4 ? 24 : 16, static_cast<std::uint8_t>(sequence)));
        appendRecord(sound, 1, record);
        Bytes wait(20);
        appendRecord(sound, 2, wait);
    }
    // The parentheses make the value a length: the records hold 0, 1, 2 and so on up to 11 zero
    // bytes. Braces would make each of them a single byte with that value instead.
    for (std::uint8_t fact = 0; fact < 12; ++fact) {
        appendRecord(sound, 3, Bytes(fact));
    }
    seeds.write("greeted_session", "sound_time_and_facts", sound);
}

// ---- video ----------------------------------------------------------------------------------

struct Frame {
    // Describes the two sections that follow it on the wire. Their lengths are part of its
    // content, so a section must not change size once the header is filled in.
    wire::FrameHeader header;
    // The primary plane of a raw picture, the parameter sets of an H.264 picture (empty if it has
    // none), or the descriptor of a tile update.
    Bytes first;
    // The secondary plane of a raw picture, the length-prefixed access unit of an H.264 picture,
    // or the bands of a tile update.
    Bytes second;
};

void appendFrame(Bytes& out, const Frame& frame) {
    // The order is fixed: a reader takes the section lengths from the prefix and then cuts the
    // first and the second section from the bytes after it. Nothing is written between frames, so
    // one wrong length would shift all that follow.
    append(out, frame.header.messagePrefix());
    append(out, frame.first);
    append(out, frame.second);
}

/// A raw 64 x 32 frame as the raw assembler of the video assembly target is prepared for it.
Frame rawFrame(PixelLayout layout, std::uint64_t sequence) {
    // The same picture size as the video assembly target uses, and the one main asks of the H.264
    // file.
    const PixelSize size{64, 32};
    const video::RawPictureGeometry geometry{layout, size};
    // The first plane is packed without row padding. NV12 has a second plane with one pair of
    // chroma bytes for every two pixels, so a 64-pixel row takes 32 x 2 = 64 bytes; BGRA has no
    // second plane and gets 0.
    const video::RawPictureGeometry::PlaneStrides strides{geometry.visibleRowBytes(0), layout == PixelLayout::bgra ? 0 : 64};
    const auto colour =
        video::RawPictureDescription::capturedDesktopTags(ColourTags::desktop, ColourTags::desktop, layout, wire::WireChromaLocation::left);
    Frame frame;
    // The result is dereferenced directly, so layout, strides and colour tags have to be a
    // combination that the description accepts. A new layout needs its own stride choice above.
    frame.header.content.value = *video::RawPictureDescription::picture(geometry, strides, colour);
    frame.header.sequence = sequence;
    frame.header.captureGeneration = 1;
    frame.header.flags = wire::FrameFlags::standsAlone();
    const auto& picture = *frame.header.content.as<wire::RawPicture>();
    // The plane lengths are read back from the header rather than worked out again, which keeps
    // the sections and the lengths announced for them in agreement. The sequence number feeds the
    // pattern, so successive frames carry different arguments.
    frame.first = patterned(picture.primaryPlaneLength(), static_cast<std::uint8_t>(sequence));
    frame.second = patterned(picture.secondaryPlaneLength(), static_cast<std::uint8_t>(sequence + 3));
    return frame;
}

/// The access units of an Annex B H.264 stream as a computer sends them: parameter sets in the
/// first section of the frames that carry them, the length-prefixed access unit in the second.
std::vector<Frame> h264Frames(const Bytes& annexB, std::uint32_t width, std::uint32_t height) {
    // Frames come out in stream order with sequence numbers counting up from 1. The width and
    // height are taken on trust from the caller and are not read from the stream.
    std::vector<Frame> frames;
    std::uint64_t sequence = 1;
    for (const auto& unit : video::AnnexB::cutH264(annexB)) {
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::h264;
        picture.width = width;
        picture.height = height;
        // Has to match the size of the length prefixes in unit.lengthPrefixed, since a reader uses
        // it to step from one NAL unit to the next.
        picture.unitLengthSize = 4;
        Frame frame;
        // Without parameter sets the first section stays empty, and the count and the length set
        // below are then both 0.
        if (!unit.parameterSets.empty()) {
            frame.first = wire::ParameterSetSection::encode(unit.parameterSets);
        }
        picture.parameterSetCount = static_cast<std::uint8_t>(unit.parameterSets.size());
        // Taken from the encoded section and not from the raw sets, because the section's own
        // encoding decides how many bytes go out.
        picture.parameterSetsLength = static_cast<std::uint32_t>(frame.first.size());
        picture.accessUnitLength = static_cast<std::uint32_t>(unit.lengthPrefixed.size());
        frame.second = unit.lengthPrefixed;
        frame.header.content.value = picture;
        frame.header.sequence = sequence++;
        frame.header.captureGeneration = 1;
        // Bit 0 marks an IDR picture and bit 1 the presence of parameter sets: an IDR picture with
        // its sets gets 3, one without them 1, and an ordinary picture 0.
        frame.header.flags = wire::FrameFlags{(unit.isIDR ? 1U : 0U) | (unit.parameterSets.empty() ? 0U : 2U)};
        frames.push_back(std::move(frame));
    }
    // writeVideoSeeds takes the first frame of this list without looking, so an empty list must
    // not leave this function.
    if (frames.empty()) {
        throw std::runtime_error("the H.264 file holds no access unit");
    }
    return frames;
}

/// A picture's BC7 blocks from the mode-6 encoder: a gradient with a bar.
Bytes blocksOf(const TileGrid& grid, std::uint32_t width, std::uint32_t height, int index) {
    // Four bytes for each pixel with no row padding, which is the width * 4 passed to the encoder
    // below. The cast comes first so that the product is formed in std::size_t.
    Bytes pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Bars 6 pixels wide repeat every 40 pixels and move 9 pixels to the left with each
            // index. At index 0 the first covers x 0 to 5; at index 1 it covers x 31 to 36.
            const bool bar = (x + static_cast<std::uint32_t>(index) * 9) % 40 < 6;
            // Outside the bar the value climbs with x but stays below 255, since x is less than
            // width: at width 128 the last column gives 127 * 255 / 128 = 253. The bar's 255
            // therefore makes a hard edge for the encoder.
            p[0] = bar ? 255 : static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = bar ? 0 : static_cast<std::uint8_t>(255 - x * 255 / width);
            p[3] = 255;
        }
    }
    static_cast<void>(grid);
    return blockvideo::BC7Mode6Encoder::encodePicture(pixels, static_cast<int>(width), static_cast<int>(height), width * 4);
}

struct TileSeed {
    std::uint32_t width;
    std::uint32_t height;
    std::int64_t bands;
    // False updates every tile of the grid, true only the tiles with an even index.
    bool someTiles;
};

Frame tileUpdate(const TileSeed& seed, std::uint64_t sequence) {
    const auto grid = TileGrid::make(PixelSize{seed.width, seed.height});
    if (!grid) {
        throw std::runtime_error("no tile grid");
    }
    // Starts from a full update; the partial case replaces the whole set instead of removing tiles
    // from it.
    TileBitmap tiles = grid->allTiles();
    if (seed.someTiles) {
        tiles = TileBitmap(grid->tileCount(), false);
        // Steps by two from tile 0, so no two chosen tiles have neighbouring indices: of five
        // tiles, 0, 2 and 4 are taken.
        for (std::int64_t t = 0; t < grid->tileCount(); t += 2) {
            tiles.insert(t);
        }
    }
    // Blocks are made for the whole picture even if only some tiles are sent, because the block
    // raster is addressed by position in the full grid. The sequence serves as picture index, so
    // updates with different sequences show the bar elsewhere.
    const auto blocks = blocksOf(*grid, seed.width, seed.height, static_cast<int>(sequence));
    // The last argument follows the parity of the sequence: update 40 is written with true and
    // update 41 with false, so callers that use successive sequences get both forms.
    const auto update = blockvideo::TileUpdateWriter::write(*grid, tiles, seed.bands, sequence, 1,
                                                            blockvideo::TileUpdateWriter::fromBlockRaster(*grid, blocks, grid->blockColumns()),
                                                            sequence % 2 == 0);
    if (!update) {
        throw std::runtime_error("a tile update could not be written");
    }
    // The descriptor becomes the first section and the bands the second, so that appendFrame can
    // treat a tile update like any other frame.
    return Frame{update->header, update->descriptor, update->bands};
}

void writeVideoSeeds(SeedFolder& seeds, const Bytes& annexB) {
    // Cut once and used three times below, for two assembly seeds and for the mixed receiver
    // stream.
    const auto h264 = h264Frames(annexB, 64, 32);
    // The video assembly target: mode (0 NV12, 1 BGRA, 2 H.264, 3 HEVC at 64 x 32), then frames.
    for (const auto& [mode, layout] : {std::pair{std::uint8_t{0}, PixelLayout::nv12VideoRange}, std::pair{std::uint8_t{1}, PixelLayout::bgra}}) {
        // Braces make this one byte holding the mode; the frames are appended right behind it.
        Bytes stream{mode};
        for (std::uint64_t sequence = 1; sequence <= 2; ++sequence) {
            appendFrame(stream, rawFrame(layout, sequence));
        }
        seeds.write("video_assembly", mode == 0 ? "raw_nv12" : "raw_bgra", stream);
    }
    Bytes compressed{2};
    for (const auto& frame : h264) {
        appendFrame(compressed, frame);
    }
    seeds.write("video_assembly", "h264_access_units", compressed);
    // front() relies on h264Frames never returning an empty list. The seed earns its name when the
    // file starts with an IDR picture.
    seeds.write("video_assembly", "h264_key_frame", [&] {
        Bytes one{2};
        appendFrame(one, h264.front());
        return one;
    }());

    // The video receiver target: mode, frame length limit (0: none), tile limits, then the stream:
    // raw frames, H.264 frames and tile updates of the band writer.
    Bytes stream;
    appendFrame(stream, rawFrame(PixelLayout::nv12VideoRange, 1));
    // These frames number from 1 again, after a raw frame that also had sequence 1; the two tile
    // updates behind them use 40 and 41.
    for (const auto& frame : h264) {
        appendFrame(stream, frame);
    }
    appendFrame(stream, tileUpdate({128, 64, 1, false}, 40));
    // With three bands and only every second tile, this update differs from the one before in
    // size, band count and tile set alike.
    appendFrame(stream, tileUpdate({200, 100, 3, true}, 41));
    seeds.write("video_receiver", "raw_h264_and_tiles", joined({0x10, 0, 0x00, 0x02, 0x00, 0x02}, stream));
    // The six leading bytes stay readable and only the stream behind them is sealed. They differ
    // from the line above in the mode byte alone.
    seeds.write("video_receiver", "raw_h264_and_tiles_sealed", joined({0x11, 0, 0x00, 0x02, 0x00, 0x02}, sealedForm(stream)));
    seeds.write("wire_deframer", "raw_h264_and_tiles", joined({0x30, 2}, stream));

    // The tile intake target: width - 2, height - 2, descriptor length, chunk, overlay, sequence,
    // the invalidation's sequence, two spare bytes, then the descriptor and the bands.
    int index = 0;
    // The 70-pixel width is not a multiple of the 4-pixel BC7 block: 17 blocks cover 68 pixels,
    // and the last block column has only 2 pixels of picture in it.
    for (const TileSeed& seed : {TileSeed{128, 64, 1, false}, TileSeed{200, 100, 3, true}, TileSeed{70, 300, 2, false}}) {
        // The update is written with sequence 5, 6 or 7, and the same number must go into the
        // sequence byte below. The frame header is not part of this seed, so the fields written
        // here stand in its place.
        const auto update = tileUpdate(seed, static_cast<std::uint64_t>(5 + index));
        Bytes bytes;
        // Storing the size less 2 lets a field of 0 mean 2 pixels: 128 x 64 is written as 126 and
        // 62.
        appendLE16(bytes, seed.width - 2);
        appendLE16(bytes, seed.height - 2);
        // Tells the target where the descriptor ends and the bands begin, as both are appended
        // without any mark between them.
        appendLE16(bytes, update.first.size());
        bytes.push_back(static_cast<std::uint8_t>(index == 2 ? 0 : 63));
        bytes.push_back(static_cast<std::uint8_t>(index == 1 ? 1 : 0));
        bytes.push_back(static_cast<std::uint8_t>(5 + index));
        // Always one less than the update's sequence, for example 4 against 5, so the invalidation
        // is older than the update.
        bytes.push_back(static_cast<std::uint8_t>(4 + index));
        bytes.push_back(0);
        bytes.push_back(0);
        append(bytes, update.first);
        append(bytes, update.second);
        // The file name holds only the size, so two rows of the same size in the list above would
        // share one name.
        seeds.write("blockvideo_tile_intake", "update_" + std::to_string(seed.width) + "x" + std::to_string(seed.height), bytes);
        ++index;
    }

    // The band target: the decoded length (24 bits), the piece size, then one band.
    const auto grid = TileGrid::make(PixelSize{128, 64});
    // BC7 stores 4 x 4 pixels in 16 bytes, one byte a pixel, so this picture gives 128 * 64 = 8192
    // bytes.
    const auto blocks = blocksOf(*grid, 128, 64, 0);
    // Bytes from a fixed starting value, the same in every run. They have next to no repeats for
    // LZ4 to find, unlike the picture blocks.
    const Bytes noise = [] {
        Bytes b(3000);
        std::uint32_t x = 12345;
        for (auto& byte : b) {
            x = x * 1103515245U + 12345U;
            // The top byte is taken because the low bits of such a generator repeat after a very
            // short period; the lowest bit merely alternates.
            byte = static_cast<std::uint8_t>(x >> 24);
        }
        return b;
    }();
    // At 512 * 256 = 131,072 bytes this is the one source whose length needs the third length
    // byte.
    const Bytes large = blocksOf(*TileGrid::make(PixelSize{512, 256}), 512, 256, 3);
    // The tuples hold pointers, so the three sources are not copied and have to outlive the loop.
    for (const auto& [name, source, piece] : {std::tuple{"blocks", &blocks, std::uint8_t{3}},
                                              std::tuple{"noise", &noise, std::uint8_t{0}},
                                              std::tuple{"two_blocks_of_band", &large, std::uint8_t{200}}}) {
        const auto band = blockvideo::TileUpdateWriter::lz4(*source);
        if (!band) {
            throw std::runtime_error("a band did not compress");
        }
        // The length goes low byte first: 3000 is 0x0BB8 and becomes B8 0B 00, and 131,072 becomes
        // 00 00 02. It is the length before compression, which the compressed band appended below
        // does not state.
        Bytes bytes{static_cast<std::uint8_t>(source->size() & 0xFF), static_cast<std::uint8_t>((source->size() >> 8) & 0xFF),
                    static_cast<std::uint8_t>((source->size() >> 16) & 0xFF), piece};
        append(bytes, *band);
        seeds.write("blockvideo_bands", name, bytes);
    }
}

// ---- preambles, remote link, rendezvous -------------------------------------------------------

void writePreambleSeeds(SeedFolder& seeds) {
    // Dereferenced directly, so the byte count has to be the one a session token takes.
    const auto token = *wire::SessionToken::fromBytes(Bytes(16, 9));
    for (const auto& [name, channel] : {std::pair{"control", wire::ChannelKind::control()}, std::pair{"video", wire::ChannelKind::video(1)},
                                        std::pair{"sound", wire::ChannelKind::sound()}, std::pair{"camera", wire::ChannelKind::camera()},
                                        std::pair{"files", wire::ChannelKind::files()},
                                        std::pair{"clipboard", wire::ChannelKind::clipboard()}}) {
        const auto preamble = wire::ConnectionPreamble{{3, 1}, token, channel, std::nullopt}.encoded();
        // Both seeds hold the same preamble bytes; only the leading byte tells the target which
        // kind of carrier to assume, and nothing is sealed here.
        seeds.write("carrier_preamble", std::string(name) + "_plain", joined({0}, preamble));
        seeds.write("carrier_preamble", std::string(name) + "_protected", joined({1}, preamble));
    }
}

void writeRemoteSeeds(SeedFolder& seeds) {
    // Gives each field of a packet a run of one value, so in the init packet the field borders can
    // be seen in a plain dump of the seed.
    const auto filled = [](std::size_t n, std::uint8_t value) { return Bytes(n, value); };
    // Datagrams of the remote-device link.
    seeds.write("remote_link_packet", "init",
                wire::RemoteLinkInit::make(2, true, filled(8, 0x11), 0x0102030405060708ULL, filled(32, 0x22), filled(16, 0x33),
                                           filled(16, 0x44))
                    .encoded());
    seeds.write("remote_link_packet", "reject",
                wire::RemoteLinkReject::make(2, wire::RemoteLinkRejectReason::pairingOver, filled(8, 1), 7, filled(16, 2), filled(16, 3))
                    .encoded());
    seeds.write("remote_link_packet", "response",
                wire::RemoteLinkResponse::make(2, filled(8, 1), 5, 6, filled(32, 2), filled(16, 3), filled(96, 4)).encoded());
    seeds.write("remote_link_packet", "finish", wire::RemoteLinkFinish::make(2, 10, 11, filled(226, 5)).encoded());
    seeds.write("remote_link_packet", "data",
                wire::RemoteLinkDataPacket::make(wire::RemoteLinkDataHeader(0xAABBCCDD, std::uint64_t{1} << 30), filled(80, 7)).encoded());

    // Sealed contents of the handshake, and a pairing link.
    const Bytes signature(64, 0x5a);
    seeds.write("remote_link_contents", "response_introduced",
                wire::RemoteLinkResponseContent::make(signature, wire::RemoteLinkComputerIntroduction::make(wire::RemoteLinkPlatform::windows, "Tower"))
                    .encoded());
    // The counterpart of response_introduced: the same signature with the optional introduction
    // left out, so both branches of the reader have a valid input.
    seeds.write("remote_link_contents", "response_plain", wire::RemoteLinkResponseContent::make(signature, std::nullopt).encoded());
    const auto installation = *Uuid::fromString("0f8e7d6c-5b4a-4938-8776-a5b4c3d2e1f0");
    seeds.write("remote_link_contents", "finish_introduced",
                wire::RemoteLinkFinishContent::make(
                    signature, wire::RemoteLinkDeviceIntroduction::make(filled(32, 7), installation, wire::WireDeviceKind::iPhone, "Pocket"))
                    .encoded());
    const auto payload = wire::RemotePairingPayload::make(wire::RemotePairingEnvironment::sandbox, filled(16, 1), filled(32, 2), filled(32, 3));
    const auto link = payload.link();
    const auto debugLink = payload.debugLink();
    // The link is text and is copied character by character, with no terminating zero.
    seeds.write("remote_link_contents", "pairing_link", Bytes(link.begin(), link.end()));
    seeds.write("remote_link_contents", "pairing_debug_link", Bytes(debugLink.begin(), debugLink.end()));

    // Decrypted data packets: every frame, alone and all together.
    using F = wire::RemoteLinkFrame;
    // One endpoint has a 4-byte address and the other a 16-byte one, so the frames built from them
    // cover both address lengths.
    const wire::RemoteLinkEndpoint v4({192, 0, 2, 7}, 0x1234);
    const wire::RemoteLinkEndpoint v6(Bytes(16, 0xfe), 443);
    // The string becomes the seed's file name and must differ from row to row. A new kind of frame
    // gets its own seed, and its place in every_frame, through a row here.
    const std::vector<std::pair<std::string, F>> frames{
        {"stream", F{F::Stream{Bytes(300, 0xab)}}},
        {"ping", F{F::Ping{0xfedcba9876543210ULL, true}}},
        {"pong", F{F::Pong{7, v6}}},
        {"candidates", F{F::Candidates{{wire::RemoteLinkCandidate{wire::RemoteLinkCandidateKind::local, v4},
                                        wire::RemoteLinkCandidate{wire::RemoteLinkCandidateKind::mappedByRouter, v6}}}}},
        {"stream_end", F{F::StreamEnd{3}}},
        {"stream_reset", F{F::StreamReset{0xffffffffU}}},
        {"close", F{F::Close{wire::RemoteLinkCloseCode::pictureFailed}}},
        {"paired", F{F::Paired{}}},
    };
    std::vector<F> all;
    for (const auto& [name, frame] : frames) {
        // encode takes a list of frames, so a single frame is wrapped in a list of one.
        seeds.write("remote_link_plaintext", name, wire::RemoteLinkPlaintext::encode({frame}));
        all.push_back(frame);
    }
    seeds.write("remote_link_plaintext", "every_frame", wire::RemoteLinkPlaintext::encode(all));

    // Messages of the rendezvous relay.
    using M = wire::RendezvousMessage;
    const wire::RendezvousBytes secret(32, 0xA5);
    // Hello and Status each have several rows, as their content depends on the variant or type
    // they hold. Unlike the frames above, these messages are written one to a seed and never
    // joined.
    const std::vector<std::pair<std::string, M>> messages{
        {"hello_computer", M{M::Hello{wire::RendezvousHello{wire::RendezvousHello::Computer{{secret, secret}}}}}},
        {"hello_device", M{M::Hello{wire::RendezvousHello{wire::RendezvousHello::Device{wire::RendezvousBytes(16, 0x11)}}}}},
        {"hello_other_version", M{M::Hello{wire::RendezvousHello{wire::RendezvousHello::OtherVersion{2}}}}},
        {"announce", M{M::Announce{{secret}}}},
        {"ready", M{M::Ready{wire::RendezvousReady{{"stun.example:3478", "[::1]:3478"}, true}}}},
        {"refused", M{M::Refused{wire::RendezvousRefusalReason::busy}}},
        {"peer", M{M::Peer{7, wire::RendezvousBytes(16, 0x0f)}}},
        {"peer_gone", M{M::PeerGone{7}}},
        {"relay_ticket", M{M::Ticketed{wire::RelayTicket{7, "wss://relay.example/r", "abc", 1'700'000'000, 4'000'000}}}},
        {"relay_refused", M{M::RelayRefused{wire::RelayRefusalReason::budget}}},
        {"ticket", M{M::Ticket{"abc"}}},
        {"joined", M{M::Status{wire::RendezvousMessageType::joined}}},
        {"expiring", M{M::Status{wire::RendezvousMessageType::expiring}}},
    };
    for (const auto& [name, message] : messages) {
        seeds.write("rendezvous_message", name, message.encoded());
    }
}

Bytes readFile(const std::filesystem::path& path) {
    // Binary mode matters: a text-mode stream may translate line ends on some platforms, which
    // would change bytes inside the H.264 data.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // An empty file gives empty Bytes and no error here; h264Frames then throws because it finds
    // no access unit.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    // The program name and three arguments. Wrong usage exits with 2 and a failed run with 1, so a
    // calling script can tell them apart.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seed_writer <corpus folder> <H.264 Annex B file of 64 x 32 pictures> "
                             "<folder of JPEG pictures>\n");
        return 2;
    }
    try {
        SeedFolder seeds{std::filesystem::path(argv[1])};
        // Comes ahead of the writers so that an incomplete sample table ends the run before any of
        // them is called.
        const auto messages = everyControlMessage();
        writeControlSeeds(seeds, messages);
        writeSessionSeeds(seeds, messages);
        writeFilesSeeds(seeds);
        writeRecordSeeds(seeds);
        writeCameraFrameSeeds(seeds, argv[3]);
        // The H.264 file is read only at this point, so a wrong path is reported after the writers
        // above have already run.
        writeVideoSeeds(seeds, readFile(argv[2]));
        writePreambleSeeds(seeds);
        writeEndWatchSeeds(seeds);
        writeRemoteSeeds(seeds);
        seeds.report();
    } catch (const std::exception& error) {
        // The helpers signal failure by throwing, so one handler turns any of their messages into
        // a line on stderr and a non-zero exit.
        std::fprintf(stderr, "fuzz_seed_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
