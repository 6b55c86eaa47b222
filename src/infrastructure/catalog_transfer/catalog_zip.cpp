#include "infrastructure/catalog_transfer/catalog_zip.h"

#include "platform/errors/app_error.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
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

namespace {

// One entry's source for libzip: its bytes are had when libzip first asks for their size, held
// while the entry is written and dropped when libzip closes it.
struct StreamedSource
{
    const EntryBytes *bytes = nullptr;
    qsizetype index = 0;
    qsizetype *refused = nullptr;
    std::exception_ptr *failure = nullptr; // what `bytes` threw, kept from unwinding through libzip
    // What the buffers the in-memory archive used gave libzip, so the entries are written alike.
    time_t mtime = std::time(nullptr);
    std::optional<QByteArray> data;
    std::optional<zip_uint64_t> size;
    zip_uint64_t offset = 0;
    zip_error_t error;

    bool load()
    {
        if (data)
            return true;
        try {
            data = (*bytes)(index);
        } catch (...) {
            *failure = std::current_exception();
            zip_error_set(&error, ZIP_ER_INTERNAL, 0);
            return false;
        }
        if (!data || (size && *size != zip_uint64_t(data->size()))) {
            data.reset();
            *refused = index;
            zip_error_set(&error, ZIP_ER_READ, 0);
            return false;
        }
        size = zip_uint64_t(data->size());
        return true;
    }
};

zip_int64_t streamedSourceCommand(void *state, void *out, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<StreamedSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->offset = 0;
        return source->load() ? 0 : -1;
    case ZIP_SOURCE_READ: {
        if (!source->data)
            return -1;
        const zip_uint64_t left = zip_uint64_t(source->data->size()) - source->offset;
        const zip_uint64_t n = std::min(length, left);
        std::memcpy(out, source->data->constData() + source->offset, n);
        source->offset += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        source->data.reset();
        return 0;
    case ZIP_SOURCE_STAT: {
        if (!source->size && !source->load())
            return -1;
        auto *stat = static_cast<zip_stat_t *>(out);
        zip_stat_init(stat);
        stat->mtime = source->mtime;
        stat->size = *source->size;
        stat->comp_size = *source->size;
        stat->comp_method = ZIP_CM_STORE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid = ZIP_STAT_MTIME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD
                | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, out, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

[[noreturn]] void throwArchiveFailure(int code, int system, int systemType)
{
    // The file's own failures read as the plain write of a file reads them.
    const bool fileFailed = code == ZIP_ER_OPEN || code == ZIP_ER_TMPOPEN || code == ZIP_ER_WRITE
            || code == ZIP_ER_RENAME || code == ZIP_ER_CLOSE || code == ZIP_ER_REMOVE;
    if (fileFailed && systemType == ZIP_ET_SYS && system != 0)
        throw AppError(QStringLiteral("Dosya yazılamadı: ")
                       + QString::fromLocal8Bit(std::strerror(system)));
    throw AppError(QStringLiteral("ZIP arşivi oluşturulamadı."));
}

} // namespace

qsizetype writeArchive(const QString &path, const QList<StreamedEntry> &entries,
                       const EntryBytes &bytes)
{
    int openError = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!zip)
        throwArchiveFailure(openError, 0, ZIP_ET_NONE);
    qsizetype refused = -1;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto *state = new StreamedSource;
        state->bytes = &bytes;
        state->index = i;
        state->refused = &refused;
        state->failure = &failure;
        zip_error_init(&state->error);
        zip_source_t *source = zip_source_function(zip, streamedSourceCommand, state);
        if (!source) {
            zip_error_fini(&state->error);
            delete state;
        }
        const zip_int64_t index = source ? zip_file_add(zip, entries[i].name.toUtf8().constData(),
                                                        source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                         : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            throw AppError(QStringLiteral("ZIP arşivi oluşturulamadı."));
        }
        if (entries[i].store)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) == 0)
        return -1;
    // A failed close leaves `path` as it was and the archive open.
    zip_error_t *error = zip_get_error(zip);
    const int code = zip_error_code_zip(error);
    const int system = zip_error_code_system(error);
    const int systemType = zip_error_system_type(error);
    zip_discard(zip);
    if (failure)
        std::rethrow_exception(failure);
    if (refused >= 0)
        return refused;
    throwArchiveFailure(code, system, systemType);
}

QByteArray workbookOnlyArchive(const QByteArray &workbook)
{
    return buildArchive({ { QStringLiteral("market_data_catalog.xlsx"), workbook, false } });
}

} // namespace korvane::catalog_zip
