#pragma once

#include "camera/link/CameraLeaseTable.h"
#include "camera/link/CameraLinkList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::camera {

enum class HelperSession { control, sink };
enum class HelperDirection { toHelper, toApp };

/// The kinds of messages between the program and a virtual camera's helper, by their codes.
enum class HelperMessageKind : std::uint16_t {
    hello = 1, writeList = 2, retire = 3,
    attachedHelper = 11, noExtension = 12, unknownSchema = 13, written = 14, writeFoundNoExtension = 15, retiring = 16,
    demand = 21, extensionGone = 22,
    attach = 31, start = 32, stop = 33, frame = 34,
    attachedCamera = 41, notFound = 42, done = 43, enqueued = 44, skipped = 45,
    lost = 51,
};

struct HelperMessageKinds {
    static constexpr std::uint16_t contractVersion = 1;
    static const std::vector<HelperMessageKind>& allCases();
    /// None for a code outside the table.
    static std::optional<HelperMessageKind> fromCode(std::uint16_t code) noexcept;
    static HelperSession session(HelperMessageKind kind) noexcept;
    static HelperDirection direction(HelperMessageKind kind) noexcept;
    static bool isReply(HelperMessageKind kind) noexcept;
};

/// One helper message: a contract version, a kind code and the kind's payload, little-endian.
struct HelperMessage {
    struct Hello {
        CameraWriterToken writer;
        CameraLinkFlavour flavour = CameraLinkFlavour::release;
        bool operator==(const Hello&) const = default;
    };
    struct WriteList {
        std::vector<CameraLinkEntry> entries;
        bool operator==(const WriteList&) const = default;
    };
    struct AttachedHelper {
        std::uint16_t schemaVersion = 0;
        std::int32_t processIdentifier = 0;
        bool operator==(const AttachedHelper&) const = default;
    };
    struct UnknownSchema {
        std::uint16_t schemaVersion = 0;
        bool operator==(const UnknownSchema&) const = default;
    };
    struct Written {
        std::vector<std::string> legacyIdentifiers;
        bool operator==(const Written&) const = default;
    };
    struct WriteFoundNoExtension {
        std::int32_t status = 0;
        bool operator==(const WriteFoundNoExtension&) const = default;
    };
    struct Demand {
        std::string legacyIdentifier;
        CameraLinkDemand demand;
        bool operator==(const Demand&) const = default;
    };
    struct Attach {
        std::string legacyIdentifier;
        bool operator==(const Attach&) const = default;
    };
    struct Frame {
        std::uint64_t presentationTime = 0;
        std::uint64_t duration = 0;
        bool operator==(const Frame&) const = default;
    };
    /// A kind without payload (encoding one of the other kinds this way is a programming error).
    struct Bare {
        HelperMessageKind kind = HelperMessageKind::retire;
        bool operator==(const Bare&) const = default;
    };

    std::variant<Hello, WriteList, AttachedHelper, UnknownSchema, Written, WriteFoundNoExtension, Demand, Attach, Frame, Bare>
        value;

    HelperMessageKind kind() const noexcept;
    /// Throws `CameraLinkError`; no bytes on failure.
    std::vector<std::uint8_t> encoded() const;
    /// Throws `CameraLinkError` at the first failure.
    static HelperMessage decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour);
    /// Also throws `unexpectedKind(code)` for a kind of another session or direction.
    static HelperMessage decode(std::span<const std::uint8_t> bytes, CameraLinkFlavour flavour, HelperSession session,
                                HelperDirection direction);

    bool operator==(const HelperMessage&) const = default;
};

} // namespace ov::camera
