/*
 * Shows one product's picture as a fixed square, taken from a local file, a shared cloud picture
 * or a web address, with a grey placeholder while nothing has been decoded. setPicture() stores
 * the reference and product id and runs resolve(), which tries files on disk at once and starts a
 * coroutine when something must be fetched. Bytes from either source pass through showBytes(),
 * which fills the image that paintEvent() draws. Each resolve() raises a ticket, and a download
 * keeps the ticket it started with, so a late answer for an earlier picture is dropped.
 */
#include "presentation/widgets/product_image.h"

#include "config/theme/app_colors.h"
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/network/bounded_http_request.h"
#include "platform/paths/app_paths.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/product_image_locator.h"
#include "providers/catalog/product_image_providers.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace korvane {
namespace {

constexpr int kNetworkTimeoutMs = 15000;

// One manager serves the requests of all these widgets; it is built on the first call and kept
// until the program exits.
std::shared_ptr<QNetworkAccessManager> networkManager()
{
    static const std::shared_ptr<QNetworkAccessManager> manager
            = std::make_shared<QNetworkAccessManager>();
    return manager;
}

// A slash is added only when the reference lacks one: "/uploads/a.jpg" and "uploads/a.jpg" give
// the same address. With an empty origin the result has no scheme, and fetchNetwork() ignores it.
QString toAbsoluteUrl(const QString &reference, const QString &origin)
{
    if (reference.startsWith(u"http://") || reference.startsWith(u"https://")
        || reference.startsWith(u"data:"))
        return reference;
    return origin + (reference.startsWith(u'/') ? QString() : QStringLiteral("/")) + reference;
}

// The bytes of a "data:" address, capped like a download.
std::optional<QByteArray> dataUrlBytes(const QString &url)
{
    const qsizetype comma = url.indexOf(u',');
    // Base64 writes 3 bytes as 4 characters, so a 3000-byte picture takes 4000; the extra 1024
    // leaves room for the header. The text is measured first so that an oversized one is not
    // decoded at all.
    if (comma < 0 || url.size() > ProductImageFiles::kMaxImageBytes * 4 / 3 + 1024)
        return std::nullopt;
    const QString header = url.left(comma);
    const QByteArray payload = url.mid(comma + 1).toLatin1();
    if (!header.endsWith(QLatin1String(";base64")))
        return QByteArray::fromPercentEncoding(payload);
    const auto decoded = QByteArray::fromBase64Encoding(payload);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

ProductImage::ProductImage(Container &container,
                           std::optional<QString> reference,
                           QString productId,
                           qreal size,
                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_size(size)
{
    const int side = static_cast<int>(std::round(size));
    setFixedSize(side, side);
    setPicture(std::move(reference), std::move(productId));
}

void ProductImage::setPicture(std::optional<QString> reference, QString productId)
{
    m_reference = std::move(reference);
    m_productId = std::move(productId);
    resolve();
    // resolve() has already dropped the old image, so this repaint shows the new picture or, while
    // a download runs, the placeholder.
    update();
}

void ProductImage::clearCache()
{
    ProductImageLocator::clearCache();
}

QString ProductImage::sharedFolder()
{
    return ProductImageLocator::sharedFolder();
}

QStringList ProductImage::pictureFolders()
{
    return ProductImageLocator::pictureFolders();
}

QSize ProductImage::sizeHint() const
{
    const int side = static_cast<int>(std::round(m_size));
    return { side, side };
}

int ProductImage::pixelSize() const
{
    // 48 logical pixels at a ratio of 1.5 give 72 device pixels.
    return static_cast<int>(std::round(m_size * devicePixelRatioF()));
}

void ProductImage::resolve()
{
    // Outdates downloads that are still running, even when this call ends at the placeholder.
    ++m_ticket;
    m_image = QImage();
    m_filePath.clear();
    m_source = Source::placeholder;
    const QString reference = m_reference.value_or(QString()).trimmed();
    if (reference.isEmpty() && m_productId.isEmpty())
        return;
    const QString shared = sharedFolder();
    if (!reference.isEmpty()) {
        if (const std::optional<QString> imageId
            = ProductImagePeerService::imageIdFromUri(reference)) {
            // A shared picture is final: if it cannot be shown from disk it is downloaded, and the
            // file named after the product is not tried.
            if (!showFile(QDir(shared).filePath(*imageId)))
                fetchShared(*imageId, m_ticket);
            return;
        }
        if (!ProductImagePeerService::isDeviceImageUri(reference)) {
            if (ProductImageLocator::isNetworkReference(reference)) {
                const QString origin = m_container.read(productImagePeerServiceProvider)
                                               ->resolvedCloudOriginUrl();
                const QString url = toAbsoluteUrl(reference, origin);
                // A shared picture named by its address is one the cloud keeps for the
                // company: it is fetched with the session's token and kept in the shared folder.
                const QString sharedPrefix = origin + QStringLiteral("/uploads/product-images/");
                const QString named = url.mid(sharedPrefix.size());
                // The origin must be known: with an empty one the prefix would match a relative
                // address that has no server to ask.
                if (!origin.isEmpty() && url.startsWith(sharedPrefix)
                    && ProductImageFiles::isImageId(named)) {
                    if (!showFile(QDir(shared).filePath(named)))
                        fetchShared(named, m_ticket);
                } else {
                    fetchNetwork(url, m_ticket);
                }
                return;
            }
            if (showFile(ProductImageLocator::localCandidate(reference)))
                return;
        }
    }
    // Reached with an empty reference, a device-image one that yields no id, or a local path that
    // could not be shown.
    if (const std::optional<QString> named = ProductImageLocator::fileNamedAfter(m_productId))
        showFile(*named);
}

bool ProductImage::showFile(const QString &path)
{
    const std::optional<QByteArray> bytes = ProductImageFiles::readPicture(path, pictureFolders());
    if (!bytes || !showBytes(*bytes))
        return false;
    m_source = Source::file;
    m_filePath = QFileInfo(path).canonicalFilePath();
    return true;
}

// For a side of 96 pixels an 800x600 picture is decoded at 128x96, then 16 columns are cut from
// the left and right. If the reader cannot tell the size beforehand, the picture is decoded whole
// and only cropped square; paintEvent() scales it. A failed decode leaves m_image as it was.
bool ProductImage::showBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize original = reader.size();
    const int side = qMax(1, pixelSize());
    // Decoded at the drawn pixel size, covering the square; the rest is cut off evenly.
    if (original.isValid() && !original.isEmpty())
        reader.setScaledSize(original.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return false;
    if (image.width() != image.height()) {
        const int cut = qMin(image.width(), image.height());
        image = image.copy((image.width() - cut) / 2, (image.height() - cut) / 2, cut, cut);
    }
    m_image = image;
    return true;
}

// The id is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<> ProductImage::fetchShared(QString imageId, quint64 ticket)
{
    // The widget may be destroyed during the await, so afterwards its members are reached only
    // through this pointer, which is tested before the ticket.
    const QPointer<ProductImage> self(this);
    const std::shared_ptr<ProductImagePeerService> service
            = m_container.read(productImagePeerServiceProvider);
    const QString folder = sharedFolder();
    QDir().mkpath(folder);
    QCoro::Task<bool> downloading = service->downloadFromCloudOrigin(imageId, folder);
    const bool stored = co_await downloading;
    if (!self || self->m_ticket != ticket || !stored)
        co_return;
    // showFile() marks the source as a file, so the network mark has to come after it.
    if (self->showFile(QDir(folder).filePath(imageId)))
        self->m_source = Source::network;
    self->update();
}

QCoro::Task<> ProductImage::fetchNetwork(QString url, quint64 ticket)
{
    const QPointer<ProductImage> self(this);
    // QCoro runs a task at once up to its first suspension, so this branch finishes inside
    // resolve() and setPicture() does the repaint.
    if (url.startsWith(u"data:")) {
        // The size is checked again after decoding: percent-encoded text can pass the looser limit
        // on the address and still exceed the byte limit.
        if (const std::optional<QByteArray> bytes = dataUrlBytes(url);
            bytes && bytes->size() <= ProductImageFiles::kMaxImageBytes && showBytes(*bytes))
            m_source = Source::network;
        co_return;
    }
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid()
        || (address.scheme() != QLatin1String("http")
            && address.scheme() != QLatin1String("https")))
        co_return;
    BoundedHttpRequest request;
    request.request = QNetworkRequest(address);
    request.maxBodyBytes = ProductImageFiles::kMaxImageBytes;
    request.timeoutMs = kNetworkTimeoutMs;
    QCoro::Task<BoundedHttpReply> sending = sendBounded(networkManager(), std::move(request));
    const BoundedHttpReply reply = co_await sending;
    if (!self || self->m_ticket != ticket || !reply.isComplete() || reply.status != 200)
        co_return;
    if (self->showBytes(reply.body))
        self->m_source = Source::network;
    self->update();
}

void ProductImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = rect();
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, m_image);
        return;
    }
    painter.fillRect(box, QColor(0xEE, 0xF1, 0xEF));
    const int iconSide = static_cast<int>(std::round(m_size * 0.45));
    const QPixmap icon = KitIcon::pixmap(
            QStringLiteral("image"), AppColors::hint, iconSide, devicePixelRatioF());
    // QRect::center() rounds down for even sides, hence the + 1: in a 48-pixel box the centre is
    // 23 and the icon is 22 wide, so it starts at 13 and leaves 13 on both sides.
    const QRect target(box.center().x() - iconSide / 2 + 1,
                       box.center().y() - iconSide / 2 + 1,
                       iconSide,
                       iconSide);
    painter.drawPixmap(target, icon);
}

} // namespace korvane
