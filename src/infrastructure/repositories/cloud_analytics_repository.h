#pragma once

#include "config/environment_config.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace korvane {

class ApiClient;

// Downloads a CSV report the server builds from the company's records.
class CloudAnalyticsRepository
{
public:
    CloudAnalyticsRepository(std::shared_ptr<ApiClient> client, EnvironmentConfig config);

    // The report of `type` ("sales", "products", "debtors") stored unread in the temporary
    // folder as "report-<type>-<epoch ms>.csv"; returns its path. A failed request ends with the
    // client's error and writes nothing.
    QCoro::Task<QString> exportReportCsv(QString type);

    // The request path of `type`, the type encoded as a query value.
    QString exportPath(const QString &type) const;

private:
    std::shared_ptr<ApiClient> m_client;
    EnvironmentConfig m_config;
};

} // namespace korvane
