#include "platform/spooler/print_spooler.h"

#include <QHash>
#include <QMutex>

#include <cups/cups.h>

namespace korvane {
namespace {

struct CupsJob
{
    http_t *http = nullptr;
    QByteArray queue;
    int jobId = 0;
    bool documentOpen = false;
    bool writeFailed = false;
};

// A job is one IPP connection: create the job, stream one document into it, finish it. A write
// that failed cancels the job instead of finishing it, so a partial receipt is not printed.
class CupsPrintSpooler final : public PrintSpooler
{
public:
    Handle openPrinter(const QString &name) override
    {
        // The server is read again for every job (CUPS_SERVER may change, and libcups keeps it
        // per thread).
        cupsSetServer(nullptr);
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 30000, nullptr);
        if (!http)
            return 0;
        const QByteArray queue = name.toUtf8();
        cups_dest_t *dest = cupsGetNamedDest(http, queue.constData(), nullptr);
        if (!dest) {
            httpClose(http);
            return 0;
        }
        cupsFreeDests(1, dest);
        auto job = std::make_unique<CupsJob>();
        job->http = http;
        job->queue = queue;
        const Handle handle = reinterpret_cast<Handle>(job.get());
        QMutexLocker lock(&m_mutex);
        m_jobs.insert(handle, job.release());
        return handle;
    }

    void closePrinter(Handle handle) override
    {
        CupsJob *job = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            job = m_jobs.take(handle);
        }
        if (!job)
            return;
        if (job->documentOpen)
            cupsCancelJob2(job->http, job->queue.constData(), job->jobId, 0);
        httpClose(job->http);
        delete job;
    }

    quint32 startDocPrinter(Handle handle, const QString &documentName, const QString &dataType) override
    {
        CupsJob *job = find(handle);
        if (!job || dataType != QStringLiteral("RAW"))
            return 0;
        const QByteArray title = documentName.toUtf8();
        job->jobId = cupsCreateJob(job->http, job->queue.constData(), title.constData(), 0, nullptr);
        if (job->jobId <= 0)
            return 0;
        if (cupsStartDocument(job->http, job->queue.constData(), job->jobId, title.constData(),
                              CUPS_FORMAT_RAW, 1)
            != HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(job->http, job->queue.constData(), job->jobId, 0);
            return 0;
        }
        job->documentOpen = true;
        return quint32(job->jobId);
    }

    bool endDocPrinter(Handle handle) override
    {
        CupsJob *job = find(handle);
        if (!job || !job->documentOpen)
            return false;
        job->documentOpen = false;
        if (job->writeFailed) {
            cupsCancelJob2(job->http, job->queue.constData(), job->jobId, 0);
            return false;
        }
        return cupsFinishDocument(job->http, job->queue.constData()) == IPP_STATUS_OK;
    }

    bool startPagePrinter(Handle handle) override
    {
        const CupsJob *job = find(handle);
        return job && job->documentOpen;
    }

    bool endPagePrinter(Handle handle) override { return find(handle) != nullptr; }

    qint64 writePrinter(Handle handle, const char *data, qint64 size) override
    {
        CupsJob *job = find(handle);
        if (!job || !job->documentOpen)
            return -1;
        // libcups writes the whole buffer or fails.
        if (cupsWriteRequestData(job->http, data, size_t(size)) != HTTP_STATUS_CONTINUE) {
            job->writeFailed = true;
            return -1;
        }
        return size;
    }

    std::optional<QString> defaultPrinter() override
    {
        std::optional<QString> name;
        forEachDest([&name](const cups_dest_t &dest) {
            if (dest.is_default && !dest.instance)
                name = QString::fromUtf8(dest.name);
        });
        if (name && name->isEmpty())
            name.reset();
        return name;
    }

    QStringList printers() override
    {
        QStringList names;
        forEachDest([&names](const cups_dest_t &dest) {
            if (!dest.instance && dest.name && *dest.name)
                names.append(QString::fromUtf8(dest.name));
        });
        return names;
    }

private:
    CupsJob *find(Handle handle)
    {
        QMutexLocker lock(&m_mutex);
        return m_jobs.value(handle, nullptr);
    }

    template<typename Fn>
    void forEachDest(Fn fn)
    {
        cupsSetServer(nullptr);
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 30000, nullptr);
        if (!http)
            return;
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(http, &dests);
        for (int i = 0; i < count; ++i)
            fn(dests[i]);
        cupsFreeDests(count, dests);
        httpClose(http);
    }

    QMutex m_mutex;
    QHash<Handle, CupsJob *> m_jobs;
};

} // namespace

std::shared_ptr<PrintSpooler> makeSystemPrintSpooler()
{
    return std::make_shared<CupsPrintSpooler>();
}

} // namespace korvane
