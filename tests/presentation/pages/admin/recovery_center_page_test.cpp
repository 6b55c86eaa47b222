/*
 * Drives the recovery screen through its widgets and checks the result in the database. Rows are
 * binned with SQL, a user signs in, the page opens and the card buttons are pressed at their
 * computed positions; the tests then read back the list model, the notice and the tables. One
 * table-driven suite settles which role and key may see the screen and which may act on it. The
 * other page tests cover the refresh after a restore, the question before a purge, the refusals
 * and the full download. The last test needs no page, because it calls the list model's text
 * functions directly.
 */
#include "presentation/pages/admin/recovery_center_page.h"

#include "admin_page_fixture.h"
#include "presentation/pages/admin/recovery_item_card_delegate.h"
#include "presentation/pages/admin/recovery_item_list_model.h"
#include "presentation/widgets/access_gate.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/backup/recovery_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sync/full_sync_providers.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

using test::AdminPageTest;

// Starts each test with two binned products. The list shows the latest deletion first, so 8690001
// (14 December) is row 0 and 8690002 (13 December) is row 1; the tests address the cards by these
// positions.
class RecoveryCenterFixture : public AdminPageTest
{
protected:
    void SetUp() override
    {
        AdminPageTest::SetUp();
        binProduct(
                QStringLiteral("8690001"), QStringLiteral("ÇAY 1 KG"), "2026-12-14T10:00:00.000");
        binProduct(QStringLiteral("8690002"), QStringLiteral("ŞEKER"), "2026-12-13T09:30:00.000");
    }

    // Inserts a normal product and then bins it with a raw update, so the row carries the three
    // marks of a soft delete: is_deleted, a cleared is_active and a deleted_at time. deletedAt is
    // ISO text and decides the card's place in the list.
    void binProduct(const QString &id, const QString &name, const char *deletedAt)
    {
        Json p = Json::object();
        p["id"] = id;
        p["name"] = name;
        p["category"] = "Gıda";
        p["price"] = 182.5;
        p["quantity"] = 3;
        // These times are the same for each product, so they cannot decide the order of the cards;
        // only deleted_at differs.
        p["created_at"] = "2026-12-01T09:00:00.000";
        p["updated_at"] = "2026-12-01T09:00:00.000";
        gateway.insert(QStringLiteral("products"), p);
        gateway.rawUpdate(QStringLiteral("UPDATE products SET is_deleted = 1, is_active = 0, "
                                         "deleted_at = ? WHERE id = ?"),
                          { deletedAt, id });
    }

    // Gives false for a live row and also for a missing one. A false result alone therefore does
    // not tell a restore from a purge; exists() makes that difference.
    bool binned(const QString &id)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT is_deleted FROM products WHERE id = ?"), { id });
        return !rows.empty() && rows[0]["is_deleted"].get<int>() == 1;
    }
    // Ignores the bin flag: a binned row still exists, and the result turns false only when the
    // row itself is gone.
    bool exists(const QString &id)
    {
        return !gateway.rawQuery(QStringLiteral("SELECT id FROM products WHERE id = ?"), { id })
                        .empty();
    }

    // The page is sized and shown and pending events run before it is returned, so the list has a
    // layout and press() can ask for item positions. The page keeps using the fixture's box, so
    // the caller's pointer has to end before the fixture does, as a local in the test body does.
    std::unique_ptr<RecoveryCenterPage> open()
    {
        auto made = std::make_unique<RecoveryCenterPage>(*box);
        made->resize(1366, 768);
        made->show();
        test::processEvents();
        return made;
    }

    // Presses a card button as the user does.
    void press(RecoveryCenterPage &page, int row, bool restore)
    {
        // The card buttons have no widgets of their own to click; the delegate computes their
        // rectangles from the item's rectangle. visualRect() answers in viewport coordinates,
        // which is why the click below goes to the viewport and not to the list. The row has to be
        // scrolled into view for the click to land.
        const QRect item = page.list()->visualRect(page.model()->index(row));
        const QRect button = restore ? RecoveryItemCardDelegate::restoreButtonRect(item)
                                     : RecoveryItemCardDelegate::purgeButtonRect(item);
        QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, button.center());
    }

    static bool deniedShown(const RecoveryCenterPage &page)
    {
        // A closing dialog can remain a child of the page for a while, so one that is already
        // finishing does not count as shown.
        for (const auto *dialog :
             page.findChildren<HostOverlay *>(QStringLiteral("permissionDenialDialog")))
            if (!dialog->isFinishing())
                return true;
        return false;
    }
};

// A task with nothing to wait for, used as the result of the fake download. The co_return is what
// makes the function a coroutine; without it there would be no task to return.
QCoro::Task<void> finished()
{
    co_return;
}

// One signed-in state and what it should permit. Seeing and acting are separate because an
// administrator without the key gets the first and not the second. When seesScreen is false the
// test ends before it looks at mayAct.
struct GuardCase
{
    const char *name;
    std::optional<AuthUser> user;
    bool seesScreen;
    bool mayAct;
};

// GoogleTest finds this function through the argument's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already brings the GoogleTest base class, so only the parameter interface is added
// here; TestWithParam would bring that base in a second time.
class RecoveryGuardTest
    : public RecoveryCenterFixture
    , public ::testing::WithParamInterface<GuardCase>
{
};

// The expected rule in table form: a manager needs the key for everything, an administrator needs
// it only to act, and an owner or sysadmin needs no key. ManagerWithoutKey holds "settings:users",
// which shows that a different settings key does not open the screen.
std::vector<GuardCase> guardCases()
{
    const QStringList key { QStringLiteral("settings:recovery") };
    return {
        { "Nobody", std::nullopt, false, false },
        { "CashierWithoutKey", AdminPageTest::user("c", "Kasa", UserRole::cashier), false, false },
        { "ManagerWithoutKey",
          AdminPageTest::user("m", "Müdür", UserRole::manager, { "settings:users" }),
          false,
          false },
        { "ManagerWithKey", AdminPageTest::user("m", "Müdür", UserRole::manager, key), true, true },
        { "AdminWithoutKey", AdminPageTest::user("a", "Yönetici", UserRole::admin), true, false },
        { "AdminWithKey", AdminPageTest::user("a", "Yönetici", UserRole::admin, key), true, true },
        { "OwnerWithoutKey", AdminPageTest::user("o", "Sahip", UserRole::owner), true, true },
        { "SysadminWithoutKey",
          AdminPageTest::user("s", "Sistem", UserRole::sysadmin),
          true,
          true },
    };
}

TEST_P(RecoveryGuardTest, TheScreenAndItsActionsFollowTheRoleAndTheKey)
{
    const GuardCase &c = GetParam();
    signIn(c.user);
    auto page = open();
    EXPECT_EQ(page->gate()->isAllowed(), c.seesScreen);
    // A refused user gets the denial text instead of the list, so there is no card to press and
    // the case ends here.
    if (!c.seesScreen) {
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("accessDeniedText"))->text(),
                  QStringLiteral("Bu sayfaya erişim yetkiniz bulunmuyor."));
        return;
    }
    ASSERT_EQ(page->model()->rowCount(), 2);
    // Taken before the press, because only growth is checked; entries that were queued earlier do
    // not disturb the result.
    const qint64 outboxBefore = count(QStringLiteral("sync_outbox_v4"));
    press(*page, 0, true);
    // Row 0 is 8690001. It must leave the bin exactly when the user may act, and the denial dialog
    // must appear in exactly the opposite case.
    EXPECT_EQ(binned(QStringLiteral("8690001")), !c.mayAct);
    EXPECT_EQ(deniedShown(*page), !c.mayAct);
    if (c.mayAct) {
        EXPECT_EQ(page->model()->rowCount(), 1) << "the list loads again";
        EXPECT_EQ(notice(), QStringLiteral("ÇAY 1 KG başarıyla kurtarıldı."));
        EXPECT_GT(count(QStringLiteral("sync_outbox_v4")), outboxBefore)
                << "the restore is queued for the server";
        const Rows audit
                = gateway.rawQuery(QStringLiteral("SELECT user_name, notes FROM audit_events"));
        ASSERT_EQ(audit.size(), 1u);
        // c.user holds a value here: the one case without a user cannot see the screen and has
        // already returned.
        EXPECT_EQ(audit[0]["user_name"].get<QString>(), c.user->name());
    } else {
        EXPECT_EQ(count(QStringLiteral("audit_events")), 0)
                << "a refusal changes and records nothing";
        // The refused restore left the list as it was, so row 0 is still the same product when its
        // purge button is tried.
        press(*page, 0, false);
        EXPECT_EQ(page->pendingConfirmation(), nullptr) << "a refused purge asks nothing";
        EXPECT_TRUE(exists(QStringLiteral("8690001")));
    }
}

// The lambda turns the case name into the last part of the test name. GoogleTest needs these names
// to be unique and without spaces, so a new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(Roles,
                         RecoveryGuardTest,
                         ::testing::ValuesIn(guardCases()),
                         [](const auto &info) { return std::string(info.param.name); });

class RecoveryCenterPageTest : public RecoveryCenterFixture
{
};

TEST_F(RecoveryCenterPageTest, ARestoredCustomerReachesEveryCustomerList)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c-1"), "AYŞE"));
    gateway.rawUpdate(QStringLiteral("UPDATE customers SET is_deleted = 1, is_active = 0, "
                                     "deleted_at = '2026-12-14T10:00:00.000' WHERE id = 'c-1'"));
    signIn(AdminPageTest::user("o", "Sahip", UserRole::owner));
    // Reads all six customer providers as untyped shared pointers, so that results of different
    // types fit in one list. Only their identity matters: a provider that was read again hands out
    // a new object.
    const auto views = [&] {
        return std::vector<std::shared_ptr<void>> {
            box->read(customersControllerProvider),
            box->read(salesCustomersControllerProvider),
            box->read(ordersCustomersControllerProvider),
            box->read(collectionCustomersControllerProvider),
            box->read(customerBalanceSummaryProvider),
            box->read(customerLookupMapProvider),
        };
    };
    // Holding these pointers keeps the old objects alive during the restore, so a new object
    // cannot land on an old address and pass for the same one.
    const auto before = views();
    auto page = open();
    // Tab 1 lists customers. The fixture's two binned products do not appear there, hence the
    // single row expected below.
    page->selectTab(1);
    test::processEvents();
    ASSERT_EQ(page->model()->rowCount(), 1);
    page->restoreRow(0);
    EXPECT_EQ(notice(), QStringLiteral("AYŞE başarıyla kurtarıldı."));
    const auto after = views();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "customer view " << i << " was not read again";
}

TEST_F(RecoveryCenterPageTest, ARestoredSaleReachesTheSalesHistoryAndTheCountersSales)
{
    SaleEntity sale;
    sale.id = QStringLiteral("sale-1");
    sale.totalAmount = sale.paidAmount = 40;
    sale.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    Json row = sale.toMap();
    row["updated_at"] = "2026-12-01T09:00:00.000";
    gateway.insert(QStringLiteral("sales"), row);
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET is_deleted = 1, "
                                     "deleted_at = '2026-12-14T10:00:00.000' WHERE id = 'sale-1'"));
    signIn(AdminPageTest::user("o", "Sahip", UserRole::owner));
    // Both sales controllers are read while the sale is in the bin and must be empty. The sale
    // found afterwards can then only have come from the restore.
    const auto before = box->read(salesHistoryControllerProvider);
    ASSERT_TRUE(before->state().value().isEmpty());
    const auto counterBefore = box->read(salesControllerProvider);
    ASSERT_TRUE(counterBefore->state().value().isEmpty());
    auto page = open();
    page->selectTab(2);
    test::processEvents();
    ASSERT_EQ(page->model()->rowCount(), 1);
    page->restoreRow(0);
    const auto after = box->read(salesHistoryControllerProvider);
    EXPECT_NE(after, before) << "the history was not read again";
    // A new controller object is not enough; it must also contain the restored sale.
    ASSERT_EQ(after->state().value().size(), 1);
    EXPECT_EQ(after->state().value().front().id, QStringLiteral("sale-1"));
    const auto counterAfter = box->read(salesControllerProvider);
    EXPECT_NE(counterAfter, counterBefore) << "the counter's sales were not read again";
    ASSERT_EQ(counterAfter->sales().value().size(), 1);
}

TEST_F(RecoveryCenterPageTest, APermanentDeleteWaitsForTheConfirmation)
{
    signIn(user("o", "Sahip", UserRole::owner));
    auto page = open();
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("recovery_center_1366"));
    test::grabToPng(page.get(), QSize(480, 800), QStringLiteral("recovery_center_480"));
    // The narrow screenshot is followed by a return to the wide size, and events run so that the
    // list is laid out again before press() computes a button position.
    page->resize(1366, 768);
    test::processEvents();

    press(*page, 0, false);
    ConfirmDialog *confirm = page->pendingConfirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel *>(QStringLiteral("confirmMessage"))->text(),
              QStringLiteral("ÇAY 1 KG kalıcı olarak silinecek. Bu işlem geri alınamaz."));
    EXPECT_TRUE(exists(QStringLiteral("8690001"))) << "nothing is deleted before the answer";
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("recovery_purge_confirm_1366"));

    // No confirmation, nothing deleted: the backdrop, then İptal.
    confirm->reject();
    EXPECT_TRUE(exists(QStringLiteral("8690001")));
    // A rejected question is finished, so the next press has to open a new one. It is fetched from
    // the page again rather than through the old pointer.
    press(*page, 0, false);
    page->pendingConfirmation()->cancelButton()->click();
    EXPECT_TRUE(exists(QStringLiteral("8690001")));
    // Two refused questions leave no audit record, so the single record expected further down
    // belongs to the confirmed purge alone.
    EXPECT_EQ(count(QStringLiteral("audit_events")), 0);

    press(*page, 0, false);
    page->pendingConfirmation()->confirmButton()->click();
    EXPECT_FALSE(exists(QStringLiteral("8690001")));
    EXPECT_TRUE(binned(QStringLiteral("8690002"))) << "only the confirmed row goes";
    EXPECT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(notice(), QStringLiteral("ÇAY 1 KG kalıcı olarak silindi (Purged)."));
    const Rows audit
            = gateway.rawQuery(QStringLiteral("SELECT event_type, notes FROM audit_events"));
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_TRUE(audit[0]["notes"].get<QString>().contains(QStringLiteral("entity_purged")));

    // The repository refuses a purge that did not pass through the confirmation.
    EXPECT_ANY_THROW(box->read(recoveryControllerProvider)
                             ->purgeItem("o",
                                         "Sahip",
                                         "8690002",
                                         "ŞEKER",
                                         "product",
                                         PurgeConfirmation::notConfirmed));
    // The check above accepts any exception type, so this line shows in addition that the row was
    // left in the bin.
    EXPECT_TRUE(binned(QStringLiteral("8690002")));
}

TEST_F(RecoveryCenterPageTest, AProductWithSalesStaysAndTheRefusalSaysWhyInTurkish)
{
    signIn(user("o", "Sahip", UserRole::owner));
    gateway.rawInsert(QStringLiteral("INSERT INTO sales (id, total_amount, created_at, updated_at) "
                                     "VALUES ('s1', 182.5, '2026-12-10T10:00:00.000', "
                                     "'2026-12-10T10:00:00.000')"));
    // The product_id of this sale line ties product 8690001 to a sale, and that link is the reason
    // for the refusal below.
    gateway.rawInsert(QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, quantity, "
                                     "unit_price, subtotal, created_at) VALUES ('si1', 's1', "
                                     "'8690001', 1, 182.5, 182.5, '2026-12-10T10:00:00.000')"));
    auto page = open();
    press(*page, 0, false);
    // The question is still asked for a product that cannot be purged; the refusal arrives only
    // after the confirmation, as a notice.
    page->pendingConfirmation()->confirmButton()->click();
    EXPECT_EQ(notice(),
              QStringLiteral("Silme hatası: Bu ürünün satış, sipariş veya stok hareketleri var; "
                             "ürün kalıcı olarak silinemez."));
    EXPECT_TRUE(binned(QStringLiteral("8690001"))) << "the product stays in the bin";
    EXPECT_EQ(page->model()->rowCount(), 2);
}

TEST_F(RecoveryCenterPageTest, DenialAndSignOutWhileOpen)
{
    // An administrator without the key sees the list but may not act, so the press on row 1
    // (ŞEKER) leads to the denial dialog, whose text names both the action and the record.
    signIn(user("a", "Yönetici", UserRole::admin));
    auto page = open();
    press(*page, 1, true);
    ASSERT_TRUE(deniedShown(*page));
    const auto *denial = page->findChild<HostOverlay *>(QStringLiteral("permissionDenialDialog"));
    EXPECT_EQ(denial->findChild<QLabel *>(QStringLiteral("denialMessage"))->text(),
              QStringLiteral("Bu işlem için gerekli yetkiye sahip değilsiniz.\n(İşlem: Kaydı "
                             "Kurtar: ŞEKER)"));
    test::grabToPng(page.get(), QSize(1366, 768), QStringLiteral("recovery_denied_1366"));
    // The page stays open while the user signs out, so its gate has to follow the change by
    // itself.
    signIn(std::nullopt);
    EXPECT_FALSE(page->gate()->isAllowed());
}

TEST_F(RecoveryCenterPageTest, TheFullDownloadReloadsTheListAfterwards)
{
    signIn(user("o", "Sahip", UserRole::owner));
    int downloads = 0;
    // Replaces the real download before the page opens. The callback holds a reference to the
    // local counter, so it must not run after the test body has ended.
    box->set(fullSyncProvider, std::make_shared<FullSync>([this, &downloads] {
                 ++downloads;
                 // What the download brought: one more binned product.
                 binProduct(QStringLiteral("8690003"),
                            QStringLiteral("UN"),
                            "2026-12-15T07:00:00.000");
                 return finished();
             }));
    auto page = open();
    ASSERT_EQ(page->model()->rowCount(), 2);
    page->findChild<QToolButton *>(QStringLiteral("recoveryDownload"))->click();
    EXPECT_EQ(notice(), QStringLiteral("Tüm veriler sunucudan çekiliyor..."));
    // The list reloads only once the download task has completed, so the test waits for the third
    // row instead of expecting it right after the click.
    ASSERT_TRUE(test::waitUntil([&] { return page->model()->rowCount() == 3; }));
    EXPECT_EQ(downloads, 1);
    // The new product was deleted on 15 December, later than the other two, so it takes row 0.
    EXPECT_EQ(page->model()->index(0).data(RecoveryItemListModel::TitleRole).toString(),
              QStringLiteral("UN"));

    // Another tab lists its own kind.
    page->selectTab(3);
    EXPECT_EQ(page->model()->kind(), QStringLiteral("order"));
    // No order was binned, so the empty text has to show. isVisibleTo() asks whether the label is
    // hidden within the page, whatever the state of the window.
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("recoveryEmptyText"))
                        ->isVisibleTo(page.get()));
}

TEST(RecoveryItemListModel, TitlesAndSecondLinesOfEachKind)
{
    const Json product = *json::parse(R"({"id":"1","price":12})");
    // This product has no name and no category. The title falls back to a fixed text and the
    // category to a dash, while the price 12 is written with two decimals.
    EXPECT_EQ(RecoveryItemListModel::title("product", product), QStringLiteral("Bilinmeyen Ürün"));
    EXPECT_EQ(RecoveryItemListModel::subtitle("product", product),
              QStringLiteral("Kategori: - • Fiyat: ₺12.00"));
    const Json customer
            = *json::parse(R"({"id":"c","name":"AYŞE","phone":"0555","balance":-40.5})");
    // A negative balance keeps its sign after the currency symbol: -40.5 becomes ₺-40.50.
    EXPECT_EQ(RecoveryItemListModel::subtitle("customer", customer),
              QStringLiteral("Tel: 0555 • Bakiye: ₺-40.50"));
    const Json sale
            = *json::parse(R"({"id":"sale-9","total_amount":99.9,"payment_method":"cash"})");
    EXPECT_EQ(RecoveryItemListModel::title("sale", sale), QStringLiteral("Satış: sale-9"));
    EXPECT_EQ(RecoveryItemListModel::subtitle("sale", sale),
              QStringLiteral("Tutar: ₺99.90 • Yöntem: cash"));
    // Without notes the expected text ends in a space after the status; with notes, the separator
    // and the note follow it.
    EXPECT_EQ(RecoveryItemListModel::subtitle("order", *json::parse(R"({"status":"pending"})")),
              QStringLiteral("Durum: pending "));
    EXPECT_EQ(RecoveryItemListModel::subtitle(
                      "order", *json::parse(R"({"status":"pending","notes":"kapıda"})")),
              QStringLiteral("Durum: pending • Not: kapıda"));
    // An empty time and one that cannot be parsed both give an empty string; a valid one is
    // shortened to day, month, two-digit year and minutes.
    EXPECT_EQ(RecoveryItemListModel::deletedAt(*json::parse(R"({"deleted_at":""})")), QString());
    EXPECT_EQ(RecoveryItemListModel::deletedAt(*json::parse(R"({"deleted_at":"dün"})")), QString());
    EXPECT_EQ(RecoveryItemListModel::deletedAt(
                      *json::parse(R"({"deleted_at":"2026-12-14T10:05:00.000"})")),
              QStringLiteral("14.12.26 10:05"));
}

} // namespace
} // namespace korvane
