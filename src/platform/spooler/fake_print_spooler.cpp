#include "platform/spooler/fake_print_spooler.h"

#include <stdexcept>

namespace korvane {

FakePrintSpooler::FakePrintSpooler()
    : m_script()
{ }

FakePrintSpooler::FakePrintSpooler(Script script)
    : m_script(std::move(script))
{ }

void FakePrintSpooler::setScript(Script script)
{
    QMutexLocker lock(&m_mutex);
    m_script = std::move(script);
}

void FakePrintSpooler::release()
{
    QMutexLocker lock(&m_mutex);
    m_releasedFlag = true;
    m_released.wakeAll();
}

QStringList FakePrintSpooler::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<QPair<QString, QByteArray>> FakePrintSpooler::documents() const
{
    QMutexLocker lock(&m_mutex);
    return m_documents;
}

bool FakePrintSpooler::isHanging() const
{
    QMutexLocker lock(&m_mutex);
    return m_hanging;
}

void FakePrintSpooler::record(const QString &call)
{
    m_calls.append(call);
}

void FakePrintSpooler::throwIfScripted(Step step) const
{
    if (m_script.throwAt == step)
        throw std::runtime_error("spooler call failed");
}

PrintSpooler::Handle FakePrintSpooler::openPrinter(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("open ") + name);
    throwIfScripted(Step::open);
    if (m_script.refuse == Step::open || !m_script.printers.contains(name))
        return 0;
    m_openQueue = name;
    return m_nextHandle++;
}

void FakePrintSpooler::closePrinter(Handle)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("close"));
}

quint32 FakePrintSpooler::startDocPrinter(Handle, const QString &documentName, const QString &dataType)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("startDoc ") + dataType + QLatin1Char(' ') + documentName);
    throwIfScripted(Step::startDoc);
    if (m_script.refuse == Step::startDoc)
        return 0;
    m_current.clear();
    return 7;
}

bool FakePrintSpooler::endDocPrinter(Handle)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("endDoc"));
    if (m_script.refuse == Step::endDoc)
        return false;
    m_documents.append({ m_openQueue, m_current });
    return true;
}

bool FakePrintSpooler::startPagePrinter(Handle)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("startPage"));
    return m_script.refuse != Step::startPage;
}

bool FakePrintSpooler::endPagePrinter(Handle)
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("endPage"));
    return true;
}

qint64 FakePrintSpooler::writePrinter(Handle, const char *data, qint64 size)
{
    QMutexLocker lock(&m_mutex);
    if (m_script.hangOnWrite && !m_releasedFlag) {
        m_hanging = true;
        while (!m_releasedFlag)
            m_released.wait(&m_mutex);
        m_hanging = false;
    }
    throwIfScripted(Step::write);
    if (m_script.refuse == Step::write) {
        record(QStringLiteral("write failed"));
        return -1;
    }
    qint64 taken = m_script.writeLimit > 0 ? qMin(size, m_script.writeLimit) : size;
    if (m_script.stallAfter >= 0)
        taken = qBound<qint64>(0, m_script.stallAfter - m_current.size(), taken);
    m_current.append(data, taken);
    record(QStringLiteral("write %1").arg(taken));
    return taken;
}

std::optional<QString> FakePrintSpooler::defaultPrinter()
{
    QMutexLocker lock(&m_mutex);
    return m_script.defaultPrinter;
}

QStringList FakePrintSpooler::printers()
{
    QMutexLocker lock(&m_mutex);
    return m_script.printers;
}

} // namespace korvane
