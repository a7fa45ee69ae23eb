#include "wire/control/PointerMessages.h"

#include "wire/control/InputReading.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

WirePointerSample::WirePointerSample(WirePointerPhase phase, std::optional<WirePointerButton> button,
                                     WirePicturePoint point, MonotonicInstant time)
    : phase(phase), button(button), point(point), time(time) {
    switch (phase) {
        case WirePointerPhase::press:
        case WirePointerPhase::release:
            if (!this->button) {
                this->button = WirePointerButton::primary;
            }
            break;
        case WirePointerPhase::move: this->button.reset(); break;
        case WirePointerPhase::cancel: break;
    }
}

void WirePointerSample::write(ObjectFields& fields) const {
    fields.token("phase", phase);
    fields.tokenIfPresent("button", button);
    point.write(fields);
    fields.integer("time", time.nanoseconds());
}

WirePointerSample WirePointerSample::read(FieldReader& reader) {
    WirePointerSample sample;
    sample.phase = reader.token<WirePointerPhase>("phase");
    sample.button = reader.optionalTokenRefusingUnknown<WirePointerButton>("button");
    if ((sample.phase == WirePointerPhase::press || sample.phase == WirePointerPhase::release) && !sample.button) {
        reader.fail(FieldFault::missing, "button");
    }
    sample.point = WirePicturePoint::read(reader);
    sample.time = requiredSampleTime(reader);
    if (sample.phase == WirePointerPhase::move) {
        // Read and checked above, so it is not reported as ignored; a move has no button.
        sample.button.reset();
    }
    return sample;
}

void PointerEvents::write(ObjectFields& fields) const {
    writeBatch(fields, kind, samples, [](ObjectFields& inner, const WirePointerSample& s) { s.write(inner); });
}

PointerEvents PointerEvents::read(FieldReader& reader) {
    return {reader.samples<WirePointerSample>(
        [](FieldReader& inner) { return std::optional<WirePointerSample>(WirePointerSample::read(inner)); })};
}

WirePenSample::WirePenSample(WirePenPhase phase, WirePicturePoint point, MonotonicInstant time,
                             std::optional<WireStylus> stylus, std::optional<WirePenTool> tool)
    : phase(phase), point(point), time(time) {
    this->stylus = hasStylus(phase) ? std::optional<WireStylus>(stylus.value_or(WireStylus::resting())) : std::nullopt;
    this->tool = phase == WirePenPhase::enter ? std::optional<WirePenTool>(tool.value_or(WirePenTool::pen)) : std::nullopt;
}

void WirePenSample::write(ObjectFields& fields) const {
    fields.token("phase", phase);
    point.write(fields);
    fields.integer("time", time.nanoseconds());
    if (stylus) {
        fields.integer("pressure", stylus->pressureMillionths);
        fields.integer("altitude", stylus->altitudeMicroradians);
        fields.integer("azimuth", stylus->azimuthMicroradians);
        fields.integer("roll", stylus->rollMicroradians);
    }
    fields.tokenIfPresent("tool", tool);
}

WirePenSample WirePenSample::read(FieldReader& reader) {
    WirePenSample sample;
    sample.phase = reader.token<WirePenPhase>("phase");
    sample.point = WirePicturePoint::read(reader);
    sample.time = requiredSampleTime(reader);
    sample.stylus.reset();
    if (hasStylus(sample.phase)) {
        constexpr auto rest = WireStylus::resting();
        constexpr auto fractions = TouchInputUnits::fractions;
        WireStylus stylus;
        stylus.pressureMillionths = reader.optionalClampedInteger<std::uint32_t>("pressure", fractions.lower, fractions.upper)
                                        .value_or(rest.pressureMillionths);
        stylus.altitudeMicroradians =
            reader.optionalClampedInteger<std::int32_t>("altitude", WireStylus::altitudes.lower, WireStylus::altitudes.upper)
                .value_or(rest.altitudeMicroradians);
        stylus.azimuthMicroradians =
            reader.optionalClampedInteger<std::int32_t>("azimuth", WireStylus::turns.lower, WireStylus::turns.upper)
                .value_or(rest.azimuthMicroradians);
        stylus.rollMicroradians =
            reader.optionalClampedInteger<std::int32_t>("roll", WireStylus::turns.lower, WireStylus::turns.upper)
                .value_or(rest.rollMicroradians);
        sample.stylus = stylus;
    } else if (sample.phase == WirePenPhase::enter) {
        sample.tool = reader.token<WirePenTool>("tool");
    }
    return sample;
}

void PenEvents::write(ObjectFields& fields) const {
    writeBatch(fields, kind, samples, [](ObjectFields& inner, const WirePenSample& s) { s.write(inner); });
}

PenEvents PenEvents::read(FieldReader& reader) {
    return {reader.samples<WirePenSample>(
        [](FieldReader& inner) { return std::optional<WirePenSample>(WirePenSample::read(inner)); })};
}

void Scroll::write(ObjectFields& fields) const {
    fields.token("phase", phase);
    fields.token("momentum", momentum);
    fields.integer("dx", dxMillionths);
    fields.integer("dy", dyMillionths);
    if (origin) {
        origin->write(fields);
    }
    fields.integer("time", time.nanoseconds());
}

Scroll Scroll::read(FieldReader& reader) {
    Scroll scroll;
    scroll.phase = reader.token<WireGesturePhase>("phase");
    scroll.momentum = reader.token<WireMomentumPhase>("momentum");
    scroll.dxMillionths = requiredClamped(reader, "dx", TouchInputUnits::signedFractions);
    scroll.dyMillionths = requiredClamped(reader, "dy", TouchInputUnits::signedFractions);
    scroll.origin = WirePicturePoint::readIfPresent(reader);
    scroll.time = requiredSampleTime(reader);
    return scroll;
}

void Magnify::write(ObjectFields& fields) const {
    fields.token("phase", phase);
    fields.integer("delta", deltaMillionths);
    if (centre) {
        centre->write(fields);
    }
    fields.integer("time", time.nanoseconds());
}

Magnify Magnify::read(FieldReader& reader) {
    Magnify magnify;
    magnify.phase = reader.token<WireGesturePhase>("phase");
    magnify.deltaMillionths = requiredClamped(reader, "delta", TouchInputUnits::signedFractions);
    magnify.centre = WirePicturePoint::readIfPresent(reader);
    magnify.time = requiredSampleTime(reader);
    return magnify;
}

}  // namespace ov::wire
