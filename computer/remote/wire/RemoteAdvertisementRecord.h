#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

/// The TXT record of the remote-device datagram link's service: a format version, an 8-byte salt
/// and up to ten 6-byte tags, each written as lower-case hexadecimal. Salt and tags are opaque
/// here. Reading gives nothing for a record with any part missing or malformed, so a browser never
/// acts on half a record.
struct RemoteAdvertisementRecord {
    using Entries = std::map<std::string, std::string, std::less<>>;
    using Tag = std::array<std::uint8_t, 6>;

    static constexpr std::string_view serviceType = "_ovremote._udp";
    static constexpr int instanceNameLength = 8;
    static constexpr std::string_view versionKey = "v";
    static constexpr int version = 1;
    static constexpr std::string_view saltKey = "s";
    static constexpr std::string_view tagsKey = "t";
    static constexpr std::size_t saltLength = 8;
    static constexpr std::size_t tagLength = 6;
    static constexpr std::size_t maximumTags = 10;

    /// Throws `WireError::invalidRemoteLink` with the field-length fault for a salt that is not 8
    /// bytes, more than 10 tags or a tag that is not 6 bytes, checked in that order.
    static RemoteAdvertisementRecord make(const std::vector<std::uint8_t>& salt,
                                          const std::vector<std::vector<std::uint8_t>>& tags);
    static std::optional<RemoteAdvertisementRecord> read(const Entries& entries);

    const std::array<std::uint8_t, 8>& salt() const noexcept { return salt_; }
    const std::vector<Tag>& tags() const noexcept { return tags_; }
    Entries entries() const;

    friend bool operator==(const RemoteAdvertisementRecord&, const RemoteAdvertisementRecord&) = default;

private:
    RemoteAdvertisementRecord() = default;
    std::array<std::uint8_t, 8> salt_{};
    std::vector<Tag> tags_;
};

}  // namespace ov::wire
