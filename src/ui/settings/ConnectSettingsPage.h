#pragma once

#include "ui/form/ConnectForm.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QWidget;

namespace ov::ui {

/// The document of a settings page: content laid out from its top, as tall as its content.
class ConnectFlippedView;

/// One page of the settings window: a form inside a vertically scrolling view. The page's view
/// is made on first use (`view`), which builds and measures it; a subclass builds its content in
/// `build`, says when it is shown or hidden in `appeared`/`disappeared`, may declare its height,
/// and calls `measure` whenever its content changed; the page also measures itself again after
/// every relayout of its document (the style's fonts and a wrapped caption's lines are known only
/// once the window is on screen). The window refits itself through `onHeightChange`, which runs
/// only when the measured height changed. Main thread only.
class ConnectSettingsPage {
public:
    ConnectSettingsPage();
    virtual ~ConnectSettingsPage();
    ConnectSettingsPage(const ConnectSettingsPage&) = delete;
    ConnectSettingsPage& operator=(const ConnectSettingsPage&) = delete;

    std::function<void()> onHeightChange = [] {};
    /// The most content the window can show on its screen now (its screen's usable height less
    /// the window's chrome); none while unknown. A page whose parts share the height left to them
    /// keeps within it.
    std::function<std::optional<double>()> contentRoom = [] { return std::optional<double>(); };
    /// The last measured content height; 0 before the first measurement.
    double contentHeight() const noexcept { return contentHeight_; }

    /// Places the form's column into `document`, 20 points inside its top and sides, 24 above its
    /// bottom. Subclasses that build more call this first (or place the form themselves).
    virtual void build(QWidget& document);
    virtual void appeared() {}
    virtual void disappeared() {}
    /// A fixed content height, or none to measure the content.
    virtual std::optional<double> declaredHeight() const { return std::nullopt; }
    void measure();

protected:
    /// Runs before every measurement, with the document laid out: a page whose parts share the
    /// height left to them sizes them here, and says whether it changed a size.
    virtual bool fitContent() { return false; }

public:

    /// The page's view (the scrolling view), made on first call.
    QWidget* view();
    bool isViewLoaded() const noexcept { return loaded_; }
    QScrollArea* scroll() const noexcept { return scroll_; }
    QWidget* document() const noexcept;
    ConnectForm& form() noexcept { return form_; }
    /// The window the page's view is in, if it is in one.
    QWidget* window() const;

    /// The width the page's content is laid out for.
    static constexpr int width = 640;

private:
    class RelayoutWatch;

    void loadView();
    /// Measures the content; `refresh` drops the layout's cached sizes first.
    void measureContent(bool refresh);

    ConnectForm form_;
    double contentHeight_ = 0.0;
    QPointer<QScrollArea> scroll_;
    ConnectFlippedView* document_;
    bool loaded_ = false;
};

} // namespace ov::ui
