#pragma once

#include "core/settings/SettingValueTypes.h"
#include "ui/controls/ConnectBusyDelay.h"

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace ov::ui {

class ConnectForm;
class ConnectFormSection;
class ConnectSpinner;
class ConnectSymbolView;

/// The rounded picture of a layout tile: outlined in the accent colour when chosen.
class ConnectTilePicture final : public QWidget {
public:
    ConnectTilePicture();
    void setChosen(bool chosen);
    bool isChosen() const noexcept { return isChosen_; }
    QSize sizeHint() const override { return {120, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isChosen_ = false;
};

/// One clickable tile of the stage layout chooser, read by assistive technology as a button named
/// after its layout and described by the layout's caption. A click (or the accessibility press)
/// chooses its layout while the tile is enabled, even the layout already in use; a disabled tile
/// is dimmed and ignores clicks.
class ConnectLayoutTile final : public QAbstractButton {
public:
    ConnectLayoutTile(StageLayout layout, const std::string& symbol, std::function<void()> choose);

    void render(bool isSelected, bool isEnabled);
    StageLayout layout() const noexcept { return layout_; }
    bool isChooseable() const noexcept { return isEnabled_; }
    ConnectTilePicture* picture() const noexcept { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    StageLayout layout_;
    ConnectTilePicture* picture_;
    ConnectSymbolView* symbol_;
    QLabel* name_;
    std::function<void()> choose_;
    bool isEnabled_ = true;
};

/// The section that shows which stage layout is used and lets the user pick the other: one tile
/// per layout and a footer explaining the chosen one. While a change runs longer than the busy
/// delay the tiles are dimmed and ignore clicks and a spinner turns. Main thread only.
class ConnectStageLayoutSection {
public:
    ConnectStageLayoutSection(ConnectForm& form, std::function<void(StageLayout)> choose);

    void render(StageLayout layout, bool isBusy);
    const std::vector<ConnectLayoutTile*>& tiles() const noexcept { return tiles_; }
    ConnectFormSection* section() const noexcept { return section_; }
    ConnectSpinner* spinner() const noexcept { return spinner_; }

private:
    void renderTiles();

    ConnectFormSection* section_;
    ConnectSpinner* spinner_;
    std::unique_ptr<ConnectBusyDelay> delay_;
    std::vector<ConnectLayoutTile*> tiles_;
    std::function<void(StageLayout)> choose_;
    StageLayout shown_ = StageLayout::separate;
};

} // namespace ov::ui
