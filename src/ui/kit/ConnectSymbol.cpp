/*
 * Finds a symbol's SVG by name, weight and scale, sizes it for a point size and paints it in a
 * single tint. The free functions go through one shared `Library`, which registers the compiled-in
 * drawings before its first lookup. The library keeps the baseline table after the first read, but
 * parses the SVG anew for each symbol asked for.
 */
#include "ui/kit/ConnectSymbol.h"

#include "ui/kit/ConnectSymbolView.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The drawings are compiled into this static library; they are registered on first use, as a
// static library's resources are not registered by themselves.
static void registerSymbolDrawings() { Q_INIT_RESOURCE(orvane_symbols); }

namespace ov::ui::ConnectSymbol {

// The tokens form part of the drawings' file names, so changing one makes its files unfindable.
// The return after the switch covers a value outside the enum.
std::string_view toToken(Weight weight) noexcept {
    switch (weight) {
    case Weight::light: return "light";
    case Weight::regular: return "regular";
    case Weight::semibold: return "semibold";
    case Weight::bold: return "bold";
    }
    return "regular";
}

std::string_view toToken(Scale scale) noexcept {
    switch (scale) {
    case Scale::small: return "small";
    case Scale::medium: return "medium";
    case Scale::large: return "large";
    }
    return "medium";
}

// The name "gear" in bold and large gives "gear-bold-large", which serves both as the SVG's file
// name and as its key in the baseline table.
std::string resourceName(std::string_view name, Weight weight, Scale scale) {
    std::string resource(name);
    resource += '-';
    resource += toToken(weight);
    resource += '-';
    resource += toToken(scale);
    return resource;
}

void Image::draw(QPainter& painter, const QRectF& target, const QColor& tint) const {
    if (!drawing || target.isEmpty()) {
        return;
    }
    // A template image: draw the shape off screen, then keep its coverage and replace its colour.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels for sharpness: a 10 by 10 target at ratio 2 gets 20 by
    // 20. A target that rounds to zero pixels gives a null image and draws nothing.
    QImage layer((target.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // This painter must end before the layer is drawn, hence the inner scope.
        QPainter shape(&layer);
        shape.setRenderHint(QPainter::Antialiasing);
        drawing->render(&shape, QRectF(QPointF(0, 0), target.size()));
        // SourceIn keeps the tint only where the shape has coverage, scaled by it: a half-covered
        // edge pixel gets the tint at half strength, and the SVG's own colours vanish.
        shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shape.fillRect(QRectF(QPointF(0, 0), target.size()), tint);
    }
    painter.drawImage(target.topLeft(), layer);
}

Library::Library(QString folder) : folder_(std::move(folder)) {}
Library::~Library() = default;

const std::map<std::string, double>& Library::storedBaselines() {
    if (baselines_) {
        return *baselines_;
    }
    ++tableReads_;
    // Stored empty before the file is opened, so a missing or damaged table is remembered as empty
    // and not read again on every lookup.
    baselines_.emplace();
    QFile file(folder_ + "/Symbols.json");
    if (!file.open(QIODevice::ReadOnly)) {
        return *baselines_;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return *baselines_;
    }
    const QJsonObject table = document.object();
    // Gathered apart and moved in only when complete, so a bad entry leaves the table empty, never
    // half filled.
    std::map<std::string, double> read;
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        if (!entry.value().isDouble() || !std::isfinite(entry.value().toDouble())) {
            // Not a table of names to numbers: the whole table is damaged.
            return *baselines_;
        }
        read.emplace(entry.key().toStdString(), entry.value().toDouble());
    }
    *baselines_ = std::move(read);
    return *baselines_;
}

std::optional<Image> Library::symbol(std::string_view name, double pointSize, Weight weight, Scale scale) {
    const std::string resource = resourceName(name, weight, scale);
    const QString path = folder_ + "/" + QString::fromStdString(resource) + ".svg";
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    auto drawing = std::make_unique<QSvgRenderer>(path);
    // A drawing without a width could not be scaled to a size, so it counts as no symbol.
    if (!drawing->isValid() || !(drawing->defaultSize().width() > 0)) {
        return std::nullopt;
    }
    // Sizes and baselines are stored for 100 points: at 13 points the factor is 0.13, so a width
    // of 120 becomes 15.6 and a baseline of 20 becomes 2.6. A symbol without an entry gets
    // baseline 0.
    const double factor = pointSize / 100.0;
    const QSizeF natural(drawing->defaultSize());
    const auto& table = storedBaselines();
    const auto entry = table.find(resource);
    const double baseline = entry == table.end() ? 0.0 : entry->second * factor;
    return Image{std::move(drawing), natural * factor, baseline};
}

Library& library() {
    // Made once and never deleted, so it stays usable while other statics are destroyed at exit.
    static Library* shared = [] {
        registerSymbolDrawings();
        return new Library(QStringLiteral(":/Symbols"));
    }();
    return *shared;
}

std::optional<Image> symbol(std::string_view name, double pointSize, Weight weight, Scale scale) {
    return library().symbol(name, pointSize, weight, scale);
}

ConnectSymbolView* view(std::string_view name, double pointSize, Weight weight, Scale scale, const QColor& tint,
                        std::optional<double> width) {
    // Created without a parent, so the caller must give it one or delete it. An unknown symbol
    // still yields a view, handed an empty image.
    auto* symbolView = new ConnectSymbolView();
    symbolView->setImage(symbol(name, pointSize, weight, scale));
    symbolView->setFixedWidthHint(width);
    symbolView->setTint(tint);
    return symbolView;
}

} // namespace ov::ui::ConnectSymbol
