#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::catalog_zip {

// A zip opened read-only, from a file or from bytes that outlive it; closed on destruction.
struct ZipHandle
{
    zip_t *zip = nullptr;
    ~ZipHandle();
};
// Null when the bytes or the file are not a zip.
std::unique_ptr<ZipHandle> openFile(const QString &path);
std::unique_ptr<ZipHandle> openBytes(const QByteArray &bytes);

struct EntryInfo
{
    QString name; // as stored
    bool directory = false;
    bool sizeKnown = false;
    bool compressedKnown = false;
    quint64 size = 0;
    quint64 compressedSize = 0;

    // Inflated more than 100 times its stored size.
    bool ratioTooHigh() const
    {
        return sizeKnown && compressedKnown && compressedSize > 0 && size > compressedSize * 100;
    }
};
EntryInfo entryInfo(zip_t *zip, zip_uint64_t index);

// The entry's bytes, inflating no more than its declared size and `limit`: an entry that gives
// more than its directory declared is damaged or hostile and yields nothing, as does one that
// cannot be read. Sizes in the directory are never trusted on their own.
std::optional<QByteArray> readEntry(zip_t *zip, zip_uint64_t index, quint64 limit);

struct ArchiveEntry
{
    QString name; // stored as UTF-8
    QByteArray bytes;
    bool store = false; // kept as it is (pictures are compressed already)
};
// The bytes of a new zip of `entries` in order. Throws AppError "ZIP arşivi oluşturulamadı.".
QByteArray buildArchive(const QList<ArchiveEntry> &entries);

struct StreamedEntry
{
    QString name; // stored as UTF-8
    bool store = false;
};
// The bytes of entry `index`, asked for when the entry is written; nothing refuses the entry.
using EntryBytes = std::function<std::optional<QByteArray>(qsizetype index)>;
// Writes a zip of `entries` in order to `path`, each entry's bytes asked for only as it is
// written and let go after it, so one entry at a time is held. The zip is written beside `path`
// and renamed over it when whole. -1 when it is written; else the index of the entry `bytes`
// refused, and then nothing was written. Throws AppError "Dosya yazılamadı: <reason>" when the
// file cannot be written, else "ZIP arşivi oluşturulamadı.".
qsizetype writeArchive(const QString &path, const QList<StreamedEntry> &entries,
                       const EntryBytes &bytes);

// A zip of one entry, "market_data_catalog.xlsx", holding `workbook`.
QByteArray workbookOnlyArchive(const QByteArray &workbook);

} // namespace korvane::catalog_zip
