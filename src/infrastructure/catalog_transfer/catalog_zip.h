#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <QList>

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

// A zip of one entry, "market_data_catalog.xlsx", holding `workbook`.
QByteArray workbookOnlyArchive(const QByteArray &workbook);

} // namespace korvane::catalog_zip
