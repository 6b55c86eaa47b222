#include "support/cloud_double_process.h"

#include "support/child_process.h"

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
    m_port = startListeningChild(m_process, QStringLiteral(KORVANE_CLOUD_DOUBLE_PATH), arguments,
                                 QStringLiteral("cloud double"), m_error);
}

CloudDoubleProcess::~CloudDoubleProcess()
{
    stopChild(m_process);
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
    return readChildLine(m_process, timeoutMs);
}

} // namespace korvane::test
