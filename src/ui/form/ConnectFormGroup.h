#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ov::ui {

class ConnectFormItem;

/// A rounded group of form items, one below the other and as wide as the group, the first
/// visible one without a hairline above it whatever was hidden before it. Main thread only.
class ConnectFormGroup final : public QWidget {
public:
    ConnectFormGroup();

    /// Inserts `item` before `before` when that is one of the group's items; appends otherwise.
    void add(ConnectFormItem* item, ConnectFormItem* before = nullptr);
    /// Takes an item out of the group and deletes it later.
    void remove(ConnectFormItem* item);
    /// The group's items in order, hidden ones included.
    std::vector<ConnectFormItem*> items() const;
    /// Gives the first visible item no hairline and every later visible one a hairline.
    void refreshHairlines();

    /// The group whose rows hold `item`, if any.
    static ConnectFormGroup* owning(const QWidget& item);

    static QColor fillColour(const QPalette& palette);
    static QColor hairlineColour(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* rows_;
};

} // namespace ov::ui
