#include "wire/control/HealthBeat.h"

#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

std::optional<std::uint64_t> counter(FieldReader& reader, std::string_view key) {
    return reader.optionalClampedInteger<std::uint64_t>(key, 0, u64Max);
}

}  // namespace

void HealthBeat::write(ObjectFields& fields) const {
    fields.integerIfPresent("captureRate", captureRate);
    fields.integerIfPresent("sentFrames", sentFrames);
    fields.integerIfPresent("replacedFrames", replacedFrames);
    fields.integerIfPresent("busyArrivals", busyArrivals);
    fields.integerIfPresent("encoderBusySkips", encoderBusySkips);
    fields.integerIfPresent("sendLimitSkips", sendLimitSkips);
    fields.integerIfPresent("limiterSkips", limiterSkips);
    fields.integerIfPresent("pendingSends", pendingSends);
    fields.integerIfPresent("unchangedFrames", unchangedFrames);
    if (sound) {
        fields.object("sound", [&](ObjectFields& inner) {
            inner.integerIfPresent("packets", sound->packets);
            inner.integerIfPresent("backlogDrops", sound->backlogDrops);
            inner.integerIfPresent("timeInSilence", sound->timeInSilence);
            writePercentiles(inner, "captureToSend", sound->captureToSend);
        });
    }
    if (input) {
        fields.object("input", [&](ObjectFields& inner) {
            inner.integerIfPresent("posted", input->posted);
            inner.integerIfPresent("dropped", input->dropped);
            writePercentiles(inner, "latency", input->latency);
        });
    }
}

HealthBeat HealthBeat::read(FieldReader& reader) {
    HealthBeat body;
    body.captureRate = reader.optionalClampedInteger<std::uint32_t>("captureRate", 0, maximumRate);
    body.sentFrames = counter(reader, "sentFrames");
    body.replacedFrames = counter(reader, "replacedFrames");
    body.busyArrivals = counter(reader, "busyArrivals");
    body.encoderBusySkips = counter(reader, "encoderBusySkips");
    body.sendLimitSkips = counter(reader, "sendLimitSkips");
    body.limiterSkips = counter(reader, "limiterSkips");
    body.pendingSends = reader.optionalClampedInteger<std::uint32_t>("pendingSends", 0, maximumRate);
    body.unchangedFrames = counter(reader, "unchangedFrames");
    body.sound = reader.optionalNested("sound", [](FieldReader& inner) {
        SoundSendFigures figures;
        figures.packets = counter(inner, "packets");
        figures.backlogDrops = counter(inner, "backlogDrops");
        figures.timeInSilence = counter(inner, "timeInSilence");
        figures.captureToSend = optionalPercentiles(inner, "captureToSend");
        return figures;
    });
    body.input = reader.optionalNested("input", [](FieldReader& inner) {
        InputPostFigures figures;
        figures.posted = counter(inner, "posted");
        figures.dropped = counter(inner, "dropped");
        figures.latency = optionalPercentiles(inner, "latency");
        return figures;
    });
    return body;
}

}  // namespace ov::wire
