/*
 * Converts a health beat to and from its wire fields. Both directions go through the same field
 * names, with the sound and input figures in nested objects of their own, so a name changed in
 * write must change in read as well. Limits are applied on reading only: write passes the figures
 * on as they are held.
 */
#include "wire/control/HealthBeat.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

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
    // The object is written whenever the figures struct is present, even if none of its members
    // is. That keeps "sound reported, nothing measured" apart from "no sound report".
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
    // A stated rate of 1500 is held as 1000. Since write does not clamp, such a beat does not
    // compare equal to the one that was sent.
    body.captureRate = reader.optionalClampedInteger<std::uint32_t>("captureRate", 0, maximumRate);
    body.sentFrames = reader.optionalCount("sentFrames");
    body.replacedFrames = reader.optionalCount("replacedFrames");
    body.busyArrivals = reader.optionalCount("busyArrivals");
    body.encoderBusySkips = reader.optionalCount("encoderBusySkips");
    body.sendLimitSkips = reader.optionalCount("sendLimitSkips");
    body.limiterSkips = reader.optionalCount("limiterSkips");
    // This is a count, not a rate, but it shares the 0 to 1000 bound, so a backlog of 4000 reads
    // as 1000.
    body.pendingSends = reader.optionalClampedInteger<std::uint32_t>("pendingSends", 0, maximumRate);
    body.unchangedFrames = reader.optionalCount("unchangedFrames");
    body.sound = reader.optionalNested("sound", [](FieldReader& inner) {
        SoundSendFigures figures;
        figures.packets = inner.optionalCount("packets");
        figures.backlogDrops = inner.optionalCount("backlogDrops");
        figures.timeInSilence = inner.optionalCount("timeInSilence");
        // The percentiles are looked up through the inner reader, so their name is relative to the
        // "sound" object and not to the whole beat.
        figures.captureToSend = optionalPercentiles(inner, "captureToSend");
        return figures;
    });
    body.input = reader.optionalNested("input", [](FieldReader& inner) {
        InputPostFigures figures;
        figures.posted = inner.optionalCount("posted");
        figures.dropped = inner.optionalCount("dropped");
        figures.latency = optionalPercentiles(inner, "latency");
        return figures;
    });
    return body;
}

}  // namespace ov::wire
