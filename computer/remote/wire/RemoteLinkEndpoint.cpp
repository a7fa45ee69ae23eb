/*
 * Reads and writes a socket address as a family byte, the raw address and a little-endian port,
 * and maps raw bytes to candidate kinds and close codes. The family is not stored: the address
 * length stands for it, which is why the constructor admits only 4 or 16 bytes.
 */
#include "computer/remote/wire/RemoteLinkEndpoint.h"

#include "computer/remote/wire/ByteCursor.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {
constexpr std::uint8_t familyIPv4 = 4;
constexpr std::uint8_t familyIPv6 = 6;
constexpr std::size_t ipv4Length = 4;
constexpr std::size_t ipv6Length = 16;
}  // namespace

RemoteLinkEndpoint::RemoteLinkEndpoint(std::vector<std::uint8_t> address, std::uint16_t port)
    : address_(std::move(address)), port_(port) {
    if (address_.size() != ipv4Length && address_.size() != ipv6Length) {
        throw WireError::invalidRemoteLink(
            RemoteLinkFault{RemoteLinkFault::Case::fieldLength, static_cast<std::int64_t>(address_.size())});
    }
}

RemoteLinkEndpoint RemoteLinkEndpoint::read(ByteCursor& cursor) {
    const std::uint8_t family = cursor.byte();
    // Judged before the address is read, because the family decides how many bytes to take.
    if (family != familyIPv4 && family != familyIPv6) {
        throw WireError::invalidRemoteLink(RemoteLinkFault{RemoteLinkFault::Case::addressFamily, family});
    }
    auto address = cursor.bytes(family == familyIPv4 ? ipv4Length : ipv6Length);
    const std::uint16_t port = cursor.uint16();
    return RemoteLinkEndpoint(std::move(address), port);
}

void RemoteLinkEndpoint::append(std::vector<std::uint8_t>& out) const {
    out.push_back(address_.size() == ipv4Length ? familyIPv4 : familyIPv6);
    out.insert(out.end(), address_.begin(), address_.end());
    // Low byte first, matching the cursor's uint16(): port 8080 (0x1F90) is written as 90 1F.
    out.push_back(static_cast<std::uint8_t>(port_ & 0xFF));
    out.push_back(static_cast<std::uint8_t>(port_ >> 8));
}

std::optional<RemoteLinkCandidateKind> remoteLinkCandidateKind(std::uint8_t raw) noexcept {
    // The range is tested first because the cast itself would accept any byte; 0 and 4 give none.
    if (raw >= 1 && raw <= 3) {
        return static_cast<RemoteLinkCandidateKind>(raw);
    }
    return std::nullopt;
}

std::optional<RemoteLinkCloseCode> remoteLinkCloseCode(std::uint8_t raw) noexcept {
    if (raw >= 1 && raw <= 10) {
        return static_cast<RemoteLinkCloseCode>(raw);
    }
    return std::nullopt;
}

}  // namespace ov::wire
