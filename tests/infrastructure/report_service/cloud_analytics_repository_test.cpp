#include "infrastructure/repositories/cloud_analytics_repository.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/clock/clock.h"
#include "platform/paths/app_paths.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class CloudAnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        awaitTask(control->post(QStringLiteral("/api/v1/auth/register"),
                                ownerRegistration("rapor@example.com", "Rapor-Parola-1",
                                                  "Rapor Market", "3333333333")));
        Json login { { "email", "rapor@example.com" }, { "password", "Rapor-Parola-1" } };
        const ApiResponse answer = awaitTask(api->post(QStringLiteral("/auth/login"), login));
        api->setJwtToken(QString::fromStdString(answer.json()["access_token"].get<std::string>()));
    }

    void script(Json args)
    {
        args["path"] = "/api/v1/analytics/export";
        awaitTask(control->post(QStringLiteral("/__control/script"), std::move(args)));
    }

    QStringList written() const { return QDir(AppPaths::temporary()).entryList(QDir::Files); }

    static ApiClientOptions quickToGiveUp()
    {
        ApiClientOptions options;
        options.bodyInactivityTimeout = std::chrono::milliseconds(300);
        return options;
    }

    ScopedKorvaneHome home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
            QDateTime::fromMSecsSinceEpoch(1772452800123));
    ScopedClock scopedClock { clock };
    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl(), quickToGiveUp());
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    CloudAnalyticsRepository repository { api, EnvironmentConfig::current() };
};

TEST_F(CloudAnalyticsTest, TheCsvIsStoredAsTheServerSentIt)
{
    const QString path = awaitTask(repository.exportReportCsv(QStringLiteral("sales")));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("report-sales-1772452800123.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("id,payload\r\n"));

    script(Json { { "status", 200 }, { "body", "a;b\n1;2\n" } });
    const QString again = awaitTask(repository.exportReportCsv(QStringLiteral("sales")));
    // The same millisecond gives the same name; the later file replaces the first.
    EXPECT_EQ(again, path);
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("a;b\n1;2\n"));
}

TEST_F(CloudAnalyticsTest, TheTypeIsAQueryValueNeverPartOfThePathOrFileName)
{
    EXPECT_EQ(repository.exportPath(QStringLiteral("sales")),
              QStringLiteral("/analytics/export?type=sales"));
    EXPECT_EQ(repository.exportPath(QStringLiteral("sales&type=../x#y")),
              QStringLiteral("/analytics/export?type=sales%26type%3D..%2Fx%23y"));
    // The server refuses the unknown type it received whole.
    EXPECT_THROW(awaitTask(repository.exportReportCsv(QStringLiteral("sales&type=products"))),
                 ApiException);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(CloudAnalyticsTest, AFailedRequestEndsWithTheClientsErrorAndWritesNothing)
{
    struct Case
    {
        const char *name;
        Json script;
        std::optional<int> status;
    };
    const Case cases[] = {
        { "server error", Json { { "status", 500 }, { "body", Json { { "message", "x" } } } }, 500 },
        { "stalled body", Json { { "fault", "stall" }, { "body", "id,payload\r\nmany,rows\r\n" } },
          std::nullopt },
        // Last: the client forgets a token the server refused.
        { "signed out", Json { { "status", 401 }, { "body", Json { { "message", "x" } } } }, 401 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        try {
            awaitTask(repository.exportReportCsv(QStringLiteral("products")));
            ADD_FAILURE() << "the export succeeded";
        } catch (const ApiException &error) {
            if (c.status) {
                EXPECT_EQ(error.status(), c.status);
            }
        }
        EXPECT_TRUE(written().isEmpty());
    }
}

} // namespace
} // namespace korvane::test
