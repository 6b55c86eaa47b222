#include "infrastructure/catalog_transfer/catalog_zip.h"

#include "platform/errors/app_error.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace korvane::catalog_zip {

ZipHandle::~ZipHandle()
{
    if (zip)
        zip_discard(zip);
}

std::unique_ptr<ZipHandle> openFile(const QString &path)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return nullptr;
    auto handle = std::make_unique<ZipHandle>();
    handle->zip = zip;
    return handle;
}

std::unique_ptr<ZipHandle> openBytes(const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(),
                                                    static_cast<zip_uint64_t>(bytes.size()), 0,
                                                    &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip && source)
        zip_source_free(source);
    zip_error_fini(&error);
    if (!zip)
        return nullptr;
    auto handle = std::make_unique<ZipHandle>();
    handle->zip = zip;
    return handle;
}

EntryInfo entryInfo(zip_t *zip, zip_uint64_t index)
{
    EntryInfo info;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, ZIP_FL_ENC_GUESS, &stat) != 0)
        return info;
    if (stat.valid & ZIP_STAT_NAME)
        info.name = QString::fromUtf8(stat.name);
    info.directory = info.name.endsWith(QLatin1Char('/'));
    info.sizeKnown = stat.valid & ZIP_STAT_SIZE;
    info.compressedKnown = stat.valid & ZIP_STAT_COMP_SIZE;
    info.size = info.sizeKnown ? stat.size : 0;
    info.compressedSize = info.compressedKnown ? stat.comp_size : 0;
    return info;
}

std::optional<QByteArray> readEntry(zip_t *zip, zip_uint64_t index, quint64 limit)
{
    const EntryInfo info = entryInfo(zip, index);
    const quint64 cap = info.sizeKnown ? std::min(info.size, limit) : limit;
    zip_file_t *file = zip_fopen_index(zip, index, 0);
    if (!file)
        return std::nullopt;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(std::min<quint64>(cap, 64u * 1024 * 1024)));
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t read = zip_fread(file, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (static_cast<quint64>(out.size()) + static_cast<quint64>(read) > cap) {
            ok = false; // more than declared, or above the limit: stop inflating here
            break;
        }
        out.append(buffer, static_cast<qsizetype>(read));
    }
    zip_fclose(file);
    if (!ok)
        return std::nullopt;
    return out;
}

QByteArray buildArchive(const QList<ArchiveEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target)
        throw AppError(QStringLiteral("ZIP arşivi oluşturulamadı."));
    zip_source_keep(target);
    zip_t *zip = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    bool ok = zip != nullptr;
    for (qsizetype i = 0; ok && i < entries.size(); ++i) {
        const ArchiveEntry &entry = entries[i];
        // `entries` outlives zip_close, which is when the buffers are read.
        zip_source_t *source = zip_source_buffer(zip, entry.bytes.constData(),
                                                 static_cast<zip_uint64_t>(entry.bytes.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, entry.name.toUtf8().constData(),
                                                        source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                         : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
        } else if (entry.store) {
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
    }
    if (zip && !ok)
        zip_discard(zip);
    else if (zip && zip_close(zip) != 0) {
        zip_discard(zip);
        ok = false;
    }
    QByteArray out;
    if (ok && zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        out.resize(static_cast<qsizetype>(std::max<zip_int64_t>(size, 0)));
        if (size <= 0
            || zip_source_read(target, out.data(), static_cast<zip_uint64_t>(out.size())) != size)
            out.clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    if (out.isEmpty())
        throw AppError(QStringLiteral("ZIP arşivi oluşturulamadı."));
    return out;
}

QByteArray workbookOnlyArchive(const QByteArray &workbook)
{
    return buildArchive({ { QStringLiteral("market_data_catalog.xlsx"), workbook, false } });
}

} // namespace korvane::catalog_zip
