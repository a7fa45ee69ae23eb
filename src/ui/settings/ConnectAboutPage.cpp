#include "ui/settings/ConnectAboutPage.h"

#include "presentation/settings/AboutViewModel.h"
#include "presentation/settings/SettingsLayout.h"
#include "text/AboutWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectViews.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ViewLayout.h"
#include "ui/settings/ConnectAcknowledgementsSheet.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace ov::ui {

using presentation::TitledAction;

namespace {

/// A vertical gap that follows its view: hidden with it, so hidden views leave no space.
class ColumnGap final : public QWidget {
public:
    ColumnGap() { setFixedHeight(0); }
    void setGap(int gap) { setFixedHeight(gap); }
};

} // namespace

ConnectAboutPage::ConnectAboutPage(std::shared_ptr<presentation::AboutViewModel> model)
    : model_(std::move(model)), icon_(new QLabel()),
      version_(Labels::make("", {.size = 13, .tone = Labels::Tone::secondary, .alignment = Qt::AlignCenter})),
      updateLine_(new ConnectWrappingLabel("", 13, false, QColor(), Qt::AlignCenter, 360)),
      updateButton_(new ConnectBusyButton(TitledAction("", true, false, std::nullopt, [] {}),
                                          ConnectBusyButton::Style::standard)),
      website_(new ConnectBusyButton(TitledAction("", true, false, std::nullopt, [] {}), ConnectBusyButton::Style::link)),
      websiteProblem_(new ConnectWrappingLabel("", 12, false, QColor(), Qt::AlignCenter, 360)),
      acknowledgements_(new ConnectBusyButton(
          TitledAction(AboutWording::acknowledgementsButtonTitle(), true, false, std::nullopt, [] {}),
          ConnectBusyButton::Style::link, false, std::nullopt, 12.0)),
      column_(new QWidget()), columnLayout_(new QVBoxLayout(column_)), self_(std::make_shared<ConnectAboutPage*>(this)) {
    version_->setObjectName(QStringLiteral("aboutVersion"));
    // As wide as its text up to 360 points and as tall as its lines there: a plain wrapping label
    // would take a guessed narrow width and the height of one line, and cut the status.
    updateLine_->setFont(Appearance::systemFont(13, QFont::Normal));
    Labels::setTone(*updateLine_, Labels::Tone::label);
    updateLine_->setObjectName(QStringLiteral("aboutUpdate"));
    // The address can be copied from it into a browser the person opens themselves.
    websiteProblem_->setTextFormat(Qt::PlainText);
    websiteProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    websiteProblem_->setFont(Appearance::systemFont(12, QFont::Normal));
    Labels::setTone(*websiteProblem_, Labels::Tone::secondary);
    websiteProblem_->setObjectName(QStringLiteral("aboutWebsiteProblem"));
    websiteProblem_->hide();
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
}

ConnectAboutPage::~ConnectAboutPage() {
    *self_ = nullptr;
    subscription_.cancel();
    // A page never built placed none of its views, and one whose program has no icon drew the glyph
    // in the icon's place: those views belong to no window.
    const std::initializer_list<QWidget*> views{icon_, version_, updateLine_, updateButton_,
                                                website_, websiteProblem_, acknowledgements_, column_};
    for (QWidget* view : views) {
        if (view != nullptr && view->parent() == nullptr) {
            delete view;
        }
    }
}

void ConnectAboutPage::appeared() { model_->appeared(); }

void ConnectAboutPage::build(QWidget& document) {
    // The program's own glyph stands in for an icon file the program does not carry.
    const QIcon programIcon = QApplication::windowIcon();
    QWidget* icon = nullptr;
    if (!programIcon.isNull()) {
        icon_->setPixmap(programIcon.pixmap(64, 64));
        icon_->setFixedSize(64, 64);
        icon = icon_;
    } else {
        icon = ConnectAppGlyph::make(48, Appearance::label(document.palette()));
        icon->setMinimumHeight(64);
    }
    icon->setAccessibleName(QString::fromStdString(AboutWording::appIconLabel()));
    QLabel* name = Labels::make(AboutWording::appName(), {.size = 15, .weight = QFont::DemiBold, .alignment = Qt::AlignCenter});
    QLabel* legal = Labels::make(AboutWording::copyright(), {.size = 12, .tone = Labels::Tone::secondary,
                                                            .alignment = Qt::AlignCenter});
    const auto add = [this](QWidget* view) { columnLayout_->addWidget(view, 0, Qt::AlignHCenter); };
    const auto gap = [this](int height) {
        columnLayout_->addSpacing(height);
    };
    add(icon);
    gap(16);
    add(name);
    gap(4);
    add(version_);
    auto* afterVersion = new ColumnGap();
    afterVersion->setObjectName(QStringLiteral("gapAfterVersion"));
    columnLayout_->addWidget(afterVersion);
    add(updateLine_);
    auto* afterLine = new ColumnGap();
    afterLine->setObjectName(QStringLiteral("gapAfterLine"));
    columnLayout_->addWidget(afterLine);
    add(updateButton_);
    auto* afterButton = new ColumnGap();
    afterButton->setObjectName(QStringLiteral("gapAfterButton"));
    columnLayout_->addWidget(afterButton);
    add(website_);
    auto* beforeProblem = new ColumnGap();
    beforeProblem->setObjectName(QStringLiteral("gapBeforeWebsiteProblem"));
    columnLayout_->addWidget(beforeProblem);
    add(websiteProblem_);
    gap(4);
    add(legal);
    gap(12);
    add(acknowledgements_);
    ViewLayout::pin(*column_, document, {.top = 36, .left = 20, .bottom = 36, .right = 20});

    std::weak_ptr<ConnectAboutPage*> weak = self_;
    subscription_ = model_->states().subscribe([weak](const presentation::AboutViewState& state) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->render(state);
        }
    });
}

std::optional<double> ConnectAboutPage::declaredHeight() const {
    if (acknowledgements_->isHidden()) {
        return std::nullopt;
    }
    const bool line = !updateLine_->isHidden();
    const bool button = !updateButton_->isHidden();
    // The heights hold a one-line status; a status that wraps adds its further lines, and the
    // word that the web address did not open adds its own lines below the address.
    const double extraLines =
        (line ? std::max(0, updateLine_->sizeHint().height() - updateLine_->fontMetrics().lineSpacing()) : 0) +
        (websiteProblem_->isHidden() ? 0 : websiteProblem_->sizeHint().height() + websiteProblemGap);
    return presentation::SettingsLayout::TabHeight::aboutTab(line, button, false) + extraLines;
}

void ConnectAboutPage::render(const presentation::AboutViewState& state) {
    std::weak_ptr<presentation::AboutViewModel> weakModel = model_;
    version_->setText(QString::fromStdString(state.version));
    updateLine_->setText(QString::fromStdString(state.updateLine.value_or("")));
    // The column lays its centred views out for its own width, which would give a wrapped status
    // the height of one line: the line keeps the height of its lines at its own width.
    updateLine_->setFixedHeight(std::max(0, updateLine_->sizeHint().height()));
    const bool showsLine = state.updateLine.has_value() && !state.isUpdateDisabled;
    updateLine_->setVisible(showsLine);
    if (state.updateAction) {
        updateButton_->update(TitledAction(state.updateAction->title, true, state.updateAction->isBusy, std::nullopt,
                                           [weakModel] {
                                               if (const auto model = weakModel.lock()) {
                                                   model->performUpdateAction();
                                               }
                                           }));
        updateButton_->setProminent(state.updateAction->isProminent);
    }
    const bool showsButton = state.updateAction.has_value() && !state.isUpdateDisabled;
    updateButton_->setVisible(showsButton);

    auto* afterVersion = column_->findChild<ColumnGap*>(QStringLiteral("gapAfterVersion"));
    auto* afterLine = column_->findChild<ColumnGap*>(QStringLiteral("gapAfterLine"));
    auto* afterButton = column_->findChild<ColumnGap*>(QStringLiteral("gapAfterButton"));
    afterVersion->setGap(showsLine ? 16 : (showsButton ? 18 : 22));
    afterLine->setGap(showsLine ? (showsButton ? 10 : 22) : 0);
    afterButton->setGap(showsButton ? 22 : 0);

    website_->update(TitledAction(state.website, true, state.isWebsiteBusy, std::nullopt, [weakModel] {
        if (const auto model = weakModel.lock()) {
            model->openWebsite();
        }
    }));
    websiteProblem_->setText(QString::fromStdString(state.websiteProblem.value_or("")));
    // As the update line: the column would give the wrapped sentence the height of one line.
    websiteProblem_->setFixedHeight(std::max(0, websiteProblem_->sizeHint().height()));
    websiteProblem_->setVisible(state.websiteProblem.has_value());
    column_->findChild<ColumnGap*>(QStringLiteral("gapBeforeWebsiteProblem"))
        ->setGap(state.websiteProblem ? websiteProblemGap : 0);
    acknowledgements_->update(
        TitledAction(AboutWording::acknowledgementsButtonTitle(), true, false, std::nullopt, [weakModel] {
            if (const auto model = weakModel.lock()) {
                model->showAcknowledgements();
            }
        }));
    acknowledgements_->setVisible(!state.acknowledgements.empty());

    if (state.isShowingAcknowledgements && !sheet_ && window()) {
        sheet_ = std::make_unique<ConnectAcknowledgementsSheet>(state.acknowledgements);
        model_->acknowledgementsAppeared();
        ConnectAcknowledgementsSheet* shown = sheet_.get();
        std::weak_ptr<ConnectAboutPage*> weak = self_;
        shown->present(window(), [weak, shown] {
            const auto self = weak.lock();
            if (!self || !*self || (*self)->sheet_.get() != shown) {
                return;
            }
            // Deleted once the dialog has finished its own work: this runs inside its signal.
            QTimer::singleShot(0, [ended = (*self)->sheet_.release()] { delete ended; });
            (*self)->model_->dismissAcknowledgements();
        });
    } else if (!state.isShowingAcknowledgements && sheet_) {
        std::unique_ptr<ConnectAcknowledgementsSheet> ending = std::move(sheet_);
        ending->end();
    }
    measure();
}

} // namespace ov::ui
