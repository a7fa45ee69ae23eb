/*
 * Sends a hand-built DNS question for a TXT record over UDP and picks the raw record data out of
 * the reply. The socket comes from a helper that places it in the wanted network namespace; the
 * append helpers write the question, and a bounds-checked reader walks the answer. Each try
 * carries its own identifier, so a reply is matched to the try that asked. Failures such as an
 * unknown namespace or a truncated reply end in an empty result.
 */
#include "discovery/integration/support/TextRecordQuery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace ov::sandbox {

namespace {

constexpr std::uint16_t typeTXT = 16;
constexpr std::uint16_t classIN = 1;

/// A UDP socket that lives in another network namespace: made by a thread that enters it (only
/// that thread moves), and it stays there whoever uses it afterwards.
int socketIn(const std::string& networkNamespace) {
    int result = -1;
    std::thread maker([&] {
        const int space = ::open(networkNamespace.c_str(), O_RDONLY | O_CLOEXEC);
        if (space < 0) {
            return;
        }
        if (::setns(space, CLONE_NEWNET) == 0) {
            result = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
        ::close(space);
    });
    // The join has to come before the return: the thread writes result by reference, and -1 stays
    // in it when the open, the namespace change or the socket call fails.
    maker.join();
    return result;
}

// Writes a name in DNS wire form, each label behind its length and a zero byte at the end: "local"
// alone becomes 5, l, o, c, a, l, 0. Labels need 1 to 63 bytes, because a zero length ends the
// name and the two top bits mark a pointer.
void appendName(std::vector<std::uint8_t>& packet, const std::vector<std::string>& labels) {
    for (const auto& label : labels) {
        packet.push_back(static_cast<std::uint8_t>(label.size()));
        packet.insert(packet.end(), label.begin(), label.end());
    }
    packet.push_back(0);
}

void appendShort(std::vector<std::uint8_t>& packet, std::uint16_t value) {
    packet.push_back(static_cast<std::uint8_t>(value >> 8));
    packet.push_back(static_cast<std::uint8_t>(value & 0xff));
}

/// Reads big-endian numbers and skips names of a DNS message; every read is checked.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool skipName() {
        while (offset_ < bytes_.size()) {
            const std::uint8_t length = bytes_[offset_];
            // A compression pointer takes two bytes and ends the name here; its target need not be
            // followed to get past it.
            if ((length & 0xc0) == 0xc0) {
                offset_ += 2;
                return offset_ <= bytes_.size();
            }
            offset_ += 1 + length;
            if (length == 0) {
                return offset_ <= bytes_.size();
            }
        }
        return false;
    }
    std::optional<std::uint32_t> number(std::size_t width) {
        // The offset is compared first because skipName can leave it beyond the end, and the
        // unsigned subtraction would then wrap to a huge remainder.
        if (offset_ > bytes_.size() || bytes_.size() - offset_ < width) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = value << 8 | bytes_[offset_++];
        }
        return value;
    }
    std::optional<std::vector<std::uint8_t>> take(std::size_t count) {
        if (offset_ > bytes_.size() || bytes_.size() - offset_ < count) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> taken(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                                        bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
        offset_ += count;
        return taken;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t offset_ = 0;
};

// Gives the data of the first TXT answer, or none when the identifier differs, the response bit
// (0x8000) is clear or a field runs past the end.
std::optional<std::vector<std::uint8_t>> textRecordIn(const std::vector<std::uint8_t>& response,
                                                      std::uint16_t id) {
    Reader reader(response);
    const auto answerID = reader.number(2);
    const auto flags = reader.number(2);
    const auto questions = reader.number(2);
    const auto answers = reader.number(2);
    if (!answerID || *answerID != id || !flags || !(*flags & 0x8000) || !questions || !answers ||
        !reader.number(4)) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < *questions; ++i) {
        if (!reader.skipName() || !reader.number(4)) {
            return std::nullopt;
        }
    }
    for (std::uint32_t i = 0; i < *answers; ++i) {
        const bool named = reader.skipName();
        const auto type = reader.number(2);
        const auto recordClass = reader.number(2);
        const auto ttl = reader.number(4);
        const auto length = reader.number(2);
        if (!named || !type || !recordClass || !ttl || !length) {
            return std::nullopt;
        }
        // Taken for other record types too, since this is what moves the reader on to the next
        // answer.
        auto data = reader.take(*length);
        if (!data) {
            return std::nullopt;
        }
        if (*type == typeTXT) {
            return data;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> queryTextRecord(const std::string& networkNamespace,
                                                         const std::string& responderAddress,
                                                         const std::string& instance, const std::string& type) {
    const int fd = socketIn(networkNamespace);
    if (fd < 0) {
        return std::nullopt;
    }
    // Without a limit a lost datagram would block recv for good; over five tries the waiting adds
    // up to about five seconds.
    timeval wait{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in responder{};
    responder.sin_family = AF_INET;
    responder.sin_port = htons(5353);
    ::inet_pton(AF_INET, responderAddress.c_str(), &responder.sin_addr);

    std::vector<std::string> labels{instance};
    // The instance stays one label even if it contains dots, while the type is cut at its first
    // dot: "_x._udp" gives "_x" and "_udp".
    const auto dot = type.find('.');
    labels.push_back(type.substr(0, dot));
    labels.push_back(type.substr(dot + 1));
    labels.push_back("local");

    std::optional<std::vector<std::uint8_t>> record;
    // A late reply to try 1 that is read during try 2 fails the identifier check, uses up that
    // try, and try 3 follows.
    for (std::uint16_t attempt = 1; attempt <= 5 && !record; ++attempt) {
        std::vector<std::uint8_t> query;
        appendShort(query, attempt);  // identifier
        appendShort(query, 0);        // a standard query
        appendShort(query, 1);        // one question
        appendShort(query, 0);
        appendShort(query, 0);
        appendShort(query, 0);
        appendName(query, labels);
        appendShort(query, typeTXT);
        appendShort(query, classIN);
        if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&responder),
                     sizeof responder) < 0) {
            continue;
        }
        std::vector<std::uint8_t> response(9000);
        const ssize_t got = ::recv(fd, response.data(), response.size(), 0);
        if (got > 0) {
            response.resize(static_cast<std::size_t>(got));
            record = textRecordIn(response, attempt);
        }
    }
    ::close(fd);
    return record;
}

} // namespace ov::sandbox
