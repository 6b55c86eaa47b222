#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Phase = CutoffMaintenancePhase;

std::shared_ptr<SharedPreferencesMaintenanceStorage> storageWith(InMemoryPreferences &prefs,
                                                                 const char *stored)
{
    if (stored)
        prefs.setString(QString::fromLatin1(SharedPreferencesMaintenanceStorage::kStorageKey),
                        QString::fromUtf8(stored));
    return std::make_shared<SharedPreferencesMaintenanceStorage>(
            SharedPreferencesMaintenanceStorage::withInstance(prefs));
}

struct RestoreCase
{
    const char *name;
    const char *stored; // nullptr: nothing stored
    Phase expectedPhase;
    const char *expectedMessage; // nullptr: none
};

class CutoffRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P(CutoffRestore, FailsClosedOnInterruptedOrUnreadableState)
{
    const RestoreCase &c = GetParam();
    InMemoryPreferences prefs;
    CutoffMaintenanceLock lock(storageWith(prefs, c.stored));
    lock.initializeFromStorage();

    const CutoffMaintenanceState state = lock.state();
    EXPECT_EQ(state.phase, c.expectedPhase);
    EXPECT_EQ(state.activeWriteCount, 0) << "the live count, never the stored one";
    if (c.expectedMessage)
        EXPECT_EQ(state.errorMessage.value_or(QString()), QString::fromUtf8(c.expectedMessage));
    else
        EXPECT_FALSE(state.errorMessage.has_value());
}

const char *const kInterrupted
        = "Önceki oturum kesim/bakım modundayken beklenmedik şekilde kapandı. Kilit aktif tutuldu.";
const char *const kUnreadable
        = "Kalıcı bakım durumu bozuk veya okunamadı. Güvenlik nedeniyle kilitli modda açıldı.";

INSTANTIATE_TEST_SUITE_P(
        Stored,
        CutoffRestore,
        ::testing::Values(
                RestoreCase { "nothing", nullptr, Phase::idle, nullptr },
                RestoreCase { "blank", "   ", Phase::idle, nullptr },
                RestoreCase { "draining",
                              R"({"phase":"draining","activeWriteCount":3})",
                              Phase::locked,
                              kInterrupted },
                RestoreCase { "lockingRequested",
                              R"({"phase":"lockingRequested"})",
                              Phase::locked,
                              kInterrupted },
                RestoreCase { "errorKeepsMessage",
                              R"({"phase":"error","errorMessage":"M"})",
                              Phase::locked,
                              "M" },
                RestoreCase { "releasing",
                              R"({"phase":"releasing","errorMessage":"x"})",
                              Phase::idle,
                              nullptr },
                RestoreCase { "idle", R"({"phase":"idle"})", Phase::idle, nullptr },
                RestoreCase { "otherLetterCase", R"({"phase":"Locked"})", Phase::idle, nullptr },
                RestoreCase { "notJson", "{phase", Phase::locked, kUnreadable },
                RestoreCase { "array", "[1,2]", Phase::locked, kUnreadable },
                RestoreCase { "countAsText",
                              R"({"phase":"locked","activeWriteCount":"3"})",
                              Phase::locked,
                              kUnreadable },
                RestoreCase { "badDateIsNoDate",
                              R"({"phase":"locked","lockAcquiredAt":"dün"})",
                              Phase::locked,
                              kInterrupted }),
        [](const auto &info) { return std::string(info.param.name); });

TEST(CutoffMaintenanceLock, KeepsStoredFieldsAndRefusesWritesWithTheirLabels)
{
    InMemoryPreferences prefs;
    CutoffMaintenanceLock lock(storageWith(prefs,
                                           R"({"phase":"locked","tenantId":"t1","reason":"Z",)"
                                           R"("lockAcquiredAt":"2026-12-15T05:26:48.040"})"));
    lock.initializeFromStorage();
    EXPECT_EQ(lock.state().tenantId.value_or(QString()), QStringLiteral("t1"));
    EXPECT_EQ(lock.state().reason.value_or(QString()), QStringLiteral("Z"));
    ASSERT_TRUE(lock.state().lockAcquiredAt.has_value());
    EXPECT_EQ(lock.state().lockAcquiredAt->time(), QTime(5, 26, 48, 40));

    ScopedClock pinned(
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 1, 2, 3))));
    try {
        lock.assertWritePermitted(QStringLiteral("DbGateway.write"));
        FAIL() << "a locked lock must refuse";
    } catch (const CutoffMaintenanceActiveException &e) {
        EXPECT_EQ(e.phase(), Phase::locked);
        EXPECT_EQ(e.operation(), QStringLiteral("DbGateway.write"));
        EXPECT_EQ(
                e.message(),
                QStringLiteral("CutoffMaintenanceActiveException: [CutoffMaintenancePhase.locked] "
                               "Merkezi kesim kilidi devrede. Veritabanına yazma engellendi. "
                               "(operation: DbGateway.write, time: 2026-12-15 09:01:02.003)"));
    }
}

TEST(CutoffMaintenanceLock, ListenerGetsTheCurrentStateOnceAndNothingMoreDuringTheRun)
{
    CutoffMaintenanceLock lock(nullptr);
    QObject context;
    int calls = 0;
    lock.listen(&context, [&](const CutoffMaintenanceState &s) {
        ++calls;
        EXPECT_EQ(s.phase, Phase::idle);
    });
    lock.assertWritePermitted(QStringLiteral("x")); // idle: passes
    test::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(InFlightTransactionDrainer, CountsOverlappingWritesAndNeverCountsARefusal)
{
    InFlightTransactionDrainer drainer;
    const auto idle = [] {
        return Phase::idle;
    };
    const auto yes = [] {
        return true;
    };
    const QString a = QStringLiteral("a");
    const int inner = drainer.runTrackedWrite(
            [&] {
                return drainer.runTrackedWrite(
                        [&] { return drainer.activeCount(); }, yes, idle, a, a);
            },
            yes,
            idle,
            a,
            a);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(drainer.activeCount(), 0);

    EXPECT_THROW(drainer.runTrackedWrite(
                         []() -> int { throw std::runtime_error("disk"); }, yes, idle, a, a),
                 std::runtime_error);
    EXPECT_EQ(drainer.activeCount(), 0) << "a failed write leaves the count where it was";

    bool ran = false;
    try {
        drainer.runTrackedWrite(
                [&] {
                    ran = true;
                    return 0;
                },
                [] { return false; },
                [] { return Phase::draining; },
                QStringLiteral("DbGateway.insert"),
                QStringLiteral("insert:customers"));
        FAIL();
    } catch (const CutoffMaintenanceActiveException &e) {
        EXPECT_EQ(e.operation(), QStringLiteral("DbGateway.insert:insert:customers"));
        EXPECT_EQ(e.rawMessage(),
                  QStringLiteral("Yazma işlemi reddedildi. Sistem bakım/geçiş modunda."));
        EXPECT_EQ(e.phase(), Phase::draining);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(drainer.activeCount(), 0);
}

} // namespace
} // namespace korvane
