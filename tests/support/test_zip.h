#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

#include <stdexcept>

namespace korvane::test {

// One entry of a zip the test makes: its name exactly as stored (no checks, so hostile names
// can be written) and its bytes.
struct ZipEntry
{
    QByteArray name;
    QByteArray bytes;
};

// Writes `entries` to a new zip at `path`, deflated unless `store` is set.
inline void writeTestZip(const QString &path, const QList<ZipEntry> &entries, bool store = false)
{
    QFile::remove(path);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("cannot create zip " + path.toStdString());
    for (const ZipEntry &entry : entries) {
        // `entries` outlives zip_close, which is when libzip reads the buffers.
        zip_source_t *source = zip_source_buffer(zip, entry.bytes.constData(),
                                                 static_cast<zip_uint64_t>(entry.bytes.size()), 0);
        const zip_int64_t index = entry.name.endsWith('/')
                ? zip_dir_add(zip, entry.name.constData(), ZIP_FL_ENC_UTF_8)
                : zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (entry.name.endsWith('/'))
            zip_source_free(source);
        if (index < 0)
            throw std::runtime_error(std::string("cannot add ") + entry.name.constData());
        if (store)
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write zip " + path.toStdString());
}

// The bytes of entry `name` of the zip at `path`; empty when absent.
inline QByteArray readTestZipEntry(const QString &path, const char *name)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray out;
    zip_stat_t stat;
    if (zip_stat(zip, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(zip, name, 0)) {
            out.resize(static_cast<qsizetype>(stat.size));
            zip_fread(file, out.data(), stat.size);
            zip_fclose(file);
        }
    }
    zip_discard(zip);
    return out;
}

} // namespace korvane::test
