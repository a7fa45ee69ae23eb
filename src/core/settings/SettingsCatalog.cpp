/*
 * Declares settings, one accessor each, and builds lists of descriptors from them. An accessor
 * holds its definition in a function-local static, so the object is built on the first call, under
 * the language's thread-safe initialisation, and later calls return the same one. A definition
 * ties a key to a default value, the role that may change it, the time a change takes effect and a
 * section, while its type fixes the value type and the scope. all() joins the main list with the
 * screenshot and workspace lists, and both descriptors(role) and descriptor(key) work on that
 * joined list.
 */
#include "core/settings/SettingsCatalog.h"

#include <algorithm>

namespace ov {

// Owned by both roles, so includes() accepts it for either one and descriptors() lists it for the
// computer and the display alike. Callers may keep the reference, since it names the same object
// until the program's statics are destroyed.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::opensAtLogin() {
    // The arguments keep one order throughout the catalog: key, default, owner, timing, section.
    // The scope is not among them, because GlobalSettingScope in the type already fixes it.
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("general.opensAtLogin"), true, SettingOwner::both, SettingChangeTiming::live,
        SettingsSection::general};
    return definition;
}

// Owned by the computer only, so descriptors(Role::display) leaves it out, although opensAtLogin()
// in the same section is listed for both roles.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::showsMenuBarItem() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("general.showsMenuBarItem"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// A plain bool, separate from returningWindows(), which holds the records under
// windows.returnRecords. The definitions do not link the two values.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::returnsWindows() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("general.returnsWindows"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// The value is a FullScreenWindowRecords that starts default-constructed, not a simple switch. The
// key begins with "windows." yet the section is general, so a section cannot be worked out from a
// key's prefix.
const SettingDefinition<FullScreenWindowRecords, GlobalSettingScope>&
SettingsCatalog::fullScreenWindows() {
    static const SettingDefinition<FullScreenWindowRecords, GlobalSettingScope> definition{
        SettingKey("windows.fullScreenRecords"), FullScreenWindowRecords{}, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// Has its own key and record type, so a lookup by key never confuses it with fullScreenWindows().
// Both sit in the general section and are therefore grouped with it when settings are shown or
// reset.
const SettingDefinition<WindowReturnRecords, GlobalSettingScope>&
SettingsCatalog::returningWindows() {
    static const SettingDefinition<WindowReturnRecords, GlobalSettingScope> definition{
        SettingKey("windows.returnRecords"), WindowReturnRecords{}, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// One of several pairs in which a bool and a modifiers setting cover the same shortcut, here
// together with moveWindowModifiers(). They are independent definitions with separate keys, so
// changing the bool does not alter the modifiers.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::movesWindowsWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.movesWindowsWithKeys"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The default is a named constant of ShortcutModifiers, one for each shortcut that uses the type,
// so its content is changed there and not here.
const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
SettingsCatalog::moveWindowModifiers() {
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.moveWindowModifiers"), ShortcutModifiers::moveWindowDefault,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::snapsWindowsWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.snapsWindowsWithKeys"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Takes snapWindowDefault, not the moveWindowDefault of moveWindowModifiers(). Nothing in the
// catalog compares the defaults of different shortcuts, so after changing one, compare it with the
// others by hand.
const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
SettingsCatalog::snapWindowModifiers() {
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.snapWindowModifiers"), ShortcutModifiers::snapWindowDefault,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Pairs with pictureInPictureModifiers(). It starts on, as do the other bools whose keys begin
// with "shortcuts."
const SettingDefinition<bool, GlobalSettingScope>&
SettingsCatalog::showsPictureInPictureWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.showsPictureInPictureWithKeys"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
SettingsCatalog::pictureInPictureModifiers() {
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.pictureInPictureModifiers"),
        ShortcutModifiers::pictureInPictureDefault, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Pairs with controlDisplayModifiers(). Despite its name the setting is global: one value covers
// the machine, it cannot differ between two displays, and address() returns nullopt for its
// descriptor.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::controlsDisplayWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.controlsDisplayWithKeys"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
SettingsCatalog::controlDisplayModifiers() {
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.controlDisplayModifiers"), ShortcutModifiers::controlDisplayDefault,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::switchesWindowsWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.switchesWindowsWithKeys"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The type is SwitcherModifiers, not the ShortcutModifiers of the other modifier settings, so code
// that handles those by value type needs a separate case for this one.
const SettingDefinition<SwitcherModifiers, GlobalSettingScope>&
SettingsCatalog::switchWindowsModifiers() {
    static const SettingDefinition<SwitcherModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.switchWindowsModifiers"), SwitcherModifiers::defaultValue,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Unlike the shortcut bools above it, this one has no modifiers setting beside it.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::brightnessKeysControlDisplay() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.brightnessKeysControlDisplay"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// One of the four definitions in the power section. All four are global and owned by the computer,
// so the display role's list has no entry from that section.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::sleepsAndWakesDisplays() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("power.sleepsAndWakesDisplays"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::power};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::keepsRunningWithLidClosed() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("power.keepsRunningWithLidClosed"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::power};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::wakesForDisplays() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("power.wakesForDisplays"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::power};
    return definition;
}

// The one power setting that starts off; the other three default to true. Check the default when
// copying one of them for a new setting.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::keepsScreensAwake() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("power.keepsScreensAwake"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::power};
    return definition;
}

// DisplaySettingScope gives each display a value of its own, so the key alone does not identify
// one. For this descriptor address(display) returns the key, that display and no link.
const SettingDefinition<ScaleOption, DisplaySettingScope>& SettingsCatalog::scaleOption() {
    static const SettingDefinition<ScaleOption, DisplaySettingScope> definition{
        SettingKey("display.scaleOption"), ScaleOption::default_, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::display};
    return definition;
}

// Defaults to ScreenUse::extended. The mirror choices are separate values in mirrorScreen() and
// mirrorMaster(), and the definitions do not tie them to this one, so code that changes the use
// must not assume that they follow.
const SettingDefinition<ScreenUse, DisplaySettingScope>& SettingsCatalog::screenUse() {
    static const SettingDefinition<ScreenUse, DisplaySettingScope> definition{
        SettingKey("display.screenUse"), ScreenUse::extended, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::display};
    return definition;
}

// Shares its value type, scope and automatic() default with mirrorMaster(). Only the key tells the
// two definitions apart, so using one accessor in place of the other would compile without
// complaint.
const SettingDefinition<MirrorMember, DisplaySettingScope>& SettingsCatalog::mirrorScreen() {
    static const SettingDefinition<MirrorMember, DisplaySettingScope> definition{
        SettingKey("display.mirrorScreen"), MirrorMember::automatic(), SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::display};
    return definition;
}

const SettingDefinition<MirrorMember, DisplaySettingScope>& SettingsCatalog::mirrorMaster() {
    static const SettingDefinition<MirrorMember, DisplaySettingScope> definition{
        SettingKey("display.mirrorMaster"), MirrorMember::automatic(), SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::display};
    return definition;
}

// Starts off, like usesMicrophone() and usesCamera(). The value is held per display, so turning it
// on for one display leaves the others as they were.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::playsSound() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("display.playsSound"), false, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::display};
    return definition;
}

// Distinct from recordsMicrophone() and recordingMicrophone(): this one is per display and in the
// display section, while those two are global and in the shortcuts section.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::usesMicrophone() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("display.usesMicrophone"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::display};
    return definition;
}

const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::usesCamera() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("display.usesCamera"), false, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::display};
    return definition;
}

// The key prefix is "displays." rather than "display.", and the section is general although the
// value is per display. Code that selects settings by the "display." prefix or by
// SettingsSection::display will miss it.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::displayKeyboardMouse() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("displays.keyboardMouse"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// Separate from preferredLink(), which holds a PreferredLinkClass under "advanced.". The
// definitions set no precedence between the two, so look at the code that reads them before
// changing either.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::prefersThunderbolt() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("connection.prefersThunderbolt"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::connection};
    return definition;
}

const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::allowsNetworkMode() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("connection.allowsNetworkMode"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::connection};
    return definition;
}

// Global, while the other three settings of the connection section are held per display or per
// display and link. Code that walks the section must therefore check the scope of each entry
// before asking for an address.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::pausesUniversalControl() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("connection.pausesUniversalControl"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::connection};
    return definition;
}

// The only definition here with DisplayLinkSettingScope: two links to the same display can hold
// two different qualities. SettingDescriptor::address(display) returns nullopt for it, because a
// display alone does not identify a value.
const SettingDefinition<QualityChoice, DisplayLinkSettingScope>& SettingsCatalog::quality() {
    static const SettingDefinition<QualityChoice, DisplayLinkSettingScope> definition{
        SettingKey("connection.quality"), QualityChoice::recommended(), SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::connection};
    return definition;
}

// Not among the keys that levelRestriction() knows, so availability() reports it as available at
// every quality level, unlike frameRateCap(), bitRateLimit() and lowLatencyMode() in the same
// section.
const SettingDefinition<EncoderPreference, DisplaySettingScope>& SettingsCatalog::encoder() {
    static const SettingDefinition<EncoderPreference, DisplaySettingScope> definition{
        SettingKey("advanced.encoder"), EncoderPreference::automatic, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// The British spelling is part of the key, so descriptor() finds it under advanced.colour and not
// under advanced.color. Like encoder(), it carries no level restriction.
const SettingDefinition<ColourMode, DisplaySettingScope>& SettingsCatalog::colour() {
    static const SettingDefinition<ColourMode, DisplaySettingScope> definition{
        SettingKey("advanced.colour"), ColourMode::standard, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// levelRestriction() in SettingVocabulary.cpp names this key as text, so change both places
// together. At QualityLevel::highest the setting is unavailable with the reason
// compressedLevelsOnly. With two running streams, one at highest and one below it, the setting is
// available, because one compressed stream is enough.
const SettingDefinition<FrameRateCap, DisplaySettingScope>& SettingsCatalog::frameRateCap() {
    static const SettingDefinition<FrameRateCap, DisplaySettingScope> definition{
        SettingKey("advanced.frameRateCap"), FrameRateCap::sixty, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Also restricted to compressed levels through its key text. The default comes from a call to
// BitRateLimit::automatic(), made once when the static is built.
const SettingDefinition<BitRateLimit, DisplaySettingScope>& SettingsCatalog::bitRateLimit() {
    static const SettingDefinition<BitRateLimit, DisplaySettingScope> definition{
        SettingKey("advanced.bitRateLimit"), BitRateLimit::automatic(), SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// The third key that levelRestriction() knows. Availability and value are separate: at the highest
// level the setting is reported as unavailable while its default stays true, so reading the value
// alone does not tell whether it applies.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::lowLatencyMode() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("advanced.lowLatencyMode"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

const SettingDefinition<PreferredLinkClass, DisplaySettingScope>& SettingsCatalog::preferredLink() {
    static const SettingDefinition<PreferredLinkClass, DisplaySettingScope> definition{
        SettingKey("advanced.preferredLink"), PreferredLinkClass::automatic, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Owned by the display, so the computer's list leaves it out. It is the only definition here timed
// nextSession: a changed port waits for the next session, whereas the other settings are marked
// live.
const SettingDefinition<ListeningPortChoice, GlobalSettingScope>& SettingsCatalog::listeningPort() {
    static const SettingDefinition<ListeningPortChoice, GlobalSettingScope> definition{
        SettingKey("advanced.listeningPort"), ListeningPortChoice::automatic(),
        SettingOwner::display, SettingChangeTiming::nextSession, SettingsSection::advanced};
    return definition;
}

// Scope and section are independent: the value is held per display, but the setting is shown and
// reset with the advanced section, not the display one.
const SettingDefinition<bool, DisplaySettingScope>&
SettingsCatalog::keepsDisplayWhenDisconnected() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("advanced.keepsDisplayWhenDisconnected"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::keepsMotionSmooth() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("advanced.keepsMotionSmooth"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Starts on, while keepsDisplayWhenDisconnected() and keepsMotionSmooth() start off, although the
// three definitions otherwise have the same shape.
const SettingDefinition<bool, DisplaySettingScope>& SettingsCatalog::remembersArrangement() {
    static const SettingDefinition<bool, DisplaySettingScope> definition{
        SettingKey("advanced.remembersArrangement"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Not the same as showsMenuStatistics(), which belongs to the computer and starts on. This one
// starts off and is listed for both roles.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::showsStatisticsOverlay() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("advanced.showsStatisticsOverlay"), false, SettingOwner::both,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Owned by the display role yet global in scope. The owner says which role may change the value,
// the scope says how it is addressed, so this setting appears only in the display's list and still
// has no per-display address.
const SettingDefinition<StageLayout, GlobalSettingScope>& SettingsCatalog::stageLayout() {
    static const SettingDefinition<StageLayout, GlobalSettingScope> definition{
        SettingKey("advanced.stageLayout"), StageLayout::separate, SettingOwner::display,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::showsMenuStatistics() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("advanced.showsMenuStatistics"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// One of the four definitions owned by both roles, next to opensAtLogin(),
// showsStatisticsOverlay() and encryptsConnections(). includes() returns true for these without
// looking at the role.
const SettingDefinition<LogVerbosity, GlobalSettingScope>& SettingsCatalog::logVerbosity() {
    static const SettingDefinition<LogVerbosity, GlobalSettingScope> definition{
        SettingKey("advanced.logVerbosity"), LogVerbosity::standard, SettingOwner::both,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// Starts off and is listed for both roles. It is marked live, so a changed value is meant to take
// effect without waiting for the next session, unlike listeningPort().
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::encryptsConnections() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("advanced.encryptsConnections"), false, SettingOwner::both,
        SettingChangeTiming::live, SettingsSection::advanced};
    return definition;
}

// The computer's side of the file settings; sharesFilesWithComputers() and sharesExternalDisks()
// belong to the display. Because the owners differ, neither role's list holds all three, though
// descriptor(key) finds each of them.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::showsDisplayFiles() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("files.showsDisplayFiles"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// The key is files.sharesWithComputers, without the word Files of the accessor's name. Lookups go
// by the key text, so copy it from here rather than deriving it from the name.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::sharesFilesWithComputers() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("files.sharesWithComputers"), false, SettingOwner::display,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// A value of its own beside sharesFilesWithComputers(). Both start off, and turning one on does
// not turn on the other.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::sharesExternalDisks() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("files.sharesExternalDisks"), false, SettingOwner::display,
        SettingChangeTiming::live, SettingsSection::general};
    return definition;
}

// The key is remote.enabled. This is the only bool of the remote section that starts off; the
// other four start on, so their defaults are already in place when remote access is first turned
// on.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::remoteAccess() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("remote.enabled"), false, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::remote};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::remoteKeepsAwake() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("remote.keepsAwake"), true, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::remote};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::remoteLocksAtEnd() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("remote.locksAtEnd"), true, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::remote};
    return definition;
}

// Independent of remoteOwnScreen(): the two bools allow four combinations, and the definitions
// rule out none of them. Both start on.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::remotePrivateMode() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("remote.privateMode"), true, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::remote};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::remoteOwnScreen() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("remote.ownScreen"), true, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::remote};
    return definition;
}

// The first of the twenty settings in screenshotDescriptors(). Their keys begin with
// "screenshots." but their section is shortcuts, so they are shown and reset together with the
// shortcut settings.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::screenshotsEnabled() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.enabled"), true, SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::shortcuts};
    return definition;
}

// The value is one string: modifier names joined by underscores, a colon, then the key. The
// default control_option_command:S thus splits into control, option and command on the left and S
// on the right. A std::string accepts any text, so the type does not enforce this form.
const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::captureAreaKeys() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.captureAreaKeys"), "control_option_command:S",
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Uses the same plain string type as captureAreaKeys(). A change to how key combinations are
// written has to cover this setting, captureTextKeys(), recordScreenKeys() and repeatAreaKeys() as
// well.
const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::captureScreenKeys() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.captureScreenKeys"), "", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::captureTextKeys() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.captureTextKeys"), "", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Has the same modifiers as captureAreaKeys() but R in place of S, which keeps the two defaults
// from colliding. The key is screenshots.recordKeys, shorter than the accessor's name.
const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::recordScreenKeys() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.recordKeys"), "control_option_command:R", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::repeatAreaKeys() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.repeatAreaKeys"), "", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The key is screenshots.saveFolder. The folder is held as a std::string, so the type gives no
// assurance that the text names an existing directory.
const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::screenshotFolder() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.saveFolder"), "", SettingOwner::computer, SettingChangeTiming::live,
        SettingsSection::shortcuts};
    return definition;
}

// Uses a dedicated value type, so a misspelt default fails to compile. That is not so for the
// neighbouring settings that hold their choice as text, such as markSize().
const SettingDefinition<AfterCapture, GlobalSettingScope>& SettingsCatalog::afterCapture() {
    static const SettingDefinition<AfterCapture, GlobalSettingScope> definition{
        SettingKey("screenshots.afterCapture"), AfterCapture::openEditor, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::capturesWindowShadow() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.windowShadow"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The key is screenshots.showsPointer. It starts on, while showsCaptureLoupe() right after it has
// the same shape and starts off.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::recordingShowsPointer() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.showsPointer"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::showsCaptureLoupe() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.showsLoupe"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Easily confused with recordingMicrophone(): this one is a bool under
// screenshots.recordsMicrophone, that one a string under screenshots.recordingMicrophone. Check
// the value type when choosing between them.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::recordsMicrophone() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.recordsMicrophone"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Independent of recordsMicrophone(), so both sources can be on, either one, or neither. Both
// start off.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::recordsComputerSound() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("screenshots.recordsComputerSound"), false, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<ScreenRecordingFormat, GlobalSettingScope>&
SettingsCatalog::recordingFormat() {
    static const SettingDefinition<ScreenRecordingFormat, GlobalSettingScope> definition{
        SettingKey("screenshots.recordingFormat"), ScreenRecordingFormat::video,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::recordingMicrophone() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.recordingMicrophone"), "", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The colour is held by name as free text. A misspelt default would still compile here, and
// likewise in markSize(), shapeTool() and textLook(), so these words must stay in step with the
// code that interprets them.
const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::markColour() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.markColour"), "red", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::markSize() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.markSize"), "medium", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::shapeTool() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.shapeTool"), "rectangle", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

const SettingDefinition<std::string, GlobalSettingScope>& SettingsCatalog::textLook() {
    static const SettingDefinition<std::string, GlobalSettingScope> definition{
        SettingKey("screenshots.textLook"), "plain", SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The value type is a signed 64-bit integer, which also admits zero, negative and very large
// numbers. The definition passes no range, only the default of 5.
const SettingDefinition<std::int64_t, GlobalSettingScope>& SettingsCatalog::timerSeconds() {
    static const SettingDefinition<std::int64_t, GlobalSettingScope> definition{
        SettingKey("screenshots.timerSeconds"), 5, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The value is the saved workspaces themselves, not a choice about them. Since the section is
// shortcuts, they are grouped with the key settings when that section is shown or reset, which
// matters before changing what a reset does.
const SettingDefinition<SavedWorkspaces, GlobalSettingScope>& SettingsCatalog::workspaces() {
    static const SettingDefinition<SavedWorkspaces, GlobalSettingScope> definition{
        SettingKey("workspaces.saved"), SavedWorkspaces{}, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// The key is shortcuts.workspaces.isOn, while workspaces() uses workspaces.saved. A search by one
// prefix does not find the whole group; workspaceDescriptors() does return it.
const SettingDefinition<bool, GlobalSettingScope>& SettingsCatalog::opensWorkspacesWithKeys() {
    static const SettingDefinition<bool, GlobalSettingScope> definition{
        SettingKey("shortcuts.workspaces.isOn"), true, SettingOwner::computer,
        SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Pairs with opensWorkspacesWithKeys(). It has the same ShortcutModifiers type as the window
// shortcuts, so a change to that type or its stored form reaches this setting too.
const SettingDefinition<ShortcutModifiers, GlobalSettingScope>&
SettingsCatalog::workspaceModifiers() {
    static const SettingDefinition<ShortcutModifiers, GlobalSettingScope> definition{
        SettingKey("shortcuts.workspaces.modifiers"), ShortcutModifiers::workspacesDefault,
        SettingOwner::computer, SettingChangeTiming::live, SettingsSection::shortcuts};
    return definition;
}

// Owned by the display, whereas the five bools of the remote section belong to the computer. The
// default is taken from RemoteDeviceSettings::standard() once, when the static is built.
const SettingDefinition<RemoteDeviceSettings, GlobalSettingScope>& SettingsCatalog::remoteDevice() {
    static const SettingDefinition<RemoteDeviceSettings, GlobalSettingScope> definition{
        SettingKey("remote.device"), RemoteDeviceSettings::standard(), SettingOwner::display,
        SettingChangeTiming::live, SettingsSection::remote};
    return definition;
}

// Needs no earlier call: each accessor builds its definition if that has not happened yet. The
// order of the entries carries over into all(), which appends this list as a block.
std::span<const SettingDescriptor> SettingsCatalog::screenshotDescriptors() {
    // Static because the function returns a span, which does not own its elements. With an
    // ordinary local vector the caller would be left with a dangling view.
    static const std::vector<SettingDescriptor> list{
        screenshotsEnabled().descriptor(),
        captureAreaKeys().descriptor(),
        captureScreenKeys().descriptor(),
        captureTextKeys().descriptor(),
        recordScreenKeys().descriptor(),
        repeatAreaKeys().descriptor(),
        screenshotFolder().descriptor(),
        afterCapture().descriptor(),
        capturesWindowShadow().descriptor(),
        recordingShowsPointer().descriptor(),
        showsCaptureLoupe().descriptor(),
        recordsMicrophone().descriptor(),
        recordsComputerSound().descriptor(),
        recordingFormat().descriptor(),
        recordingMicrophone().descriptor(),
        markColour().descriptor(),
        markSize().descriptor(),
        shapeTool().descriptor(),
        textLook().descriptor(),
        timerSeconds().descriptor(),
    };
    return list;
}

// Like screenshotDescriptors(), this can be asked for alone, and all() appends it as well. A
// setting added here must not also be added to the main list in all(), or it would appear there
// twice.
std::span<const SettingDescriptor> SettingsCatalog::workspaceDescriptors() {
    static const std::vector<SettingDescriptor> list{
        workspaces().descriptor(),
        opensWorkspacesWithKeys().descriptor(),
        workspaceModifiers().descriptor(),
    };
    return list;
}

std::span<const SettingDescriptor> SettingsCatalog::all() {
    // A lambda called on the spot builds the list, because the two smaller lists are appended
    // after the first entries are in place. It runs once; afterwards the vector is const, so spans
    // given out by all() stay valid.
    static const std::vector<SettingDescriptor> list = [] {
        std::vector<SettingDescriptor> descriptors{
            opensAtLogin().descriptor(),
            showsMenuBarItem().descriptor(),
            returnsWindows().descriptor(),
            fullScreenWindows().descriptor(),
            returningWindows().descriptor(),
            movesWindowsWithKeys().descriptor(),
            moveWindowModifiers().descriptor(),
            snapsWindowsWithKeys().descriptor(),
            snapWindowModifiers().descriptor(),
            showsPictureInPictureWithKeys().descriptor(),
            pictureInPictureModifiers().descriptor(),
            controlsDisplayWithKeys().descriptor(),
            controlDisplayModifiers().descriptor(),
            switchesWindowsWithKeys().descriptor(),
            switchWindowsModifiers().descriptor(),
            brightnessKeysControlDisplay().descriptor(),
            sleepsAndWakesDisplays().descriptor(),
            keepsRunningWithLidClosed().descriptor(),
            wakesForDisplays().descriptor(),
            keepsScreensAwake().descriptor(),
            scaleOption().descriptor(),
            screenUse().descriptor(),
            mirrorScreen().descriptor(),
            mirrorMaster().descriptor(),
            playsSound().descriptor(),
            usesMicrophone().descriptor(),
            usesCamera().descriptor(),
            displayKeyboardMouse().descriptor(),
            prefersThunderbolt().descriptor(),
            allowsNetworkMode().descriptor(),
            pausesUniversalControl().descriptor(),
            quality().descriptor(),
            encoder().descriptor(),
            colour().descriptor(),
            frameRateCap().descriptor(),
            bitRateLimit().descriptor(),
            lowLatencyMode().descriptor(),
            preferredLink().descriptor(),
            listeningPort().descriptor(),
            keepsDisplayWhenDisconnected().descriptor(),
            keepsMotionSmooth().descriptor(),
            remembersArrangement().descriptor(),
            showsStatisticsOverlay().descriptor(),
            stageLayout().descriptor(),
            showsMenuStatistics().descriptor(),
            logVerbosity().descriptor(),
            encryptsConnections().descriptor(),
            showsDisplayFiles().descriptor(),
            sharesFilesWithComputers().descriptor(),
            sharesExternalDisks().descriptor(),
            remoteAccess().descriptor(),
            remoteKeepsAwake().descriptor(),
            remoteLocksAtEnd().descriptor(),
            remotePrivateMode().descriptor(),
            remoteOwnScreen().descriptor(),
        };
        // These spans view the static vectors of their own functions, not the vector being built,
        // so the inserts below may reallocate descriptors without invalidating them.
        const auto screenshots = screenshotDescriptors();
        // From here to the end of the lambda this local hides the accessor workspaces(), so a call
        // to the accessor has to come earlier or be qualified with the class name.
        const auto workspaces = workspaceDescriptors();
        descriptors.insert(descriptors.end(), screenshots.begin(), screenshots.end());
        // The order is fixed: 55 entries from the main list, 20 for screenshots, then 3 for
        // workspaces, 78 altogether. The workspace entries are thus the 76th to 78th.
        descriptors.insert(descriptors.end(), workspaces.begin(), workspaces.end());
        return descriptors;
    }();
    return list;
}

// Keeps the order of all() and returns copies, so the caller may change or sort the result freely.
// Of the 78 entries 70 belong to the computer alone, 4 to the display alone and 4 to both, which
// gives 74 for Role::computer and 8 for Role::display. The filter runs again on each call.
std::vector<SettingDescriptor> SettingsCatalog::descriptors(Role role) {
    std::vector<SettingDescriptor> result;
    for (const auto& descriptor : all()) {
        if (includes(descriptor.owner, role)) {
            result.push_back(descriptor);
        }
    }
    return result;
}

// Searches all() from the front and returns a copy of the first match. Keys therefore have to be
// unique: if two entries shared one, the later could never be reached through this method. The
// search does not look at the owner, so it also finds settings that the calling role may not
// change.
std::optional<SettingDescriptor> SettingsCatalog::descriptor(const SettingKey& key) {
    const auto list = all();
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.key == key; });
    // A key that is not in the list is reported as nullopt. Without this check the return below
    // would dereference the end iterator, which is undefined behaviour.
    if (found == list.end()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace ov
