/*
 * Checks how the first synchronisation names its preference keys and when it counts as completed.
 * A stub cycle returns a chosen outcome and counts its runs, so no server or database is involved.
 * Each table row gets new preferences and a new service, which keeps one row's stored keys from
 * affecting the next.
 */
#include "infrastructure/sync_v4/bootstrap_sync_service.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// The outcome is copied into the runner, but the counter is only pointed to and must outlive the
// service that holds the runner.
BootstrapSyncService::CycleRunner bootstrapTestCycle(SyncCycleOutcome outcome, int *runs)
{
    return [outcome, runs]() -> QCoro::Task<SyncCycleOutcome> {
        ++*runs;
        co_return outcome;
    };
}

// A non-blank company argument wins, then companyId of the stored user, then company_id. A blank
// argument or a null companyId counts as missing: " " with a stored c-8 gives the suffix _c-8.
// Unreadable JSON, or an array instead of an object, leaves the key without a suffix.
TEST(BootstrapSyncService, ScopesItsKeysToTheCompany)
{
    const QString base = BootstrapSyncService::kCompletedKey;
    const struct
    {
        std::optional<QString> companyId;
        const char *storedUser; // "auth_user_json", none when null
        QString key;
    } cases[] = {
        { QStringLiteral("c-42"), nullptr, base + QStringLiteral("_c-42") },
        { std::nullopt, nullptr, base },
        { QStringLiteral("   "), nullptr, base },
        { std::nullopt, R"({"company_id":"c-7"})", base + QStringLiteral("_c-7") },
        { std::nullopt, R"({"companyId":"c-8","company_id":"c-7"})", base + QStringLiteral("_c-8") },
        { std::nullopt, R"({"companyId":null,"company_id":"c-7"})", base + QStringLiteral("_c-7") },
        { QStringLiteral(" "), R"({"companyId":"c-8"})", base + QStringLiteral("_c-8") },
        { std::nullopt, "not json", base },
        { std::nullopt, R"(["c-8"])", base },
        { QStringLiteral("c-1"), R"({"companyId":"c-8"})", base + QStringLiteral("_c-1") },
    };
    for (const auto &c : cases) {
        InMemoryPreferences prefs;
        // A null entry leaves the key out altogether, which is a different case from storing text
        // that fails to parse.
        if (c.storedUser)
            prefs.setString(QStringLiteral("auth_user_json"), QString::fromUtf8(c.storedUser));
        int runs = 0;
        BootstrapSyncService service(prefs, bootstrapTestCycle({}, &runs), c.companyId);
        EXPECT_EQ(service.scopedKey(base), c.key) << (c.storedUser ? c.storedUser : "-");
    }
}

// Either a failed count or an error text makes the run fail, even when records were synced: 5
// synced with one error still throws. Several errors are joined by line breaks, and a failed count
// of 1 without texts falls back to the fixed message.
TEST(BootstrapSyncService, RecordsOnlyAFirstSyncWithoutFailures)
{
    const struct
    {
        SyncCycleOutcome outcome;
        QString thrown; // empty: succeeds
    } cases[] = {
        { { .synced = 12, .pulled = 300 }, {} },
        { { .synced = 5, .errors = { QStringLiteral("m-1: geçersiz") } },
          QStringLiteral("m-1: geçersiz") },
        { { .failed = 2, .errors = { QStringLiteral("a"), QStringLiteral("b") } },
          QStringLiteral("a\nb") },
        { { .failed = 1 }, BootstrapSyncService::kFailedText },
    };
    for (const auto &c : cases) {
        InMemoryPreferences prefs;
        int runs = 0;
        BootstrapSyncService service(prefs, bootstrapTestCycle(c.outcome, &runs),
                                     QStringLiteral("c-42"));
        QList<std::pair<double, QString>> progress;
        const auto report = [&progress](double percent, const QString &message) {
            progress.push_back({ percent, message });
        };
        const QString done = service.scopedKey(BootstrapSyncService::kCompletedKey);
        const QString index = service.scopedKey(BootstrapSyncService::kIndexKey);
        if (c.thrown.isEmpty()) {
            awaitTask(service.runBootstrap(report));
            EXPECT_EQ(prefs.getBool(done), true);
            EXPECT_EQ(prefs.getInt(index), 0);
            // Success reports twice, and the last report must be 100.
            ASSERT_EQ(progress.size(), 2);
            EXPECT_EQ(progress.back().first, 100.0);
            EXPECT_EQ(progress.back().second, QStringLiteral("Tüm veriler güvenli olarak eşitlendi"));
        } else {
            try {
                awaitTask(service.runBootstrap(report));
                // Reached only if nothing was thrown; without it a run that wrongly succeeds would
                // skip the message check unnoticed.
                ADD_FAILURE() << "no failure for " << c.thrown.toStdString();
            } catch (const AppError &e) {
                EXPECT_EQ(e.message(), c.thrown);
            }
            // Neither key may be written, or a failed first sync would look completed at the next
            // start.
            EXPECT_FALSE(prefs.containsKey(done));
            EXPECT_FALSE(prefs.containsKey(index));
            // The opening report of 10 is the only one, so a failed run never shows 100.
            ASSERT_EQ(progress.size(), 1);
            EXPECT_EQ(progress.front().first, 10.0);
        }
        // Holds for both branches: a failure is not retried within the same call.
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
} // namespace korvane
