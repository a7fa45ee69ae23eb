#include "ui/form/ConnectFormRow.h"

#include "ui/kit/Labels.h"

#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QWidgetItem>

#include <algorithm>
#include <vector>

namespace ov::ui {

namespace {

/// Between the title's last line and the caption.
constexpr int captionGap = 2;

/// Lays a row out as a line of title and control with the caption under the title. The line is as
/// tall as the taller of title and control, each centred on it; the caption follows the title by
/// `captionGap` whatever the control's height, and the row ends where the lower of caption and line
/// ends. A grid would put the caption under the whole line, as far below a short title as the
/// control is tall. Each label is as tall as its lines at the width it gets.
class FormRowLayout final : public QLayout {
public:
    FormRowLayout(QWidget& container, QLabel& title, QLabel& caption, QWidget* control) : QLayout(&container) {
        setContentsMargins(0, 0, 0, 0);
        addWidget(&title);
        title_ = items_.back();
        addWidget(&caption);
        caption_ = items_.back();
        if (control) {
            addWidget(control);
            control_ = items_.back();
        }
    }
    ~FormRowLayout() override {
        for (QLayoutItem* item : items_) {
            delete item;
        }
    }
    FormRowLayout(const FormRowLayout&) = delete;
    FormRowLayout& operator=(const FormRowLayout&) = delete;

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) {
            return nullptr;
        }
        QLayoutItem* taken = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        // A part taken away (its widget deleted first, say) is no longer placed.
        for (QLayoutItem** part : {&title_, &caption_, &control_}) {
            if (*part == taken) {
                *part = nullptr;
            }
        }
        return taken;
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width).height; }
    QSize sizeHint() const override {
        return {ConnectFormRow::contentWidth, heightForWidth(ConnectFormRow::contentWidth)};
    }
    QSize minimumSize() const override {
        const QLayoutItem* control = shown(control_);
        return {control ? control->sizeHint().width() + ConnectFormRow::controlGap : 0,
                heightForWidth(ConnectFormRow::contentWidth)};
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const Placement at = place(rect.width());
        const auto put = [&](QLayoutItem* item, QRect within) {
            if (item) {
                within.translate(rect.topLeft());
                item->setGeometry(QStyle::visualRect(parentWidget()->layoutDirection(), rect, within));
            }
        };
        put(shown(title_), at.title);
        put(shown(caption_), at.caption);
        put(shown(control_), at.control);
    }

private:
    /// Where each part goes in a row of a width, from the row's top left corner, and the row's height.
    struct Placement {
        QRect title;
        QRect caption;
        QRect control;
        int height = 0;
    };

    static QLayoutItem* shown(QLayoutItem* part) { return part && !part->isEmpty() ? part : nullptr; }

    Placement place(int width) const {
        const QLayoutItem* control = shown(control_);
        const QSize controlSize = control ? control->sizeHint() : QSize(0, 0);
        // The labels never run wider than the form's content, and leave the control its room.
        const int textWidth = std::max(0, std::min(width, ConnectFormRow::contentWidth) -
                                              (control ? controlSize.width() + ConnectFormRow::controlGap : 0));
        // A wrapping label is asked for its lines at that width, not at a width of its own choosing.
        const auto heightAt = [textWidth](const QLayoutItem* label) {
            if (!label) {
                return 0;
            }
            return label->hasHeightForWidth() ? label->heightForWidth(textWidth) : label->sizeHint().height();
        };
        const int titleHeight = heightAt(shown(title_));
        const int line = std::max(titleHeight, controlSize.height());
        Placement at;
        at.title = QRect(0, (line - titleHeight) / 2, textWidth, titleHeight);
        at.control = QRect(QPoint(width - controlSize.width(), (line - controlSize.height()) / 2), controlSize);
        at.height = line;
        if (const QLayoutItem* caption = shown(caption_)) {
            const int top = at.title.y() + titleHeight + captionGap;
            at.caption = QRect(0, top, textWidth, heightAt(caption));
            at.height = std::max(line, top + at.caption.height());
        }
        return at;
    }

    /// Every item, in the order added: title, caption, control.
    std::vector<QLayoutItem*> items_;
    QLayoutItem* title_ = nullptr;
    QLayoutItem* caption_ = nullptr;
    QLayoutItem* control_ = nullptr;
};

} // namespace

ConnectFormRow::ConnectFormRow(const std::string& title, const std::optional<std::string>& caption, QWidget* control)
    : ConnectFormRow(new QWidget(), title, caption, control) {}

ConnectFormRow::ConnectFormRow(QWidget* container, const std::string& title, const std::optional<std::string>& caption,
                               QWidget* control)
    : ConnectFormItem(container, 0), control_(control) {
    title_ = Labels::make(title, {.size = 13, .wrapWidth = contentWidth});
    caption_ = Labels::make(caption.value_or(""),
                            {.size = 11, .tone = Labels::Tone::secondary, .wrapWidth = contentWidth});
    caption_->setVisible(caption && !caption->empty());
    new FormRowLayout(*container, *title_, *caption_, control_);
    container->setAccessibleName(QString::fromStdString(title));
}

void ConnectFormRow::setCaption(const std::optional<std::string>& caption) {
    caption_->setText(QString::fromStdString(caption.value_or("")));
    caption_->setVisible(caption && !caption->empty());
    updateGeometry();
}

void ConnectFormRow::setTitle(const std::string& title) {
    title_->setText(QString::fromStdString(title));
    content()->setAccessibleName(QString::fromStdString(title));
}

} // namespace ov::ui
