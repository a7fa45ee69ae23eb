/*
 * Maps a system change of an account set-up to its symbol name, a string literal the caller must
 * not free. A value that no case names falls past the switch to the question mark, the same name
 * as `unreadable`.
 */
#include "presentation/account/DisplayAccountPresentation.h"

#include "text/DisplayAccountWording.h"

namespace ov::presentation {

const char* DisplayAccountSymbol::change(DisplayAccountChange change) noexcept {
    switch (change) {
    case DisplayAccountChange::account:
        return "person.badge.plus";
    case DisplayAccountChange::powerFailureRestart:
        return "power";
    case DisplayAccountChange::keyboardSetup:
        return "keyboard";
    case DisplayAccountChange::applicationFolder:
        return "folder";
    case DisplayAccountChange::logOut:
        return "rectangle.portrait.and.arrow.right";
    case DisplayAccountChange::localNetworkQuestion:
        return "network";
    }
    return "questionmark.circle";
}

} // namespace ov::presentation
