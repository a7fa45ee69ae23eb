/*
 * Writes and reads the display's statistics, mostly by walking tables that pair a wire key with a
 * pointer to the member holding the figure. Both directions use the same tables, so a key cannot
 * differ between them. Absent figures are skipped when writing and stay empty when reading. The
 * sound figures form a nested object with their own table, and the queue summary is nested once
 * more inside that.
 */
#include "wire/control/StatisticsReport.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

constexpr auto i64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto i64Max = std::numeric_limits<std::int64_t>::max();

// The bounds are the whole int64 range, so these figures have no limit narrower than their type,
// and negative values are valid.
std::optional<std::int64_t> signedFigure(FieldReader& reader, std::string_view key) {
    return reader.optionalClampedInteger<std::int64_t>(key, i64Min, i64Max);
}
// Builds on optionalCount and turns absence into a fault. The dereference relies on fail not
// returning.
std::uint64_t requiredCounter(FieldReader& reader, std::string_view key) {
    const auto value = reader.optionalCount(key);
    if (!value) {
        reader.fail(FieldFault::missing, key);
    }
    return *value;
}

}  // namespace

// Row order is the order on the wire. A new counter needs its member and a larger array size in
// the header plus a row here; write and read then pick it up without further change.
const std::array<SoundPlaybackFigures::CounterKey, 6> SoundPlaybackFigures::counterKeys{{
    {"packets", &SoundPlaybackFigures::packets},
    {"latePackets", &SoundPlaybackFigures::latePackets},
    {"gapPackets", &SoundPlaybackFigures::gapPackets},
    {"underruns", &SoundPlaybackFigures::underruns},
    {"trims", &SoundPlaybackFigures::trims},
    {"inserts", &SoundPlaybackFigures::inserts},
}};

const std::array<StatisticsReport::PercentileKey, 8> StatisticsReport::percentileKeys{{
    {"captureToEnqueue", &StatisticsReport::captureToEnqueue},
    {"displayToEnqueue", &StatisticsReport::displayToEnqueue},
    {"captureToRefresh", &StatisticsReport::captureToRefresh},
    {"wire", &StatisticsReport::wire},
    {"assembly", &StatisticsReport::assembly},
    {"copy", &StatisticsReport::copy},
    {"enqueue", &StatisticsReport::enqueue},
    {"interval", &StatisticsReport::interval},
}};

// These counters are kept apart from trailingCounterKeys because write puts the two clock members
// between the groups; joining the tables would change the order of the output.
const std::array<StatisticsReport::CounterKey, 3> StatisticsReport::counterKeys{{
    {"stalls", &StatisticsReport::stalls},
    {"hitches", &StatisticsReport::hitches},
    {"roundTrip", &StatisticsReport::roundTrip},
}};

const std::array<StatisticsReport::CounterKey, 4> StatisticsReport::trailingCounterKeys{{
    {"cursorPositions", &StatisticsReport::cursorPositions},
    {"flushes", &StatisticsReport::flushes},
    {"refusedFrames", &StatisticsReport::refusedFrames},
    {"unshownFrames", &StatisticsReport::unshownFrames},
}};

void SoundPlaybackFigures::write(ObjectFields& fields) const {
    for (const auto& [key, member] : counterKeys) {
        fields.integerIfPresent(key, this->*member);
    }
    // The two figures travel together or not at all, so the object is opened only when a summary
    // exists.
    if (queued) {
        fields.object("queued", [&](ObjectFields& inner) {
            inner.integer("median", queued->median);
            inner.integer("least", queued->least);
        });
    }
    fields.integerIfPresent("rateCorrection", rateCorrection);
    writePercentiles(fields, "captureToOutput", captureToOutput);
    fields.integerIfPresent("pictureOffset", pictureOffset);
}

SoundPlaybackFigures SoundPlaybackFigures::read(FieldReader& reader) {
    SoundPlaybackFigures figures;
    for (const auto& [key, member] : counterKeys) {
        figures.*member = reader.optionalCount(key);
    }
    // "queued" may be absent, but once present it must hold both figures: an object with only
    // "median" fails as missing "least".
    figures.queued = reader.optionalNested("queued", [](FieldReader& inner) {
        SoundQueueSummary summary;
        summary.median = requiredCounter(inner, "median");
        summary.least = requiredCounter(inner, "least");
        return summary;
    });
    figures.rateCorrection = signedFigure(reader, "rateCorrection");
    figures.captureToOutput = optionalPercentiles(reader, "captureToOutput");
    figures.pictureOffset = signedFigure(reader, "pictureOffset");
    return figures;
}

void StatisticsReport::write(ObjectFields& fields) const {
    fields.integerIfPresent("window", window);
    fields.integerIfPresent("frames", frames);
    fields.integerIfPresent("bytes", bytes);
    for (const auto& [key, member] : percentileKeys) {
        // Here this->*member picks the field the row points to, so the first pass writes
        // captureToEnqueue under the key of the same name.
        writePercentiles(fields, key, this->*member);
    }
    for (const auto& [key, member] : counterKeys) {
        fields.integerIfPresent(key, this->*member);
    }
    fields.booleanIfPresent("clockAligned", clockAligned);
    fields.integerIfPresent("clockUncertainty", clockUncertainty);
    for (const auto& [key, member] : trailingCounterKeys) {
        fields.integerIfPresent(key, this->*member);
    }
    // The test is on sound itself, not on its contents, so figures that are all empty still open
    // the object.
    if (sound) {
        fields.object("sound", [&](ObjectFields& inner) { sound->write(inner); });
    }
}

StatisticsReport StatisticsReport::read(FieldReader& reader) {
    StatisticsReport report;
    report.window = reader.optionalCount("window");
    report.frames = reader.optionalCount("frames");
    report.bytes = reader.optionalCount("bytes");
    for (const auto& [key, member] : percentileKeys) {
        report.*member = optionalPercentiles(reader, key);
    }
    for (const auto& [key, member] : counterKeys) {
        report.*member = reader.optionalCount(key);
    }
    // The trailing counters are read before the clock members although they are written after
    // them; each lookup names its key.
    for (const auto& [key, member] : trailingCounterKeys) {
        report.*member = reader.optionalCount(key);
    }
    report.clockAligned = reader.optionalBool("clockAligned");
    report.clockUncertainty = reader.optionalCount("clockUncertainty");
    // The nested reader is handed on, so the sound figures are looked up inside the "sound" object
    // and not beside the report's own keys.
    report.sound = reader.optionalNested("sound", [](FieldReader& inner) { return SoundPlaybackFigures::read(inner); });
    return report;
}

}  // namespace ov::wire
