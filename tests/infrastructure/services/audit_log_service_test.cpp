#include "infrastructure/database/database_fixture.h"

#include "infrastructure/audit/audit_log_service.h"

namespace korvane {
namespace {

class AuditLogServiceTest : public test::LegacyDatabaseTest
{
protected:
    Rows rows()
    {
        return gateway.query(QStringLiteral("audit_logs"), { .orderBy = QStringLiteral("rowid") });
    }

    std::optional<AuditActor> actor;
    AuditLogService service { std::make_shared<DbGatewayImpl>(database), [this] {
                                 return actor;
                             } };
};

TEST_F(AuditLogServiceTest, RowsNameWhoeverIsSignedInAtTheWrite)
{
    const ScopedClock clock(
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(12, 30, 0, 40))));
    service.log(QStringLiteral("settings_opened"), QStringLiteral("{}"));
    actor = AuditActor { QStringLiteral("u7"), QStringLiteral("Zeynep") };
    service.log(QStringLiteral("user_created"), QStringLiteral(R"({"id":"user-1"})"));

    const Rows logged = rows();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["user_id"], "system");
    EXPECT_EQ(logged[0]["user_name"], "System");
    EXPECT_EQ(logged[0]["created_at"], "2026-01-05T12:30:00.040");
    EXPECT_EQ(logged[1]["user_id"], "u7");
    EXPECT_EQ(logged[1]["user_name"], "Zeynep");
    EXPECT_EQ(logged[1]["action"], "user_created");
    EXPECT_EQ(logged[1]["details"], R"({"id":"user-1"})");
    EXPECT_EQ(logged[1]["id"].get<std::string>().size(), 36u);
}

TEST_F(AuditLogServiceTest, AFailedWriteIsSilent)
{
    AuditLogService failing(std::make_shared<DbGatewayImpl>(database),
                            []() -> std::optional<AuditActor> { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(failing.log(QStringLiteral("a"), QStringLiteral("b")));
    database.close();
    EXPECT_NO_THROW(service.log(QStringLiteral("a"), QStringLiteral("b")));
}

} // namespace
} // namespace korvane
