// What the assembly decides between the registry, the session and the media pipelines: how the
// registry's inputs become the session's, which pipeline events reach a session and as what, the
// handshake a session goes on with, and the assembler format a stream names.

#include "application/assembly/DisplayPicturePipelines.h"
#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/DisplaySoundPipelines.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/handshake/DisplayHandshake.h"
#include "ports/tiles/TileAssembler.h"

#include <gtest/gtest.h>

namespace ov::display_session_assembly_test {
namespace {

namespace I = SessionInputs;
using R = RoutedSessionInput;

// A fixed identifier, so that a failing comparison prints the same value in each run.
ConnectionID assemblyConnection() { return ConnectionID(Uuid::fromString("00000000-0000-4000-8000-0000000000a1").value()); }

// The conversion is a static function with an optional result, so it needs no running session.
// Each block first asserts that there is a result of the right alternative, since dereferencing an
// empty optional is undefined, and then compares what it carries.
TEST(RoutedSessionInputs, EachRegistryInputBecomesTheSessionInputOfTheSameFact) {
    const auto connection = assemblyConnection();
    const auto at = MonotonicInstant(7'000'000'000ULL);
    const auto cause = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::peerSilent);

    auto message = RoutedDisplaySession::sessionInput({R::Message{connection, wire::ControlMessage(wire::WakeNotice{}), at}});
    ASSERT_TRUE(message);
    // The pointer form lets the test stop on a wrong alternative before the three fields are read
    // through it.
    const auto* m = std::get_if<I::Message>(&*message);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->connection, connection);
    EXPECT_EQ(m->message, wire::ControlMessage(wire::WakeNotice{}));
    EXPECT_EQ(m->arrivedAt, at);

    auto closed = RoutedDisplaySession::sessionInput({R::Closed{connection, cause}});
    ASSERT_TRUE(closed && std::holds_alternative<I::Closed>(*closed));
    EXPECT_EQ(std::get<I::Closed>(*closed).connection, connection);
    EXPECT_EQ(std::get<I::Closed>(*closed).cause, cause);

    auto cable = RoutedDisplaySession::sessionInput({R::CableChanged{CableState::none()}});
    ASSERT_TRUE(cable && std::holds_alternative<I::CableChanged>(*cable));
    EXPECT_EQ(std::get<I::CableChanged>(*cable).cable, CableState::none());

    auto jitter = RoutedDisplaySession::sessionInput({R::LinkJitterChanged{TimeSpan::milliseconds(3)}});
    ASSERT_TRUE(jitter && std::holds_alternative<I::LinkJitterChanged>(*jitter));
    EXPECT_EQ(std::get<I::LinkJitterChanged>(*jitter).jitter, TimeSpan::milliseconds(3));

    auto sleep = RoutedDisplaySession::sessionInput({R::DisplayWillSleep{wire::WireSleepReason::away}});
    ASSERT_TRUE(sleep && std::holds_alternative<I::DisplayWillSleep>(*sleep));
    EXPECT_EQ(std::get<I::DisplayWillSleep>(*sleep).reason, wire::WireSleepReason::away);

    // Both values are tried, because a conversion that dropped the flag or fixed it to one value
    // would still pass with the other.
    for (const bool flag : {false, true}) {
        auto away = RoutedDisplaySession::sessionInput({R::Away{flag}});
        ASSERT_TRUE(away && std::holds_alternative<I::Away>(*away));
        EXPECT_EQ(std::get<I::Away>(*away).away, flag);
        auto lock = RoutedDisplaySession::sessionInput({R::LockChanged{flag}});
        ASSERT_TRUE(lock && std::holds_alternative<I::LockChanged>(*lock));
        EXPECT_EQ(std::get<I::LockChanged>(*lock).locked, flag);
    }

    // An absent brightness is a fact of its own and has to arrive as absent, not as zero or as no
    // input at all.
    for (const auto level : {std::optional<PanelBrightness>(), std::optional(PanelBrightness::fromFraction(0.25))}) {
        auto brightness = RoutedDisplaySession::sessionInput({R::BrightnessChanged{level}});
        ASSERT_TRUE(brightness && std::holds_alternative<I::BrightnessChanged>(*brightness));
        EXPECT_EQ(std::get<I::BrightnessChanged>(*brightness).brightness, level);
    }

    auto reconnect = RoutedDisplaySession::sessionInput({R::Reconnect{}});
    EXPECT_TRUE(reconnect && std::holds_alternative<I::Reconnect>(*reconnect));

    auto output = RoutedDisplaySession::sessionInput({R::SoundOutputChanged{SoundOutput::none()}});
    ASSERT_TRUE(output && std::holds_alternative<I::SoundOutputChanged>(*output));
    EXPECT_EQ(std::get<I::SoundOutputChanged>(*output).output, SoundOutput::none());

    // The output's level of 400'000 and the players' level of 1'000'000 differ, so exchanging the
    // two would be noticed.
    const DisplaySoundVolumeState volume{DisplayVolumeReport{DisplayOutputVolume{SoundVolume(400'000, true), true, false}},
                                         SoundVolume(1'000'000, true)};
    auto volumeInput = RoutedDisplaySession::sessionInput({R::SoundVolumeChanged{volume}});
    ASSERT_TRUE(volumeInput && std::holds_alternative<I::SoundVolumeChanged>(*volumeInput));
    EXPECT_EQ(std::get<I::SoundVolumeChanged>(*volumeInput).report, volume.report);
    EXPECT_EQ(std::get<I::SoundVolumeChanged>(*volumeInput).player, volume.player);

    auto sharing = RoutedDisplaySession::sessionInput({R::FilesSharingChanged{}});
    EXPECT_TRUE(sharing && std::holds_alternative<I::FilesSharingChanged>(*sharing));

    // The facts the session reads again from their holders when told they changed.
    auto consent = RoutedDisplaySession::sessionInput({R::SoundConsentChanged{}});
    // This input and the two after it carry no value, so the kind is all there is to compare; a
    // posted change of this sort is only a signal to look again.
    EXPECT_TRUE(consent && std::holds_alternative<I::SoundConsentChanged>(*consent));
    auto camera = RoutedDisplaySession::sessionInput({R::CameraAvailabilityChanged{}});
    EXPECT_TRUE(camera && std::holds_alternative<I::CameraAvailabilityChanged>(*camera));
    auto placement = RoutedDisplaySession::sessionInput({R::PlacementChanged{}});
    EXPECT_TRUE(placement && std::holds_alternative<I::PlacementChanged>(*placement));
    // The text has to be a valid address, because the parsed result is dereferenced without a
    // check.
    const std::vector<HardwareAddress> addresses{*HardwareAddress::fromText("02:00:00:00:00:01")};
    auto wake = RoutedDisplaySession::sessionInput({R::WakeAddressesChanged{addresses}});
    ASSERT_TRUE(wake && std::holds_alternative<I::WakeAddressesChanged>(*wake));
    EXPECT_EQ(std::get<I::WakeAddressesChanged>(*wake).addresses, addresses);
}

// The computer hears two greetings from the display, a provisional one from admission and a full
// one from the session. If their features differed, the computer would have been offered something
// that the session does not go on with, so both are built here from one admission and compared.
TEST(RoutedSessionHandshake, TheSessionGoesOnOfferingWhatAdmissionOffered) {
    AdmissionHandshake admission;
    admission.connection = assemblyConnection();
    admission.local.name = "Display";
    admission.linkView = LinkKind::wifi;
    admission.device = DeviceKind::computer;
    admission.requiresEncryption = true;
    admission.isSealed = true;
    admission.app = wire::WireDisplayApp::connect;
    // Every offer on, then each alone: the features the session greets with are admission's.
    DisplayFeatureOffers all;
    // Each offer that is added to the struct belongs here and in the list of member pointers
    // below; otherwise neither the combined case nor the single one covers it.
    all.sound = all.microphone = all.camera = all.power = all.pictureInPicture = all.desktopControl = true;
    all.keyboardMouse = all.files = all.remote = all.clipboard = all.opusSound = all.computerWake = true;
    all.closeApp = true;
    // The cases are no offer, all offers and then one case for each of the 13 members listed
    // below, 15 in all.
    std::vector<DisplayFeatureOffers> cases{DisplayFeatureOffers{}, all};
    // Pointers to members let one loop switch on a single offer at a time. A feature mapped to the
    // wrong offer can hide when all are on, but not when it stands alone.
    for (bool DisplayFeatureOffers::*offer :
         {&DisplayFeatureOffers::sound, &DisplayFeatureOffers::microphone, &DisplayFeatureOffers::camera,
          &DisplayFeatureOffers::power, &DisplayFeatureOffers::pictureInPicture, &DisplayFeatureOffers::desktopControl,
          &DisplayFeatureOffers::keyboardMouse, &DisplayFeatureOffers::files, &DisplayFeatureOffers::computerWake,
          &DisplayFeatureOffers::closeApp, &DisplayFeatureOffers::remote, &DisplayFeatureOffers::clipboard,
          &DisplayFeatureOffers::opusSound}) {
        DisplayFeatureOffers one;
        one.*offer = true;
        cases.push_back(one);
    }
    for (const auto& offers : cases) {
        admission.offers = offers;
        // The handshake is made anew for each case from the same admission, in which only the
        // offers change.
        const auto handshake = RoutedDisplaySession::sessionHandshake(admission);
        // The provisional greeting offers what the session's full greeting goes on offering, the
        // secure screen included (every display greeting carries it).
        const auto features = handshake.offeredFeatures();
        // Counting, rather than searching, also catches a duplicate. The first case has no offers
        // at all, so this feature cannot depend on one.
        EXPECT_EQ(std::ranges::count(features, "secureScreen"), 1);
        EXPECT_EQ(features, admission.offeredFeatures());
        const auto provisionalMessage = admission.provisionalGreeting();
        // The typed view is null if the message is of another kind, which is asserted before the
        // greeting's fields are read.
        const auto* provisional = provisionalMessage.as<wire::DisplayGreeting>();
        ASSERT_NE(provisional, nullptr);
        EXPECT_TRUE(provisional->isProvisional());
        EXPECT_EQ(provisional->offeredFeatures, features);
        // All three optional arguments are left out, so the features compared here come from the
        // handshake alone.
        const auto fullMessage = handshake.greeting(std::nullopt, std::nullopt, std::nullopt);
        const auto* full = fullMessage.as<wire::DisplayGreeting>();
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->offeredFeatures, provisional->offeredFeatures);
        EXPECT_EQ(handshake.connection, admission.connection);
        EXPECT_EQ(handshake.local, admission.local);
        EXPECT_EQ(handshake.linkView, LinkKind::wifi);
        EXPECT_TRUE(handshake.requiresEncryption);
        EXPECT_TRUE(handshake.isSealed);
        EXPECT_EQ(handshake.app, DisplayApp::connect);
        // Taking over admission's handshake must not count as having stated the full greeting. The
        // session still has to send its own, and building one above does not mark it as sent
        // either.
        EXPECT_FALSE(handshake.hasStatedGreeting());
    }
    // With no app named, the conversion falls back to a definite value instead of passing the
    // absence on.
    admission.app.reset();
    EXPECT_EQ(RoutedDisplaySession::sessionHandshake(admission).app, DisplayApp::orvane);
}

// Picture events convert to an optional report, so each block checks for a result before it looks
// at the alternative and its fields.
TEST(PictureReports, APipelineEventReachesItsSessionAsTheSameReport) {
    namespace P = session::PictureReports;
    const auto generation = CaptureGeneration(4);
    // Generation 4 and sequence 9 differ, so a report that filled one from the other would fail.
    const auto shown = pictureReport(DisplayPipelineEvent::firstFrameShown(generation, FrameSequenceNumber(9)));
    ASSERT_TRUE(shown && std::holds_alternative<P::FirstFrameShown>(*shown));
    EXPECT_EQ(std::get<P::FirstFrameShown>(*shown).generation, generation);
    EXPECT_EQ(std::get<P::FirstFrameShown>(*shown).sequence, FrameSequenceNumber(9));

    const auto needed = pictureReport(DisplayPipelineEvent::pictureNeeded(wire::WirePictureRequestReason::presenterFlushed));
    ASSERT_TRUE(needed && std::holds_alternative<P::PictureNeeded>(*needed));
    EXPECT_EQ(std::get<P::PictureNeeded>(*needed).reason, wire::WirePictureRequestReason::presenterFlushed);

    // The failure crosses as text made of its name and its status, here -5. The next failure is
    // built without a status and must give the bare name, with no empty brackets.
    const auto rejected = pictureReport(DisplayPipelineEvent::assemblerRejected(
        FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed, -5)));
    ASSERT_TRUE(rejected && std::holds_alternative<P::AssemblerRejected>(*rejected));
    EXPECT_EQ(std::get<P::AssemblerRejected>(*rejected).failure, "formatCreationFailed (status -5)");
    const auto unsupported = pictureReport(
        DisplayPipelineEvent::assemblerRejected(FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream)));
    EXPECT_EQ(std::get<P::AssemblerRejected>(*unsupported).failure, "unsupportedStream");

    const auto cause = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);
    const auto closed = pictureReport(DisplayPipelineEvent::streamClosed(cause));
    ASSERT_TRUE(closed && std::holds_alternative<P::StreamClosed>(*closed));
    EXPECT_EQ(std::get<P::StreamClosed>(*closed).cause, cause);

    const auto failed = pictureReport(DisplayPipelineEvent::pictureFailed());
    EXPECT_TRUE(failed && std::holds_alternative<P::PictureFailed>(*failed));

    // The sequence is 7 here and was 9 for the first frame, so the two reports cannot be mistaken
    // for one another by their numbers.
    const auto tiles = pictureReport(DisplayPipelineEvent::tilesReceived(generation, FrameSequenceNumber(7)));
    ASSERT_TRUE(tiles && std::holds_alternative<P::TilesReceived>(*tiles));
    EXPECT_EQ(std::get<P::TilesReceived>(*tiles).generation, generation);
    EXPECT_EQ(std::get<P::TilesReceived>(*tiles).sequence, FrameSequenceNumber(7));
}

// Unlike the picture conversion, this one returns the report itself and not an optional: each
// sound event yields a report.
TEST(SoundReports, ASoundPipelineEventReachesItsSessionAsTheSameReport) {
    namespace S = session::SoundReports;
    // The player's failure becomes a readable sentence. Only a failure that has a status, such as
    // -3 below, gets it appended.
    const auto unsupported = soundReport(DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::unsupportedFormat()));
    ASSERT_TRUE(std::holds_alternative<S::PlayerFailed>(unsupported));
    EXPECT_EQ(std::get<S::PlayerFailed>(unsupported).failure, "the output cannot play the stream's format");
    const auto failed = soundReport(DisplaySoundPipelineEvent::playerFailed(SoundPlayerFailure::outputFailed(-3)));
    EXPECT_EQ(std::get<S::PlayerFailed>(failed).failure, "the output failed (status -3)");

    const auto cause = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded);
    const auto ended = soundReport(DisplaySoundPipelineEvent::streamEnded(cause));
    ASSERT_TRUE(std::holds_alternative<S::StreamEnded>(ended));
    EXPECT_EQ(std::get<S::StreamEnded>(ended).cause, cause);
    EXPECT_TRUE(std::holds_alternative<S::PlayerReconfigured>(soundReport(DisplaySoundPipelineEvent::playerReconfigured())));
}

// For a raw stream the format is its pixel layout; for a compressed one it is the codec alone, so
// no other encoding setting takes part in choosing an assembler.
TEST(PictureAssemblerChoice, AStreamNamesTheRawLayoutOrTheCodecItIsEncodedWith) {
    StreamProfile raw;
    raw.encoding = StreamEncoding::raw(PixelLayout::bgra);
    EXPECT_EQ(DisplayPicturePipelineMaker::offeredFormat(raw), OfferedFormat::raw(PixelLayout::bgra));
    // The profile is reused with a second layout to show that the layout is passed through and not
    // assumed.
    raw.encoding = StreamEncoding::raw(PixelLayout::nv12VideoRange);
    EXPECT_EQ(DisplayPicturePipelineMaker::offeredFormat(raw), OfferedFormat::raw(PixelLayout::nv12VideoRange));
    StreamProfile compressed;
    CompressedEncoding h264;
    h264.codec = CompressedCodec::h264;
    compressed.encoding = StreamEncoding::compressed(h264);
    EXPECT_EQ(DisplayPicturePipelineMaker::offeredFormat(compressed), OfferedFormat::compressed(CompressedCodec::h264));
}

/// An assembler that only offers formats; nothing is assembled with it here.
class OfferingAssembler final : public FrameAssembler {
public:
    // The formats are handed in by each test, so one class can stand for assemblers with different
    // abilities.
    explicit OfferingAssembler(std::vector<OfferedFormat> formats) : formats_(std::move(formats)) {}
    // Gives one offer per format in the order given, with nothing but the format filled in.
    std::vector<FormatOffer> offers() const override {
        std::vector<FormatOffer> offers;
        for (const auto& format : formats_) {
            offers.push_back(FormatOffer{format});
        }
        return offers;
    }
    void prepare(const StreamProfile&, CaptureGeneration) override {}
    FrameAssemblyStart beginFrame(const wire::FrameHeader&) override { return {}; }
    // An abandoned frame gets its failure back as the result, while any other end throws the same
    // failure. A test that unexpectedly assembled a frame would therefore fail loudly.
    FrameAssemblyResult endFrame(FrameEnd end) override {
        if (end == FrameEnd::abandoned) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
        }
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }

private:
    std::vector<OfferedFormat> formats_;
};

// A maker is known by its position in the factory's list, counted from 0. The lists overlap in the
// raw layout on purpose, so that the order decides.
TEST(PictureAssemblerChoice, TheMakerIsTheFirstWhoseAssemblerOffersTheStreamsFormat) {
    const auto raw = OfferedFormat::raw(PixelLayout::bgra);
    const auto nv12 = OfferedFormat::raw(PixelLayout::nv12VideoRange);
    const auto h264 = OfferedFormat::compressed(CompressedCodec::h264);
    // The formats are captured by value, so each entry can be called at any time and builds a new
    // assembler from its own copy.
    auto factory = std::make_shared<FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
        [=] { return std::make_shared<OfferingAssembler>(std::vector{raw, nv12}); },
        [=] { return std::make_shared<OfferingAssembler>(std::vector{h264, raw}); }});
    // The remaining parts are null because choosing a maker needs only the formats that the
    // factory's assemblers offer.
    DisplayPicturePipelineMaker maker(factory, nullptr, nullptr);
    const auto streamOf = [](StreamEncoding encoding) {
        session::AnnouncedStream stream;
        stream.profile.encoding = std::move(encoding);
        return stream;
    };
    CompressedEncoding compressed;
    compressed.codec = CompressedCodec::h264;
    // Both assemblers offer bgra and the first wins, giving 0. The second layout is offered only
    // by the first, also 0, and h264 only by the second, giving 1. No assembler offers hevc, so
    // the last choice is empty.
    EXPECT_EQ(maker.maker(streamOf(StreamEncoding::raw(PixelLayout::bgra))), 0);
    EXPECT_EQ(maker.maker(streamOf(StreamEncoding::raw(PixelLayout::nv12VideoRange))), 0);
    EXPECT_EQ(maker.maker(streamOf(StreamEncoding::compressed(compressed))), 1);
    compressed.codec = CompressedCodec::hevc;
    EXPECT_EQ(maker.maker(streamOf(StreamEncoding::compressed(compressed))), std::nullopt);

    // A maker the factory does not have builds nothing.
    EXPECT_THROW(maker.make(2, nullptr, nullptr, [](session::PictureReport) {}), std::invalid_argument);
    // Having no factory is allowed when choosing: the answer is that no maker fits, not an
    // exception.
    EXPECT_EQ(DisplayPicturePipelineMaker(nullptr, nullptr, nullptr).maker(streamOf(StreamEncoding::raw(PixelLayout::bgra))),
              std::nullopt);
}

// The number of a maker also says whether its pipeline composes tiles. A tiled stream gets a
// number apart from the plain one, so a change between the two kinds shows up as a change of
// maker.
TEST(PictureAssemblerChoice, AStreamThatAnnouncesTilesGetsAPipelineOfItsOwnKindOnlyWhenTilesCanBeComposed) {
    const auto h264 = OfferedFormat::compressed(CompressedCodec::h264);
    auto factory = std::make_shared<FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
        [=] { return std::make_shared<OfferingAssembler>(std::vector{OfferedFormat::raw(PixelLayout::bgra)}); },
        [=] { return std::make_shared<OfferingAssembler>(std::vector{h264}); }});
    CompressedEncoding compressed;
    compressed.codec = CompressedCodec::h264;
    session::AnnouncedStream plain;
    plain.profile.encoding = StreamEncoding::compressed(compressed);
    // Copied from the plain stream, so the tile layer is the only difference that can change the
    // choice.
    session::AnnouncedStream tiled = plain;
    tiled.profile.tileLayer = TileLayerProfile(*TileGrid::make({320, 240}), TileLayerMode::layer, FrameRate(30),
                                               TileTier::better, true, TilePresentation::overlay, true, false);

    // Without a source of tile assemblers the announced layer is ignored: the stream is still
    // shown, through plain maker 1.
    DisplayPicturePipelineMaker withoutTiles(factory, nullptr, nullptr);
    EXPECT_EQ(withoutTiles.maker(tiled), 1);
    // The source returns an empty pointer. That it is present is enough for the choice, and the
    // test builds no pipeline with it.
    DisplayPicturePipelineMaker withTiles(factory, nullptr, nullptr, nullptr,
                                          [] { return std::shared_ptr<TileAssembler>(); });
    EXPECT_EQ(withTiles.maker(plain), 1);
    // The plain makers are 0 and 1; the same h264 assembler with tiles is numbered 3, outside that
    // range.
    EXPECT_EQ(withTiles.maker(tiled), 3);
    // The tile kind of a maker is no kind of a maker without tiles.
    EXPECT_THROW(withoutTiles.make(3, nullptr, nullptr, [](session::PictureReport) {}), std::invalid_argument);
}

TEST(DisplaySessionAssemblyParts, AMissingRequiredPartIsRefusedAtOnce) {
    DisplaySessionAssembly assembly;
    // The check belongs to building the maker, so a forgotten part shows when the application is
    // put together and not when the first computer connects.
    EXPECT_THROW(makeDisplaySessionMaker(assembly), std::invalid_argument);
}

} // namespace
} // namespace ov::display_session_assembly_test
