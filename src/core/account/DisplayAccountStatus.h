#pragma once

#include "core/account/DisplayAccountFacts.h"
#include "core/account/DisplayAccountRecord.h"
#include "core/common/EnumTokens.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// Whether this process runs in an ordinary account (with the stored record, if any) or inside the
/// Display account itself.
struct DisplayAccountEnvironment {
    struct Ordinary {
        std::optional<DisplayAccountRecord> record;
        bool operator==(const Ordinary&) const = default;
    };
    struct InDisplayAccount {
        DisplayAccountRecord record;
        bool operator==(const InDisplayAccount&) const = default;
    };
    std::variant<Ordinary, InDisplayAccount> value;

    /// The Display account only when the record names this uid and short name exactly; a record
    /// without a uid yet never does.
    static DisplayAccountEnvironment classify(const std::optional<DisplayAccountRecord>& record, std::int64_t currentUID,
                                              std::string_view currentShortName);
    bool isDisplayAccount() const noexcept { return std::holds_alternative<InDisplayAccount>(value); }
    std::optional<DisplayAccountRecord> record() const;

    bool operator==(const DisplayAccountEnvironment&) const = default;
};

enum class DisplayAccountAttention { diskEncryptionOn, automaticLoginChanged, accountMissing };
template <>
struct EnumTokens<DisplayAccountAttention> {
    static constexpr std::array<std::string_view, 3> tokens{"fileVaultOn", "automaticLoginChanged", "accountMissing"};
};

/// The one-line state the General settings section shows.
struct DisplayAccountStatus {
    struct NotSetUp {
        DisplayAccountAvailability availability;
        bool operator==(const NotSetUp&) const = default;
    };
    struct Attention {
        DisplayAccountAttention attention;
        bool operator==(const Attention&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct ThisIsTheDisplayAccount {
        bool operator==(const ThisIsTheDisplayAccount&) const = default;
    };
    std::variant<NotSetUp, Attention, Ready, ThisIsTheDisplayAccount> value;

    static DisplayAccountStatus assess(const DisplayAccountEnvironment& environment, const DisplayAccountFacts& facts);

    bool operator==(const DisplayAccountStatus&) const = default;
};

/// One change a set-up makes, in the order the list shows them.
enum class DisplayAccountChange { account, powerFailureRestart, keyboardSetup, applicationFolder, logOut, localNetworkQuestion };
template <>
struct EnumTokens<DisplayAccountChange> {
    static constexpr std::array<std::string_view, 6> tokens{"account",          "powerFailureRestart", "keyboardSetup",
                                                            "applicationFolder", "logOut",             "localNetworkQuestion"};
};

struct DisplayAccountChanges {
    static std::vector<DisplayAccountChange> of(const DisplayAccountFacts& facts);
};

/// Which changes a running (or stopped) set-up has made, from the last batch step that began.
struct DisplayAccountSetUpProgress {
    std::int64_t startedStep = 0;

    /// A change counts as made once a later step of the batch has begun.
    bool hasApplied(DisplayAccountChange change) const noexcept;
    std::set<DisplayAccountChange> applied(std::span<const DisplayAccountChange> changes) const;

    bool operator==(const DisplayAccountSetUpProgress&) const = default;
};

enum class DisplayAccountChangeFailure { cancelled, autoLoginRefused, failedAndUndone, failedPartly, accountKept, damaged };
template <>
struct EnumTokens<DisplayAccountChangeFailure> {
    static constexpr std::array<std::string_view, 6> tokens{"cancelled",    "autoLoginRefused", "failedAndUndone",
                                                            "failedPartly", "accountKept",      "damaged"};
};

/// Why the administrator's right was not given, as the prompt told: this account may not make the
/// change, or nothing runs that could ask for an administrator's password.
enum class PrivilegeRefusal { notAuthorized, noAuthenticationAgent };
template <>
struct EnumTokens<PrivilegeRefusal> {
    static constexpr std::array<std::string_view, 2> tokens{"notAuthorized", "noAuthenticationAgent"};
};

/// Thrown by the administrator batch runner and the installer; `refusal` says why the right was
/// not given, where the batch never ran for that.
class DisplayAccountChangeError : public std::exception {
public:
    explicit DisplayAccountChangeError(DisplayAccountChangeFailure failure,
                                       std::optional<PrivilegeRefusal> refusal = std::nullopt)
        : failure_(failure), refusal_(refusal) {}
    DisplayAccountChangeFailure failure() const noexcept { return failure_; }
    std::optional<PrivilegeRefusal> refusal() const noexcept { return refusal_; }
    const char* what() const noexcept override { return toToken(failure_).data(); }

private:
    DisplayAccountChangeFailure failure_;
    std::optional<PrivilegeRefusal> refusal_;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayAccountEnvironment> {
    std::size_t operator()(const ov::DisplayAccountEnvironment& e) const noexcept {
        return ov::hashValues(e.value.index(), e.record());
    }
};
template <>
struct std::hash<ov::DisplayAccountStatus> {
    std::size_t operator()(const ov::DisplayAccountStatus& s) const noexcept {
        std::size_t seed = ov::hashValues(s.value.index());
        if (const auto* notSetUp = std::get_if<ov::DisplayAccountStatus::NotSetUp>(&s.value)) {
            ov::hashCombine(seed, std::hash<ov::DisplayAccountAvailability>{}(notSetUp->availability));
        } else if (const auto* attention = std::get_if<ov::DisplayAccountStatus::Attention>(&s.value)) {
            ov::hashCombine(seed, std::hash<ov::DisplayAccountAttention>{}(attention->attention));
        }
        return seed;
    }
};
template <>
struct std::hash<ov::DisplayAccountSetUpProgress> {
    std::size_t operator()(const ov::DisplayAccountSetUpProgress& p) const noexcept { return ov::hashValues(p.startedStep); }
};
