/*
 * Exercises the audit page over a real audit service and database: who may see it, how stored
 * events are shown, how a broken record chain is reported, and how filters and search narrow the
 * list. The fixture lets a test set the clock and the signed-in user, and the service stamps both
 * on the events it logs. The tests therefore sign in and log first, and then open the page, which
 * loads what is stored. Results are read through the model's roles and through widgets found by
 * object name, so renaming those objects breaks the tests.
 */
#include "presentation/pages/admin/audit_center_page.h"

#include "admin_page_fixture.h"
#include "presentation/pages/admin/audit_event_detail_dialog.h"
#include "presentation/pages/admin/audit_event_list_model.h"
#include "presentation/widgets/access_gate.h"
#include "support/widget_screenshot.h"

#include "config/theme/app_colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

class AuditCenterPageTest : public test::AdminPageTest
{
protected:
    QString bannerText() const
    {
        return page->findChild<QLabel *>(QStringLiteral("auditBannerText"))->text();
    }
    bool showsEmptyText() const
    {
        auto *empty = page->findChild<QLabel *>(QStringLiteral("auditEmptyText"));
        return empty->isVisibleTo(page.get());
    }
    // Titles in row order. For the events of logAt the title is their notes, which lets a test
    // tell them apart by a short word.
    QStringList titles() const
    {
        QStringList shown;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            shown << page->model()->index(row).data(AuditEventListModel::TitleRole).toString();
        return shown;
    }
    // An event stored at a UTC instant, as the service stamps them.
    void logAt(const QDateTime &utc, const QString &notes)
    {
        // The service takes its time from the clock, so the clock is set before logging, and it
        // stays there afterwards.
        clock->set(utc);
        box->read(auditServiceProvider)
                ->logEvent(QStringLiteral("product"),
                           QStringLiteral("product_created"),
                           { .entityId = QStringLiteral("869"), .notes = notes });
    }

    std::unique_ptr<AuditCenterPage> open()
    {
        auto made = std::make_unique<AuditCenterPage>(*box);
        made->resize(1366, 768);
        made->show();
        return made;
    }

    std::unique_ptr<AuditCenterPage> page;
};

TEST_F(AuditCenterPageTest, OnlyAdministeringRolesAndTheAuditKeySeeThePage)
{
    struct Case
    {
        std::optional<AuthUser> user;
        bool allowed;
    };
    // A role or a key is enough: admin, owner and sysadmin pass without permissions, a cashier
    // passes with `settings:audit`, and a manager with two other administrative keys does not.
    const std::vector<Case> cases {
        { std::nullopt, false },
        { user("u1", "Kasa", UserRole::cashier), false },
        { user("u2", "Kasa", UserRole::cashier, { "settings:audit" }), true },
        { user("u3", "Müdür", UserRole::manager, { "settings:users", "admin:settings" }), false },
        { user("u4", "Yönetici", UserRole::admin), true },
        { user("u5", "Sahip", UserRole::owner), true },
        { user("u6", "Sistem", UserRole::sysadmin), true },
        { user("u7", "Personel", UserRole::staff), false },
    };
    // The page is opened once, before anybody signs in, so the gate has to follow each change of
    // user while the page is open.
    page = open();
    for (const Case &c : cases) {
        signIn(c.user);
        EXPECT_EQ(page->gate()->isAllowed(), c.allowed)
                << (c.user ? c.user->toString() : QStringLiteral("nobody"));
    }
    const auto *denied = page->findChild<QLabel *>(QStringLiteral("accessDeniedText"));
    EXPECT_EQ(denied->text(), QStringLiteral("Bu sayfaya erişim yetkiniz bulunmuyor."));
    EXPECT_TRUE(denied->isVisibleTo(page.get())) << "the staff user of the last case is refused";
}

TEST_F(AuditCenterPageTest, ShowsServiceEventsAndFlagsATamperedChain)
{
    // Signing in comes first because the service asks for the actor when it logs, and the user
    // name and id expected below come from there.
    signIn(user("u-admin", "Ayşe Demir", UserRole::admin));
    box->read(auditServiceProvider)
            ->logPriceChange(QStringLiteral("8690001"), QStringLiteral("Fındık 1 kg"), 180, 195.5);
    box->read(auditServiceProvider)
            ->logSystemAction(QStringLiteral("system_backup"), QStringLiteral("Yedek alındı"));
    page = open();

    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(page->integrity(), true);
    EXPECT_EQ(bannerText(),
              QStringLiteral("İşlem zinciri doğrulandı • kullanıcı, cihaz, zaman ve değişiklik "
                             "kanıtı korunuyor"));
    // The newest event is at row 0, so the price change, logged first, is at row 1.
    const QModelIndex price = page->model()->index(1);
    EXPECT_EQ(price.data(AuditEventListModel::TypeRole).toString(),
              QStringLiteral("PRICE_CHANGED"));
    EXPECT_EQ(price.data(AuditEventListModel::UserNameRole).toString(),
              QStringLiteral("Ayşe Demir"));
    EXPECT_EQ(price.data(AuditEventListModel::DeviceRole).toString(), QStringLiteral("3f2a9c7e"));
    // Stored in UTC at 07:00, shown in the workstation's time.
    EXPECT_EQ(price.data(AuditEventListModel::TimeRole).toString(),
              QStringLiteral("01.12.2026 10:00:00"));
    EXPECT_EQ(price.data(AuditEventListModel::ColorRole).value<QColor>(), AppColors::warning);
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("audit_center_1366"));
    test::grabToPng(page.get(), QSize(480, 800), QStringLiteral("audit_center_480"));

    // A tap on the card opens every field of the event, hashes included.
    page->resize(1366, 768);
    // The layout must settle after the resize, or visualRect() could give an outdated place to
    // click.
    test::processEvents();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list view.
    QTest::mouseClick(
            page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(price).center());
    auto *detail = page->findChild<AuditEventDetailDialog *>();
    ASSERT_NE(detail, nullptr);
    QStringList values;
    for (const QLabel *field : detail->findChildren<QLabel *>(QStringLiteral("auditField")))
        values << field->text();
    const AuditEvent &stored = page->model()->eventAt(1);
    EXPECT_EQ(values.size(), 9);
    EXPECT_TRUE(values.contains(stored.recordHash().value()));
    EXPECT_TRUE(values.contains(QStringLiteral("Ayşe Demir (u-admin)")));
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("audit_center_detail_1366"));
    detail->findChild<QPushButton *>(QStringLiteral("auditDetailClose"))->click();

    // An edit of a stored row outside the program breaks the chain at the next load.
    gateway.rawUpdate(QStringLiteral("UPDATE audit_events SET notes = ? WHERE event_type = ?"),
                      { "Fiyat düşürüldü", "price_changed" });
    // The update changed the notes but left the stored hash as it was, so the reloaded row no
    // longer agrees with it.
    page->findChild<QToolButton *>(QStringLiteral("auditRefresh"))->click();
    EXPECT_EQ(page->integrity(), false);
    EXPECT_EQ(bannerText(),
              QStringLiteral("Uyarı: işlem kayıt zincirinin bütünlüğü doğrulanamadı"));
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("audit_center_tampered_1366"));
}

TEST_F(AuditCenterPageTest, FiltersSearchAndDayRangesInLocalTime)
{
    signIn(user("u-owner", "Sahip", UserRole::owner));
    // 22:30 UTC on the 1st is 01:30 on the 2nd in Istanbul.
    logAt(QDateTime(QDate(2026, 12, 1), QTime(22, 30), Qt::UTC), QStringLiteral("gece"));
    // This one is 12:00 on the 1st in Istanbul, so the two events share a UTC day but fall on
    // different local days.
    logAt(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC), QStringLiteral("sabah"));
    clock->set(QDateTime(QDate(2026, 12, 3), QTime(12, 0), Qt::UTC));
    box->read(auditServiceProvider)
            ->logDelete(
                    QStringLiteral("customer"), QStringLiteral("c-1"), QStringLiteral("silindi"));
    page = open();
    ASSERT_EQ(page->model()->rowCount(), 3);

    // Both ends of the range are included and count as local days. The 2nd runs from 21:00 UTC on
    // the 1st to 21:00 UTC on the 2nd, so 22:30 UTC is in and 09:00 UTC is out.
    page->setDateRange(AuditCenterPage::DateRange { QDate(2026, 12, 2), QDate(2026, 12, 2) });
    EXPECT_EQ(titles(), QStringList { "gece" });
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("auditDateRange"))->text(),
              QStringLiteral("02.12.26 - 02.12.26"));
    page->setDateRange(AuditCenterPage::DateRange { QDate(2026, 12, 1), QDate(2026, 12, 1) });
    EXPECT_EQ(titles(), QStringList { "sabah" });

    // No operation writes "product_deleted"; deletions are "entity_deleted", found by searching.
    page->setEventType(QStringLiteral("product_deleted"));
    EXPECT_TRUE(showsEmptyText());
    auto *clear = page->findChild<QToolButton *>(QStringLiteral("auditClearFilters"));
    EXPECT_TRUE(clear->isVisibleTo(page.get()));
    // A search ignores the type and the range on screen.
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("auditSearchField"));
    // Part of an event type is enough to match. The deletion lies on the 3rd, outside the range
    // still set to the 1st, and has another type, so finding it shows that both filters are set
    // aside.
    QTest::keyClicks(field, QStringLiteral("entity_del"));
    EXPECT_TRUE(showsEmptyText()) << "typing alone does not search";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->eventAt(0).eventType(), QStringLiteral("entity_deleted"));

    // One click clears the type, the range and the search text together, so all three events
    // return and the button hides itself.
    clear->click();
    EXPECT_EQ(page->model()->rowCount(), 3);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(clear->isVisibleTo(page.get()));
}

TEST_F(AuditCenterPageTest, AnEventWithoutUserOrDeviceNamesTheSystem)
{
    signIn(user("u-admin", "Yönetici", UserRole::admin));
    // Logged through the repository and not the service, so nothing fills in the user or the
    // device.
    auditRepository->logEvent(AuditEvent({ .id = QStringLiteral("e-1"),
                                           .eventType = QStringLiteral("system_backup"),
                                           .entityType = QStringLiteral("system"),
                                           .timestamp = AuditTimestamp::nowUtc() }));
    page = open();
    ASSERT_EQ(page->model()->rowCount(), 1);
    const QModelIndex row = page->model()->index(0);
    EXPECT_EQ(row.data(AuditEventListModel::TitleRole).toString(),
              QStringLiteral("system mutation"));
    EXPECT_EQ(row.data(AuditEventListModel::UserNameRole).toString(), QStringLiteral("System"));
    EXPECT_EQ(row.data(AuditEventListModel::DeviceRole).toString(), QStringLiteral("unknown"));
    const auto fields = AuditEventDetailDialog::fields(page->model()->eventAt(0));
    // Fields are checked by position, so their order matters here. Position 2 holds the name and
    // id, in the form `Ayşe Demir (u-admin)`, with a dash for a missing id.
    EXPECT_EQ(fields[2].second, QStringLiteral("System (-)"));
    EXPECT_EQ(fields[5].second, QStringLiteral("-"));
}

} // namespace
} // namespace korvane
