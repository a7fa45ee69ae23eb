#include "discovery/AvahiServiceRegistrar.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace ov {

struct AvahiServiceRegistrar::Entry {
    AvahiServiceRegistrar* owner = nullptr;
    std::uint64_t number = 0;
    AvahiEntryGroup* group = nullptr;
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    AvahiIfIndex interfaceIndex = AVAHI_IF_UNSPEC;
    AvahiStringList* text = nullptr;

    ~Entry() {
        if (group != nullptr) {
            avahi_entry_group_free(group);
        }
        avahi_string_list_free(text);
    }
};

namespace {

/// The TXT bytes as Avahi's list of strings, which holds them last string first; zero-length
/// strings are left out, and an empty list is written by the daemon as the single zero byte.
AvahiStringList* stringList(const std::vector<std::uint8_t>& bytes) {
    AvahiStringList* list = nullptr;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t length = bytes[offset];
        if (length > bytes.size() - offset - 1) {
            break;
        }
        if (length > 0) {
            list = avahi_string_list_add_arbitrary(list, bytes.data() + offset + 1, length);
        }
        offset += 1 + length;
    }
    return list;
}

/// How many other names a registration tries after local name conflicts before it gives up.
constexpr int alternativeNameLimit = 100;

/// Adds the service and commits it. A name that another registration of this computer holds is
/// refused at once; like a registration on another computer's name (reported later through the
/// group's collision state), it takes the next alternative name, as the daemon's own renaming does.
int addService(AvahiServiceRegistrar::Entry& entry) {
    for (int attempt = 0;; ++attempt) {
        const int error = avahi_entry_group_add_service_strlst(entry.group, entry.interfaceIndex, AVAHI_PROTO_UNSPEC,
                                                               AvahiPublishFlags{}, entry.name.c_str(),
                                                               entry.type.c_str(), nullptr, nullptr, entry.port,
                                                               entry.text);
        if (error == AVAHI_ERR_COLLISION && attempt < alternativeNameLimit) {
            char* alternative = avahi_alternative_service_name(entry.name.c_str());
            entry.name = alternative;
            avahi_free(alternative);
            continue;
        }
        if (error != AVAHI_OK) {
            return error;
        }
        return avahi_entry_group_commit(entry.group);
    }
}

} // namespace

struct AvahiCallbacks {
    static void group(AvahiEntryGroup* group, AvahiEntryGroupState state, void* context) {
        auto* entry = static_cast<AvahiServiceRegistrar::Entry*>(context);
        auto* self = entry->owner;
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->reply({entry->number, DNSReplyFlags{DNSReplyFlags::add}, DNSServiceOutcome::success(), entry->name});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION: {
            // Another host holds the name: take the next one the daemon would choose, as a
            // registration without the no-rename flag does by itself.
            char* alternative = avahi_alternative_service_name(entry->name.c_str());
            entry->name = alternative;
            avahi_free(alternative);
            avahi_entry_group_reset(group);
            const int error = addService(*entry);
            if (error != AVAHI_OK) {
                self->reply({entry->number, DNSReplyFlags{}, DNSServiceOutcome::fromAvahiError(error), std::nullopt});
            }
            break;
        }
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->reply({entry->number, DNSReplyFlags{},
                         DNSServiceOutcome::fromAvahiError(avahi_client_errno(avahi_entry_group_get_client(group))),
                         std::nullopt});
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }
};

AvahiServiceRegistrar::AvahiServiceRegistrar()
    : loop_("Orvane.Discovery.Advertiser", [this](AvahiClientLoop::Change) {
          // The daemon went away, or is establishing its host name again (after a conflict, or when
          // it came back); registrations made before point at a host name that may be gone. Drop
          // them and let their owners register again once the daemon runs.
          dropEntries();
      }) {}

void AvahiServiceRegistrar::dropEntries() {
    // Their groups go now, while the client that owns them still exists.
    for (const auto& [number, entry] : entries_) {
        reply({number, DNSReplyFlags{}, DNSServiceOutcome::daemonUnavailable(), std::nullopt});
    }
    entries_.clear();
}

AvahiServiceRegistrar::~AvahiServiceRegistrar() {
    loop_.stop();
    entries_.clear();
}

void AvahiServiceRegistrar::setReplyHandler(ReplyHandler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void AvahiServiceRegistrar::reply(RegistrationReply reply) {
    ReplyHandler handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    if (handler) {
        handler(std::move(reply));
    }
}

DNSServiceOutcome AvahiServiceRegistrar::registerService(std::uint64_t number, const DNSServiceType& type,
                                                         const ServiceRegistration& registration,
                                                         std::uint32_t interfaceIndex) {
    if (!loop_.isUsable()) {
        return DNSServiceOutcome::daemonUnavailable();
    }
    auto lock = loop_.lock();
    AvahiClient* client = loop_.runningClient();
    if (client == nullptr) {
        return DNSServiceOutcome::daemonUnavailable();
    }
    auto entry = std::make_unique<Entry>();
    entry->owner = this;
    entry->number = number;
    entry->name = registration.name;
    entry->type = type.rawValue();
    entry->port = registration.port;
    entry->interfaceIndex = interfaceIndex == 0 ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(interfaceIndex);
    entry->text = stringList(registration.textRecord);
    entry->group = avahi_entry_group_new(client, &AvahiCallbacks::group, entry.get());
    if (entry->group == nullptr) {
        return DNSServiceOutcome::fromAvahiError(avahi_client_errno(client));
    }
    const int error = addService(*entry);
    if (error != AVAHI_OK) {
        return DNSServiceOutcome::fromAvahiError(error);
    }
    entries_[number] = std::move(entry);
    return DNSServiceOutcome::success();
}

DNSServiceOutcome AvahiServiceRegistrar::updateTextRecord(std::uint64_t number,
                                                          const std::vector<std::uint8_t>& textRecord) {
    if (!loop_.isUsable()) {
        return DNSServiceOutcome::daemonUnavailable();
    }
    auto lock = loop_.lock();
    const auto found = entries_.find(number);
    if (found == entries_.end()) {
        return DNSServiceOutcome::failed(AVAHI_ERR_INVALID_OBJECT);
    }
    Entry& entry = *found->second;
    AvahiStringList* text = stringList(textRecord);
    const int error = avahi_entry_group_update_service_txt_strlst(entry.group, entry.interfaceIndex,
                                                                  AVAHI_PROTO_UNSPEC, AvahiPublishFlags{},
                                                                  entry.name.c_str(), entry.type.c_str(), nullptr, text);
    if (error != AVAHI_OK) {
        avahi_string_list_free(text);
        return DNSServiceOutcome::fromAvahiError(error);
    }
    // Kept for a re-registration after a name conflict.
    avahi_string_list_free(entry.text);
    entry.text = text;
    return DNSServiceOutcome::success();
}

void AvahiServiceRegistrar::remove(std::uint64_t number) {
    if (!loop_.isUsable()) {
        return;
    }
    auto lock = loop_.lock();
    entries_.erase(number);
}

} // namespace ov
