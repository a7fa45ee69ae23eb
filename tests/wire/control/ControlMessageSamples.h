/*
 * A fixed table pairing control message kinds with body text, built on first use and shared by its
 * callers through one const reference. Each text must already be in the writer's exact form, since
 * it is compared with what the writer produces from the decoded value. Fragments used by several
 * bodies are built first and spliced into the rows.
 */
#pragma once
// One body of every control message kind, as its writer writes it (the control message test holds
// each to reading and writing back byte for byte). The fuzz seed writer builds its control seeds
// from these values.

#include "wire/framing/MessageKind.h"

#include <string>
#include <vector>

namespace ov::wire::samples {

/// One body of every control message this build carries, in the message set's case order.
struct Sample {
    // Kept beside the text because a body does not name its own kind: eight rows share the body
    // "{}", and both greetings have identical text. The decoder needs the kind to choose how to
    // read it.
    MessageKind kind;
    // Member order, spacing and number form all count. A space after a colon would still parse but
    // would not be written back. Members the reader ignores or values it clamps do not belong here
    // either, because the control message test expects both reports to be empty for each row.
    std::string body;
};
// The vector is a function-local static, so it is built once, on the first call, and the returned
// reference stays valid until static destruction. Callers may keep references to its elements.
inline const std::vector<Sample>& samples() {
    // Members only, without braces, so that each greeting row adds its own pair. The comma that
    // joins the two literals sits at the end of the first one; losing it would make the text
    // malformed.
    static const std::string identity =
        R"("installation":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","name":"Desk","appVersion":"1.0","build":7,)"
        R"("protocolVersion":3,"oldestProtocolVersion":1,"linkClass":"wifi")";
    // A complete object, braces included, because it is spliced in as the value of a member. Its
    // numbers agree with each other: 2560 pixels over 1280 points and 1600 over 800 both give a
    // scale of 2, written as 2000 thousandths.
    static const std::string panel =
        R"({"pixelWidth":2560,"pixelHeight":1600,"pointWidth":1280,"pointHeight":800,"scaleThousandths":2000,)"
        R"("refreshRate":60,"nativeModeActive":true,"notchPixelHeight":0})";
    // Also a complete object, used both in panelChanged and as the sole member of surfaceChanged,
    // so a change here alters two rows.
    static const std::string surface = R"({"pixelWidth":2,"pixelHeight":2,"pointWidth":2,"pointHeight":2})";
    // A new kind needs exactly one row. The control message test compares the row count with
    // ControlMessage::caseCount, then counts the distinct body alternatives that were decoded, so
    // a duplicate row standing in for an absent kind is caught as well. Several values sit at an
    // edge on purpose of coverage: the timeProbe instant is the largest unsigned 64-bit number,
    // which a reader going through double would round, wakePort 65535 is the largest 16-bit
    // number, and scroll has a negative dx. The cursor image contains a slash, which must be
    // written unescaped.
    static const std::vector<Sample> all{
        {MessageKind::displayGreeting, "{" + identity + "}"},
        {MessageKind::computerGreeting, "{" + identity + "}"},
        {MessageKind::refusal, R"({"reason":"inUse","protocolVersion":3,"oldestProtocolVersion":1})"},
        {MessageKind::panelChanged,
         R"({"panel":)" + panel + R"(,"surface":)" + surface + R"(,"formats":[{"codec":"raw","layout":"bgra"}]})"},
        {MessageKind::surfaceChanged, R"({"surface":)" + surface + "}"},
        {MessageKind::streamAnnouncement,
         R"({"generation":5,"codec":"hevc","layout":"nv12VideoRange","width":1920,"height":1080,"colour":)"
         R"({"primaries":"bt709","transfer":"bt709","matrix":"bt709","chromaLocation":"left"},"quality":"high",)"
         R"("videoStreams":1,"stripes":1})"},
        {MessageKind::frameAccepted, R"({"generation":3,"sequence":9})"},
        {MessageKind::pictureRequest, R"({"reason":"stageResumed"})"},
        {MessageKind::timeProbe, R"({"probe":7,"sent":18446744073709551615})"},
        {MessageKind::timeReply, R"({"probe":7,"probeSent":100,"received":200,"sent":200})"},
        {MessageKind::healthBeat, R"({"sound":{},"input":{}})"},
        {MessageKind::statisticsReport, R"({"window":1000000,"frames":60})"},
        {MessageKind::cursorShape, R"({"image":"iVBORw0KGgr7/w==","pixelWidth":32,"pixelHeight":32,"widthMillionths":1000,)"
                                   R"("heightMillionths":2000,"hotspotXMillionths":0,"hotspotYMillionths":500000})"},
        {MessageKind::cursorPosition, R"({"sequence":7,"visible":true,"xMillionths":5,"yMillionths":6,"sampled":99})"},
        {MessageKind::overlayState, R"({"visible":true})"},
        {MessageKind::speedTestStart, R"({"test":9,"stream":15,"bursts":4096,"burstBytes":268435456,"burstSpacing":0})"},
        {MessageKind::speedTestCancel, R"({"test":9})"},
        {MessageKind::speedTestReport, R"({"test":7,"outcome":"completed","arrivals":[[0,100,250],[1,300,300]]})"},
        {MessageKind::sleepNotice, R"({"reason":"away"})"},
        {MessageKind::goodbyeNotice, R"({"reason":"stoppedSharing"})"},
        {MessageKind::lockState, R"({"locked":false})"},
        {MessageKind::brightnessState, R"({"levelMillionths":0})"},
        {MessageKind::brightnessRequest, R"({"levelMillionths":1000000})"},
        {MessageKind::soundState, R"({"playback":"turnedOff","output":"airPlay","muted":true})"},
        {MessageKind::soundVolumeState, R"({"levelMillionths":500000,"muted":false,"levelSettable":true,"muteSettable":false})"},
        {MessageKind::soundVolumeRequest, R"({"levelMillionths":250000,"muted":true})"},
        {MessageKind::microphoneState, R"({"availability":"denied"})"},
        {MessageKind::cameraState, R"({"availability":"ready","width":1920,"height":1080,"frameRate":30})"},
        {MessageKind::cameraFormatRequest, R"({"width":1280,"height":720,"frameRate":60})"},
        {MessageKind::tilesReceived, R"({"generation":3,"sequence":0})"},
        {MessageKind::pointerEvents, R"({"samples":[{"phase":"press","button":"primary","x":1,"y":2,"time":3}]})"},
        {MessageKind::scroll, R"({"phase":"changed","momentum":"none","dx":-5,"dy":6,"x":1,"y":2,"time":3})"},
        {MessageKind::magnify, R"({"phase":"began","delta":1000,"time":3})"},
        {MessageKind::penEvents, R"({"samples":[{"phase":"down","x":1,"y":2,"time":3,"pressure":4,"altitude":5,"azimuth":6,"roll":7}]})"},
        {MessageKind::sessionSettings, R"({"input":"ready","sound":true,"microphone":false,"camera":true,"level":"high"})"},
        {MessageKind::displayRequest, R"({"action":"quality","level":"high"})"},
        {MessageKind::keyboardState, R"({"onScreen":true})"},
        {MessageKind::keyEvents, R"({"samples":[{"event":"text","text":"hi","time":3}]})"},
        {MessageKind::textFocus, R"({"frame":{"x":1,"y":2,"width":3,"height":4},"secure":true})"},
        {MessageKind::computerLockState, R"({"locked":true,"pictureContinues":true})"},
        {MessageKind::powerRequest, R"({"cause":"shutDown"})"},
        {MessageKind::wakeAddresses, R"({"addresses":["a4:83:e7:01:02:03"],"wakePort":65535})"},
        {MessageKind::stagePresentationRequest, R"({"presentation":"pictureInPicture"})"},
        {MessageKind::stagePresentationState, R"({"presentation":"fullScreen"})"},
        {MessageKind::desktopControlRequest, R"({"active":true})"},
        {MessageKind::desktopControlState, R"({"state":"off","ended":"declined"})"},
        {MessageKind::desktopInput, R"({"samples":[{"event":"keyDown","usage":4,"modifiers":["shift"]}]})"},
        {MessageKind::keyboardMouseState, R"({"state":"ready"})"},
        {MessageKind::keyboardMouseInput, R"({"samples":[{"event":"point","x":1,"y":2,"time":3}]})"},
        {MessageKind::filesSharingState, R"({"sharing":"on"})"},
        {MessageKind::remoteScreens,
         R"({"screens":[{"id":9,"name":"LG","x":1512,"y":0,"width":2560,"height":1440,"pixelsWide":2560,"pixelsHigh":1440,)"
         R"("kind":"external","isMain":false}],"shown":9,"cause":"pointer"})"},
        {MessageKind::remoteScreenChoice, R"({"id":5})"},
        {MessageKind::computerWakeAddresses, R"({"addresses":["aa:bb:cc:dd:ee:ff"],"wakePort":9,"hosts":["10.0.0.1"]})"},
        {MessageKind::wakeNotice, "{}"},
        {MessageKind::microphonePermissionRequest, "{}"},
        {MessageKind::cameraPermissionRequest, "{}"},
        {MessageKind::cameraPictureRequest, "{}"},
        {MessageKind::microphonePermissionWithdrawal, "{}"},
        {MessageKind::cameraPermissionWithdrawal, "{}"},
        {MessageKind::wakeRequest, "{}"},
        {MessageKind::appCloseRequest, "{}"},
    };
    return all;
}

}  // namespace ov::wire::samples
