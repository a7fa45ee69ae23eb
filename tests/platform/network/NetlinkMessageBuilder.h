/*
 * Builds batches of netlink messages in memory with libmnl, for tests that feed them to the
 * readers. Calls chain: message() opens a message, the put functions append attributes to it, and
 * done() adds the end marker. libmnl writes into the buffer without checking its size, so each
 * step first makes room and then cuts the buffer back to the message's length.
 */
#pragma once

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ov::testing {

/// Netlink messages as the kernel lays them out, appended to one batch, so the readers can be fed
/// replies of any shape without a kernel.
class NetlinkBatch {
public:
    /// Starts a message of `type` with the fixed header `header`; attributes follow with `put`.
    template <class Header>
    NetlinkBatch& message(std::uint16_t type, const Header& header) {
        const std::size_t at = bytes_.size();
        // Room for one whole message: header and attributes together must stay within these 8192
        // bytes.
        bytes_.resize(at + 8192);
        current_ = mnl_nlmsg_put_header(bytes_.data() + at);
        current_->nlmsg_type = type;
        auto* fixed = mnl_nlmsg_put_extra_header(current_, sizeof(Header));
        std::memcpy(fixed, &header, sizeof header);
        // Kept as an offset because growing the vector can move its storage; current_ is worked
        // out from it again each time.
        start_ = at;
        trim();
        return *this;
    }
    // Needs an open message, and data must not point into this batch, since reopen() may
    // reallocate it.
    NetlinkBatch& put(std::uint16_t type, const void* data, std::size_t size) {
        reopen();
        mnl_attr_put(current_, type, size, data);
        trim();
        return *this;
    }
    NetlinkBatch& putText(std::uint16_t type, const std::string& text) {
        reopen();
        // Writes the terminating zero too, as the kernel does for names.
        mnl_attr_put_strz(current_, type, text.c_str());
        trim();
        return *this;
    }
    NetlinkBatch& putU32(std::uint16_t type, std::uint32_t value) { return put(type, &value, sizeof value); }
    NetlinkBatch& putBytes(std::uint16_t type, const std::vector<std::uint8_t>& data) {
        return put(type, data.data(), data.size());
    }
    /// A nest holding one text attribute (a link's kind).
    NetlinkBatch& putNestedText(std::uint16_t nest, std::uint16_t type, const std::string& text) {
        reopen();
        // opened points into the buffer, so the nest is started, filled and closed without a
        // resize in between. Closing it writes the final length.
        auto* opened = mnl_attr_nest_start(current_, nest);
        mnl_attr_put_strz(current_, type, text.c_str());
        mnl_attr_nest_end(current_, opened);
        trim();
        return *this;
    }
    NetlinkBatch& done() {
        nlmsghdr end{};
        end.nlmsg_len = sizeof end;
        end.nlmsg_type = NLMSG_DONE;
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&end);
        bytes_.insert(bytes_.end(), raw, raw + sizeof end);
        // No attribute can follow the end marker; message() must come first.
        current_ = nullptr;
        return *this;
    }

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }

private:
    void reopen() {
        const std::size_t length = current_->nlmsg_len;
        bytes_.resize(start_ + 8192);
        current_ = reinterpret_cast<nlmsghdr*>(bytes_.data() + start_);
        current_->nlmsg_len = static_cast<std::uint32_t>(length);
    }
    void trim() {
        const std::size_t length = current_->nlmsg_len;
        // Rounds up to 4 bytes so that the next message starts aligned.
        bytes_.resize(start_ + MNL_ALIGN(length));
        current_ = reinterpret_cast<nlmsghdr*>(bytes_.data() + start_);
    }

    std::vector<std::uint8_t> bytes_;
    nlmsghdr* current_ = nullptr;
    std::size_t start_ = 0;
};

} // namespace ov::testing
