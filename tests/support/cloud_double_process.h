#pragma once

#include "platform/json/json.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// The body of POST "/auth/register" for a company whose owner is "Ayşe Demir" with `email` and
// `password`, every consent given.
Json ownerRegistration(const char *email,
                       const char *password,
                       const char *company,
                       const char *taxNumber);

// The built loopback cloud service, started for a test: a fresh data folder, an ephemeral port
// on 127.0.0.1 and (unless told otherwise) the test control. The constructor waits for the
// "listening" line; the destructor stops the process. Its stderr goes to the test's stderr, so a
// sanitizer report of the double shows in the test log.
class CloudDoubleProcess
{
public:
    explicit CloudDoubleProcess(QStringList extraArguments = {}, bool testControl = true);
    ~CloudDoubleProcess();
    CloudDoubleProcess(const CloudDoubleProcess &) = delete;
    CloudDoubleProcess &operator=(const CloudDoubleProcess &) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" and the API base address under it, "…/api/v1".
    QString origin() const;
    QString baseUrl() const;
    QString dataPath() const { return m_dataDir.path(); }
    // The next line the double prints on stdout after "listening …" (the demo sign-in, for
    // --seed-demo); empty when none comes within the time limit.
    QString readLine(int timeoutMs = 5000);

private:
    QTemporaryDir m_dataDir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// A change no workstation can apply (a return of a sale nobody has), for the double's
// "sync/inject" to put in the log from a device that is not one of the shop's.
inline Json unapplicableRefundChange(const QString &companyId)
{
    Json change = Json::object();
    change["company_id"] = companyId;
    change["entity_type"] = "refund";
    change["entity_id"] = "r-poison";
    change["mutation_id"] = "m-poison";
    change["payload"] = Json::object(
            { { "sale_id", "missing" },
              { "items",
                Json::array({ Json::object({ { "sale_item_id", "x" }, { "quantity", 1 } }) }) } });
    return change;
}

} // namespace korvane::test
