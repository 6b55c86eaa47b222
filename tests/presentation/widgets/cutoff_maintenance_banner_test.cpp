/*
 * Checks how the maintenance banner turns a maintenance state into its visibility, title, text and
 * kind. The first test goes through CutoffMaintenanceLock, whose state comes from a stored record
 * and reaches the banner that watches it. The second test gives states straight to banners without
 * a lock. The idle phase hides the banner, and a state that could not be read shows a fail-closed
 * warning instead of hiding it.
 */
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "presentation/widgets/cutoff_maintenance_banner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The record the lock finds at start.
class StoredState final : public IMaintenancePersistenceStorage
{
public:
    // Empty means that no record exists. The test fills it after the lock is built, and the lock
    // reads it in initializeFromStorage.
    std::optional<CutoffMaintenanceState> stored;
    std::optional<CutoffMaintenanceState> loadState() override { return stored; }
};

// An absent reason or error message differs from an empty one, so both are passed as optionals.
CutoffMaintenanceState stateOf(CutoffMaintenancePhase phase,
                               std::optional<QString> reason = std::nullopt,
                               int activeWrites = 0,
                               std::optional<QString> errorMessage = std::nullopt)
{
    CutoffMaintenanceState s;
    s.phase = phase;
    s.reason = std::move(reason);
    s.activeWriteCount = activeWrites;
    s.errorMessage = std::move(errorMessage);
    return s;
}

TEST(CutoffMaintenanceBannerTest, followsTheLockFromIdleToLocked)
{
    // Shared with the lock, so the test can still change the record afterwards.
    auto storage = std::make_shared<StoredState>();
    CutoffMaintenanceLock lock(storage);
    QWidget shell;
    // The shell deletes the banner. The lock is declared before the shell, so it outlives the
    // banner that watches it.
    auto *banner = new CutoffMaintenanceBanner(&lock, &shell);
    shell.show();
    test::processEvents();
    EXPECT_FALSE(banner->isVisible());

    // A cut-off left unfinished is restored as locked when the lock starts.
    storage->stored = stateOf(CutoffMaintenancePhase::draining, QStringLiteral("Kesim"));
    // The record says draining, yet the title below is the one for locked. The stored reason,
    // Kesim, opens the body text.
    lock.initializeFromStorage();
    test::processEvents();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->titleText(), QStringLiteral("Sistem Bakım Modunda (Yazma Koruması Aktif)"));
    EXPECT_EQ(banner->bodyText(),
              QStringLiteral("Kesim — Yeni satış, sipariş ve veri değişiklikleri durduruldu."));
    EXPECT_NE(banner->findChild<QWidget *>(QStringLiteral("cutoff_maintenance_banner")), nullptr);

    // A banner made later starts from the lock's current state.
    CutoffMaintenanceBanner late(&lock);
    // No event processing is needed: the constructor itself took the state over from the lock.
    EXPECT_EQ(late.content().kind, CutoffBannerContent::Kind::warning);
    // This banner was never put in a shown window, so the test asks whether it is hidden, not
    // whether it is visible.
    EXPECT_FALSE(late.isHidden());
}

// Each row is one state with the banner expected for it.
TEST(CutoffMaintenanceBannerTest, showsEachPhaseWithItsTexts)
{
    const QString interrupted = CutoffMaintenanceLock::kInterruptedMessage;
    struct Case
    {
        CutoffMaintenanceState state;
        CutoffBannerContent::Kind kind;
        QString title;
        QString text;
        // True for the phases that are still moving on their own: locking requested, draining and
        // releasing. Locked and error stay until something else happens.
        bool running;
    };
    const QString draining = QStringLiteral("Veritabanı Bakım Moduna Alınıyor");
    const QString locked = QStringLiteral("Sistem Bakım Modunda (Yazma Koruması Aktif)");
    const QString failClosed = QStringLiteral("Kritik Veritabanı Bakım Koruması (Fail-Closed)");
    // Three rows cover missing texts or counts: draining puts its 3 active writes into the
    // sentence, locked treats an empty reason like none and falls back to the generic text, and
    // error shows its message, or a generic one when there is none.
    const Case cases[] = {
        { stateOf(CutoffMaintenancePhase::lockingRequested),
          CutoffBannerContent::Kind::warning,
          draining,
          QStringLiteral("Yazma işlemleri durduruluyor, lütfen bekleyin..."),
          true },
        { stateOf(CutoffMaintenancePhase::draining, std::nullopt, 3),
          CutoffBannerContent::Kind::warning,
          draining,
          QStringLiteral("Devam eden 3 işlem tamamlanıyor, lütfen bekleyin..."),
          true },
        // The locked banner shows the reason or the generic text, never the error message.
        { stateOf(CutoffMaintenancePhase::locked, QString(), 0, interrupted),
          CutoffBannerContent::Kind::warning,
          locked,
          QStringLiteral("Veritabanı kesim güvenliği için yeni satış, sipariş ve tahsilat "
                         "işlemleri geçici olarak durduruldu."),
          false },
        { stateOf(CutoffMaintenancePhase::releasing),
          CutoffBannerContent::Kind::warning,
          QStringLiteral("Bakım Kilidi Kaldırılıyor"),
          QStringLiteral("Normal operasyona dönülüyor, lütfen bekleyin..."),
          true },
        { stateOf(CutoffMaintenancePhase::error, std::nullopt, 0, QStringLiteral("Disk dolu")),
          CutoffBannerContent::Kind::error,
          failClosed,
          QStringLiteral("Disk dolu"),
          false },
        { stateOf(CutoffMaintenancePhase::error),
          CutoffBannerContent::Kind::error,
          failClosed,
          QStringLiteral("Kritik bakım ve kilit hatası oluştu. Veri bütünlüğünü korumak için "
                         "yazma işlemleri durduruldu (Fail-Closed)."),
          false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(cutoffMaintenancePhaseName(c.state.phase).toStdString());
        // Without a lock the banner changes only through the calls made here.
        CutoffMaintenanceBanner banner(nullptr);
        banner.setState(c.state);
        EXPECT_FALSE(banner.isHidden());
        EXPECT_EQ(banner.content().kind, c.kind);
        EXPECT_EQ(banner.titleText(), c.title);
        EXPECT_EQ(banner.bodyText(), c.text);
        EXPECT_EQ(banner.content().running, c.running);
        // The error banner has an identifier of its own; the warnings share the other one.
        EXPECT_EQ(banner.content().identifier,
                  c.kind == CutoffBannerContent::Kind::error
                          ? QStringLiteral("cutoff_maintenance_banner_error")
                          : QStringLiteral("cutoff_maintenance_banner"));
        // Going back to idle must hide the banner again from whichever phase it was in.
        banner.setState(stateOf(CutoffMaintenancePhase::idle));
        EXPECT_TRUE(banner.isHidden());
    }

    CutoffMaintenanceBanner unreadable(nullptr);
    // An unreadable state gets the same title as the error phase, and the given detail follows the
    // fixed text.
    unreadable.setStateFailure(QStringLiteral("bozuk kayıt"));
    EXPECT_EQ(unreadable.titleText(), failClosed);
    EXPECT_EQ(unreadable.bodyText(),
              QStringLiteral("Bakım durumu okunamadı (Fail-Closed Koruma): bozuk kayıt"));
}

} // namespace
} // namespace korvane
