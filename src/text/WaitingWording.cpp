/*
 * Supplies the waiting screen's texts, partly from its own catalogue keys and partly by borrowing
 * entries or whole sentences from the stage, status and common wordings. Sharing them keeps the
 * same situation worded alike across screens, so a change to a borrowed text shows up here too.
 * Optional computer names are passed on to the shared wordings, which handle a missing name.
 */
#include "text/WaitingWording.h"

#include "text/BorrowedKeys.h"
#include "text/CommonWording.h"
#include "text/StageWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"

namespace ov {

// `keys` covers just these rows. Entries reached through BorrowedKey or by raw name are used here
// but not listed by it.
#define OV_WAITING_WORDING_KEYS(X)                                                                           \
    X(deviceLinePad, "mobile.waiting.deviceLinePad")                                                         \
    X(deviceLinePhone, "mobile.waiting.deviceLinePhone")                                                     \
    X(addDisplay, "mobile.waiting.addDisplay")                                                               \
    X(getComputerApp, "mobile.waiting.getComputerApp")                                                       \
    X(connectingTo, "mobile.waiting.connectingTo")
OV_TEXT_KEYS(WaitingWordingKey, OV_WAITING_WORDING_KEYS)
#undef OV_WAITING_WORDING_KEYS

namespace WaitingWording {

namespace {
using Key = WaitingWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
} // namespace

std::string title(const std::optional<std::string>& expectedComputerName) {
    return StageWording::waitingTitle(expectedComputerName);
}
std::string testingConnection() { return catalog().string(BorrowedKey::onboardingTestingTitle); }
std::string testingDetail(const std::optional<std::string>& computerName) {
    return catalog().format(BorrowedKey::onboardingTestingMessage, CommonWording::yourComputerStart(computerName));
}
std::string addDisplayLine() { return catalog().string(Key::addDisplay); }
std::string getComputerAppLine() {
    // The website text is looked up first and then inserted into the sentence, so the address is
    // kept in one catalogue entry.
    return catalog().format(Key::getComputerApp, catalog().string(BorrowedKey::aboutWebsite));
}
std::string deviceLine(const std::string& name, DeviceKind device) {
    // Every kind other than iPhone takes the tablet wording, including any kind added later.
    return catalog().format(device == DeviceKind::iPhone ? Key::deviceLinePhone : Key::deviceLinePad, name);
}
std::string connecting(const std::optional<std::string>& name) {
    // Only an absent name selects the general text; a name that is present but empty is inserted
    // as it is.
    return name ? catalog().format(Key::connectingTo, *name) : StatusWording::connecting();
}
std::string asleepTitle(const std::optional<std::string>& computerName) {
    const std::string arguments[] = {CommonWording::yourComputerStart(computerName)};
    // This key is a raw string, not an enumerator, so the compiler does not notice when the
    // catalogue entry is renamed.
    return catalog().fill(std::string_view("stage.isAsleep"), arguments);
}
std::string asleepDetail() { return StatusWording::reconnectsOnWake(); }

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace WaitingWording

} // namespace ov
