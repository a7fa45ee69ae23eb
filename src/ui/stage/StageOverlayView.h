#pragma once

#include "application/services/PublishedSnapshot.h"
#include "presentation/stage/StageViewModel.h"
#include "rendering/qt/ReadoutPicture.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QPropertyAnimation;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ov::ui {

class ConnectBusyButton;
class ConnectSpinner;
class ConnectToastView;
class StageCompactScreen;
class StageOverlayPart;

/// Where the statistics panel and its rows are drawn, in the overlay's coordinates.
struct StageStatisticsPanelLayout {
    QRectF frame;
    /// Each row's label box and value box, for the leading rows drawn.
    std::vector<std::pair<QRectF, QRectF>> rows;
    friend bool operator==(const StageStatisticsPanelLayout&, const StageStatisticsPanelLayout&) = default;
};

/// What a tile's overlay must offer its tile.
class StageTileOverlay {
public:
    virtual ~StageTileOverlay() = default;
    /// The computer the overlay shows from now on; none for the waiting screen.
    virtual void bind(std::optional<InstallationID> computer) = 0;
    /// Where the computer's picture lies in the overlay's coordinates (the rest is letterbox); none
    /// while the tile shows no picture, and then the whole overlay counts.
    virtual void setPictureArea(std::optional<QRectF> area) = 0;
    /// The zoom of the stage in the small floating window (1 on the full screen): the overlay lays
    /// the picture's overlays out at the full screen's size (its own ÷ `scale`) and draws them
    /// scaled into its tile, but gives its message screens and pill a layout of the small window's
    /// own, so that their words stay readable.
    virtual void setScale(double scale) = 0;
    /// From now on hands the statistics panel, drawn as a picture in the overlay's coordinates, to
    /// `take` at once and whenever it changes (none while no panel shows), and draws it no more
    /// itself: the video view below draws it above the computer's picture and beneath the
    /// computer's pointer. An empty function: the overlay draws the panel itself again.
    virtual void handReadout(std::function<void(const std::optional<rendering::ReadoutPicture>&)> take) = 0;
    virtual QWidget* widget() = 0;
};

/// The overlay of one stage tile: the message screen of a computer (or the waiting screen) with
/// its detail line, notice box, speed test and buttons, or, over a picture, the toast, the pill and
/// the statistics; and the gear button in the bottom right corner of a message screen while the
/// view model shows it. Buttons send their request to the view model, except the settings request,
/// which opens the settings window itself. The message screens have the stage's dark appearance,
/// their buttons included; a button whose request runs shows busy and takes no press. The toast
/// keeps its own time (`ConnectToastView`); the dim layer darkens the picture exactly while a pill
/// shows, the pill in the middle. The statistics panel keeps to the picture area: it sits at the
/// picture's top right and is never drawn over the letterbox. It is drawn once into a picture
/// whenever its rows, its place or the zoom change (never per frame), which the tile hands to its
/// video view (`handReadout`), so that the computer's pointer, drawn by that view, stays above
/// it; with no video view the overlay draws that picture itself.
///
/// The small floating window lays a panel of its own out at its own size, its figures 12 pixels
/// tall as they must be read there, and keeps it small beside the picture: of the rows, which come
/// in order of importance (frame rate, latency, input latency, bit rate, encoder, tile figures,
/// encryption), it shows the leading ones that fit on a panel at most half the picture's width
/// and a third of its height, and no panel when not even the first row fits.
///
/// The painted pill and panel are read by assistive technology as a static text of the pill's
/// words and a labelled group of the rows drawn. Clicks over a picture are never taken by the
/// overlay's picture layer. Main thread only.
/// Beneath a notice's buttons stands what a press of one could not do, while the state says so.
class StageOverlayView final : public QWidget, public StageTileOverlay {
public:
    static constexpr int gearSize = 32;
    static constexpr int gearInset = 28;
    static constexpr int gearFadeMilliseconds = 400;

    StageOverlayView(std::shared_ptr<presentation::StageViewModel> model, std::function<void()> openSettings,
                     QWidget* parent = nullptr);
    ~StageOverlayView() override;

    void bind(std::optional<InstallationID> computer) override;
    void setPictureArea(std::optional<QRectF> area) override;
    void setScale(double scale) override;
    void handReadout(std::function<void(const std::optional<rendering::ReadoutPicture>&)> take) override;
    QWidget* widget() override { return this; }
    double scale() const noexcept { return scale_; }

    std::optional<InstallationID> computer() const noexcept { return computer_; }
    /// The content shown now (for tests).
    const std::optional<presentation::StageContentState>& shownContent() const noexcept { return shown_; }
    bool showsToast() const;
    bool showsGear() const noexcept { return gearVisible_; }
    /// The push button of the message screen's action (the Wake button), or of the notice's.
    QPushButton* actionButton() const noexcept;
    ConnectBusyButton* actionControl() const noexcept { return action_; }
    QPushButton* gearButton() const noexcept { return gearButton_; }
    /// How much of the gear is drawn now, 0 to 1: it fades in and out over `gearFadeMilliseconds`.
    double gearOpacity() const;
    /// The message screen of the small floating window; shown only there.
    StageCompactScreen& compactScreen() const noexcept { return *compactScreen_; }
    ConnectToastView& toast() const noexcept { return *toast_; }
    /// The notice's buttons, left to right, while a message screen shows a notice.
    std::vector<QPushButton*> noticeButtons() const;
    /// The line beneath the notice's buttons that says what a press could not do; none while none
    /// shows.
    QLabel* noticeProblem() const noexcept { return noticeProblem_; }
    /// Where the pill is drawn now, in the overlay's coordinates; none while none shows.
    std::optional<QRectF> pillFrame() const;
    const std::optional<QRectF>& pictureArea() const noexcept { return pictureArea_; }
    /// Where the statistics panel is drawn now, in the overlay's coordinates; none while none shows.
    std::optional<QRectF> statisticsPanelFrame() const;
    /// How many of the statistics rows the panel draws now (the leading ones); 0 while none shows.
    std::size_t statisticsRowsShown() const;
    /// The pill's words as drawn now, a line feed between its lines; none while no pill shows.
    std::optional<QString> pillLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Shows the bound computer's content; `rebuild` redoes it even when it has not changed.
    void render(bool rebuild = false);
    void showScreen(const presentation::StageScreenState& screen);
    /// The screen's parts below its title, each added to the screen's panel in turn.
    void addDetail(const presentation::StageScreenState::Detail& detail);
    void addSpeedTest(const presentation::StageSpeedTestState& speedTest);
    void addNotice(const presentation::StageNoticeState& notice);
    /// A line of the screen's second rank: smaller and dimmer than its title.
    QLabel* secondaryLabel(const std::string& text);
    void clearScreen();
    ConnectBusyButton* makeButton(const presentation::StageActionState& action, QWidget* parent);
    void press(const presentation::StageRequest& request);
    /// The statistics panel as drawn now; none while none shows.
    std::optional<StageStatisticsPanelLayout> statisticsPanel() const;
    /// Draws the panel's picture again when what it shows changed, and hands it on.
    void refreshReadout();
    /// The panel drawn into a picture of the part the picture area does not cut.
    std::optional<rendering::ReadoutPicture> drawReadout(const presentation::StageStatisticsState& statistics,
                                                         const StageStatisticsPanelLayout& layout, const QRectF& area) const;
    /// Puts the parts that assistive technology reads over the pill and the panel drawn now.
    void placeAccessibleParts();
    /// The overlay's bounds and the picture area before the zoom, where the pill and the panel are
    /// laid out.
    QRectF unscaledBounds() const;
    QRectF unscaledPictureArea() const;
    std::optional<QRectF> unscaledPillFrame() const;
    void placePillSpinner();
    /// The small floating window (a zoom other than 1) lays its message screens out at its own
    /// size, where the full screen's layout drawn at the zoom would be too small to read; the pill
    /// likewise. The full screen's panel then stays hidden.
    bool isCompact() const;
    void placeScreen();
    /// Shows the gear while `onScreen` (a waiting screen at full size shows here) and the model
    /// reveals it: each change between revealed and hidden fades it in or out; without a screen it
    /// goes at once.
    void showGear(bool onScreen);
    /// The pill's plate laid out for the small window at its own size; none while none shows.
    std::optional<QRectF> compactPillFrame() const;
    /// That plate, the lines of words drawn on it and the room beside them.
    struct CompactPillLayout {
        QRectF frame;
        QString lines;
        double insetX = 0;
        /// The progress spinner stands before the words; a tile too narrow leaves it out.
        bool showsSpinner = false;
    };
    std::optional<CompactPillLayout> compactPill() const;

    std::shared_ptr<presentation::StageViewModel> model_;
    std::function<void()> openSettings_;
    std::optional<InstallationID> computer_;
    std::optional<presentation::StageContentState> shown_;
    std::optional<QRectF> pictureArea_;
    bool gearVisible_ = false;
    double scale_ = 1;
    SnapshotSubscription states_;
    SnapshotSubscription gear_;
    QWidget* screenPanel_ = nullptr;
    QVBoxLayout* screenLayout_ = nullptr;
    ConnectBusyButton* action_ = nullptr;
    QWidget* noticeRow_ = nullptr;
    QLabel* noticeProblem_ = nullptr;
    QPushButton* gearButton_ = nullptr;
    QGraphicsOpacityEffect* gearOpacity_ = nullptr;
    QPropertyAnimation* gearFade_ = nullptr;
    /// Whether the gear is shown or fading in; false while it is hidden or fading out.
    bool gearRevealed_ = false;
    QWidget* pictureLayer_ = nullptr;
    ConnectToastView* toast_ = nullptr;
    ConnectSpinner* pillSpinner_ = nullptr;
    /// The progress detail's spinner inside the screen's panel.
    ConnectSpinner* screenSpinner_ = nullptr;
    StageCompactScreen* compactScreen_ = nullptr;
    StageOverlayPart* pillPart_ = nullptr;
    StageOverlayPart* statisticsPart_ = nullptr;
    /// The panel's texts, a row's label then its value, row by row.
    std::vector<StageOverlayPart*> statisticsCells_;
    std::optional<rendering::ReadoutPicture> readout_;
    std::function<void(const std::optional<rendering::ReadoutPicture>&)> takeReadout_;
    /// What the panel's picture was last drawn from.
    struct ReadoutSource {
        std::vector<StatisticsWording::Row> rows;
        StageStatisticsPanelLayout layout;
        QRectF area;
        double pixelRatio = 1;
        double zoom = 1;
        friend bool operator==(const ReadoutSource&, const ReadoutSource&) = default;
    };
    std::optional<ReadoutSource> readoutSource_;
};

} // namespace ov::ui
