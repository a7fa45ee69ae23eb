#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;
class QRectF;

namespace ov::ui {

class ConnectSymbolView;

/// The program's own symbol images. Each symbol name, weight and scale the windows use is one SVG
/// file in the symbol folder, drawn for a symbol size of 100 points and named
/// "<name>-<weight>-<scale>.svg"; the folder's "Symbols.json" maps the same names to the distance
/// from the image's bottom edge to the symbol's text baseline at that size. Images are templates:
/// every opaque pixel takes the tint of whoever draws them. Main thread only.
namespace ConnectSymbol {

enum class Weight { light, regular, semibold, bold };
enum class Scale { small, medium, large };

std::string_view toToken(Weight weight) noexcept;
std::string_view toToken(Scale scale) noexcept;

/// The resource name of one drawing: "gearshape-regular-large".
std::string resourceName(std::string_view name, Weight weight, Scale scale);

/// One loaded symbol at the size it was asked for; it owns its drawing.
struct Image {
    std::unique_ptr<QSvgRenderer> drawing;
    QSizeF size;
    /// Distance from the image's bottom edge to the text baseline, at this size.
    double baseline = 0.0;

    /// Draws the image into `target`, every opaque pixel in `tint`.
    void draw(QPainter& painter, const QRectF& target, const QColor& tint) const;
};

/// A folder of symbol drawings with its baseline table, read at most once (a missing or damaged
/// table is kept as an empty one and not read again).
class Library {
public:
    explicit Library(QString folder);
    ~Library();

    /// The symbol at `pointSize`: its image scaled from the 100-point drawing and its baseline
    /// scaled alike (0 without a table entry); none without a drawing, or for one without width.
    std::optional<Image> symbol(std::string_view name, double pointSize, Weight weight, Scale scale);
    /// How many times the baseline table was read (tests).
    int tableReads() const noexcept { return tableReads_; }

private:
    const std::map<std::string, double>& storedBaselines();

    QString folder_;
    std::optional<std::map<std::string, double>> baselines_;
    int tableReads_ = 0;
};

/// The program's library: the drawings compiled into the program.
Library& library();

/// `library().symbol(...)`.
std::optional<Image> symbol(std::string_view name, double pointSize, Weight weight, Scale scale);

/// The standard way every window makes a symbol view: the symbol's image (none when it cannot be
/// loaded) and baseline, an optional fixed width, shown at its own size in `tint`, hugging its
/// content.
ConnectSymbolView* view(std::string_view name, double pointSize, Weight weight, Scale scale, const QColor& tint,
                        std::optional<double> width = std::nullopt);

} // namespace ConnectSymbol

} // namespace ov::ui
