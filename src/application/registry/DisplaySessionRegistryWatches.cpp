#include "application/registry/DisplaySessionRegistry.h"

#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "core/display/DisplayPanel.h"
#include "ports/store/PeerRecord.h"

#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The registry's watches over the platform's facts and the stage's: one task per stream, each
// value handled on the registry's strand while the registry lives.

namespace ov {

namespace {

/// Lets every value through.
struct EveryValue {
    template <class T>
    bool operator()(const T&) const noexcept {
        return true;
    }
};

/// Lets every value but the first through: the first of a state stream is the state the registry
/// started from, not a change.
/// A computer's placement on the stage: full screen while the board has none for it.
StagePlacement placementOf(const std::map<InstallationID, StagePlacement>& placements, const InstallationID& computer) {
    const auto found = placements.find(computer);
    return found == placements.end() ? StagePlacement::fullScreen : found->second;
}

struct AfterTheFirst {
    bool isFirst = true;
    template <class T>
    bool operator()(const T&) noexcept {
        return !std::exchange(isFirst, false);
    }
};

/// The task's own memory of the device-wide sound switch: lets through the first consents and each
/// flip of the switch, remembered whether or not the registry is still there to be told.
struct SoundSwitchFlips {
    std::optional<bool> wasOff;
    bool operator()(const DeviceConsents& consents) {
        const bool isOff = consents.isTurnedOff(ConsentFeature::sound);
        if (wasOff == isOff) {
            return false;
        }
        wasOff = isOff;
        return true;
    }
};

} // namespace

/// A handler that tells every session `input` whatever the value.
auto DisplaySessionRegistry::tellingEverySession(RoutedSessionInput input) {
    return [input = std::move(input)](DisplaySessionRegistry& registry, const auto&) -> asio::awaitable<void> {
        registry.tellEverySession(input);
        co_return;
    };
}

template <class MakeQueue, class Write>
void DisplaySessionRegistry::writeOnBoard(MakeQueue makeQueue, Write write) {
    watches_.push_back(spawnTask(asio::make_strand(pool()),
                                 [board = environment_.board, makeQueue = std::move(makeQueue),
                                  write = std::move(write)]() mutable -> asio::awaitable<void> {
                                     auto&& queue = makeQueue();
                                     while (auto value = co_await queue.next(asio::use_awaitable)) {
                                         write(*board, std::move(*value));
                                     }
                                 }));
}

template <class MakeQueue, class Handle>
void DisplaySessionRegistry::follow(MakeQueue makeQueue, Handle handle) {
    follow(std::move(makeQueue), std::move(handle), EveryValue{});
}

template <class MakeQueue, class Handle, class Before>
void DisplaySessionRegistry::follow(MakeQueue makeQueue, Handle handle, Before before) {
    std::weak_ptr<DisplaySessionRegistry> weak = weak_from_this();
    watches_.push_back(spawnTask(
        asio::make_strand(pool()),
        [weak, makeQueue = std::move(makeQueue), handle = std::move(handle),
         before = std::move(before)]() mutable -> asio::awaitable<void> {
            auto&& queue = makeQueue();
            while (auto value = co_await queue.next(asio::use_awaitable)) {
                // Runs whether or not the registry is still there: what the task itself keeps.
                if (!before(*value)) {
                    continue;
                }
                auto registry = weak.lock();
                if (!registry) {
                    continue;
                }
                auto handling = registry->onStrand(
                    [&registry, &handle, &value]() -> asio::awaitable<void> { return handle(*registry, std::move(*value)); });
                co_await std::move(handling);
            }
        }));
}

void DisplaySessionRegistry::watch(std::shared_ptr<AsyncQueue<PowerEvent>> powerEvents) {
    follow([inspector = services_.linkInspector] { return inspector->factUpdates(); },
           [](DisplaySessionRegistry& registry, LinkFacts facts) { return registry.linkFactsChanged(std::move(facts)); });
    follow([events = std::move(powerEvents)] { return std::move(*events); },
           [](DisplaySessionRegistry& registry, PowerEvent event) { return registry.power_.powerChanged(event); });
    follow([monitor = services_.powerSource] { return monitor->powerSourceUpdates(); },
           [](DisplaySessionRegistry& registry, PowerSource source) {
               return registry.activities_->powerSourceChanged(source);
           });
    if (environment_.sleepControl) {
        follow([reception = environment_.sleepControl] { return reception->wakeCalls(); },
               [](DisplaySessionRegistry& registry, std::vector<std::uint8_t> datagram) {
                   return registry.power_.wakeCallReceived(std::move(datagram));
               });
    }
    follow([control = environment_.brightness] { return control->brightnessUpdates(); },
           [](DisplaySessionRegistry& registry, std::optional<PanelBrightness> brightness) -> asio::awaitable<void> {
               registry.facts_.brightnessChanged(brightness);
               co_return;
           });
    follow([monitor = services_.soundOutput] { return monitor->outputUpdates(); },
           [](DisplaySessionRegistry& registry, SoundOutput output) -> asio::awaitable<void> {
               registry.facts_.soundOutputChanged(std::move(output));
               co_return;
           });
    if (environment_.soundVolume) {
        follow([volume = environment_.soundVolume] { return volume->states(); },
               [](DisplaySessionRegistry& registry, DisplaySoundVolumeState state) -> asio::awaitable<void> {
                   registry.facts_.soundVolumeChanged(std::move(state));
                   co_return;
               });
    }
    // Each session follows the microphone's prompt and availability on its own, reading the hub
    // again at every change of either; the stage shows the prompt from the board.
    if (environment_.microphoneHub) {
        writeOnBoard([hub = environment_.microphoneHub] { return hub->promptUpdates(); },
                     [](RegistryBoard& board, PermissionPromptState prompt) { board.setMicrophonePrompt(prompt); });
    }
    if (services_.local) {
        follow([advertiser = services_.local->advertiser] { return advertiser->statusUpdates(); },
               [](DisplaySessionRegistry& registry, AdvertisementStatus status) -> asio::awaitable<void> {
                   registry.reachability_.advertisementChanged(status);
                   registry.waiting_.followAdvertisement(status);
                   co_return;
               });
        follow([listener = services_.local->listener]() -> AsyncQueue<ListenerEvent>& { return listener->events(); },
               [](DisplaySessionRegistry& registry, ListenerEvent event) {
                   return registry.handleListenerEvent(std::move(event));
               });
    }
    for (const auto& approvals : environment_.personApprovals) {
        follow(approvals,
               [](DisplaySessionRegistry& registry, InstallationID computer) -> asio::awaitable<void> {
                   registry.routing_.approvedByPerson(computer);
                   co_return;
               });
    }
    if (environment_.provenKeys) {
        follow(environment_.provenKeys,
               [](DisplaySessionRegistry& registry, ProvenComputerKey proven) -> asio::awaitable<void> {
                   registry.routing_.keyProven(proven);
                   co_return;
               });
    }
    // The keys the person's stored approvals name, whatever each lets a computer do.
    const auto keepingKeys = [](ConnectionRouting::ApprovedFor what) {
        return [what](DisplaySessionRegistry& registry, auto approvals) -> asio::awaitable<void> {
            std::vector<PeerIdentityKey> keys;
            keys.reserve(approvals.size());
            for (auto& approval : approvals) {
                keys.push_back(std::move(approval.computerKey));
            }
            registry.routing_.keepApprovedKeys(what, std::move(keys));
            co_return;
        };
    };
    if (environment_.filesApprovals) {
        follow(environment_.filesApprovals, keepingKeys(ConnectionRouting::ApprovedFor::files));
    }
    if (environment_.desktopControlApprovals) {
        follow(environment_.desktopControlApprovals, keepingKeys(ConnectionRouting::ApprovedFor::desktopControl));
    }
    // Sessions re-read these facts from their holders; the registry only tells them to.
    if (environment_.filesSharing) {
        follow(environment_.filesSharing, tellingEverySession({RoutedSessionInput::FilesSharingChanged{}}));
    }
    if (environment_.consent) {
        follow([consent = environment_.consent] { return consent->consentUpdates(); },
               tellingEverySession({RoutedSessionInput::SoundConsentChanged{}}), SoundSwitchFlips{});
    }
    follow([board = environment_.board] { return board->firstFramesShownUpdates(); },
           tellingEverySession({RoutedSessionInput::FirstFrameShownOnStage{}}), AfterTheFirst{});
    // The waiting screen says when the stage's screen runs a scaled mode, with or without computers;
    // a session says it for its own panel.
    if (environment_.surfaces) {
        writeOnBoard([surfaces = environment_.surfaces] { return surfaces->stagePanelUpdates(); },
                     [](RegistryBoard& board, std::optional<DisplayPanel> panel) {
                         board.setStageScreenScaled(panel && panel->losesSharpnessToScaledMode(std::nullopt));
                     });
    }
    cameraWatches();
    bc7Watches();
    placementWatches();
}

void DisplaySessionRegistry::cameraWatches() {
    if (!environment_.camera || !environment_.camera->prompt || !environment_.camera->availability) {
        return;
    }
    // The stage shows the prompt whatever the registry does with it.
    follow(environment_.camera->prompt, tellingEverySession({RoutedSessionInput::CameraAvailabilityChanged{}}),
           [board = environment_.board](PermissionPromptState prompt) {
               board->setCameraPrompt(prompt);
               return true;
           });
    follow(environment_.camera->availability, tellingEverySession({RoutedSessionInput::CameraAvailabilityChanged{}}));
}

void DisplaySessionRegistry::bc7Watches() {
    if (!blockVideo_.isOffered()) {
        return;
    }
    blockVideo_.start();
    follow([coordinator = environment_.bc7->coordinator] { return coordinator->updates(); },
           [](DisplaySessionRegistry& registry, DisplayBC7State state) -> asio::awaitable<void> {
               registry.tellEverySession({RoutedSessionInput::BC7Changed{std::move(state)}});
               co_return;
           });
}

void DisplaySessionRegistry::placementWatches() {
    if (!environment_.offers.pictureInPicture) {
        return;
    }
    // The placements change with every computer that comes to the stage or leaves it; only the
    // sessions whose own computer's placement changed are told, so that a crowd of computers does
    // not make every session settle again for each newcomer.
    follow([board = environment_.board] { return board->placementUpdates(); },
           [told = std::optional<std::map<InstallationID, StagePlacement>>()](
               DisplaySessionRegistry& registry,
               std::map<InstallationID, StagePlacement> placements) mutable -> asio::awaitable<void> {
               if (told) {
                   for (const auto& [computer, session] : registry.routing_.sessions()) {
                       if (placementOf(*told, computer) != placementOf(placements, computer)) {
                           session->post({RoutedSessionInput::PlacementChanged{}});
                       }
                   }
               }
               told = std::move(placements);
               co_return;
           });
}

} // namespace ov
