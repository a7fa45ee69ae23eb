// Feeds arbitrary bytes to the JSON body parser and, when they parse, reads every
// member through the field reader's typed operations.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    try {
        const StructuredObject object = StructuredTextParser::object(std::span(data, size));
        FieldReader reader(FieldSubject::message(MessageKind::healthBeat), object);
        for (const auto& [name, value] : object.members) {
            try {
                (void)reader.optionalClampedInteger<std::int32_t>(name, -5, 5);
            } catch (const WireError&) {
            }
            try {
                (void)reader.optionalStrings(name, 4, 8);
            } catch (const WireError&) {
            }
        }
        (void)reader.ignoredFields();
    } catch (const WireError&) {
    }
    return 0;
}
