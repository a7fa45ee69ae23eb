/*
 * Converts the four colour tags to and from a nested object under a caller-chosen key. Writing
 * emits the members in a fixed order; reading fetches each through one helper, so a missing member
 * ends the read with an error instead of leaving its default in place.
 */
#include "wire/media/WireColourTags.h"

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void writeColourTags(ObjectFields& fields, std::string_view key, const WireColourTags& tags) {
    fields.object(key, [&](ObjectFields& inner) {
        inner.token("primaries", tags.primaries);
        inner.token("transfer", tags.transfer);
        inner.token("matrix", tags.matrix);
        inner.token("chromaLocation", tags.chromaLocation);
    });
}

namespace {

// An empty result means the member is absent, which differs from a token outside the table: that
// one takes the `unrecognised` fallback.
template <class E>
E requiredTag(FieldReader& reader, std::string_view name) {
    const auto value = reader.optionalToken<E>(name, E::unrecognised);
    if (!value) {
        reader.fail(FieldFault::missing, name);
    }
    return *value;
}

}  // namespace

WireColourTags readColourTags(FieldReader& reader, std::string_view key) {
    return reader.nested(key, [](FieldReader& inner) {
        WireColourTags tags;
        tags.primaries = requiredTag<WireColourPrimaries>(inner, "primaries");
        tags.transfer = requiredTag<WireTransferFunction>(inner, "transfer");
        tags.matrix = requiredTag<WireYCbCrMatrix>(inner, "matrix");
        tags.chromaLocation = requiredTag<WireChromaLocation>(inner, "chromaLocation");
        return tags;
    });
}

}  // namespace ov::wire
