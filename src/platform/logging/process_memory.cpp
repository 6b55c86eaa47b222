/*
 * Reads the process's current and peak resident memory from Linux's /proc and converts both to
 * bytes; other platforms get nullopt.
 */
#include "platform/logging/process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace korvane {

std::optional<qint64> processResidentBytes()
{
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    // With fewer than two fields ok stays false, so the 0 is never returned as a reading.
    const qint64 residentPages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return std::nullopt;
    // With 4096-byte pages, 2560 resident pages give 10485760 bytes.
    return residentPages * pageSize;
#else
    return std::nullopt;
#endif
}

std::optional<qint64> processPeakResidentBytes()
{
#if defined(Q_OS_LINUX)
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            bool ok = false;
            // For "VmHWM: 5120 kB", mid(6) drops the label and the first word left is 5120, which
            // gives 5242880 bytes.
            const qint64 kib = line.mid(6).trimmed().split(' ').first().toLongLong(&ok);
            return ok ? std::optional<qint64>(kib * 1024) : std::nullopt;
        }
    }
    return std::nullopt;
#else
    return std::nullopt;
#endif
}

} // namespace korvane
