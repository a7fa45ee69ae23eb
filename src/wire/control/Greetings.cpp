#include "wire/control/Greetings.h"

#include "core/peer/PeerNameCleaning.h"
#include "wire/control/FeatureOffers.h"
#include "wire/text/Base64.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

namespace {

WireLinkClass readLinkClass(FieldReader& r) {
    const auto value = r.optionalToken<WireLinkClass>("linkClass", WireLinkClass::unknown);
    if (!value) r.fail(FieldFault::missing, "linkClass");
    return *value;
}

}  // namespace

void GreetingIdentity::write(ObjectFields& f) const {
    f.uuid("installation", installation);
    f.string("name", name);
    f.stringIfPresent("model", model);
    f.stringIfPresent("modelIdentifier", modelIdentifier);
    f.stringIfPresent("systemVersion", systemVersion);
    f.string("appVersion", appVersion);
    f.integer("build", build);
    protocolVersions.write(f);
}

GreetingIdentity GreetingIdentity::read(FieldReader& r) {
    GreetingIdentity id;
    id.installation = r.uuid("installation");
    // The one place a peer's name comes in: whatever reads a greeting, a window title, a question,
    // a stored approval or a log line, gets the name as a person should read it, never the peer's
    // control characters, line breaks or direction overrides. A name with nothing left is no name.
    id.name = PeerNameCleaning::accepted(r.string("name", maximumNameBytes)).value_or(std::string());
    id.model = r.optionalString("model", maximumDescriptorBytes);
    id.modelIdentifier = r.optionalString("modelIdentifier", maximumDescriptorBytes);
    id.systemVersion = r.optionalString("systemVersion", maximumDescriptorBytes);
    id.appVersion = r.string("appVersion", maximumDescriptorBytes);
    id.build = r.integer<std::uint32_t>("build", 0, UINT32_MAX);
    id.protocolVersions = ProtocolVersions::read(r);
    return id;
}

DisplayGreeting DisplayGreeting::make(GreetingIdentity identity, WireLinkClass linkClass, std::optional<WirePanel> panel,
                                      std::optional<WireSurface> surface, std::optional<std::vector<WireFormatOffer>> formats,
                                      std::optional<WireBC7Offer> bc7, std::optional<std::uint8_t> maximumStripes,
                                      std::vector<std::string> offeredFeatures, std::optional<WireDeviceKind> deviceKind,
                                      std::optional<WireDisplayApp> app) {
    if (!formats) {
        bc7.reset();
    }
    return {std::move(identity), linkClass, panel, surface, std::move(formats), bc7, maximumStripes,
            std::move(offeredFeatures), deviceKind, app};
}

void DisplayGreeting::write(ObjectFields& f) const {
    identity.write(f);
    f.token("linkClass", linkClass);
    if (panel) f.object("panel", [&](ObjectFields& inner) { panel->write(inner); });
    if (surface) f.object("surface", [&](ObjectFields& inner) { surface->write(inner); });
    // A BC7 offer is written only inside a formats list, so it never travels alone.
    if (formats) StatedFormats::write(f, *formats, bc7);
    f.integerIfPresent("maximumStripes", maximumStripes);
    FeatureOffers::write(f, offeredFeatures);
    f.tokenIfPresent("deviceKind", deviceKind);
    f.tokenIfPresent("app", app);
}

DisplayGreeting DisplayGreeting::read(FieldReader& r) {
    DisplayGreeting g;
    g.identity = GreetingIdentity::read(r);
    g.linkClass = readLinkClass(r);
    g.panel = r.optionalNested("panel", WirePanel::read);
    g.surface = r.optionalNested("surface", WireSurface::read);
    if (auto stated = StatedFormats::read(r, false)) {
        g.formats = std::move(stated->formats);
        g.bc7 = stated->bc7;
    }
    g.maximumStripes = r.optionalClampedInteger<std::uint8_t>("maximumStripes", 1, 16);
    g.offeredFeatures = FeatureOffers::read(r);
    g.deviceKind = r.optionalToken<WireDeviceKind>("deviceKind");
    g.app = r.optionalToken<WireDisplayApp>("app");
    return g;
}

void ComputerGreeting::write(ObjectFields& f) const {
    identity.write(f);
    f.token("linkClass", linkClass);
    FeatureOffers::write(f, offeredFeatures);
    if (inSetup) f.boolean("inSetup", true);
    f.tokenIfPresent("platform", platform);
    if (identityKey) f.string("identityKey", Base64::encode(identityKey->bytes));
}

ComputerGreeting ComputerGreeting::read(FieldReader& r) {
    ComputerGreeting g;
    g.identity = GreetingIdentity::read(r);
    g.linkClass = readLinkClass(r);
    g.offeredFeatures = FeatureOffers::read(r);
    g.inSetup = r.optionalBool("inSetup").value_or(false);
    g.platform = r.optionalToken<WireComputerPlatform>("platform");
    if (const auto text = r.optionalString("identityKey", 44)) {
        const auto bytes = Base64::decode(*text);
        const auto key = bytes ? SecurityPublicKey::fromBytes(*bytes) : std::nullopt;
        if (!key) r.fail(FieldFault::unsupported, "identityKey");
        g.identityKey = *key;
    }
    return g;
}

}  // namespace ov::wire
