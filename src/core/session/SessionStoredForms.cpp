/*
 * Holds the one place where the stored form of the session enums is defined, one
 * OV_DEFINE_STORED_ENUM line per enum. Headers such as WaitingScreenNotice.h only announce it with
 * OV_DECLARE_STORED_ENUM and include just the forward declarations of the JSON library.
 */
#include "core/common/StoredForm.h"
#include "core/session/AttentionKind.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/PeerFarewell.h"
#include "core/session/Permissions.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/RemoteConnectState.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/RemoteStatus.h"
#include "core/session/SessionEndCause.h"
#include "core/session/TouchSessionSettings.h"
#include "core/session/WaitingScreenNotice.h"

namespace ov {

// The macros are expanded inside namespace ov, next to the enums they serve. A new stored enum
// needs three pieces kept in step: its EnumTokens table, the declaring macro in its header and one
// line here.
OV_DEFINE_STORED_ENUM(PeerFarewell)
OV_DEFINE_STORED_ENUM(AttentionSeverity)
OV_DEFINE_STORED_ENUM(AttentionKind)
OV_DEFINE_STORED_ENUM(SessionFailure)
OV_DEFINE_STORED_ENUM(ConnectionSecurityMode)
OV_DEFINE_STORED_ENUM(UpdateRequirement)
OV_DEFINE_STORED_ENUM(SessionEndCause)
OV_DEFINE_STORED_ENUM(DisplaySessionEndCause)
OV_DEFINE_STORED_ENUM(LossCause)
OV_DEFINE_STORED_ENUM(DisplayHiddenReason)
OV_DEFINE_STORED_ENUM(PermissionPrompt)
OV_DEFINE_STORED_ENUM(ScreenRecordingProblem)
OV_DEFINE_STORED_ENUM(ScreenRecordingPermission)
OV_DEFINE_STORED_ENUM(LocalNetworkAccess)
OV_DEFINE_STORED_ENUM(AccessibilityPermission)
OV_DEFINE_STORED_ENUM(InputReadiness)
OV_DEFINE_STORED_ENUM(RemoteFailure)
OV_DEFINE_STORED_ENUM(RemoteComputerStatus)
OV_DEFINE_STORED_ENUM(RemoteSecureScreens)
OV_DEFINE_STORED_ENUM(RemoteAccessState)
OV_DEFINE_STORED_ENUM(RemoteAccessHint)
OV_DEFINE_STORED_ENUM(RemoteScreenKind)
OV_DEFINE_STORED_ENUM(RemoteScreenCause)
OV_DEFINE_STORED_ENUM(RemoteConnectStage)

} // namespace ov
