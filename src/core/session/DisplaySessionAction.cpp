/*
 * Turns a session action into one line of text and tells routine actions from the others.
 * `describe` visits the variant and picks the wording at compile time by the type it finds,
 * reading identifiers, generations, timers and causes from the fields and leaving a wake cue to
 * `cueText`. `isRoutine` looks only at which alternative is held, not at its contents. Neither
 * keeps state or changes the action.
 */
#include "core/session/DisplaySessionAction.h"

#include "core/common/StoredForm.h"

#include <fmt/format.h>

namespace ov {

// Counterpart of `OV_DECLARE_STORED_ENUM` in DisplaySessionEvent.h, where the enum and its tokens
// stand.
OV_DEFINE_STORED_ENUM(DisplaySessionTimer)

namespace {

// A `pictureLasted` cue must hold a connection, since the optional is read without a test; the
// factory of that name fills it in.
std::string cueText(const ComputerWakeCue& cue) {
    switch (cue.kind) {
    case ComputerWakeCue::Kind::pictureLasted: return "pictureLasted(" + cue.connection->uuidString() + ")";
    case ComputerWakeCue::Kind::greeted: return "greeted";
    case ComputerWakeCue::Kind::screensSlept: return "screensSlept";
    case ComputerWakeCue::Kind::onStage: return "onStage";
    }
    // Reached only by a value outside the four kinds. With no default label, a compiler can warn
    // when a new kind lacks its case.
    return "?";
}

} // namespace

std::string describe(const DisplaySessionAction& action) {
    namespace A = SessionActions;
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Refuse>) {
                return "refuse(" + a.connection.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::CloseConnection>) {
                return "closeConnection(" + a.connection.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::LightPanel>) {
                return "lightPanel";
            } else if constexpr (std::is_same_v<T, A::ConfigureReceiver>) {
                return fmt::format("configureReceiver({}, {})", a.connection.uuidString(), a.generation.value());
            } else if constexpr (std::is_same_v<T, A::ConfirmFrameAccepted>) {
                return fmt::format("confirmFrameAccepted({}, {})", a.connection.uuidString(), a.generation.value());
            } else if constexpr (std::is_same_v<T, A::RequestPicture>) {
                return "requestPicture(" + a.connection.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::SendTimeProbe>) {
                return "sendTimeProbe(" + a.connection.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::AnnounceSleep>) {
                return "announceSleep(" + a.connection.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::SayGoodbye>) {
                return fmt::format("sayGoodbye({}, {})", a.connection.uuidString(), toToken(a.farewell));
            } else if constexpr (std::is_same_v<T, A::RemovePicture>) {
                return "removePicture";
            } else if constexpr (std::is_same_v<T, A::ResetClockOffset>) {
                return "resetClockOffset";
            } else if constexpr (std::is_same_v<T, A::RememberComputer>) {
                return "rememberComputer(" + a.peer.installationID.uuidString() + ")";
            } else if constexpr (std::is_same_v<T, A::FollowComputerWake>) {
                return "followComputerWake(" + cueText(a.cue) + ")";
            } else if constexpr (std::is_same_v<T, A::ArmTimer>) {
                return fmt::format("armTimer({}, at: {})", toToken(a.timer), a.at.description());
            } else if constexpr (std::is_same_v<T, A::CancelTimer>) {
                return fmt::format("cancelTimer({})", toToken(a.timer));
            } else {
                // Takes whatever no branch above tested, at present only `SessionEnded`. A new
                // alternative without its own branch lands here and fails to compile unless it has
                // a `cause` that `toToken` accepts.
                return fmt::format("sessionEnded({})", toToken(a.cause));
            }
        },
        action);
}

bool isRoutine(const DisplaySessionAction& action) {
    namespace A = SessionActions;
    // An alternative added to the variant counts as not routine until it is listed here.
    return std::holds_alternative<A::ArmTimer>(action) || std::holds_alternative<A::CancelTimer>(action) ||
           std::holds_alternative<A::SendTimeProbe>(action) || std::holds_alternative<A::FollowComputerWake>(action);
}

} // namespace ov
