/*
 * Turns a camera list into its byte form and back, refusing anything out of range in both
 * directions. CameraLinkList::encoded puts magic, schema version, writer token and process
 * identifier ahead of the entry section, and decode takes them in that same order. The entry
 * section has its own pair, write and readEntries, so that another message can carry it without
 * the header. Field order is the contract: each write step has its read step at the same place.
 * Failures surface as CameraLinkError, and the checks on counts run before the loops that depend
 * on them.
 */
#include "camera/link/CameraLinkList.h"

#include "core/identity/RandomBytes.h"

#include <algorithm>
#include <set>

namespace ov::camera {

namespace {

// Written and compared byte by byte, so the order in the data does not depend on the machine.
constexpr std::array<std::uint8_t, 4> magicBytes{'O', 'V', 'C', 'L'};

// Also true for an empty span, because all_of holds when there is nothing to test.
bool allZero(std::span<const std::uint8_t> bytes) noexcept {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Compares legacy identifiers only; two entries may share a name or microphone. The set holds
// views into the entries' strings, so it copies no text but must not outlive the vector. An empty
// list passes.
void requireDistinct(const std::vector<CameraLinkEntry>& entries) {
    std::set<std::string_view> seen;
    for (const auto& entry : entries) {
        if (!seen.insert(entry.legacyIdentifier).second) {
            throw CameraLinkError(CameraLinkError::Case::duplicateCamera);
        }
    }
}

} // namespace

// The size test comes first, so the copy below fills the array exactly: 15 or 17 bytes give none,
// as do 16 zero bytes.
std::optional<CameraWriterToken> CameraWriterToken::make(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() != length || allZero(bytes)) {
        return std::nullopt;
    }
    CameraWriterToken token;
    std::copy(bytes.begin(), bytes.end(), token.bytes.begin());
    return token;
}

CameraWriterToken CameraWriterToken::random() {
    CameraWriterToken token;
    // Draws again on an all-zero result, since make would refuse such a token when the list is
    // decoded.
    do {
        RandomBytes::fill(token.bytes.data(), token.bytes.size());
    } while (allZero(token.bytes));
    return token;
}

bool CameraLinkFormat::isValid() const noexcept {
    // Zero fails here, so a default-constructed format is invalid until its fields are set. 1920
    // by 1080 passes, while 1921 fails as odd and 65535 fails both as odd and as too large.
    const auto side = [](std::uint16_t s) { return s % 2 == 0 && s >= smallestSide && s <= largestSide; };
    return side(width) && side(height) && frameRate >= lowestRate && frameRate <= highestRate;
}

// Checks nothing itself; limits on texts and formats are enforced when the entry is written. Both
// identifiers come from the same installation and flavour, so they cannot disagree.
CameraLinkEntry CameraLinkEntry::make(const Uuid& installation, CameraLinkFlavour flavour, std::string name,
                                      std::string linkedMicrophoneUID, bool isSuspended,
                                      std::vector<CameraLinkFormat> formats) {
    // Positional initialisation: the order here must follow the order of the fields in the struct,
    // where the legacy identifier comes before the device identifier.
    return {installation,
            CameraIdentifiers::legacyIdentifier(installation, flavour),
            CameraIdentifiers::deviceIdentifier(installation, flavour),
            std::move(name),
            std::move(linkedMicrophoneUID),
            isSuspended,
            std::move(formats)};
}

void CameraLinkEntry::write(LittleEndianWriter& writer) const {
    // At least one format is required, and the upper limit of 4 also keeps the count within the
    // single byte written below.
    if (formats.empty() || formats.size() > maximumFormats) {
        throw CameraLinkError(CameraLinkError::Case::formatCount, static_cast<std::int64_t>(formats.size()));
    }
    for (const auto& format : formats) {
        if (!format.isValid()) {
            throw CameraLinkError(CameraLinkError::Case::invalidFormat);
        }
    }
    // Texts are checked before anything is appended, so a failed entry leaves nothing behind.
    for (const auto* text : {&legacyIdentifier, &name}) {
        if (text->empty() || text->size() > maximumTextBytes) {
            throw CameraLinkError(CameraLinkError::Case::textLength, static_cast<std::int64_t>(text->size()));
        }
    }
    // Only the length is limited: an empty text is allowed here, unlike the two texts above, and
    // stands for no linked microphone.
    if (linkedMicrophoneUID.size() > maximumTextBytes) {
        throw CameraLinkError(CameraLinkError::Case::textLength, static_cast<std::int64_t>(linkedMicrophoneUID.size()));
    }
    writer.writeUUID(installation);
    writer.writeUUID(deviceIdentifier);
    writer.write(static_cast<std::uint8_t>(isSuspended ? 1 : 0));
    writer.write(static_cast<std::uint8_t>(formats.size()));
    for (const auto& format : formats) {
        writer.write(format.width);
        writer.write(format.height);
        writer.write(format.frameRate);
    }
    writer.writeText(legacyIdentifier, maximumTextBytes, false);
    writer.writeText(name, maximumTextBytes, false);
    writer.writeText(linkedMicrophoneUID, maximumTextBytes, true);
}

// Mirrors write field by field; a change to one needs the same change in the other and a new
// schema version.
CameraLinkEntry CameraLinkEntry::read(LittleEndianReader& reader, CameraLinkFlavour flavour) {
    CameraLinkEntry entry;
    entry.installation = reader.readUUID();
    entry.deviceIdentifier = reader.readUUID();
    const auto flags = reader.readRaw(2);
    // Only the lowest bit counts: 1 and 3 both read as suspended, 2 does not.
    entry.isSuspended = (flags[0] & 1) != 0;
    const std::size_t count = flags[1];
    if (count < 1 || count > maximumFormats) {
        throw CameraLinkError(CameraLinkError::Case::formatCount, static_cast<std::int64_t>(count));
    }
    for (std::size_t index = 0; index < count; ++index) {
        CameraLinkFormat format;
        format.width = reader.readUInt16();
        format.height = reader.readUInt16();
        format.frameRate = reader.readUInt16();
        if (!format.isValid()) {
            throw CameraLinkError(CameraLinkError::Case::invalidFormat);
        }
        entry.formats.push_back(format);
    }
    entry.legacyIdentifier = reader.readText(maximumTextBytes, false);
    // write does not test the prefix, so a list made for one flavour is refused here when it is
    // read for another.
    if (!CameraIdentifiers::carriesPrefix(entry.legacyIdentifier, flavour)) {
        throw CameraLinkError(CameraLinkError::Case::foreignPrefix);
    }
    entry.name = reader.readText(maximumTextBytes, false);
    entry.linkedMicrophoneUID = reader.readText(maximumTextBytes, true);
    return entry;
}

// Appends to a writer the caller owns. If the third entry fails, the count and two entries are
// already in it, so the caller must drop the writer on a throw.
void CameraLinkList::write(const std::vector<CameraLinkEntry>& entries, LittleEndianWriter& writer) {
    if (entries.size() > maximumEntries) {
        throw CameraLinkError(CameraLinkError::Case::tooManyEntries, static_cast<std::int64_t>(entries.size()));
    }
    requireDistinct(entries);
    writer.write(static_cast<std::uint8_t>(entries.size()));
    for (const auto& entry : entries) {
        entry.write(writer);
    }
}

std::vector<CameraLinkEntry> CameraLinkList::readEntries(LittleEndianReader& reader, CameraLinkFlavour flavour) {
    const std::size_t count = reader.readByte();
    // Checked before reserving and looping, so a count byte of 255 costs neither memory nor reads.
    if (count > maximumEntries) {
        throw CameraLinkError(CameraLinkError::Case::tooManyEntries, static_cast<std::int64_t>(count));
    }
    std::vector<CameraLinkEntry> entries;
    entries.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        entries.push_back(CameraLinkEntry::read(reader, flavour));
    }
    // Runs once all entries are read, so a malformed entry is reported ahead of a duplicate.
    requireDistinct(entries);
    return entries;
}

std::vector<std::uint8_t> CameraLinkList::encoded() const {
    LittleEndianWriter writer;
    // An upper estimate that avoids regrowth. An entry with four formats has 16 + 16 + 2 + 24 = 58
    // fixed bytes and at most 3 * 128 = 384 of text, which makes 442.
    writer.reserve(64 + 448 * entries.size());
    writer.writeRaw(magicBytes);
    writer.write(schemaVersion);
    // The local writer hides the member of the same name, hence the explicit this.
    writer.writeRaw(this->writer.bytes);
    writer.write(processIdentifier);
    write(entries, writer);
    return writer.take();
}

CameraLinkList CameraLinkList::decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour) {
    LittleEndianReader reader(bytes);
    const auto magic = reader.readRaw(4);
    if (!std::equal(magic.begin(), magic.end(), magicBytes.begin())) {
        throw CameraLinkError(CameraLinkError::Case::magic);
    }
    const auto version = reader.readUInt16();
    // Tested before the rest is read, because another schema may lay out the following bytes
    // differently. The version found travels in the error.
    if (version != schemaVersion) {
        throw CameraLinkError(CameraLinkError::Case::unknownSchema, version);
    }
    const auto tokenBytes = reader.readRaw(CameraWriterToken::length);
    const auto token = CameraWriterToken::make(tokenBytes);
    if (!token) {
        throw CameraLinkError(CameraLinkError::Case::invalidToken);
    }
    CameraLinkList list;
    list.writer = *token;
    list.processIdentifier = reader.readInt32();
    list.entries = readEntries(reader, flavour);
    // readEntries leaves the end untested because it also serves inside messages, so the
    // whole-input check belongs here.
    if (!reader.atEnd()) {
        throw CameraLinkError(CameraLinkError::Case::trailingBytes);
    }
    return list;
}

} // namespace ov::camera
