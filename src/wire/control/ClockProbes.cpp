/*
 * Writes and reads the two halves of a clock exchange. A probe carries a number and a send time;
 * answering copies both into the reply beside two readings of the answerer's clock, and the
 * reply's reader checks that those two are in order.
 */
#include "wire/control/ClockProbes.h"

#include <algorithm>
#include <limits>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void TimeProbe::write(ObjectFields& fields) const {
    fields.integer("probe", probe);
    fields.integer("sent", sent);
}

TimeProbe TimeProbe::read(FieldReader& reader) {
    TimeProbe body;
    body.probe = reader.integer<std::uint32_t>("probe", 0, u32Max);
    body.sent = reader.integer<std::uint64_t>("sent", 0, u64Max);
    return body;
}

TimeReply TimeReply::answering(const TimeProbe& probe, std::uint64_t received, std::uint64_t sent) noexcept {
    // With received 500 and sent 480 the reply carries 500 for both, which read accepts because it
    // refuses only a smaller "sent".
    return TimeReply{probe.probe, probe.sent, received, std::max(received, sent)};
}

void TimeReply::write(ObjectFields& fields) const {
    fields.integer("probe", probe);
    fields.integer("probeSent", probeSent);
    fields.integer("received", received);
    fields.integer("sent", sent);
}

TimeReply TimeReply::read(FieldReader& reader) {
    TimeReply body;
    body.probe = reader.integer<std::uint32_t>("probe", 0, u32Max);
    body.probeSent = reader.integer<std::uint64_t>("probeSent", 0, u64Max);
    body.received = reader.integer<std::uint64_t>("received", 0, u64Max);
    body.sent = reader.integer<std::uint64_t>("sent", 0, u64Max);
    // Only the answerer's own two times are compared; probeSent comes from the other end's clock
    // and has no order relative to them.
    if (body.sent < body.received) {
        reader.fail(FieldFault::outOfRange, "sent");
    }
    return body;
}

}  // namespace ov::wire
