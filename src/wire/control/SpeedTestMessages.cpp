/*
 * Turns the three speed test bodies into wire text and back. Writing appends members to the
 * caller's ObjectFields in a fixed order; reading fetches each by key within its bounds and gives
 * a bad value to one of the reader's fail calls. The code after such a call uses the checked value
 * at once, so it counts on the call not returning.
 */
#include "wire/control/SpeedTestMessages.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/TextEncoding.h"

namespace ov::wire {

namespace {

std::uint32_t testNumber(FieldReader& reader) { return reader.integer<std::uint32_t>("test", 0, u32Max); }

}  // namespace

void SpeedTestStart::write(ObjectFields& fields) const {
    fields.integer("test", test);
    fields.integer("stream", stream);
    fields.integer("bursts", bursts);
    fields.integer("burstBytes", burstBytes);
    fields.integer("burstSpacing", burstSpacing);
}

SpeedTestStart SpeedTestStart::read(FieldReader& reader) {
    SpeedTestStart body;
    body.test = testNumber(reader);
    body.stream = reader.integer<std::uint8_t>("stream", 0, maximumStream);
    // A test has at least one burst of at least one byte, while a spacing of 0 passes. The product
    // of the limits outgrows 32 bits: 4096 bursts of 268,435,456 bytes make 2^40.
    body.bursts = reader.integer<std::uint32_t>("bursts", 1, maximumBursts);
    body.burstBytes = reader.integer<std::uint32_t>("burstBytes", 1, maximumBurstBytes);
    body.burstSpacing = reader.integer<std::uint32_t>("burstSpacing", 0, maximumBurstSpacing);
    return body;
}

void SpeedTestCancel::write(ObjectFields& fields) const { fields.integer("test", test); }
SpeedTestCancel SpeedTestCancel::read(FieldReader& reader) { return SpeedTestCancel{testNumber(reader)}; }

void SpeedTestReport::write(ObjectFields& fields) const {
    fields.integer("test", test);
    fields.tokenIfPresent("outcome", outcome);
    fields.key("arrivals");
    // After the key, the array text goes straight into the buffer, so brackets and commas are
    // placed by hand: two arrivals give [[0,10,20],[1,30,45]], none give [].
    auto& out = fields.bytes();
    out.push_back('[');
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out.push_back('[');
        TextEncoding::appendInteger(arrivals[i].sequence, out);
        out.push_back(',');
        TextEncoding::appendInteger(arrivals[i].firstByte, out);
        out.push_back(',');
        TextEncoding::appendInteger(arrivals[i].lastByte, out);
        out.push_back(']');
    }
    out.push_back(']');
}

SpeedTestReport SpeedTestReport::read(FieldReader& reader) {
    SpeedTestReport body;
    body.test = testNumber(reader);
    body.outcome = reader.optionalToken<WireSpeedTestOutcome>("outcome");
    const auto* entries = reader.optionalArray("arrivals", maximumArrivals);
    // The key must be there even when nothing arrived; an empty array passes and leaves arrivals
    // empty.
    if (entries == nullptr) {
        reader.fail(FieldFault::missing, "arrivals");
    }
    body.arrivals.reserve(entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const std::string name = reader.elementPath("arrivals", i);
        const auto* triple = (*entries)[i].as<StructuredValue::Array>();
        if (triple == nullptr || triple->size() != 3) {
            reader.failAtPath(FieldFault::wrongType, name);
        }
        // The element's faults are named by its full path; the reader prefixes only bare names.
        const auto element = [&](std::size_t at, auto upper) {
            const auto* number = (*triple)[at].as<StructuredInteger>();
            if (number == nullptr) {
                reader.failAtPath(FieldFault::wrongType, name);
            }
            // A negative sign on zero is let through and reads as 0.
            if (number->isNegative && number->magnitude != 0) {
                reader.failAtPath(FieldFault::outOfRange, name);
            }
            // This keeps the cast of the sequence to 32 bits lossless; the two times pass u64Max
            // and so get the full 64-bit range.
            if (number->magnitude > upper) {
                reader.failAtPath(FieldFault::outOfRange, name);
            }
            return number->magnitude;
        };
        SpeedTestArrival arrival;
        arrival.sequence = static_cast<std::uint32_t>(element(0, std::uint64_t{u32Max}));
        arrival.firstByte = element(1, u64Max);
        arrival.lastByte = element(2, u64Max);
        // Equal times pass, so [3,500,500] is kept and [3,500,499] fails.
        if (arrival.lastByte < arrival.firstByte) {
            reader.failAtPath(FieldFault::outOfRange, name);
        }
        body.arrivals.push_back(arrival);
    }
    return body;
}

}  // namespace ov::wire
