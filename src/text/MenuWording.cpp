/*
 * Provides menu titles, titles for debug probes and the spoken labels of the accessibility layer.
 * Most menu titles go from an enumerator through the text helper to TextCatalog, while titles
 * shared with other screens are taken from CommonWording, so both places show the same words.
 * probeTitle chooses its key from the kind of probe and its current values. The accessibility
 * functions have no key list: they look texts up by literal name or borrow them from the status,
 * waiting and link wordings. Nothing is cached, and no call depends on an earlier one.
 */
#include "text/MenuWording.h"

#include "core/common/Overloaded.h"

#include "text/CommonWording.h"
#include "text/LinkWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"
#include "text/WaitingWording.h"

namespace ov {

// The enumerator and the catalogue name need not match. `deleteItem` stands for "menu.delete"
// because `delete` is a C++ keyword, and `logOutToUseThisComputer` for "menu.logOutToUseThisMac".
// The lookup goes by the quoted name, so that is the side which has to agree with the string
// tables.
#define OV_MENU_WORDING_KEYS(X)                                                                              \
    X(about, "menu.about")                                                                                   \
    X(hide, "menu.hide")                                                                                     \
    X(hideOthers, "menu.hideOthers")                                                                         \
    X(showAll, "menu.showAll")                                                                               \
    X(edit, "menu.edit")                                                                                     \
    X(undo, "menu.undo")                                                                                     \
    X(redo, "menu.redo")                                                                                     \
    X(cut, "menu.cut")                                                                                       \
    X(copy, "menu.copy")                                                                                     \
    X(paste, "menu.paste")                                                                                   \
    X(deleteItem, "menu.delete")                                                                             \
    X(selectAll, "menu.selectAll")                                                                           \
    X(window, "menu.window")                                                                                 \
    X(minimize, "menu.minimize")                                                                             \
    X(zoom, "menu.zoom")                                                                                     \
    X(enterFullScreen, "menu.enterFullScreen")                                                               \
    X(exitFullScreen, "menu.exitFullScreen")                                                                 \
    X(bringAllToFront, "menu.bringAllToFront")                                                               \
    X(help, "menu.help")                                                                                     \
    X(helpItem, "menu.helpItem")                                                                             \
    X(dumpNextFrame, "debug.dumpNextFrame")                                                                  \
    X(dumpFrame, "debug.dumpFrame")                                                                          \
    X(windowSnapshot, "debug.windowSnapshot")                                                                \
    X(decode, "debug.decode")                                                                                \
    X(startTrace, "debug.startTrace")                                                                        \
    X(stopTrace, "debug.stopTrace")                                                                          \
    X(tintTiles, "debug.tintTiles")                                                                          \
    X(stopTint, "debug.stopTint")                                                                            \
    X(bc7Probe, "debug.bc7Probe")                                                                            \
    X(showOutput, "debug.showOutput")                                                                        \
    X(logOutToUseThisComputer, "menu.logOutToUseThisMac")
OV_TEXT_KEYS(MenuWordingKey, OV_MENU_WORDING_KEYS)
#undef OV_MENU_WORDING_KEYS

namespace MenuWording {

namespace {
using Key = MenuWordingKey;
// Shortens the lookups in this namespace; it takes a Key, so a mistyped key fails to compile,
// unlike the literal names used further down.
std::string text(Key key) { return TextCatalog::own().string(key); }
} // namespace

std::string aboutTitle() { return text(Key::about); }
// Comes from CommonWording, as do the titles for the update check and for quitting; a change to
// their words there shows up in the menu as well.
std::string settingsTitle() { return CommonWording::settingsMenuTitle(); }
std::string checkForUpdatesTitle() { return CommonWording::checkForUpdatesTitle(); }
std::string hideTitle() { return text(Key::hide); }
std::string hideOthersTitle() { return text(Key::hideOthers); }
std::string showAllTitle() { return text(Key::showAll); }
std::string quitTitle() { return CommonWording::quitAppTitle(); }
std::string logOutToUseThisComputerTitle() { return text(Key::logOutToUseThisComputer); }
std::string editTitle() { return text(Key::edit); }
std::string undoTitle() { return text(Key::undo); }
std::string redoTitle() { return text(Key::redo); }
std::string cutTitle() { return text(Key::cut); }
std::string copyTitle() { return text(Key::copy); }
std::string pasteTitle() { return text(Key::paste); }
std::string deleteTitle() { return text(Key::deleteItem); }
std::string selectAllTitle() { return text(Key::selectAll); }
std::string windowTitle() { return text(Key::window); }
std::string minimizeTitle() { return text(Key::minimize); }
std::string zoomTitle() { return text(Key::zoom); }
std::string enterFullScreenTitle() { return text(Key::enterFullScreen); }
std::string exitFullScreenTitle() { return text(Key::exitFullScreen); }
std::string bringAllToFrontTitle() { return text(Key::bringAllToFront); }
std::string helpTitle() { return text(Key::help); }
std::string helpItemTitle() { return text(Key::helpItem); }
// Borrows a text from the "advanced." names, so rewording that entry also renames this menu.
std::string debugMenuTitle() { return TextCatalog::own().string(std::string_view("advanced.logDebug")); }
std::string showProbeOutputTitle() { return text(Key::showOutput); }

// Gives the menu title for a probe, or none for AccountFacts, so a caller has to be ready for a
// probe without a title.
std::optional<std::string> probeTitle(const DebugProbe& probe) {
    using Result = std::optional<std::string>;
    // Dispatches on the alternative held in probe.value. There is no catch-all lambda, so an
    // alternative added to the variant needs a branch here before this compiles. Each lambda
    // spells out Result because std::visit wants one return type, and a string and std::nullopt
    // would otherwise differ.
    return std::visit(
        Overloaded{
            [](const DebugProbe::FrameDump& dump) -> Result {
                // Without a frame the title speaks of the next one. With frame 42, the digits "42"
                // fill "debug.dumpFrame"; std::to_string adds no grouping, so frame 12345 reads
                // "12345" in any language.
                if (!dump.frame) {
                    return text(Key::dumpNextFrame);
                }
                return TextCatalog::own().format(Key::dumpFrame, std::to_string(dump.frame->value()));
            },
            [](const DebugProbe::WindowSnapshot&) -> Result { return text(Key::windowSnapshot); },
            [](const DebugProbe::DebugDecode&) -> Result { return text(Key::decode); },
            [](const DebugProbe::FrameTrace& trace) -> Result {
                // The title names what choosing the item will do: a probe with isEnabled true asks
                // for tracing to begin and reads as start, one with false reads as stop.
                return text(trace.isEnabled ? Key::startTrace : Key::stopTrace);
            },
            [](const DebugProbe::AccountFacts&) -> Result { return std::nullopt; },
            [](const DebugProbe::TileTint& tint) -> Result {
                // Follows the same rule as the trace: true selects the title that turns the tint
                // on, false the one that ends it.
                return text(tint.isEnabled ? Key::tintTiles : Key::stopTint);
            },
            [](const DebugProbe::BC7Probe&) -> Result { return text(Key::bc7Probe); },
        },
        probe.value);
}

// Covers the enumerators of the list above. Titles taken from CommonWording, the debug menu's own
// title and the accessibility texts below are not among them.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace MenuWording

namespace AccessibilityWording {

namespace {
// Looks up a name the compiler cannot check, so the spelling at each call below has to match the
// string tables exactly.
std::string literal(std::string_view key) { return TextCatalog::own().string(key); }
std::string filled(std::string_view key, std::initializer_list<std::string> arguments) {
    // The span only views the braced list, whose strings live until the end of the caller's full
    // expression. That is long enough for this call, but the span must not be kept.
    return TextCatalog::own().fill(key, std::span<const std::string>(arguments.begin(), arguments.size()));
}
} // namespace

std::string linkDiagramLabel() { return literal("a11y.linkDiagram"); }
// Reuses a text from the "connect." names, so the spoken value changes together with that entry.
std::string linkSearchingValue() { return literal("connect.looking"); }
std::string linkProblemValue() { return literal("a11y.linkProblem"); }
// Takes the words from StatusWording, which keeps the spoken state equal to the one given there.
std::string linkNotConnectedValue() { return StatusWording::notConnected(); }
std::string linkMeasuringValue() { return WaitingWording::testingConnection(); }
// For an unknown link this yields the plain connected phrase, since connectedVia leaves such a
// link unnamed.
std::string linkConnectedValue(LinkKind link) { return LinkWording::connectedVia(link); }
std::string stepProgress(std::int64_t step, std::int64_t total) {
    // The order matters: the current step goes first and the total second, so step 2 of 5 passes
    // "2" and then "5". Neither number is checked against the other.
    return filled("onboarding.step", {std::to_string(step), std::to_string(total)});
}
std::string speedTestProgressLabel() { return literal("speedTest.running"); }
std::string statisticsLabel() { return literal("a11y.statistics"); }
std::string disclosureLabel(const std::string& displayName) { return filled("a11y.options", {displayName}); }

} // namespace AccessibilityWording

} // namespace ov
