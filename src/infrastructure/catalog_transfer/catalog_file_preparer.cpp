/*
 * Turns a picked workbook or zip into workbook bytes and, for a zip with an extraction folder, one
 * stored card per picture. A zip goes through stages: its entries are listed and judged by count
 * and ratio, their names are sorted into workbook candidates and picture keys, and only then are
 * contents read, first the chosen workbook, then the pictures one by one. A picture that fails is
 * skipped and counted, while a refused archive or workbook ends the run with an exception.
 * Pictures are remembered by their zip index, so the archive has to stay open until the last one
 * is read.
 */
#include "infrastructure/catalog_transfer/catalog_file_preparer.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "infrastructure/catalog_transfer/catalog_zip.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane::catalog_prepare {

namespace {

// The limits are in binary units: 157286400 is 150 × 1024 × 1024. The Turkish messages below spell
// out the same figures as text, so a changed limit needs its message changed too.
constexpr qint64 kMaxCatalogFile = 8589934592LL;
constexpr qint64 kMaxWorkbook = 157286400LL;
// Only picks which status text is shown; both sizes are opened the same way.
constexpr qint64 kInMemoryArchive = 1073741824LL;
constexpr qint64 kMaxFileEntries = 250000;
constexpr quint64 kMaxTotal = 17179869184ULL;
constexpr quint64 kMaxImage = 104857600ULL;
// Side of a card in pixels. The ready check and the encoder share it, so a card made here is later
// recognised as ready and not compressed a second time.
constexpr int kCard = 320;

void preparerReport(const CatalogProgress &progress, double value, const QString &status)
{
    if (progress)
        progress(value, status);
}

// Lower is better. Each folder level costs 10 and a base name without a hint costs 1, so depth
// outweighs naming: "liste.xlsx" scores 1 and beats "a/katalog.xlsx" with 10.
int workbookScore(const QString &name)
{
    QString lower = name.toLower();
    lower.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so the base starts at 0 and is the whole name. Hints
    // in folder names do not count.
    const QString base = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
    static const QStringList hints { "katalog", "catalog", "urun", "ürün" };
    const bool named = std::any_of(hints.begin(), hints.end(),
                                   [&](const QString &h) { return base.contains(h); });
    return 10 * static_cast<int>(lower.count(QLatin1Char('/'))) + (named ? 0 : 1);
}

// A picture to unpack: its key and the zip entry that currently supplies it. The index is replaced
// when a later entry has the same key.
struct FoundImage
{
    QString key;
    zip_uint64_t index = 0;
};

} // namespace

QString chooseWorkbook(const QStringList &candidates)
{
    QStringList sorted = candidates;
    // Stable, so names that differ only in letter case keep their archive order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        const int sa = workbookScore(a);
        const int sb = workbookScore(b);
        if (sa != sb)
            return sa < sb;
        return a.toLower() < b.toLower();
    });
    // An empty list gives an empty string; prepareFile refuses an archive without candidates
    // before calling.
    return sorted.value(0);
}

// Walks the JPEG segments up to the first frame header and reads the size there, without decoding
// pixels. Anything malformed on the way gives false, which merely sends the picture through the
// full decode.
bool isReadyCardJpeg(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 16 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    bool ends = false;
    // The end marker may be followed by up to 30 other bytes, since the search begins 32 bytes
    // before the end.
    for (qsizetype i = std::max<qsizetype>(0, n - 32); i <= n - 2; ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD9)
            ends = true;
    if (!ends)
        return false;
    qsizetype pos = 2;
    // Nine bytes are what a frame header needs up to its width: FF, the marker, two of length, one
    // of precision, two of height and two of width.
    while (n - pos >= 9) {
        while (pos < n && b[pos] != 0xFF)
            ++pos;
        // A marker may be preceded by several FF fill bytes, so the whole run is skipped.
        while (pos < n && b[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned char marker = b[pos++];
        // These markers stand alone; reading a length after them would misplace the walk.
        if (marker == 0x01 || marker == 0xD8 || marker == 0xD9)
            continue;
        if (pos + 2 > n)
            return false;
        // Big-endian, and it counts its own two bytes, so less than 2 is malformed. The bound
        // check keeps the reads below inside the buffer.
        const int length = (b[pos] << 8) | b[pos + 1];
        if (length < 2 || pos + length > n)
            return false;
        // C4, C8 and CC fall inside this range but are not frame headers: C4 and CC carry coding
        // tables and C8 is reserved.
        const bool frame = (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7)
                || (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
        // A length of 7 covers the bytes read here, up to pos + 6. A side of 320 is stored as 01
        // 40, that is 256 + 64.
        if (frame && length >= 7) {
            const int height = (b[pos + 3] << 8) | b[pos + 4];
            const int width = (b[pos + 5] << 8) | b[pos + 6];
            return height == kCard && width == kCard;
        }
        // Compressed scan data starts here, and a frame header has to come before it.
        if (marker == 0xDA)
            return false;
        pos += length;
    }
    return false;
}

QByteArray optimizeCardImage(const QByteArray &bytes)
{
    if (isReadyCardJpeg(bytes))
        return bytes;
    const QString undecodable = QStringLiteral("Görsel dosyası çözümlenemedi.");
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Applies the stored orientation on reading, so width and height must be taken from the
    // decoded image below, not from the declared size, which may have them swapped.
    reader.setAutoTransform(true);
    // The header's size is checked before any pixel is allocated.
    const QSize declared = reader.size();
    // Multiplied in 64 bits, because 50 000 × 50 000 would overflow an int. A format that cannot
    // tell its size beforehand is refused as well.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > kMaxDecodedPixels)
        throw AppError(undecodable);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw AppError(undecodable);
    // The 1.0 prevents enlarging. An 800 × 600 picture gets 0.4, becomes 320 × 240 and is drawn at
    // (0, 40); a 200 × 100 one keeps its size and lands at (60, 110).
    const double scale = std::min({ double(kCard) / image.width(), double(kCard) / image.height(), 1.0 });
    // A very flat picture would round to nothing: 4000 × 2 at 0.08 gives a height of 0.16, raised
    // to 1.
    const int width = std::max(1, int(std::round(image.width() * scale)));
    const int height = std::max(1, int(std::round(image.height() * scale)));
    if (width != image.width() || height != image.height())
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The canvas has no alpha channel, so transparent parts of a picture show the white fill.
    QImage canvas(kCard, kCard, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is converted and encoded.
        QPainter painter(&canvas);
        painter.drawImage(QPoint((kCard - width) / 2, (kCard - height) / 2), image);
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(70);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(canvas.convertToFormat(QImage::Format_RGB888)))
        throw AppError(undecodable);
    return out;
}

PreparedCatalogFile prepareFile(const QString &path, const std::optional<QString> &extractionFolder,
                                const CatalogProgress &progress)
{
    preparerReport(progress, 0.02, QStringLiteral("Dosya denetleniyor..."));
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw AppError(QStringLiteral("Seçilen katalog dosyası bulunamadı."));
    if (info.size() > kMaxCatalogFile)
        throw AppError(QStringLiteral("Katalog dosyası 8 GB sınırını aşıyor."));

    PreparedCatalogFile prepared;
    // An .xlsx is itself a zip, so the extension decides the route, not the content; a file with
    // any other extension is opened as an archive.
    if (info.suffix().toLower() == QLatin1String("xlsx")) {
        if (info.size() > kMaxWorkbook)
            throw AppError(QStringLiteral("Excel dosyası 150 MB sınırını aşıyor."));
        preparerReport(progress, 0.35, QStringLiteral("Excel dosyası okunuyor..."));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Seçilen katalog dosyası bulunamadı."));
        prepared.excelBytes = file.readAll();
        preparerReport(progress, 1.0, QStringLiteral("Excel dosyası hazırlandı."));
        return prepared;
    }

    // Read from the file whatever its size: libzip fetches only the directory and the entries
    // asked for, so memory stays that of one entry.
    preparerReport(progress, 0.06, info.size() <= kInMemoryArchive
                           ? QStringLiteral("ZIP arşivi güvenli biçimde belleğe alınıyor...")
                           : QStringLiteral("Büyük ZIP arşivi dosyadan açılıyor..."));
    const auto archive = catalog_zip::openFile(path);
    if (!archive)
        throw AppError(QStringLiteral("ZIP arşivi açılamadı. Dosya bozuk olabilir."));
    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    // A negative count is treated as an empty archive, which ends at the refusal for a missing
    // workbook.
    const zip_uint64_t n = count > 0 ? static_cast<zip_uint64_t>(count) : 0;

    std::vector<catalog_zip::EntryInfo> entries;
    entries.reserve(n);
    qint64 files = 0;
    for (zip_uint64_t i = 0; i < n; ++i) {
        entries.push_back(catalog_zip::entryInfo(archive->zip, i));
        // Folders are not counted. Checking while listing stops at the first file too many instead
        // of collecting the rest.
        if (!entries.back().directory && ++files > kMaxFileEntries)
            throw AppError(QStringLiteral("Dosya sayısı çok fazla (Maks 250.000)."));
    }
    for (const catalog_zip::EntryInfo &entry : entries)
        if (entry.ratioTooHigh())
            throw AppError(QStringLiteral("Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv."));

    QStringList candidates;
    // If two entries bear the same name, the later index replaces the earlier one.
    QHash<QString, zip_uint64_t> candidateIndex;
    QList<FoundImage> images;
    // Position in `images` by key, so a repeated key reuses its slot and yields one card.
    QHash<QString, qsizetype> imageSlot;
    quint64 total = 0;
    // Keeps the reports to about a hundred: 1250 entries give a step of 12. The scan moves the bar
    // from 0.1 to 0.3.
    const zip_uint64_t every = std::max<zip_uint64_t>(1, n / 100);
    for (zip_uint64_t i = 0; i < n; ++i) {
        const zip_uint64_t b = i + 1;
        if (b == 1 || b % every == 0 || b == n)
            preparerReport(progress, 0.1 + 0.2 * double(b) / double(std::max<zip_uint64_t>(n, 1)),
                           QStringLiteral("Arşiv taranıyor: %1 / %2 dosya...").arg(b).arg(n));
        const catalog_zip::EntryInfo &entry = entries[i];
        if (entry.directory)
            continue;
        QString name = entry.name;
        // Done before the name checks and the key lookup, so they deal with one separator only.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
            throw AppError(QStringLiteral("Geçersiz arşiv yolu tespit edildi."));
        const QString lower = name.toLower();
        if (catalog_workbook::isNestedArchiveName(lower))
            throw AppError(QStringLiteral("İç içe arşiv dosyaları desteklenmiyor."));
        // Sums the listed sizes of all files, including those the import ignores below.
        total += entry.size;
        if (total > kMaxTotal)
            throw AppError(QStringLiteral("Açılmış katalog içeriği 16 GB sınırını aşıyor."));
        // macOS archives keep side files under this folder with the names of the real ones, so a
        // match there is no workbook.
        if (lower.endsWith(QStringLiteral(".xlsx")) && !lower.startsWith(QStringLiteral("__macosx/"))) {
            candidates.append(name);
            candidateIndex.insert(name, i);
            continue;
        }
        const QString key = catalog_workbook::imageKeyOf(name);
        if (key.isEmpty())
            continue;
        if (entry.size > kMaxImage)
            throw AppError(QStringLiteral("Bir ürün görseli 100 MB sınırını aşıyor."));
        if (const auto slot = imageSlot.constFind(key); slot != imageSlot.constEnd()) {
            images[*slot].index = i; // a later entry wins, in the place of the first
        } else {
            imageSlot.insert(key, images.size());
            images.append({ key, i });
        }
    }
    if (candidates.isEmpty())
        throw AppError(QStringLiteral("ZIP arşivinde Excel (.xlsx) dosyası bulunamadı."));
    const QString chosen = chooseWorkbook(candidates);
    const zip_uint64_t chosenIndex = candidateIndex.value(chosen);
    // The listed size is checked before reading, and the same limit is handed to the reader.
    if (entries[chosenIndex].size > quint64(kMaxWorkbook))
        throw AppError(QStringLiteral("Excel dosyası 150 MB sınırını aşıyor."));
    const auto workbook = catalog_zip::readEntry(archive->zip, chosenIndex, kMaxWorkbook);
    if (!workbook || workbook->isEmpty())
        throw AppError(QStringLiteral("Excel dosyası arşivden okunamadı."));
    prepared.excelBytes = *workbook;

    // Without a folder the pictures are not opened: their keys are reported as found, including
    // those of pictures that would not decode. With a folder, only the keys of stored cards are
    // reported.
    if (!extractionFolder || images.isEmpty()) {
        for (const FoundImage &image : images)
            prepared.imageBarcodes.append(image.key);
        preparerReport(progress, 1.0, QStringLiteral("Excel ve görseller hazırlandı."));
        return prepared;
    }

    const QString folder = createRunFolder(*extractionFolder);
    QStringList written;
    try {
        const qsizetype m = images.size();
        const qsizetype everyImage = std::max<qsizetype>(1, m / 200);
        for (qsizetype a = 1; a <= m; ++a) {
            const FoundImage &image = images[a - 1];
            // An AppError costs only this picture, whether it came from reading, decoding or
            // storing. Other exceptions pass to the outer handler and end the run.
            try {
                const auto bytes = catalog_zip::readEntry(archive->zip, image.index, kMaxImage);
                if (!bytes || bytes->isEmpty())
                    throw AppError(QStringLiteral("Görsel dosyası çözümlenemedi."));
                const QByteArray card = optimizeCardImage(*bytes);
                const QString fileName = ProductImageFiles::productFileName(image.key, QStringLiteral("jpg"));
                // The run folder is new and read by nobody until the import commits, so each card
                // is written plainly and the whole run is made durable once below.
                if (!ProductImageFiles::storeNew(folder, fileName, card))
                    throw AppError(QStringLiteral("Görsel yazılamadı."));
                const QString stored = QDir(folder).filePath(fileName);
                written.append(stored);
                prepared.extractedImagePaths.insert(image.key, stored);
                prepared.imageBarcodes.append(image.key);
            } catch (const AppError &) {
                ++prepared.skippedImages;
            }
            // Again a limited number of reports: 1000 pictures give a step of 5. The bar runs from
            // 0.32 to 0.98, so picture 500 of 1000 shows 0.65.
            if (a == 1 || a % everyImage == 0 || a == m) {
                const QString tail = prepared.skippedImages > 0
                        ? QStringLiteral(" · %1 atlandı...").arg(prepared.skippedImages)
                        : QStringLiteral("...");
                preparerReport(progress, 0.32 + 0.66 * double(a) / double(m),
                               QStringLiteral("Görseller optimize ediliyor: %1 / %2").arg(a).arg(m) + tail);
            }
        }
        if (!written.isEmpty() && !ProductImageFiles::syncStored(folder, written))
            throw AppError(QStringLiteral("Görseller diske yazılamadı."));
    } catch (...) {
        // Reached also when `progress` throws. Only the stored cards are removed; the run folder
        // itself stays.
        for (const QString &file : written)
            QFile::remove(file);
        throw;
    }
    preparerReport(progress, 1.0, prepared.skippedImages > 0
                           ? QStringLiteral("Görseller hazırlandı; %1 bozuk görsel atlandı.").arg(prepared.skippedImages)
                           : QStringLiteral("Excel ve görseller hazırlandı."));
    return prepared;
}

// Counts up from the current time until a name is free: at 5 ms it tries import_5000, then
// import_5001. mkpath also succeeds on an existing folder, so the loop is what makes the folder
// new.
QString createRunFolder(const QString &extractionFolder)
{
    qint64 micros = Clock::instance().now().toMSecsSinceEpoch() * 1000;
    QString folder;
    do
        folder = QDir(extractionFolder).filePath(QStringLiteral("import_%1").arg(micros++));
    while (QFileInfo::exists(folder));
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Görsel klasörü oluşturulamadı: ") + folder);
    return folder;
}

} // namespace korvane::catalog_prepare
