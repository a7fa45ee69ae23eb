#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class FieldReader;
class ObjectFields;

enum class WireFileRootKind : std::uint8_t { home, disk };

template <>
struct WireTokenTable<WireFileRootKind> {
    using E = WireFileRootKind;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::home, "home"}, {E::disk, "disk"}}};
};

/// One shared volume; its `id` is the `root` of every address below it.
struct FileRoot {
    std::uint32_t id = 0;
    WireFileRootKind kind = WireFileRootKind::home;
    /// The volume's display name; a valid item name.
    std::string name;
    std::uint64_t capacity = 0;
    std::uint64_t available = 0;
    bool readOnly = false;

    friend bool operator==(const FileRoot&, const FileRoot&) = default;
};

/// Whether the display shares its files with this computer, and if so which roots under
/// which arrangement (`epoch`, never 0; change notes carry the epoch they belong to).
struct FilesAccessState {
    static constexpr MessageKind kind = MessageKind::filesAccess;

    struct Allowed {
        std::uint32_t epoch = 0;
        /// 1 to 32 roots.
        std::vector<FileRoot> roots;
        friend bool operator==(const Allowed&, const Allowed&) = default;
    };
    struct AwaitingApproval {
        friend bool operator==(const AwaitingApproval&, const AwaitingApproval&) = default;
    };
    struct Denied {
        friend bool operator==(const Denied&, const Denied&) = default;
    };
    struct NotShared {
        friend bool operator==(const NotShared&, const NotShared&) = default;
    };

    std::variant<Allowed, AwaitingApproval, Denied, NotShared> state;

    static FilesAccessState allowed(std::uint32_t epoch, std::vector<FileRoot> roots) {
        return {Allowed{epoch, std::move(roots)}};
    }
    static FilesAccessState awaitingApproval() { return {AwaitingApproval{}}; }
    static FilesAccessState denied() { return {Denied{}}; }
    static FilesAccessState notShared() { return {NotShared{}}; }

    /// Throws what the reader would throw for a value it refuses, before writing anything.
    void write(ObjectFields& fields) const;
    static FilesAccessState read(FieldReader& reader);

    friend bool operator==(const FilesAccessState&, const FilesAccessState&) = default;
};

}  // namespace ov::wire
