#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

enum class WireFilesSharing : std::uint8_t { on, off };

template <>
struct WireTokenTable<WireFilesSharing> {
    using E = WireFilesSharing;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::on, "on"}, {E::off, "off"}}};
};

/// The display tells the computer, on the control channel, whether it shares files at all.
/// An unrecognised token reads as `off` (and is reported as ignored): sharing is never
/// assumed from a value this side does not know.
struct FilesSharingState {
    static constexpr MessageKind kind = MessageKind::filesSharingState;

    WireFilesSharing sharing = WireFilesSharing::off;

    void write(ObjectFields& fields) const;
    static FilesSharingState read(FieldReader& reader);

    friend bool operator==(const FilesSharingState&, const FilesSharingState&) = default;
};

}  // namespace ov::wire
