#include "infrastructure/repositories/cloud_analytics_repository.h"

#include "domain/services/document_export_service.h"
#include "infrastructure/network/api_client.h"
#include "platform/clock/clock.h"

#include <QDebug>
#include <QUrl>

namespace korvane {

CloudAnalyticsRepository::CloudAnalyticsRepository(std::shared_ptr<ApiClient> client,
                                                   EnvironmentConfig config)
    : m_client(std::move(client))
    , m_config(std::move(config))
{ }

QString CloudAnalyticsRepository::exportPath(const QString &type) const
{
    QString base = m_config.releasesPath;
    base.replace(QStringLiteral("releases"), QStringLiteral("analytics"));
    // The type is a query value: "&", "#" or "/" in it must not change the request.
    return base + QStringLiteral("/export?type=")
            + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

QCoro::Task<QString> CloudAnalyticsRepository::exportReportCsv(QString type)
{
    auto request = m_client->get(exportPath(type));
    const ApiResponse response = co_await std::move(request);
    // The name is built from the encoded type as well, so the type can never leave the folder.
    const QString path = DocumentExportService::tempFilePath(
            QStringLiteral("report-%1-%2.csv")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(type)))
                    .arg(Clock::instance().nowMs()));
    writeWholeFile(path, response.body().toUtf8());
    qDebug().noquote() << "[AnalyticsExport] Saved CSV to:" << path;
    co_return path;
}

} // namespace korvane
