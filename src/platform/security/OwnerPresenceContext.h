#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ov {

/// What an owner check asks for: biometry only, or biometry or the account password.
enum class OwnerPresencePolicy { deviceOwnerAuthenticationWithBiometrics = 1, deviceOwnerAuthentication = 2 };

enum class BiometryType { none, fingerprint, face, iris };

/// Why a context cannot evaluate a policy, or why an evaluation failed. `authentication` is false
/// for errors of other origins; the codes below are the authentication system's.
struct OwnerPresenceError {
    static constexpr int passcodeNotSet = -5;
    static constexpr int biometryNotAvailable = -6;
    static constexpr int userCancel = -2;
    static constexpr int appCancel = -9;

    bool authentication = true;
    int code = 0;

    /// No check is possible: no passcode, or no biometry for the policy.
    bool meansNoLock() const noexcept { return authentication && (code == passcodeNotSet || code == biometryNotAvailable); }
};

/// One authentication context: asks the system whether, and then that, the owner is present.
class OwnerPresenceContext {
public:
    struct Capability {
        bool canEvaluate = false;
        std::optional<OwnerPresenceError> error;
    };
    using Reply = std::function<void(bool success, std::optional<OwnerPresenceError> error)>;

    virtual ~OwnerPresenceContext() = default;
    virtual Capability canEvaluate(OwnerPresencePolicy policy) = 0;
    /// Prompts; `reply` runs exactly once, on any thread.
    virtual void evaluate(OwnerPresencePolicy policy, const std::string& reason, Reply reply) = 0;
    /// Ends a prompt in progress (it replies as cancelled); the context is not used again.
    virtual void invalidate() = 0;
    virtual BiometryType biometryType() const = 0;
};

/// This system has no owner-presence facility: no check is available, as on a machine without a
/// passcode. Every evaluation fails with `passcodeNotSet`.
class LinuxOwnerPresenceContext final : public OwnerPresenceContext {
public:
    Capability canEvaluate(OwnerPresencePolicy policy) override {
        return {false, OwnerPresenceError{true, policy == OwnerPresencePolicy::deviceOwnerAuthentication
                                                    ? OwnerPresenceError::passcodeNotSet
                                                    : OwnerPresenceError::biometryNotAvailable}};
    }
    void evaluate(OwnerPresencePolicy, const std::string&, Reply reply) override {
        reply(false, OwnerPresenceError{true, OwnerPresenceError::passcodeNotSet});
    }
    void invalidate() override {}
    BiometryType biometryType() const override { return BiometryType::none; }
};

} // namespace ov
