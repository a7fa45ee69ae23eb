/*
 * Packs and walks length-prefixed parameter sets, and splits a camera frame body into header,
 * parameter sets and access unit. One walker holds the section rules for both ranges and check.
 * The frame constructor copies no payload: it proves that the lengths add up, then takes views
 * into the caller's bytes.
 */
#include "wire/media/CameraFrame.h"

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

std::size_t ParameterSetSection::encodedLength(std::span<const std::size_t> setLengths) noexcept {
    std::size_t total = 0;
    for (const std::size_t n : setLengths) {
        total += lengthPrefixSize + n;
    }
    return total;
}

std::vector<std::uint8_t> ParameterSetSection::encode(const std::vector<std::vector<std::uint8_t>>& sets) {
    if (sets.empty() || sets.size() > FrameHeader::maximumParameterSets) {
        throw WireError::invalidParameterSets();
    }
    // Every set is checked and summed before the output is allocated; sets of 3 and 2 bytes make 2
    // + 3 + 2 + 2 = 9 bytes.
    std::size_t total = 0;
    for (const auto& set : sets) {
        if (set.empty() || set.size() > maximumSetLength) {
            throw WireError::invalidParameterSets();
        }
        total += lengthPrefixSize + set.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const auto& set : sets) {
        out.push_back(static_cast<std::uint8_t>(set.size()));
        out.push_back(static_cast<std::uint8_t>(set.size() >> 8));
        out.insert(out.end(), set.begin(), set.end());
    }
    return out;
}

namespace {

// Visits sets as it goes, so a visitor may already have seen some when a later one throws. The
// section 01 00 AA 02 00 BB CC yields {2, 1} and {5, 2}.
template <class Visit>
void walk(std::span<const std::uint8_t> section, std::uint8_t expectedCount, Visit&& visit) {
    std::size_t offset = 0;
    std::size_t count = 0;
    while (offset < section.size()) {
        if (section.size() - offset < ParameterSetSection::lengthPrefixSize) {
            throw WireError::invalidParameterSets();
        }
        const std::size_t length = bytes::loadLE16(section, offset);
        offset += ParameterSetSection::lengthPrefixSize;
        // Comparing with the remaining bytes keeps offset within the section, so the subtractions
        // cannot wrap.
        if (length == 0 || length > section.size() - offset) {
            throw WireError::invalidParameterSets();
        }
        visit(ParameterSetSection::Range{offset, length});
        offset += length;
        ++count;
    }
    if (count == 0 || count != expectedCount) {
        throw WireError::invalidParameterSets();
    }
}

}  // namespace

std::vector<ParameterSetSection::Range> ParameterSetSection::ranges(std::span<const std::uint8_t> section,
                                                                     std::uint8_t expectedCount) {
    std::vector<Range> result;
    walk(section, expectedCount, [&](Range r) { result.push_back(r); });
    return result;
}

void ParameterSetSection::check(std::span<const std::uint8_t> section, std::uint8_t expectedCount) {
    walk(section, expectedCount, [](Range) {});
}

CameraFrame::CameraFrame(std::span<const std::uint8_t> body) {
    const DecodedFrameHeader decoded = FrameHeader::decode(body);
    header = decoded.header;
    header.validateAsCameraFrame();
    // The camera check has just thrown for anything but a compressed picture, so this pointer is
    // not null.
    picture = *header.content.as<CompressedPicture>();
    const std::uint64_t expected = decoded.encodedLength + std::uint64_t{picture.parameterSetsLength} + picture.accessUnitLength;
    // The exact match must come before the subspans, which do no bounds checks of their own.
    if (body.size() != expected) {
        throw WireError::frameLengthMismatch(body.size(), expected);
    }
    parameterSets = body.subspan(decoded.encodedLength, picture.parameterSetsLength);
    accessUnit = body.subspan(decoded.encodedLength + picture.parameterSetsLength);
    // A frame without sets has to skip the check, since the walker refuses a count of zero.
    if (picture.parameterSetCount > 0) {
        ParameterSetSection::check(parameterSets, picture.parameterSetCount);
    }
}

}  // namespace ov::wire
