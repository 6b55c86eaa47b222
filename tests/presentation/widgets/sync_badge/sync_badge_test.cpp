/*
 * Tests how the sync state is presented: as a badge look, as a chip in full and compact form, and
 * in the details and conflict sheets. Most tests push a hand-made SyncState into a real
 * SyncNotifier and read the widgets straight afterwards, since these follow the notifier without
 * being rebuilt. The conflict and overlap tests go through database rows instead, which the
 * notifier or the sheet has to read. The fixture builds the container on top of the test database
 * and must take both down in reverse order.
 */
#include "config/device_manager.h"
#include "config/theme/app_colors.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/sync_v4/sync_overlaps_v4.h"
#include "platform/async/timer_source.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/pos_page_layout.h"
#include "presentation/widgets/sync_sheets.h"
#include "presentation/widgets/sync_status_badge.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

using Kind = SyncBadgeLook::Kind;

// Builds a state from the parts that decide the badge; whatever is not passed in, such as the last
// sync time, keeps its default.
SyncState syncBadgeState(SyncStatus status, qint64 pending, qint64 conflicts = 0,
                         std::optional<QString> shown = std::nullopt)
{
    SyncState s;
    s.status = status;
    s.pendingOutboxCount = pending;
    s.unresolvedConflictCount = conflicts;
    s.userFriendlyError = shown;
    return s;
}

TEST(SyncBadgeLook, FollowsTheStateInItsOrder)
{
    const QString offline = QStringLiteral("Sunucuya ulaşılamıyor.");
    // The rows pin down which part wins. Syncing hides the pending count from the label but keeps
    // it as compact text, and an error with 3 conflicts and 2 pending is labelled with the
    // conflicts while the compact text stays at 2. Idle and success look the same: the pending
    // count decides between synced and pending.
    const struct
    {
        SyncState state;
        Kind kind;
        QString label;
        QString compact;
        QColor color;
        QString tooltip;
    } cases[] = {
        { syncBadgeState(SyncStatus::syncing, 5), Kind::syncing, QStringLiteral("Eşitleniyor"),
          QStringLiteral("5"), AppColors::info,
          QStringLiteral("Sunucu ile senkronizasyon yapılıyor...") },
        { syncBadgeState(SyncStatus::error, 0, 0, offline), Kind::error,
          QStringLiteral("Eşitleme sorunu"), QString(), AppColors::error, offline },
        { syncBadgeState(SyncStatus::error, 2, 3, offline), Kind::error,
          QStringLiteral("3 çakışma"), QStringLiteral("2"), AppColors::error, offline },
        { syncBadgeState(SyncStatus::idle, 0), Kind::synced, QStringLiteral("Eşitlendi"),
          QString(), AppColors::primary, QStringLiteral("Tüm veriler bulut ile eşitlendi.") },
        { syncBadgeState(SyncStatus::success, 12), Kind::pending, QStringLiteral("12 bekliyor"),
          QStringLiteral("12"), AppColors::onSecondaryContainer,
          QStringLiteral("12 işlem çevrimdışı kuyrukta bekliyor. İnternet gelince otomatik "
                         "gönderilir.") },
        // The user-facing error wins the tooltip whatever the look.
        { syncBadgeState(SyncStatus::success, 0, 0, offline), Kind::synced,
          QStringLiteral("Eşitlendi"), QString(), AppColors::primary, offline },
    };
    for (const auto &c : cases) {
        const SyncBadgeLook look = SyncBadgeLook::of(c.state);
        // The rows share these lines, so the label is streamed in to tell which one failed.
        EXPECT_EQ(look.kind, c.kind) << c.label.toStdString();
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.compactText, c.compact) << c.label.toStdString();
        EXPECT_EQ(look.color, c.color) << c.label.toStdString();
        EXPECT_EQ(look.tooltip, c.tooltip) << c.label.toStdString();
        // Syncing is the one look without an icon, because the chip shows a spinner in its place.
        EXPECT_EQ(look.icon.isEmpty(), c.kind == Kind::syncing);
    }
}

// The sync state holder over a real database, its state set by the test.
class SyncBadgeTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the container below is built on the database it
        // prepares.
        LegacyDatabaseTest::SetUp();
        // The preferences are held in memory and the API client points at the local machine, so no
        // test depends on stored settings or on a real server.
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(prefs),
                apiClientProvider.overrideWithValue(std::make_shared<ApiClient>(
                        QStringLiteral("http://127.0.0.1:9/api/v1"))),
                syncProvider.overrideWith([this](Ref &ref) {
                    // The notifier receives plain pointers to the fixture's timers and lifecycle,
                    // so both members must outlive it.
                    return std::make_shared<SyncNotifier>(
                            ref, SyncNotifierOptions { .timers = &timers, .lifecycle = &lifecycle });
                }),
        });
        notifier = box->read(syncProvider);
        // Lets events queued while the notifier was created run now, so that they do not arrive
        // after a test has set its own state.
        test::processEvents();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: first the fixture's share of the notifier, then the container
        // that made it, and the database last, so nothing is left that still needs it.
        notifier.reset();
        box.reset();
        LegacyDatabaseTest::TearDown();
    }

    // Replaces the whole state without running a sync cycle. Fields that the caller leaves at
    // their default are reset as well.
    void show(SyncState s) { notifier->setState(std::move(s)); }

    void insertConflict(const char *mutationId, const char *type, const char *id,
                        const char *detectedAt)
    {
        // The server revision is fixed at 41, the number that the conflict sheet test expects in
        // its lines.
        gateway.rawInsert(QStringLiteral("INSERT INTO sync_conflicts_v4 (mutation_id, "
                                         "entity_type, entity_id, server_revision, detected_at) "
                                         "VALUES (?, ?, ?, 41, ?)"),
                          { mutationId, type, id, detectedAt });
    }

    // A page-sized host with the compact badge in a page frame's header, for screenshots.
    struct Page
    {
        QWidget host;
        // A child of host, which deletes it; this pointer is only for access.
        PosPageLayout *frame;
    };
    std::unique_ptr<Page> page(std::shared_ptr<SyncNotifier> n)
    {
        // Built on the heap because a QWidget can be neither copied nor moved, so a Page could not
        // be handed over by value.
        auto p = std::make_unique<Page>();
        auto *column = new QVBoxLayout(&p->host);
        // Without margins the frame fills the host to its edges, as the screenshots should show
        // it.
        column->setContentsMargins(0, 0, 0, 0);
        p->frame = new PosPageLayout(QStringLiteral("Müşteriler"), &p->host);
        p->frame->showSyncStatus(std::move(n));
        p->frame->setBody(new QWidget);
        column->addWidget(p->frame);
        return p;
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    // Passed to the notifier by address. No test here advances it.
    ManualTimerSource timers;
    AppLifecycle lifecycle;
    std::unique_ptr<Container> box;
    // Shared with the container, which is why TearDown has to release it before the container
    // goes.
    std::shared_ptr<SyncNotifier> notifier;
};

TEST_F(SyncBadgeTest, TheChipFollowsTheStateInBothForms)
{
    // Both chips follow the same notifier, so each show() below must update the two of them at
    // once.
    SyncStatusBadge full(notifier, false);
    SyncStatusBadge compact(notifier, true);
    show(syncBadgeState(SyncStatus::success, 12));
    EXPECT_EQ(full.textLabel()->text(), QStringLiteral("12 bekliyor"));
    EXPECT_EQ(compact.textLabel()->text(), QStringLiteral("12"));
    EXPECT_EQ(compact.toolTip(), SyncBadgeLook::of(notifier->state()).tooltip);

    show(syncBadgeState(SyncStatus::error, 0, 3, QStringLiteral("Çakışma")));
    EXPECT_EQ(full.textLabel()->text(), QStringLiteral("3 çakışma"));
    // The compact chip writes only the pending count. With 3 conflicts but nothing pending it has
    // no text, so its label is hidden. isHidden is used because it also gives the right answer for
    // widgets that were never shown.
    EXPECT_TRUE(compact.textLabel()->isHidden());
    EXPECT_EQ(full.look().color, AppColors::error);
    EXPECT_EQ(full.toolTip(), QStringLiteral("Çakışma"));

    show(syncBadgeState(SyncStatus::syncing, 0));
    EXPECT_EQ(full.textLabel()->text(), QStringLiteral("Eşitleniyor"));
    EXPECT_FALSE(full.findChild<CircularProgress *>(QStringLiteral("spinner"))->isHidden());
    EXPECT_TRUE(full.findChild<QLabel *>(QStringLiteral("icon"))->isHidden());
}

TEST_F(SyncBadgeTest, TheDetailsSheetFollowsTheState)
{
    SyncState idle;
    // The single-digit hour, minute and second check the zero padding: 9, 5 and 7 must read
    // 09:05:07, without the date.
    idle.lastSyncAt = QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7));
    show(idle);
    SyncDetailsSheet sheet(notifier);
    EXPECT_EQ(sheet.cardTitle()->text(), QStringLiteral("Tüm satış ve kayıtlar eşitlendi"));
    EXPECT_EQ(sheet.cardText()->text(), QStringLiteral("Son başarılı eşitleme saati: 09:05:07"));
    EXPECT_TRUE(sheet.conflictButton()->isHidden());
    EXPECT_TRUE(sheet.errorBox()->isHidden());

    // A default state has no last sync time, so the sheet must say "Bilinmiyor" and not keep the
    // earlier time.
    show(SyncState {});
    EXPECT_EQ(sheet.cardText()->text(), QStringLiteral("Son başarılı eşitleme saati: Bilinmiyor"));

    // The button is locked and relabelled while a cycle runs, and the next state must unlock it
    // again.
    show(syncBadgeState(SyncStatus::syncing, 0));
    EXPECT_FALSE(sheet.syncButton()->isEnabled());
    EXPECT_EQ(sheet.syncButton()->text(), QStringLiteral("Eşitleniyor..."));
    show(syncBadgeState(SyncStatus::success, 7));
    EXPECT_TRUE(sheet.syncButton()->isEnabled());
    EXPECT_EQ(sheet.syncButton()->text(), QStringLiteral("Şimdi Eşitle"));
    EXPECT_EQ(sheet.cardTitle()->text(), QStringLiteral("7 bekleyen işlem kuyrukta"));

    // Conflicts outrank both the error and the pending operation in the title; the error text
    // still appears in its own box.
    show(syncBadgeState(SyncStatus::error, 1, 3, QStringLiteral("Oturum süresi doldu.")));
    EXPECT_EQ(sheet.cardTitle()->text(), QStringLiteral("3 kayıt için eşitleme çakışması"));
    EXPECT_FALSE(sheet.conflictButton()->isHidden());
    EXPECT_EQ(sheet.conflictButton()->text(), QStringLiteral("3 çakışma kaydını incele"));
    EXPECT_FALSE(sheet.errorBox()->isHidden());
    EXPECT_EQ(sheet.errorBox()->text(), QStringLiteral("Oturum süresi doldu."));

    // The same error without conflicts now gives the general failure title, although one operation
    // is still pending.
    show(syncBadgeState(SyncStatus::error, 1, 0, QStringLiteral("x")));
    EXPECT_EQ(sheet.cardTitle()->text(), QStringLiteral("Senkronizasyon tamamlanamadı"));
}

TEST_F(SyncBadgeTest, TheConflictSheetListsAndAcknowledges)
{
    insertConflict("m-1", "customer", "c-9", "2026-12-15T09:00:00.000");
    // A conflict with empty fields: the title falls back to "kayıt" for the missing type, and the
    // line drops the time along with its separator.
    insertConflict("m-2", "", "", "");
    // An outbox row with the mutation id of the first conflict, still in the CONFLICT state.
    // Acknowledging the conflicts must delete it too, which the row count after the click checks.
    gateway.rawInsert(QStringLiteral("INSERT INTO sync_outbox_v4 (mutation_id, entity_type, "
                                     "entity_id, operation, payload, state, created_at) VALUES "
                                     "('m-1', 'customer', 'c-9', 'UPSERT', '{}', 'CONFLICT', "
                                     "'2026-12-15T09:00:00.000')"));
    QWidget host;
    host.resize(900, 700);
    host.show();
    SyncConflictSheet::open(&host, notifier);
    auto *sheet = host.findChild<SyncConflictSheet *>();
    ASSERT_NE(sheet, nullptr);
    // Collected in full and compared as lists, so a missing, extra or swapped entry fails as well
    // as a wrong text.
    QStringList titles, lines;
    for (QLabel *l : sheet->list()->findChildren<QLabel *>(QStringLiteral("conflictTitle")))
        titles << l->text();
    for (QLabel *l : sheet->list()->findChildren<QLabel *>(QStringLiteral("conflictLine")))
        lines << l->text();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("customer · c-9"), QStringLiteral("kayıt · ") }));
    EXPECT_EQ(lines, (QStringList { QStringLiteral("Sunucu sürümü 41 · 2026-12-15T09:00:00.000"),
                                    QStringLiteral("Sunucu sürümü 41") }));
    // Fetched before the click, while the sheet surely exists. The QPointer becomes null if the
    // overlay is deleted, so the final wait can accept an overlay that is either hidden or gone.
    QPointer<BottomSheet> overlay = qobject_cast<BottomSheet *>(HostOverlay::containing(sheet));
    sheet->resolveButton()->click();
    EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
    EXPECT_EQ(notifier->state().unresolvedConflictCount, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !overlay || overlay->isHidden(); }));
}

// Returns and payments that went out twice on two workstations, read from the database by the
// holder: the chip's tooltip and the details sheet name each sale and amount, whatever the look.
TEST_F(SyncBadgeTest, ReturnsAndPaymentsMadeTwiceAreNamedOnTheChipAndTheSheet)
{
    // The amount is in hundredths: 3750 must read ₺37,50, and 123456 below must read ₺1.234,56.
    // The sale is named by the last six characters of its id in capitals, so an id ending in
    // b4fbb4 becomes S-B4FBB4.
    SyncOverlapsV4::record(gateway,
                           SyncOverlapsV4::kindRefund,
                           QStringLiteral("r-2"),
                           QStringLiteral("sale-0f5d46f5-242f-4b39-979a-f84080b4fbb4"),
                           3750);
    SyncOverlapsV4::record(gateway,
                           SyncOverlapsV4::kindPayment,
                           QStringLiteral("ft-7"),
                           QStringLiteral("sale-6a515ad9-ac77-4e3d-8f35-3ba14faa1234"),
                           123456);
    show(SyncState {});
    SyncStatusBadge chip(notifier, true);
    SyncDetailsSheet sheet(notifier);
    // The rows are already in the database, but the state does not know of them until
    // refreshPendingCount reads them.
    EXPECT_TRUE(sheet.overlapBox()->isHidden());
    notifier->refreshPendingCount();

    EXPECT_EQ(notifier->state().overlapCount, 2);
    const QString refund = QStringLiteral("S-B4FBB4 numaralı satışta aynı ürünler iki terminalde "
                                          "iade edildi; ₺37,50 fazla iade yapıldı.");
    const QString payment = QStringLiteral("S-AA1234 numaralı satışa iki terminalde ödeme alındı; "
                                           "₺1.234,56 fazla tahsil edildi.");
    // The payment comes before the refund although the refund was recorded first. The look itself
    // stays at synced: overlaps add to the tooltip and the sheet but do not change the chip's
    // kind.
    EXPECT_EQ(chip.toolTip(),
              QStringLiteral("Tüm veriler bulut ile eşitlendi.\n") + payment + u'\n' + refund);
    EXPECT_EQ(chip.look().kind, Kind::synced);
    EXPECT_FALSE(sheet.overlapBox()->isHidden());
    EXPECT_EQ(sheet.overlapBox()->text(),
              QStringLiteral("2 iade veya ödeme iki terminalde birden yapıldı:\n") + payment + u'\n'
                      + refund);

    // A cycle's error text comes first; the overlaps stay beneath it.
    SyncState failed = notifier->state();
    failed.status = SyncStatus::error;
    failed.userFriendlyError = QStringLiteral("Sunucuya ulaşılamıyor.");
    show(failed);
    EXPECT_EQ(chip.toolTip(),
              QStringLiteral("Sunucuya ulaşılamıyor.\n") + payment + u'\n' + refund);
    EXPECT_FALSE(sheet.overlapBox()->isHidden());
}

TEST_F(SyncBadgeTest, Screenshots)
{
    const struct
    {
        SyncState state;
        const char *name;
    } looks[] = {
        { syncBadgeState(SyncStatus::syncing, 0), "syncing" },
        { syncBadgeState(SyncStatus::error, 0, 3, QStringLiteral("x")), "error" },
        { syncBadgeState(SyncStatus::success, 0), "synced" },
        { syncBadgeState(SyncStatus::success, 12), "pending" },
    };
    for (const auto &l : looks) {
        show(l.state);
        // A new strip for each look, living on the stack. Its layout makes the badges its
        // children, so they are deleted with it at the end of the pass.
        QWidget strip;
        auto *row = new QHBoxLayout(&strip);
        row->addWidget(new SyncStatusBadge(notifier, true));
        row->addWidget(new SyncStatusBadge(notifier, false));
        row->addStretch(1);
        test::grabToPng(&strip, QSize(320, 48), QStringLiteral("sync_badge_") + QLatin1String(l.name));
    }

    show(syncBadgeState(SyncStatus::success, 12));
    auto wide = page(notifier);
    test::grabToPng(&wide->host, QSize(1366, 768), QStringLiteral("sync_badge_header_1366"));

    for (const QSize size : { QSize(1366, 768), QSize(390, 844) }) {
        const QString w = QString::number(size.width());
        // Needed on each pass, because the previous one ends in the error state and the first
        // image must show the pending look.
        show(syncBadgeState(SyncStatus::success, 12));
        auto p = page(notifier);
        p->host.resize(size);
        p->host.show();
        SyncDetailsSheet::open(&p->host, notifier);
        // The sheet stays open after this image. The next one shows the same sheet after the state
        // has moved on to a conflict.
        test::grabToPng(&p->host, size, QStringLiteral("sync_details_pending_") + w);

        // The width gives each pass its own mutation id, m-1366 and then m-390. The temporary byte
        // array lives until the end of the whole statement, so the pointer stays valid during the
        // call.
        insertConflict(("m-" + w).toUtf8().constData(), "product", "p-17",
                       "2026-12-15T10:11:12.000");
        show(syncBadgeState(SyncStatus::error, 4, 1,
                            QStringLiteral("Farklı bir cihazdaki son kayıtlarla senkronizasyon "
                                           "çakışması tespit edildi.")));
        test::grabToPng(&p->host, size, QStringLiteral("sync_details_conflicts_") + w);
        // Opened after the row was inserted, so the list has a conflict to show, and on the same
        // host as the details sheet.
        SyncConflictSheet::open(&p->host, notifier);
        test::grabToPng(&p->host, size, QStringLiteral("sync_conflicts_") + w);
    }
}

} // namespace
} // namespace korvane
