#include "application/session/DisplaySession.h"

#include "application/services/DisplayStatisticsLine.h"

namespace ov {

asio::awaitable<StatisticsLines> DisplaySession::closeStatisticsWindows(ProcessResources resources) {
    auto self = shared_from_this();
    return onStrand([self, resources]() -> StatisticsLines {
        const auto live = self->state_.liveConnection();
        auto* connection = live ? self->find(*live) : nullptr;
        if (!connection || !connection->picture) {
            return {};
        }
        // The window is told the link both ends would agree on: the lower of the two views.
        LinkKind link = LinkKind::unknown;
        if (const auto views = connection->handshake->linkViews()) {
            link = sessionLink(views->first, views->second);
        }
        auto closed = connection->picture->pipeline->closeStatisticsWindow(link, resources);
        if (!closed) {
            return {};
        }
        self->send(closed->report, *live);
        DisplayStatisticsLine::Picture line{self->computer_, std::move(closed->window), std::nullopt, std::nullopt,
                                            std::nullopt, false};
        return {std::make_shared<const DisplayStatisticsLine>(std::move(line))};
    });
}

} // namespace ov
