#pragma once

#include "computer/remote/ports/PairingRecords.h"
#include "computer/remote/ports/RemoteLink.h"
#include "core/identity/Identifier.h"
#include "core/peer/RemoteBytes.h"
#include "core/time/WallClockDate.h"
#include "ports/link/RemoteConfiguration.h"
#include "ports/system/HardwareIdentifier.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ov {

/// The machine-wide remote-access record of a computer: the account that owns the set-up, the
/// hardware it belongs to, the computer's remote identity, its paired devices and the service
/// configuration. Stored as a stamped JSON document; `decode` refuses a newer format.
struct RemoteRecord {
    static constexpr std::int64_t currentFormat = 2;

    std::int64_t format = currentFormat;
    /// The numeric user identifier of the account that owns the remote-access set-up.
    std::uint32_t ownerUserID = 0;
    HardwareIdentifier hardware{""};
    RemoteComputerIdentity identity;
    std::vector<PairedDevice> devices;
    RemoteConfiguration configuration;
    bool keepsAwake = false;

    static RemoteRecord make(std::uint32_t ownerUserID, HardwareIdentifier hardware, RemoteComputerIdentity identity,
                             std::vector<PairedDevice> devices, RemoteConfiguration configuration, bool keepsAwake);

    /// None when the stamp is unreadable, names a format above 2, or the document does not decode.
    static std::optional<RemoteRecord> decode(std::span<const std::uint8_t> bytes);
    /// Compact JSON with sorted keys; none when it cannot be encoded.
    std::optional<std::vector<std::uint8_t>> encoded() const;

    friend bool operator==(const RemoteRecord&, const RemoteRecord&) = default;
};

void to_json(nlohmann::json& json, const RemoteRecord& value);
void from_json(const nlohmann::json& json, RemoteRecord& value);

/// One served remote session as the report keeps it: the analytics summaries of its start and of
/// its end, each a JSON object in the analytics vocabulary's coding. They stay objects here, read
/// and written unchanged, so the report never depends on the summaries' own types.
struct RemoteReportedSession {
    nlohmann::json start = nlohmann::json::object();
    nlohmann::json end = nlohmann::json::object();

    friend bool operator==(const RemoteReportedSession&, const RemoteReportedSession&) = default;
};

/// Keys "start" and "end", both required and both objects.
void to_json(nlohmann::json& json, const RemoteReportedSession& value);
void from_json(const nlohmann::json& json, RemoteReportedSession& value);

/// Orders pairing identifiers by their bytes.
struct RemotePairingOrder {
    bool operator()(const RemotePairingBytes& a, const RemotePairingBytes& b) const noexcept {
        return a.bytes() < b.bytes();
    }
};

/// What the component that serves remote devices reports back: the link counter per pairing, the
/// last connection per device and the latest served sessions (never more than 32).
class RemoteReport {
public:
    static constexpr std::int64_t currentFormat = 1;
    static constexpr std::size_t sessionLimit = 32;

    using Counters = std::map<RemotePairingBytes, std::uint64_t, RemotePairingOrder>;
    using LastConnected = std::map<InstallationID, WallClockDate>;

    RemoteReport() = default;
    /// Keeps only the last 32 of the sessions.
    RemoteReport(Counters counters, LastConnected lastConnected, std::vector<RemoteReportedSession> sessions,
                 std::optional<WallClockDate> handedOverAt);

    std::int64_t format = currentFormat;
    Counters counters;
    LastConnected lastConnected;
    std::optional<WallClockDate> handedOverAt;

    /// Oldest first.
    const std::vector<RemoteReportedSession>& sessions() const noexcept { return sessions_; }

    /// Appends a session, dropping the oldest beyond 32.
    void add(RemoteReportedSession session);
    /// Folds another report in: the larger counter and the later date of each key, this report's
    /// sessions then the other's cut to the last 32, the later hand-over date; `format` stays.
    void merge(const RemoteReport& other);

    /// None when the stamp is unreadable, names a format above 1, or the document does not decode.
    static std::optional<RemoteReport> decode(std::span<const std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> encoded() const;

    friend bool operator==(const RemoteReport&, const RemoteReport&) = default;
    friend void from_json(const nlohmann::json& json, RemoteReport& value);

private:
    void keepNewestSessions();
    std::vector<RemoteReportedSession> sessions_;
};

/// "counters" and "lastConnected" as flat [key, value, ...] arrays; "handedOverAt" only when present.
void to_json(nlohmann::json& json, const RemoteReport& value);

/// The outcome of publishing a record.
enum class RemoteRecordWrite { stored, notStored, heldByAnotherAccount };
template <>
struct EnumTokens<RemoteRecordWrite> {
    static constexpr std::array<std::string_view, 3> tokens{"stored", "notStored", "heldByAnotherAccount"};
};

/// The outcome of taking the report: taken (none when there was none), the serving agent is
/// serving right now, or the serving component cannot be reached.
struct RemoteReportTake {
    struct Taken {
        std::optional<RemoteReport> report;
        friend bool operator==(const Taken&, const Taken&) = default;
    };
    struct AgentServing {
        friend bool operator==(AgentServing, AgentServing) = default;
    };
    struct Unreachable {
        friend bool operator==(Unreachable, Unreachable) = default;
    };
    std::variant<Taken, AgentServing, Unreachable> value;

    friend bool operator==(const RemoteReportTake&, const RemoteReportTake&) = default;
};

/// Publishes the record to the component that serves remote devices and takes its report.
class RemoteRecordPublisher {
public:
    virtual ~RemoteRecordPublisher() = default;
    virtual asio::awaitable<RemoteRecordWrite> publish(RemoteRecord record) = 0;
    /// Removes the published record.
    virtual asio::awaitable<RemoteRecordWrite> withdraw() = 0;
    virtual asio::awaitable<RemoteReportTake> takeReport() = 0;
};

/// Where the stored record is read from.
class RemoteRecordSource {
public:
    virtual ~RemoteRecordSource() = default;
    /// The stored record; none when there is none or it cannot be read.
    virtual std::optional<RemoteRecord> record() const = 0;
    /// Whether a record is stored at all, readable or not.
    virtual bool hasRecord() const = 0;
    /// The numeric user identifier of the account that owns the stored record, when known.
    virtual std::optional<std::uint32_t> owner() const = 0;
};

/// The curtain the computer puts over its own screens while a remote device views it.
class RemoteCurtain {
public:
    virtual ~RemoteCurtain() = default;
    virtual asio::awaitable<void> raise() = 0;
    virtual asio::awaitable<void> lower() = 0;
    virtual bool isRaised() const = 0;
    /// Shows a short message on the curtain.
    virtual void show(std::string message) = 0;
    /// Hides the curtain's message.
    virtual void hideMessage() = 0;
    /// Lowers at once, without waiting, when the program ends.
    virtual void lowerImmediately() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteRecord> {
    std::size_t operator()(const ov::RemoteRecord& record) const noexcept;
};
template <>
struct std::hash<ov::RemoteReportedSession> {
    std::size_t operator()(const ov::RemoteReportedSession& session) const noexcept {
        return std::hash<nlohmann::json>{}(session.start) * 31U + std::hash<nlohmann::json>{}(session.end);
    }
};
template <>
struct std::hash<ov::RemoteReport> {
    std::size_t operator()(const ov::RemoteReport& report) const noexcept;
};
template <>
struct std::hash<ov::RemoteRecordWrite> : ov::TokenHash<ov::RemoteRecordWrite> {};
