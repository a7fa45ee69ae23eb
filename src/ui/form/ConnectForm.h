#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace ov::ui {

class ConnectFormSection;

/// A column of form sections, 10 points apart, 30 before a titled section that follows another.
/// The owner places `stack()`; the form adds and removes sections in it. A stack never placed goes
/// with the form. Main thread only.
class ConnectForm {
public:
    ConnectForm();
    ~ConnectForm();
    ConnectForm(const ConnectForm&) = delete;
    ConnectForm& operator=(const ConnectForm&) = delete;

    QWidget* stack() const noexcept { return stack_; }
    /// A new section at the end of the column.
    ConnectFormSection* section(const std::optional<std::string>& title, const std::optional<std::string>& footer);
    /// Appends a section made elsewhere, with the same spacing rule.
    void add(ConnectFormSection* section, bool isTitled);
    /// Appends any view to the column.
    void addView(QWidget* view);
    /// Takes every section (and view) out of the column and deletes them later.
    void removeAllSections();
    int count() const;

private:
    QPointer<QWidget> stack_;
    QVBoxLayout* column_;
};

} // namespace ov::ui
