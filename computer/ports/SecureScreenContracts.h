#pragma once

// The computer role's secure-screen contracts: showing the sign-in window and the lock screen on a
// display through an agent in the login-window session and a registered background service,
// launching the application in a session, and telling which kind of session a process runs in.

#include "computer/core/arrangement/VirtualDisplayIdentity.h"
#include "computer/core/input/SecureInputGate.h"
#include "computer/core/session/PermissionRequestLedger.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkMeasurement.h"
#include "core/quality/QualityLevel.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

/// The quality chosen for one link kind.
struct ChosenQuality {
    LinkKind link = LinkKind::ethernet;
    QualityLevel level = QualityLevel::high;

    friend bool operator==(const ChosenQuality&, const ChosenQuality&) = default;
};

/// Keys "link" and "level" (their tokens), both required.
void to_json(nlohmann::json& json, const ChosenQuality& value);
void from_json(const nlohmann::json& json, ChosenQuality& value);

/// One display as the secure screen knows it: whether to connect to it by itself, the identity key
/// its connection must prove, the virtual display identity to create again for it, and the link
/// measurements and quality choices made so far.
struct SecureScreenDisplay {
    InstallationID id;
    bool autoConnects = false;
    std::optional<PeerIdentityKey> pinnedKey;
    std::optional<computer::VirtualDisplayIdentity> virtualDisplay;
    std::optional<std::vector<LinkMeasurement>> measurements;
    std::optional<std::vector<ChosenQuality>> qualities;

    friend bool operator==(const SecureScreenDisplay&, const SecureScreenDisplay&) = default;
};

/// "id" and "autoConnects" always; each optional field only when present, absent when its key is missing.
void to_json(nlohmann::json& json, const SecureScreenDisplay& value);
void from_json(const nlohmann::json& json, SecureScreenDisplay& value);

/// The application's background service for the secure screen: not registered, waiting for the
/// user's approval, running, or not found by the system.
enum class SecureScreenServiceStatus { off, awaitingApproval, on, missing };
template <>
struct EnumTokens<SecureScreenServiceStatus> {
    static constexpr std::array<std::string_view, 4> tokens{"off", "awaitingApproval", "on", "missing"};
};

/// Why the background service could not be registered or removed; `refused` carries the system's code.
class SecureScreenServiceFailure : public std::exception {
public:
    enum class Case { refused, missing, serviceFailed, awaitingApproval };
    explicit SecureScreenServiceFailure(Case which, std::int64_t code = 0) noexcept : which_(which), code_(code) {}
    Case which() const noexcept { return which_; }
    std::int64_t code() const noexcept { return code_; }
    const char* what() const noexcept override {
        static constexpr const char* names[] = {"refused", "missing", "serviceFailed", "awaitingApproval"};
        return names[static_cast<int>(which_)];
    }
    friend bool operator==(const SecureScreenServiceFailure& a, const SecureScreenServiceFailure& b) noexcept {
        return a.which_ == b.which_ && a.code_ == b.code_;
    }

private:
    Case which_;
    std::int64_t code_;
};

/// The system refused to launch the application in a session, with its error code.
struct SessionAppLaunchFailure : std::exception {
    std::int64_t code = 0;
    explicit SessionAppLaunchFailure(std::int64_t refusedCode) noexcept : code(refusedCode) {}
    const char* what() const noexcept override { return "refused"; }
    friend bool operator==(const SessionAppLaunchFailure& a, const SessionAppLaunchFailure& b) noexcept {
        return a.code == b.code;
    }
};

/// The system refused to remove the login-window agent, with its error code.
struct SignInAgentRemovalFailure : std::exception {
    std::int64_t code = 0;
    explicit SignInAgentRemovalFailure(std::int64_t refusedCode) noexcept : code(refusedCode) {}
    const char* what() const noexcept override { return "refused"; }
    friend bool operator==(const SignInAgentRemovalFailure& a, const SignInAgentRemovalFailure& b) noexcept {
        return a.code == b.code;
    }
};

/// The registration of the secure-screen background service. Fails with `SecureScreenServiceFailure`.
class SecureScreenServiceRegistration {
public:
    virtual ~SecureScreenServiceRegistration() = default;
    virtual SecureScreenServiceStatus status() const = 0;
    virtual void openApprovalSettings() const = 0;
    virtual asio::awaitable<void> registerService() = 0;
    virtual asio::awaitable<void> unregisterService() = 0;
    virtual bool isRegistered() const = 0;
};

/// Launches the application in a session. Fails with `SessionAppLaunchFailure`.
class SessionAppLauncher {
public:
    virtual ~SessionAppLauncher() = default;
    virtual bool isRunning(SessionContext session) const = 0;
    virtual asio::awaitable<void> launch(SessionContext session) = 0;
};

/// The kind of session this process runs in.
class SessionContextReader {
public:
    virtual ~SessionContextReader() = default;
    virtual SessionContext current() const = 0;
};

/// Whether the application is present for an account.
class AccountAppPresence {
public:
    virtual ~AccountAppPresence() = default;
    virtual bool isPresent(std::uint32_t userID) const = 0;
};

/// The login-window agent's grants.
class SignInAgentGrants {
public:
    virtual ~SignInAgentGrants() = default;
    /// The grants the agent still lacks.
    virtual asio::awaitable<std::set<SecureScreenGrant>> missingGrants() = 0;
    virtual asio::awaitable<void> request(SecureScreenGrant grant) = 0;
};

/// Installs and removes the login-window agent. Removal fails with `SignInAgentRemovalFailure`.
class SignInAgentInstallation {
public:
    virtual ~SignInAgentInstallation() = default;
    virtual bool install() const = 0;
    virtual void remove() const = 0;
};

/// Restarts the login-window agent.
class SignInAgentRestarts {
public:
    virtual ~SignInAgentRestarts() = default;
    virtual void restart() const = 0;
};

} // namespace ov

template <>
struct std::hash<ov::ChosenQuality> {
    std::size_t operator()(const ov::ChosenQuality& quality) const noexcept {
        return ov::TokenHash<ov::LinkKind>{}(quality.link) * 31U + ov::TokenHash<ov::QualityLevel>{}(quality.level);
    }
};
template <>
struct std::hash<ov::SecureScreenDisplay> {
    std::size_t operator()(const ov::SecureScreenDisplay& display) const noexcept;
};
template <>
struct std::hash<ov::SecureScreenServiceStatus> : ov::TokenHash<ov::SecureScreenServiceStatus> {};
