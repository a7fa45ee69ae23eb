// Seeds of the record readers that start from nothing otherwise, each written by the project's
// own writer of that record: the shared identity record (property lists of every value kind among
// them), camera lists and helper messages of both flavours, remote-link TXT records, and received
// wake calls (sender, arrival interface and packet information laid out as the system hands them
// over).

#include "SeedKit.h"

#include "camera/link/CameraLinkList.h"
#include "camera/link/HelperMessage.h"
#include "computer/remote/wire/RemoteAdvertisementRecord.h"
#include "core/account/PropertyList.h"
#include "core/identity/Uuid.h"
#include "discovery/DNSServiceTextRecord.h"
#include "ports/security/SharedIdentityRecord.h"
#include "wire/text/Base64.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

namespace ov::seeds {

namespace {

// Shared by the identity record and, with its last byte replaced, by the camera entries. It is
// dereferenced during static initialisation, so the text must be a valid UUID or the program fails
// before main.
const Uuid installation = *Uuid::fromString("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

void writeIdentitySeeds(SeedFolder& seeds) {
    const SharedIdentity identity{InstallationID(installation), ConnectionIdentitySeed{patterned(32, 11)}};
    const auto written = SharedIdentityRecord::encode(identity);
    // The record is read back and compared before it becomes a seed. The test for an empty result
    // comes first, because the second half dereferences it.
    if (!written || SharedIdentityRecord::decode(*written) != identity) {
        throw std::runtime_error("the shared identity record does not read back");
    }
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    seeds.write("shared_identity_record", "identity", text(*written));

    // A later schema with more keys, of every kind of value a property list holds, and the seed's
    // text broken into lines as other writers do.
    PropertyListDictionary nested;
    // Keys and values are separate lists matched by position, so both need the same length and
    // order: "ratio" is third here and its 0.25 third below.
    nested.keys = {"flag", "when", "ratio"};
    nested.values = {PropertyList(true), PropertyList(WallClockDate(700'000'000.0)), PropertyList(0.25)};
    // The 32 seed bytes make 44 Base64 characters. The text is split after 20 of them with a line
    // feed and a tab, so a reader has to skip white space inside the data.
    const auto seedText = wire::Base64::encode(identity.seed.bytes);
    PropertyListDictionary root;
    root.keys = {"schema", "installation", "identitySeed", "writtenBy", "history", "details", "off"};
    // Seven values for the seven keys above, in the same order. The string for "writtenBy" has an
    // ampersand, angle brackets and quotes, so the XML writer has to escape and the reader to undo
    // it.
    root.values = {PropertyList(std::int64_t{2}),
                   PropertyList(installation.uuidString()),
                   PropertyList(PropertyListData{seedText.substr(0, 20) + "\n\t" + seedText.substr(20)}),
                   PropertyList(std::string("another account & <its> \"tool\"")),
                   PropertyList(PropertyList::Array{PropertyList(std::int64_t{-7}), PropertyList(std::string("x")),
                                                    PropertyList(PropertyList::Array{})}),
                   PropertyList(std::move(nested)),
                   PropertyList(false)};
    // root is moved from here and must not be used afterwards.
    const auto later = PropertyList(std::move(root)).xml();
    // Only asks that the record decodes despite its unknown keys and broken lines; unlike the
    // first record, it is not compared with the identity.
    if (!later || !SharedIdentityRecord::decode(*later)) {
        throw std::runtime_error("the later shared identity record does not read");
    }
    seeds.write("shared_identity_record", "later_schema_every_kind", text(*later));
    // A list that is no record: an array at the top.
    seeds.write("shared_identity_record", "array_at_top",
                text(*PropertyList(PropertyList::Array{PropertyList(std::int64_t{1})}).xml()));
}

std::vector<camera::CameraLinkEntry> cameraEntries(camera::CameraLinkFlavour flavour, std::size_t count) {
    using camera::CameraLinkFormat;
    std::vector<camera::CameraLinkEntry> entries;
    for (std::size_t index = 0; index < count; ++index) {
        // Works on a copy of the UUID bytes. The last one is replaced by the index, so entries
        // differ as long as there are at most 256 of them.
        auto id = installation.bytes();
        id[15] = static_cast<std::uint8_t>(index);
        std::vector<CameraLinkFormat> formats{{1920, 1080, 30}, {1280, 720, 60}};
        // Entries at odd positions carry four formats and the others two, so a list with two or
        // more cameras has entries of different lengths.
        if (index % 2 == 1) {
            formats.push_back({640, 480, 240});
            formats.push_back({2, 2, 1});
        }
        // The first entry has an empty second text and the later ones "mic-1", "mic-2" and so on.
        // The flag is first true at index 2, so a list of two cameras has it false throughout.
        entries.push_back(camera::CameraLinkEntry::make(Uuid(id), flavour, "Camera " + std::to_string(index + 1),
                                                        index == 0 ? "" : "mic-" + std::to_string(index),
                                                        index % 3 == 2, std::move(formats)));
    }
    return entries;
}

void writeCameraSeeds(SeedFolder& seeds) {
    using namespace camera;
    for (const auto flavour : {CameraLinkFlavour::release, CameraLinkFlavour::development}) {
        // Goes in front of every seed of this flavour and has to match the flavour written inside
        // the list or message.
        const std::uint8_t lead = flavour == CameraLinkFlavour::development ? 1 : 0;
        const std::string name = flavour == CameraLinkFlavour::development ? "development" : "release";
        const auto writer = *CameraWriterToken::make(patterned(16, 21));
        // No entry, a few, and as many as a list may hold, so both ends of the count range are
        // covered.
        for (const std::size_t count : {std::size_t{0}, std::size_t{2}, CameraLinkList::maximumEntries}) {
            const CameraLinkList list{writer, 4242, cameraEntries(flavour, count)};
            seeds.write("camera_list", name + "_" + std::to_string(count) + "_cameras", joined({lead}, list.encoded()));
        }

        // Two entries are needed because the cases below refer to entries[0] and entries[1].
        const auto entries = cameraEntries(flavour, 2);
        using M = HelperMessage;
        for (const auto kind : HelperMessageKinds::allCases()) {
            // Every kind starts as a bare message, and the switch replaces the value for kinds
            // that carry fields. A new kind with fields needs its own case, or it takes the
            // default and stays bare.
            M message{M::Bare{kind}};
            switch (kind) {
            case HelperMessageKind::hello: message.value = M::Hello{writer, flavour}; break;
            case HelperMessageKind::writeList: message.value = M::WriteList{entries}; break;
            case HelperMessageKind::attachedHelper: message.value = M::AttachedHelper{1, 4242}; break;
            case HelperMessageKind::unknownSchema: message.value = M::UnknownSchema{7}; break;
            case HelperMessageKind::written:
                message.value = M::Written{{entries[0].legacyIdentifier, entries[1].legacyIdentifier}};
                break;
            case HelperMessageKind::writeFoundNoExtension: message.value = M::WriteFoundNoExtension{-3}; break;
            case HelperMessageKind::demand:
                message.value = M::Demand{entries[1].legacyIdentifier, CameraLinkDemand{2, std::uint8_t{1}}};
                break;
            case HelperMessageKind::attach: message.value = M::Attach{entries[0].legacyIdentifier}; break;
            case HelperMessageKind::frame: message.value = M::Frame{1'000'000'000, 33'333'333}; break;
            default: break;
            }
            // The name uses the kind's number, so renumbering a kind also renames its seed.
            seeds.write("camera_helper_message", name + "_" + std::to_string(static_cast<int>(kind)),
                        joined({lead}, message.encoded()));
        }
    }
}

void writeRemoteTextSeeds(SeedFolder& seeds) {
    const auto write = [&](const std::string& name, const DNSServiceTextRecord::TextEntries& entries) {
        seeds.write("remote_txt_record", name, DNSServiceTextRecord::encode(entries));
    };
    // A record with one 6-byte tag; it is used again below as the base for the seed with foreign
    // keys.
    const auto one = wire::RemoteAdvertisementRecord::make(patterned(8, 1), {patterned(6, 2)}).entries();
    std::vector<Bytes> tags;
    for (std::uint8_t index = 0; index < wire::RemoteAdvertisementRecord::maximumTags; ++index) {
        // The pattern argument changes with the index, so each tag is made from a different one.
        tags.push_back(patterned(6, static_cast<std::uint8_t>(10 + index)));
    }
    const auto full = wire::RemoteAdvertisementRecord::make(patterned(8, 3), tags).entries();
    const auto none = wire::RemoteAdvertisementRecord::make(patterned(8, 4), {}).entries();
    // The iterators rebuild the record's entries as the container type that encode takes.
    write("one_tag", {one.begin(), one.end()});
    write("ten_tags", {full.begin(), full.end()});
    write("no_tags", {none.begin(), none.end()});
    // Another service's keys beside them are read past.
    auto extra = DNSServiceTextRecord::TextEntries(one.begin(), one.end());
    extra.emplace("name", "Tower");
    write("one_tag_and_other_keys", extra);
}

/// A received wake call as the target reads it: the sender's socket address in 128 bytes, the
/// interface the socket said (0: none), then the control messages.
Bytes wakeCall(const sockaddr_storage& sender, std::uint32_t arrival, const Bytes& control) {
    Bytes out(sizeof sender);
    std::memcpy(out.data(), &sender, sizeof sender);
    Bytes index(4);
    // Copied in the machine's own byte order: on a little-endian system interface 2 is stored as
    // 02 00 00 00.
    std::memcpy(index.data(), &arrival, 4);
    append(out, index);
    // No length is written for the control messages; they run to the end of the seed.
    append(out, control);
    return out;
}

/// One control message of `level` and `type` holding `data`, laid out as the system does.
template <class Data>
Bytes controlMessage(int level, int type, const Data& data) {
    // CMSG_SPACE includes the padding after the data and CMSG_LEN does not. On 64-bit Linux an
    // in_pktinfo of 12 bytes gives a length of 28 in a space of 32, and the 4 spare bytes stay
    // zero.
    Bytes out(CMSG_SPACE(sizeof data), 0);
    cmsghdr header{};
    header.cmsg_len = CMSG_LEN(sizeof data);
    header.cmsg_level = level;
    header.cmsg_type = type;
    // The header is filled in a local and copied, because a byte buffer does not promise the
    // alignment a cmsghdr needs.
    std::memcpy(out.data(), &header, sizeof header);
    // CMSG_LEN(0) is the offset of the data, the header with its alignment.
    std::memcpy(out.data() + CMSG_LEN(0), &data, sizeof data);
    return out;
}

void writeWakeSeeds(SeedFolder& seeds) {
    const auto four = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        // Zeroed first, so the bytes beyond the shorter sockaddr_in are the same in every run.
        sockaddr_storage storage{};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        const std::uint8_t bytes[4] = {a, b, c, d};
        // The four bytes are already in network order and are copied as they stand, with no htonl.
        std::memcpy(&address.sin_addr.s_addr, bytes, 4);
        std::memcpy(&storage, &address, sizeof address);
        return storage;
    };
    const auto six = [](std::uint8_t first, std::uint8_t second, std::uint32_t scope) {
        sockaddr_storage storage{};
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(9);
        // The first two bytes decide the kind of address, such as 0xfe 0x80 for link-local; the
        // last is always 7 and the rest are zero.
        address.sin6_addr.s6_addr[0] = first;
        address.sin6_addr.s6_addr[1] = second;
        address.sin6_addr.s6_addr[15] = 7;
        address.sin6_scope_id = scope;
        std::memcpy(&storage, &address, sizeof address);
        return storage;
    };
    in_pktinfo fourInfo{};
    // Both packet informations name interface 2; the calls below agree with it, leave it as the
    // only source, or say 3 instead.
    fourInfo.ipi_ifindex = 2;
    in6_pktinfo sixInfo{};
    sixInfo.ipi6_ifindex = 2;
    const auto fourControl = controlMessage(IPPROTO_IP, IP_PKTINFO, fourInfo);
    const auto sixControl = controlMessage(IPPROTO_IPV6, IPV6_PKTINFO, sixInfo);
    seeds.write("wake_call_datagram", "ipv4_on_link", wakeCall(four(192, 0, 2, 5), 2, fourControl));
    // The arrival field is 0, so the interface can be learnt only from the control message.
    seeds.write("wake_call_datagram", "ipv4_told_only_by_packet_information",
                wakeCall(four(192, 0, 2, 6), 0, fourControl));
    seeds.write("wake_call_datagram", "ipv4_other_subnet", wakeCall(four(198, 51, 100, 7), 2, fourControl));
    seeds.write("wake_call_datagram", "ipv6_link_local", wakeCall(six(0xfe, 0x80, 2), 2, sixControl));
    // The arrival field says 3 while the packet information says 2, so the two sources disagree.
    seeds.write("wake_call_datagram", "ipv6_global", wakeCall(six(0x20, 0x01, 0), 3, sixControl));
    Bytes both = fourControl;
    // The second message starts on an aligned offset because controlMessage pads each one to
    // CMSG_SPACE; without that padding a reader stepping by CMSG_NXTHDR would look in the wrong
    // place.
    append(both, sixControl);
    seeds.write("wake_call_datagram", "ipv4_two_control_messages", wakeCall(four(192, 0, 2, 8), 3, both));
}

} // namespace

void writeRecordSeeds(SeedFolder& seeds) {
    // The four writers fill different target folders and share only constants, so their order is
    // free. An exception in one skips those after it and reaches the handler in main.
    writeIdentitySeeds(seeds);
    writeCameraSeeds(seeds);
    writeRemoteTextSeeds(seeds);
    writeWakeSeeds(seeds);
}

} // namespace ov::seeds
