/*
 * Reads, converts and writes one selection of Qt's clipboard and counts its changes. Each public
 * call hops to the main thread for the clipboard itself and does the decoding and scaling of
 * pictures on the caller's executor: after the hop when reading, before it when writing. The
 * helpers in the unnamed namespace get a mode and plain values, so the work sent to the main
 * thread holds no pointer to the pasteboard object. Changes are counted by an X server counter
 * when one could be opened, otherwise by an atomic raised from Qt's change signal. A write ends by
 * asking for that count.
 */
#include "app/pasteboard/QtPasteboard.h"

#include "app/pasteboard/PictureBound.h"
#include "app/pasteboard/PictureConversion.h"
#include "app/pasteboard/XFixesSelectionCounter.h"
#include "core/clipboard/ClipboardCaps.h"
#include "core/concurrency/MainHop.h"
#include "core/logging/LogSink.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace ov::app {

namespace {

constexpr const char* pngType = "image/png";
constexpr const char* jpegType = "image/jpeg";
constexpr const char* heicType = "image/heic";
constexpr const char* tiffType = "image/tiff";

/// JPEG quality as Qt's writer counts it, 0 to 100.
int jpegQuality(double fraction) { return static_cast<int>(std::lround(fraction * 100)); }

QClipboard::Mode modeOf(QtPasteboard::Selection selection) {
    return selection == QtPasteboard::Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

// Must name the same selection as `modeOf`, or the counter would follow one selection while reads
// and writes use the other.
const char* atomOf(QtPasteboard::Selection selection) {
    return selection == QtPasteboard::Selection::primary ? "PRIMARY" : "CLIPBOARD";
}

// One marker among the formats is enough. The marker is built from pointer and length, so it needs
// no terminating null.
bool isPrivate(const QStringList& formats) {
    for (const auto marker : QtPasteboard::privateMarkers) {
        if (formats.contains(QString::fromLatin1(marker.data(), static_cast<qsizetype>(marker.size())))) {
            return true;
        }
    }
    return false;
}

// The private check stands before any text or link is fetched, so a marked item is reported
// without its content being asked for. Of pictures only the format names are gathered here;
// `rawPicture` fetches the bytes later.
PasteboardRead readHoldings(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (data == nullptr) {
        return {PasteboardRead::Nothing{}};
    }
    const QStringList formats = data->formats();
    if (formats.isEmpty()) {
        return {PasteboardRead::Nothing{}};
    }
    if (isPrivate(formats)) {
        return {PasteboardRead::PrivateItem{}};
    }
    QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    // One invalid URL empties the whole list, so neither a link nor a file reference comes from
    // it. Text on the clipboard is still taken below.
    for (const auto& url : urls) {
        if (!url.isValid()) {
            urls.clear();
            break;
        }
    }
    ClipboardHoldings holdings;
    const std::pair<const char*, ClipboardPictureFormat> pictures[] = {
        {pngType, ClipboardPictureFormat::png}, {jpegType, ClipboardPictureFormat::jpeg}, {heicType, ClipboardPictureFormat::heic}};
    for (const auto& [type, format] : pictures) {
        if (formats.contains(QString::fromLatin1(type))) {
            holdings.pictures.insert(format);
        }
    }
    // `other` is reported only when none of the three named types is offered: PNG with TIFF gives
    // just `png`, TIFF alone gives `other`. `hasImage` also catches a picture offered without a
    // type that starts with "image/".
    if (holdings.pictures.empty() &&
        (data->hasImage() || formats.indexOf(QRegularExpression(QStringLiteral("^image/"))) >= 0)) {
        holdings.pictures.insert(ClipboardPictureFormat::other);
    }
    // A list with a local file and two web links sets `hasFileReference` and keeps the first link;
    // the second is passed over.
    for (const auto& url : urls) {
        if (url.isLocalFile()) {
            holdings.hasFileReference = true;
        } else if (!holdings.link) {
            holdings.link = url.toString(QUrl::FullyEncoded).toStdString();
        }
    }
    if (data->hasText()) {
        holdings.text = data->text().toStdString();
    }
    return {PasteboardRead::Holdings{std::move(holdings)}};
}

/// The raw bytes of a picture format as the clipboard's owner gives them. Any other picture is the
/// first of its picture formats that can be decoded here, TIFF first.
QByteArray rawPicture(QClipboard::Mode mode, ClipboardPictureFormat format) {
    // The clipboard is looked up afresh, since its content may have changed after `readHoldings`
    // ran. A format that is no longer offered gives empty bytes, which `converted` turns into
    // none.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (data == nullptr) {
        return {};
    }
    switch (format) {
        case ClipboardPictureFormat::png: return data->data(QString::fromLatin1(pngType));
        case ClipboardPictureFormat::jpeg: return data->data(QString::fromLatin1(jpegType));
        case ClipboardPictureFormat::heic: return data->data(QString::fromLatin1(heicType));
        case ClipboardPictureFormat::other: break;
    }
    const QStringList formats = data->formats();
    if (formats.contains(QString::fromLatin1(tiffType))) {
        return data->data(QString::fromLatin1(tiffType));
    }
    const QList<QByteArray> decodable = QImageReader::supportedMimeTypes();
    // The order of the owner's formats decides, not the order of Qt's decoder list.
    for (const auto& type : formats) {
        if (type.startsWith(QStringLiteral("image/")) && decodable.contains(type.toLatin1())) {
            return data->data(type);
        }
    }
    return {};
}

// Pointers do not convert to a byte value, so the braces select the constructor that copies a
// range, not the one that takes a list of elements.
std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

// This constructor copies, so the result does not depend on the vector's lifetime.
QByteArray qBytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

/// The picture in the form the clipboard's owner gave it, converted as asked.
std::optional<std::vector<std::uint8_t>> converted(const QByteArray& raw, ClipboardPictureFormat format, bool downscaled) {
    if (raw.isEmpty()) {
        return std::nullopt;
    }
    // A downscaled picture comes out as JPEG whatever format was asked for. Each step runs only if
    // the one before it gave a picture, so a failure anywhere ends as none.
    if (downscaled) {
        const auto picture = PictureConversion::decode(raw, true);
        const auto drawn = picture ? PictureConversion::drawnWithinBound(*picture) : std::nullopt;
        // The quality is rounded, not cut: 0.29 times 100 lies just under 29 in floating point and
        // still gives 29.
        const auto jpeg = drawn ? PictureConversion::encoded(*drawn, "JPEG", jpegQuality(ClipboardCaps::downscaleQuality))
                                : std::nullopt;
        return jpeg ? std::optional(bytesOf(*jpeg)) : std::nullopt;
    }
    // PNG and JPEG go out byte for byte, without being decoded, so broken data in them is not
    // noticed here. HEIC and the other formats are decoded at full size and encoded again.
    switch (format) {
        case ClipboardPictureFormat::png:
        case ClipboardPictureFormat::jpeg: return bytesOf(raw);
        case ClipboardPictureFormat::heic:
        case ClipboardPictureFormat::other: break;
    }
    const auto picture = PictureConversion::decode(raw, false);
    // HEIC becomes JPEG, and any other format becomes PNG, which loses no picture detail.
    const auto bytes = !picture ? std::nullopt
                       : format == ClipboardPictureFormat::heic
                           ? PictureConversion::encoded(*picture, "JPEG", jpegQuality(ClipboardCaps::heicQuality))
                           : PictureConversion::encoded(*picture, "PNG", -1);
    return bytes ? std::optional(bytesOf(*bytes)) : std::nullopt;
}

/// A copy of a picture item that other programs can take in any picture format, drawn within the
/// bound; none when the picture does not decode (the item is written without it).
std::optional<QImage> boundedCopy(const ClipboardItem& item) {
    if (!isPicture(item.kind())) {
        return std::nullopt;
    }
    auto picture = PictureConversion::decode(qBytesOf(item.bytes()), true);
    if (!picture) {
        return std::nullopt;
    }
    // A side of exactly `longestSide` still counts as within the bound. Such a picture is kept as
    // decoded, which saves a second drawing.
    if (std::max(picture->width(), picture->height()) <= PictureBound::longestSide) {
        return picture;
    }
    return PictureConversion::drawnWithinBound(*picture);
}

/// A picture item as the clipboard offers it: its bytes as they came under their own type, and a
/// copy drawn within the bound as an uncompressed bitmap for programs that take only that, made
/// when one asks. It declares no picture of Qt's own, so its own type is always served as it came.
class PictureContent final : public QMimeData {
public:
    PictureContent(QString ownType, QByteArray bytes, std::optional<QImage> copy)
        : ownType_(std::move(ownType)), bytes_(std::move(bytes)), copy_(std::move(copy)) {}

    // The bitmap is listed only when a copy exists, so a picture that could not be decoded is
    // offered under its own type alone.
    QStringList formats() const override {
        QStringList formats{ownType_};
        if (copy_) {
            formats << QString::fromLatin1(copyType);
        }
        return formats;
    }
    // Derived from `formats`, so the two answers cannot disagree.
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    // The bitmap is encoded anew at each request and not kept. An encoder failure gives an invalid
    // variant, the same answer as for an unknown type.
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type == ownType_) {
            return bytes_;
        }
        if (copy_ && type == QString::fromLatin1(copyType)) {
            const auto bitmap = PictureConversion::encoded(*copy_, "BMP", -1);
            return bitmap ? QVariant(*bitmap) : QVariant();
        }
        return {};
    }

private:
    static constexpr const char* copyType = "image/bmp";

    QString ownType_;
    QByteArray bytes_;
    std::optional<QImage> copy_;
};

// The result is a new object without an owner; `write` passes it to `setMimeData`, which takes
// ownership. `copy` is used only for the picture kinds.
QMimeData* contentOf(const ClipboardItem& item, std::optional<QImage> copy) {
    const QByteArray bytes = qBytesOf(item.bytes());
    switch (item.kind()) {
        case ClipboardKind::text: {
            auto* content = new QMimeData();
            // Invalid UTF-8 becomes replacement characters, never a dropped item.
            content->setText(QString::fromUtf8(bytes));
            return content;
        }
        case ClipboardKind::url: {
            auto* content = new QMimeData();
            const QString text = QString::fromUtf8(bytes);
            // The link is set both as a URL and as text, so that programs that paste only text get
            // it too.
            content->setUrls({QUrl(text)});
            content->setText(text);
            return content;
        }
        case ClipboardKind::png:
        case ClipboardKind::jpeg: break;
    }
    return new PictureContent(QString::fromLatin1(item.kind() == ClipboardKind::png ? pngType : jpegType), bytes,
                              std::move(copy));
}

} // namespace

QtPasteboard::QtPasteboard(Selection selection, MainQueue& main, std::shared_ptr<LogSink> log)
    : selection_(selection), main_(main), log_(std::move(log)), signalled_(std::make_shared<std::atomic<std::int64_t>>(0)) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        counter_ = XFixesSelectionCounter::open(atomOf(selection_), *log_);
    }
    // Tests the counter and not the platform, because `open` can also fail under X; the signal
    // then takes over.
    if (!counter_) {
        log_->info(LogCategory::app, "The clipboard's changes are counted from the toolkit's change signals");
        // The connection ends when this object is destroyed. The handler holds the shared atomic
        // and the mode but not `this`, so it never reaches into the pasteboard.
        context_ = std::make_unique<QObject>();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, context_.get(),
                         [signalled = signalled_, mode = modeOf(selection_)](QClipboard::Mode changed) {
                             // The signal is sent for changes of every mode; without this test a
                             // change of the primary selection would raise the clipboard's count.
                             if (changed == mode) {
                                 signalled->fetch_add(1);
                             }
                         });
    }
}

QtPasteboard::~QtPasteboard() = default;

// Counts start at zero for each pasteboard object, so a value means something only beside another
// from the same object.
asio::awaitable<std::int64_t> QtPasteboard::changeCount() {
    if (counter_) {
        co_return co_await counter_->settled();
    }
    // Qt tells of a change on the main thread; whatever was posted before this has been told.
    auto read = [signalled = signalled_] { return signalled->load(); };
    co_return co_await onMain<std::int64_t>(main_, read);
}

asio::awaitable<PasteboardRead> QtPasteboard::read() {
    auto work = [mode = modeOf(selection_)] { return readHoldings(mode); };
    co_return co_await onMain<PasteboardRead>(main_, work);
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> QtPasteboard::pictureBytes(ClipboardPictureFormat format,
                                                                                       bool downscaled) {
    // Only the fetch runs on the main thread. The byte array is implicitly shared, so returning it
    // does not copy the picture.
    auto fetch = [mode = modeOf(selection_), format] { return rawPicture(mode, format); };
    const QByteArray raw = co_await onMain<QByteArray>(main_, fetch);
    // Back on the caller's executor: large pictures are converted off the main thread.
    co_return converted(raw, format, downscaled);
}

asio::awaitable<std::int64_t> QtPasteboard::write(ClipboardItem item) {
    // Made before the main thread is reached, so that a large picture does not hold it up.
    std::optional<QImage> copy = boundedCopy(item);
    // The lambda is mutable because the copy is moved out of it, so it can be run only once with
    // its picture. The returned `true` carries no information.
    auto put = [mode = modeOf(selection_), item = std::move(item), copy = std::move(copy)]() mutable {
        QGuiApplication::clipboard()->setMimeData(contentOf(item, std::move(copy)), mode);
        return true;
    };
    co_await onMain<bool>(main_, put);
    // Asked after the selection has been set, so that the caller can take the answer as the
    // starting point for spotting later changes.
    co_return co_await changeCount();
}

// No permission is asked for here: reading is allowed at any time.
asio::awaitable<bool> QtPasteboard::allowsReading() {
    co_return true;
}

} // namespace ov::app
