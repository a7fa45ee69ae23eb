#pragma once

#include "application/services/PublishedSnapshot.h"
#include "presentation/stage/StageViewModel.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPainter;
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
    /// Each row's label box and value box.
    std::vector<std::pair<QRectF, QRectF>> rows;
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
/// picture's top right and is never drawn over the letterbox; the small floating window draws a
/// panel of its own size, readable there, or none where the picture has no room for it. The
/// painted pill and panel are read by assistive technology as a static text of the pill's words
/// and a labelled group of the panel's rows. Clicks over a picture are never taken by the
/// overlay's picture layer. Main thread only.
/// Beneath a notice's buttons stands what a press of one could not do, while the state says so.
class StageOverlayView final : public QWidget, public StageTileOverlay {
public:
    static constexpr int gearSize = 32;
    static constexpr int gearInset = 28;

    StageOverlayView(std::shared_ptr<presentation::StageViewModel> model, std::function<void()> openSettings,
                     QWidget* parent = nullptr);
    ~StageOverlayView() override;

    void bind(std::optional<InstallationID> computer) override;
    void setPictureArea(std::optional<QRectF> area) override;
    void setScale(double scale) override;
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
    void paintStatistics(QPainter& painter, const presentation::StageStatisticsState& statistics);
    /// The statistics panel as drawn now; none while none shows.
    std::optional<StageStatisticsPanelLayout> statisticsPanel() const;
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
};

} // namespace ov::ui
