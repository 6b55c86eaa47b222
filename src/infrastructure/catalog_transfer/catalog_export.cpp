#include "infrastructure/catalog_transfer/catalog_export.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog/product_image_peer_service.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "infrastructure/catalog_transfer/catalog_zip.h"
#include "platform/errors/app_error.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::catalog_export {
namespace {

// Pictures read ahead of the one being packed, and the bytes they may hold (pictures are
// usually tens of kilobytes, and at most ten megabytes).
constexpr qsizetype kPicturesAhead = 64;
constexpr qsizetype kHeldBytes = 32 * 1024 * 1024;

// The file a product's picture reference names. A shared picture ("device-image://<id>") is
// the file of that name in the first picture folder holding it; any other reference is a path.
QString picturePath(const QString &reference, const QStringList &folders)
{
    if (!ProductImagePeerService::isDeviceImageUri(reference))
        return reference;
    const std::optional<QString> id = ProductImagePeerService::imageIdFromUri(reference);
    if (!id)
        return {};
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(*id);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Reads and checks pictures on worker threads in their order, at most `ahead` past the one last
// taken, so the archive rarely waits for a picture and only a few are held at once. Checking a
// picture decodes it, which costs far more than packing it.
class PictureReadAhead
{
public:
    // `folders` as ProductImageFiles::resolvedFolders gives them.
    PictureReadAhead(QStringList paths, QStringList folders, qsizetype ahead, bool keepBytes)
        : m_paths(std::move(paths))
        , m_folders(std::move(folders))
        , m_ahead(std::max<qsizetype>(ahead, 1))
        , m_keepBytes(keepBytes)
        , m_results(size_t(m_paths.size()))
        , m_done(size_t(m_paths.size()), false)
    {
        const qsizetype workers
                = std::min<qsizetype>(std::clamp(QThread::idealThreadCount() - 1, 1, 8), m_paths.size());
        for (qsizetype i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~PictureReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    PictureReadAhead(const PictureReadAhead &) = delete;
    PictureReadAhead &operator=(const PictureReadAhead &) = delete;

    // Picture `i`'s bytes (empty ones when they are not kept), or nothing when it is not one;
    // each is taken once, in order. Rather than wait, the caller reads a picture further on.
    std::optional<QByteArray> take(qsizetype i)
    {
        std::unique_lock lock(m_mutex);
        m_waitingFor = i;
        while (!m_done[size_t(i)]) {
            if (canClaim()) {
                const qsizetype next = m_next++;
                lock.unlock();
                read(next);
                lock.lock();
            } else {
                m_ready.wait(lock);
            }
        }
        std::optional<QByteArray> bytes = std::move(m_results[size_t(i)]);
        m_results[size_t(i)].reset();
        m_taken = i + 1;
        m_held -= bytes ? bytes->size() : 0;
        lock.unlock();
        // One more picture may be read ahead.
        m_room.notify_one();
        return bytes;
    }

private:
    // Under the lock.
    bool canClaim() const
    {
        return m_next < m_paths.size() && m_next < m_taken + m_ahead && m_held < kHeldBytes;
    }

    void read(qsizetype i)
    {
        std::optional<QByteArray> bytes = ProductImageFiles::readResolvedPicture(m_paths[i], m_folders);
        if (bytes && !m_keepBytes)
            bytes.emplace();
        bool wanted = false;
        {
            const std::lock_guard lock(m_mutex);
            m_held += bytes ? bytes->size() : 0;
            m_results[size_t(i)] = std::move(bytes);
            m_done[size_t(i)] = true;
            wanted = m_waitingFor == i;
        }
        if (wanted)
            m_ready.notify_one();
    }

    void work()
    {
        for (;;) {
            qsizetype i = 0;
            {
                std::unique_lock lock(m_mutex);
                m_room.wait(lock, [&] { return m_stop || canClaim(); });
                if (m_stop)
                    return;
                i = m_next++;
            }
            read(i);
        }
    }

    const QStringList m_paths;
    const QStringList m_folders;
    const qsizetype m_ahead;
    const bool m_keepBytes;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a picture is read
    std::condition_variable m_room; // a picture was taken, or the readers are to stop
    std::vector<std::optional<QByteArray>> m_results;
    std::vector<bool> m_done;
    qsizetype m_next = 0;
    qsizetype m_taken = 0;
    qsizetype m_waitingFor = -1;
    qsizetype m_held = 0; // bytes read and not yet taken
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// A picture refused while the archive is written (one that changed since) starts it again
// without it; past this many tries the export fails.
constexpr int kArchiveTries = 4;

} // namespace

void writeArchive(const QList<ProductEntity> &products, const QStringList &pictureFolders,
                  const QString &path, const std::function<void(double)> &progress)
{
    double reported = 0.0;
    // A write started again reports nothing twice.
    const auto report = [&](double value) {
        if (progress && value > reported) {
            reported = value;
            progress(value);
        }
    };
    // A catalogue of tens of thousands of rows stays flat in memory.
    XlsxWriter writer({ .constantMemory = true });
    writer.addSheet(QStringLiteral("market_data_catalog"));
    const QStringList &headers = catalog_workbook::exportHeaders();
    for (int c = 0; c < headers.size(); ++c)
        writer.writeText(0, c, headers[c]);

    struct Picture
    {
        qsizetype product;
        QString reference;
    };
    QList<Picture> pictures;
    const qsizetype n = products.size();
    for (qsizetype i = 0; i < n; ++i) {
        const ProductEntity &product = products[i];
        const QString reference = product.imageUrl.value_or(QString());
        QString link;
        if (reference.startsWith(QStringLiteral("http")))
            link = reference;
        else if (!reference.isEmpty())
            pictures.append({ i, picturePath(reference, pictureFolders) });
        const int row = static_cast<int>(i) + 1;
        writer.writeText(row, 0, product.id);
        writer.writeText(row, 1, product.name);
        writer.writeText(row, 2, product.category);
        writer.writeText(row, 3, product.description);
        writer.writeNumber(row, 4, product.price);
        writer.writeNumber(row, 5, product.vat.value_or(18));
        writer.writeText(row, 6, link);
        writer.writeNumber(row, 7, product.quantity.toDouble());
    }

    qsizetype productsReported = 0;
    const auto reportProducts = [&](qsizetype upTo) {
        for (; productsReported < upTo; ++productsReported)
            report(0.1 + 0.7 * double(productsReported + 1) / double(n));
    };
    std::optional<QByteArray> workbook;
    QSet<qsizetype> refused; // positions in `pictures`
    const QStringList folders = ProductImageFiles::resolvedFolders(pictureFolders);
    for (int attempt = 1;; ++attempt) {
        QList<qsizetype> packed;
        QStringList paths;
        QList<catalog_zip::StreamedEntry> entries;
        for (qsizetype p = 0; p < pictures.size(); ++p) {
            if (refused.contains(p))
                continue;
            packed.append(p);
            paths.append(pictures[p].reference);
            entries.append({ QStringLiteral("images/") + products[pictures[p].product].id
                                     + QStringLiteral(".jpg"),
                             true });
        }
        entries.append({ QStringLiteral("market_data_catalog.xlsx"), false });

        PictureReadAhead ahead(paths, folders, kPicturesAhead, true);
        qsizetype nextToTake = 0;
        bool inOrder = true;
        const qsizetype refusedEntry = catalog_zip::writeArchive(
                path, entries, [&](qsizetype entry) -> std::optional<QByteArray> {
                    if (entry < packed.size()) {
                        // libzip asks for the entries once each, in order; should it not, the
                        // files are read here from then on.
                        inOrder = inOrder && entry == nextToTake;
                        std::optional<QByteArray> bytes = inOrder
                                ? ahead.take(entry)
                                : ProductImageFiles::readResolvedPicture(paths[entry], folders);
                        nextToTake = std::max(nextToTake, entry + 1);
                        reportProducts(pictures[packed[entry]].product + 1);
                        return bytes;
                    }
                    reportProducts(n);
                    report(0.85);
                    if (!workbook)
                        workbook = writer.finish();
                    report(0.9);
                    return workbook;
                });
        if (refusedEntry < 0)
            break;
        if (refusedEntry >= packed.size() || attempt == kArchiveTries)
            throw AppError(QStringLiteral("ZIP arşivi oluşturulamadı."));
        // A picture that is not one costs one more write, not one for each: the rest are checked
        // before the next.
        refused.insert(packed[refusedEntry]);
        const QStringList rest = paths.mid(refusedEntry + 1);
        PictureReadAhead check(rest, folders, rest.size(), false);
        for (qsizetype j = 0; j < rest.size(); ++j)
            if (!check.take(j))
                refused.insert(packed[refusedEntry + 1 + j]);
    }
    report(1.0);
}

} // namespace korvane::catalog_export
