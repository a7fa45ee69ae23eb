#pragma once

#include "application/services/FacadeProtocols.h"
#include "application/services/PublishedSnapshot.h"
#include "presentation/settings/AboutViewState.h"
#include "presentation/settings/IntentRunner.h"

#include <memory>
#include <optional>
#include <vector>

namespace ov::presentation {

/// The object behind the About tab: publishes the version, the update line and button and the
/// acknowledgements from the facade's snapshots, and runs the update action and the web site as
/// intents whose busy flags last until the facade returns.
///
/// Threads: made, used and released on the main thread; facade calls run on the environment's work
/// executor and hold the facade, never the view model.
class AboutViewModel : public std::enable_shared_from_this<AboutViewModel> {
public:
    using Intent = AboutIntent;
    using MaybeTask = std::optional<TaskHandle<void>>;

    /// `builtInAcknowledgements` come first in the sheet; the display program passes none.
    static std::shared_ptr<AboutViewModel> make(std::shared_ptr<AboutFacade> facade,
                                                std::vector<Acknowledgement> builtInAcknowledgements,
                                                IntentEnvironment environment);
    AboutViewModel(const AboutViewModel&) = delete;
    AboutViewModel& operator=(const AboutViewModel&) = delete;

    const AboutViewState& state() const noexcept { return state_.value(); }
    SnapshotPublisher<AboutViewState> states() const { return state_.publisher(); }

    void appeared();
    /// Runs the update action shown; none without one or while it is busy.
    MaybeTask performUpdateAction();
    /// Always starts one more web-site intent.
    TaskHandle<void> openWebsite();
    void showAcknowledgements();
    void acknowledgementsAppeared();
    void dismissAcknowledgements();

private:
    AboutViewModel(std::shared_ptr<AboutFacade> facade, std::vector<Acknowledgement> builtIn,
                   IntentEnvironment environment);
    void refresh();

    /// Shared: each intent's task on the work executor holds it until the facade call returns.
    std::shared_ptr<AboutFacade> facade_;
    std::vector<Acknowledgement> builtInAcknowledgements_;
    IntentRunner<AboutSnapshot, Intent> runner_;
    bool isShowingAcknowledgements_ = false;
    PublishedSnapshot<AboutViewState> state_;
    SnapshotSubscription snapshots_;
};

} // namespace ov::presentation
