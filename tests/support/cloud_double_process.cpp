#include "support/cloud_double_process.h"

#include <QElapsedTimer>

#include <csignal>

#include <sys/prctl.h>

namespace korvane::test {

Json ownerRegistration(const char *email,
                       const char *password,
                       const char *company,
                       const char *taxNumber)
{
    Json body = Json::object();
    body["company_name"] = company;
    body["name"] = "Ayşe Demir";
    body["email"] = email;
    body["password"] = password;
    body["phone"] = "05321112233";
    body["tax_number"] = taxNumber;
    body["city"] = "İstanbul";
    body["district"] = "Kadıköy";
    body["address"] = "Moda Cd. 1";
    body["accept_terms"] = true;
    body["accept_privacy"] = true;
    body["accept_kvkk"] = true;
    return body;
}

CloudDoubleProcess::CloudDoubleProcess(QStringList extraArguments, bool testControl)
{
    QStringList arguments {
        QStringLiteral("--data"), m_dataDir.path(), QStringLiteral("--port"), QStringLiteral("0")
    };
    if (testControl)
        arguments.append(QStringLiteral("--test-control"));
    arguments.append(extraArguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test die without running its destructors (a sanitizer abort), the double must
    // not outlive it: it would hold the test's stderr open and ctest would wait for it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral(KORVANE_CLOUD_DOUBLE_PATH), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cloud double did not start: ") + m_process.errorString();
        return;
    }
    // A sanitized build starts slowly; allow for it.
    const QString line = readLine(30000);
    const QLatin1StringView prefix("listening 127.0.0.1:");
    bool ok = false;
    if (line.startsWith(prefix))
        m_port = quint16(line.mid(prefix.size()).toUInt(&ok));
    if (!ok) {
        m_port = 0;
        m_error = QStringLiteral("cloud double did not report its port: \"") + line
                + QLatin1Char('"');
    }
}

CloudDoubleProcess::~CloudDoubleProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CloudDoubleProcess::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString CloudDoubleProcess::baseUrl() const
{
    return origin() + QStringLiteral("/api/v1");
}

QString CloudDoubleProcess::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(qMin<qint64>(left, 100)));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

} // namespace korvane::test
