/*
 * Checks the warehouses tab: its summary, the card grid, and the dialogs that add, edit, delete,
 * dispatch and transfer. Most tests seed rows, show the tab, pick an entry from a card's menu,
 * fill in the form found by object name, then compare the notice with what the database holds. Raw
 * SQL run while a form is open plays another workstation, so the form's own check and the store's
 * check can disagree. To make the tab read the database afresh, the window is reset and events are
 * processed before the next showTab. The amount and capacity rules are also tested directly,
 * without a window.
 */
#include "presentation/pages/hazelnut_screens/hazelnut_screen_fixture.h"

#include "presentation/pages/hazelnut/warehouse_dialogs.h"
#include "presentation/pages/hazelnut/warehouses_tab_view.h"

#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace korvane {
namespace {

using test::processEvents;
using test::waitUntil;

// Narrows the shared screen fixture to this tab, with helpers that address one card by its
// warehouse id. `tab` points to the latest tab shown; after window.reset() a test calls showTab
// again before using it.
class WarehousesTabTest : public test::HazelnutScreenTest
{
protected:
    // The existing warehouses are archived and not deleted, so the main warehouse stays in the
    // table. Raw row counts therefore start at 1, while the tab starts out empty.
    void SetUp() override
    {
        HazelnutScreenTest::SetUp();
        // Only the warehouses a test adds are listed.
        gateway.execute(QStringLiteral("UPDATE warehouses SET is_active = 0"));
    }

    // Hides the fixture's function of the same name and adds capacity and location in a second
    // statement. The base call must stay qualified: with the default arguments an unqualified one
    // would pick this function again and recurse without end. A capacity of 0 means no limit, and
    // a missing location is stored as NULL.
    void addWarehouse(const QString &id, const QString &name, double stock, double average,
                      double capacity = 0, const std::optional<QString> &location = {})
    {
        HazelnutScreenTest::addWarehouse(id, name, stock, average);
        gateway.rawUpdate(QStringLiteral("UPDATE warehouses SET capacity_kg = ?, location = ? "
                                         "WHERE id = ?"),
                          { capacity, location ? Json(*location) : Json(), id });
    }

    // Rows are added before this call so that the new tab finds them on its first read. box() also
    // builds the container here if nothing has used it yet.
    void showTab(QSize size = { 1366, 768 })
    {
        tab = new WarehousesTabView(box());
        mount(tab, size);
    }

    // Cards share their object names, such as cardStock, so a figure of one card has to be looked
    // up inside that card. With no `in`, or a null one, the whole tab is searched.
    QString figure(const QString &name, QWidget *in = nullptr) const
    {
        auto *label = (in ? in : static_cast<QWidget *>(tab))->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Gives null when the warehouse has no card, which the delete test uses to see that an
    // archived one has left the list.
    QWidget *card(const QString &id) const
    {
        return tab->findChild<QWidget *>(QStringLiteral("warehouseCard:") + id);
    }

    // Chooses an entry of a card's "İşlemler" menu.
    void menu(const QString &id, const QString &value)
    {
        QWidget *c = card(id);
        ASSERT_NE(c, nullptr) << id;
        auto *button = c->findChild<QToolButton *>(QStringLiteral("actionsButton"));
        ASSERT_EQ(button->toolTip(), QStringLiteral("İşlemler"));
        // Entries are matched by their data value, not their wording, and triggered without
        // opening the popup. If none matches, the failure ends this helper but the calling test
        // runs on.
        for (QAction *a : button->menu()->actions())
            if (a->data().toString() == value) {
                a->trigger();
                processEvents();
                return;
            }
        FAIL() << "no menu entry " << value;
    }

    // Reads the stored row, so it shows what was saved even before the card has caught up.
    double stockOf(const QString &id) { return warehouse(id).currentStockKg; }

    WarehousesTabView *tab = nullptr;
};

TEST_F(WarehousesTabTest, SummaryFiguresWeighTheStock)
{
    struct Case
    {
        const char *name;
        QList<std::pair<double, double>> warehouses; // stock, average
        QString stock, rendiment, count;
    };
    // The average is weighted by stock: (1000 x 50 + 3000 x 54) / 4000 = 53.0, where a plain mean
    // would give 52. With no stock there is no weight to divide by, so two empty silos at 55 and
    // 60 show the default 50.0, just as an empty list does. Weights use a dot for thousands and a
    // comma for decimals, while the average keeps a decimal point: 52.27 becomes 52.3.
    const QList<Case> cases {
        { "empty", {}, "0 kg", "50.0 R", "0 Depo" },
        { "all empty silos", { { 0, 55 }, { 0, 60 } }, "0 kg", "50.0 R", "2 Depo" },
        { "weighted by stock", { { 1000, 50 }, { 3000, 54 } }, "4.000 kg", "53.0 R", "2 Depo" },
        { "fraction", { { 12345.5, 52.27 } }, "12.345,5 kg", "52.3 R", "1 Depo" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's rows, whose ids all begin with w, so the cases do not add
        // up.
        gateway.execute(QStringLiteral("DELETE FROM warehouses WHERE id LIKE 'w%'"));
        int i = 0;
        for (const auto &[stock, average] : c.warehouses) {
            ++i;
            addWarehouse(QStringLiteral("w%1").arg(i), QStringLiteral("Silo %1").arg(i), stock,
                         average);
        }
        showTab();
        EXPECT_EQ(figure(QStringLiteral("summaryStock")), c.stock);
        EXPECT_EQ(figure(QStringLiteral("summaryRendiment")), c.rendiment);
        EXPECT_EQ(figure(QStringLiteral("summaryCount")), c.count);
        auto *first = tab->findChild<QPushButton *>(QStringLiteral("firstWarehouseButton"));
        // The button for a first warehouse exists exactly when the list is empty; two silos
        // without stock still count as warehouses.
        EXPECT_EQ(first != nullptr, c.warehouses.isEmpty());
        if (c.warehouses.isEmpty()) {
            EXPECT_TRUE(texts(tab).contains(QStringLiteral("Kayıtlı depo bulunamadı.")));
        }
        window.reset();
        // The list is released with its last screen and read afresh by the next one.
        processEvents();
    }
}

TEST_F(WarehousesTabTest, CapacityBarExceedsItsThresholdsBeforeChangingColour)
{
    struct Case
    {
        QString id;
        double capacity, stock;
        std::optional<double> ratio;
        QColor color;
        QString capacityText;
    };
    // A fill of exactly 0.7 keeps the first colour and exactly 0.9 the second; 900.5 of 1000, or
    // 0.9005, already takes the third. Overfilling is capped, so 1500 of 1000 reads 1.0. A
    // capacity of zero or below means unlimited, with no ratio and no bar.
    const QList<Case> cases {
        { "a", 1000, 700, 0.7, QColor(0x11, 0x87, 0x5D), "1.000 kg" },
        { "b", 1000, 900, 0.9, QColor(0xE8, 0xBD, 0x3F), "1.000 kg" },
        { "c", 1000, 900.5, 0.9005, QColor(0xDC, 0x26, 0x26), "1.000 kg" },
        { "d", 1000, 1500, 1.0, QColor(0xDC, 0x26, 0x26), "1.000 kg" },
        { "e", 0, 1500, std::nullopt, {}, "Sınırsız" },
        { "f", -5, 10, std::nullopt, {}, "Sınırsız" },
    };
    for (const Case &c : cases)
        addWarehouse(c.id, QStringLiteral("Silo ") + c.id, c.stock, 50, c.capacity);
    showTab();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QWidget *cd = card(c.id);
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(figure(QStringLiteral("cardCapacity"), cd), c.capacityText);
        QWidget *bar = cd->findChild<QWidget *>(QStringLiteral("capacityBar"));
        EXPECT_EQ(bar != nullptr, c.ratio.has_value());
        // The line above already reports a bar that is missing or unexpected; this guard keeps
        // such a failure from turning into a null access.
        if (bar && c.ratio) {
            EXPECT_NEAR(bar->property("fillRatio").toDouble(), *c.ratio, 1e-9);
            EXPECT_EQ(bar->property("barColor").value<QColor>(), c.color);
        }
    }
}

TEST_F(WarehousesTabTest, CardsFormAGridFromSevenHundredPixels)
{
    for (int i = 1; i <= 3; ++i)
        addWarehouse(QStringLiteral("w%1").arg(i), QStringLiteral("Silo %1").arg(i), 1000.0 * i,
                     50, 5000, QStringLiteral("Giresun"));
    showTab();
    WarehouseCardsView *cards = tab->cards();
    ASSERT_NE(cards, nullptr);
    // The two widths sit on either side of the switch from a grid to a single column, so one pixel
    // decides the layout.
    for (int width : { 700, 699 }) {
        SCOPED_TRACE(width);
        // The scroll bar comes and goes with the layout, so settle the width in a few steps.
        for (int step = 0; step < 4 && cards->width() != width; ++step) {
            // Moves the window by the remaining difference: with cards 1334 wide and 700 wanted,
            // it shrinks by 634. If a scroll bar then appears or goes, the cards' width shifts
            // again and the next step corrects it.
            window->resize(window->width() + width - cards->width(), 768);
            processEvents();
        }
        // The checks below hold for this exact width, so the test stops here if the layout did not
        // settle on it.
        ASSERT_EQ(cards->width(), width);
        const QWidget *a = card(QStringLiteral("w1"));
        const QWidget *b = card(QStringLiteral("w2"));
        if (width == 700) {
            EXPECT_EQ(a->y(), b->y());
            EXPECT_EQ(a->height(), 180);
            // QRect's right() is x + width - 1, hence the extra 1. A card at x 0 that is 343 wide
            // ends at 342, and a neighbour at 357 gives a gap of 14. The same applies to bottom()
            // in the single column.
            EXPECT_EQ(b->x() - a->geometry().right() - 1, 14);
        } else {
            EXPECT_EQ(a->width(), 699);
            EXPECT_EQ(b->y() - a->geometry().bottom() - 1, 12);
        }
        grab(window.get(), window->size(), QStringLiteral("warehouses-%1").arg(width));
    }
    // A content width of 1334 gives three columns.
    EXPECT_EQ(WarehouseCardsView::columnsFor(1366 - 32), 3);
    grab(window.get(), { 1366, 768 }, QStringLiteral("warehouses-1366"));
}

TEST_F(WarehousesTabTest, AddingAWarehouseStoresItTrimmedWithItsCapacity)
{
    showTab();
    click(tab->findChild<QPushButton *>(QStringLiteral("addWarehouseButton")));
    HazelnutFormDialog *f = form(QStringLiteral("addWarehouseDialog"));
    ASSERT_NE(f, nullptr);
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-add-warehouse"));

    // A name of spaces counts as empty after trimming. The form reports it and stores nothing, so
    // the table still holds one row.
    type(f->lineField(QStringLiteral("name")), QStringLiteral("   "));
    click(f->confirmButton());
    EXPECT_EQ(f->errorText(QStringLiteral("name")), QStringLiteral("Depo adı zorunludur."));
    EXPECT_EQ(count(QStringLiteral("warehouses")), 1); // the inactive main warehouse only

    type(f->lineField(QStringLiteral("name")), QStringLiteral("  Silo 2  "));
    // A dot in typed input is a decimal point, so this is stored as 50, although labels use the
    // dot to group thousands.
    type(f->lineField(QStringLiteral("capacity")), QStringLiteral("50.000"));
    click(f->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("addWarehouseDialog")); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Silo 2 deposu başarıyla eklendi.") });
    // Inactive rows are left out, so the new warehouse is the single result. It starts with the
    // default average of 50, and the location that was not filled in is stored as NULL instead of
    // an empty text.
    const Rows stored = rows(QStringLiteral(
            "SELECT name, capacity_kg, current_stock_kg, average_rendiment, location FROM "
            "warehouses WHERE is_active = 1"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(row::text(stored[0], "name"), QStringLiteral("Silo 2"));
    EXPECT_DOUBLE_EQ(row::real(stored[0], "capacity_kg"), 50.0);
    EXPECT_DOUBLE_EQ(row::real(stored[0], "average_rendiment"), 50.0);
    EXPECT_TRUE(stored[0]["location"].is_null());
    EXPECT_EQ(figure(QStringLiteral("summaryCount")), QStringLiteral("1 Depo"));

    // A capacity that is no number means no limit.
    click(tab->findChild<QPushButton *>(QStringLiteral("addWarehouseButton")));
    // The first dialog has closed, so the pointer must be fetched again before it is used.
    f = form(QStringLiteral("addWarehouseDialog"));
    type(f->lineField(QStringLiteral("name")), QStringLiteral("Silo 3"));
    type(f->lineField(QStringLiteral("capacity")), QStringLiteral("çok"));
    click(f->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return tab->warehouses().size() == 2; }));
    EXPECT_EQ(tab->warehouses()[1].name, QStringLiteral("Silo 3"));
    EXPECT_EQ(tab->warehouses()[1].capacityKg, 0.0);
}

TEST(WarehouseDialogRules, AmountsAndCapacitiesAreCheckedInOrder)
{
    struct Case
    {
        QString text;
        double stock;
        std::optional<QString> dispatch, transfer;
    };
    const QString valid = QStringLiteral("Geçerli bir miktar giriniz.");
    const QString over = QStringLiteral("Mevcut stoktan (2.000 kg) fazla olamaz.");
    const QString overT = QStringLiteral("Kaynak depodaki mevcut stoktan (2.000 kg) fazla olamaz.");
    // An empty text is reported first, then anything that is not a positive number, then an amount
    // above the stock. The stock itself may be taken in full: " 2000 " passes and 2000.01 does
    // not. Comma and dot both work as decimal signs. NaN needs a check of its own because each
    // comparison with it is false; Infinity counts as a number and fails on the stock instead.
    const QList<Case> cases {
        { "", 2000, QStringLiteral("Miktar giriniz."), QStringLiteral("Transfer miktarı giriniz.") },
        { "   ", 2000, QStringLiteral("Miktar giriniz."), QStringLiteral("Transfer miktarı giriniz.") },
        { "1.500", 2000, std::nullopt, std::nullopt },
        { "1500,5", 2000, std::nullopt, std::nullopt },
        { " 2000 ", 2000, std::nullopt, std::nullopt },
        { "2000.01", 2000, over, overT },
        { "NaN", 2000, valid, valid },
        { "Infinity", 2000, over, overT },
        { "0", 2000, valid, valid },
        { "-3", 2000, valid, valid },
        { "on kilo", 2000, valid, valid },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WarehouseDialogs::dispatchAmountError(c.text, c.stock), c.dispatch);
        EXPECT_EQ(WarehouseDialogs::transferAmountError(c.text, c.stock), c.transfer);
    }
    const QString badCapacity = QStringLiteral("Geçerli bir kapasite değeri giriniz.");
    const QString small = QStringLiteral("Kapasite mevcut stoktan (1.500,5 kg) küçük olamaz.");
    // An empty capacity means no limit and passes even with stock. With 1500.5 kg in store, 1500,4
    // is too small and 1500,5 just fits. Unlike an amount, Infinity is refused as an invalid value
    // here, and -1 is rejected as invalid before the stock is compared.
    const QList<std::pair<QString, std::optional<QString>>> capacities {
        { "", std::nullopt },     { "abc", badCapacity }, { "NaN", badCapacity },
        { "-1", badCapacity },    { "0", small },         { "1500,4", small },
        { "1500,5", std::nullopt }, { "Infinity", badCapacity },
    };
    for (const auto &[text, expected] : capacities) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(WarehouseDialogs::capacityError(text, 1500.5), expected);
    }
    // Zero is refused above because it is less than the stock; in an empty warehouse it is
    // accepted.
    EXPECT_EQ(WarehouseDialogs::capacityError(QStringLiteral("0"), 0.0), std::nullopt);
}

TEST_F(WarehousesTabTest, DispatchTakesTheTypedAmountOutAndKeepsTheInputsOnARefusal)
{
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 2000, 52);
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("dispatch"));
    HazelnutFormDialog *f = form(QStringLiteral("dispatchDialog"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(texts(f).contains(QStringLiteral("Silo 1 deposundan mal çıkışı yapılır.\nMevcut Stok: 2.000 kg")));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-dispatch"));

    // NaN is stopped by the form itself, so the message appears at the field and not as a notice.
    type(f->lineField(QStringLiteral("amount")), QStringLiteral("NaN"));
    click(f->confirmButton());
    EXPECT_EQ(f->errorText(QStringLiteral("amount")), QStringLiteral("Geçerli bir miktar giriniz."));

    // Another workstation took most of it out meanwhile: the store refuses, the form stays.
    gateway.execute(QStringLiteral("UPDATE warehouses SET current_stock_kg = 100 WHERE id = 'w1'"));
    // The form still goes by the 2000 kg it was opened with, so 1500.5 passes its check and clears
    // the earlier field error. The refusal comes from the store, which finds 100 kg, and is shown
    // as a notice.
    type(f->lineField(QStringLiteral("amount")), QStringLiteral("1500,5"));
    click(f->confirmButton());
    EXPECT_EQ(f->errorText(QStringLiteral("amount")), QString());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Hata: "))) << notices()[0];
    EXPECT_TRUE(formOpen(QStringLiteral("dispatchDialog")));
    EXPECT_EQ(f->lineField(QStringLiteral("amount"))->text(), QStringLiteral("1500,5"));
    EXPECT_TRUE(f->confirmButton()->isEnabled());
    EXPECT_TRUE(f->cancelButton()->isEnabled());
    // The refused dispatch left no movement behind, so stock and statement still agree.
    EXPECT_EQ(count(QStringLiteral("warehouse_hazelnut_movements")), 0);

    gateway.execute(QStringLiteral("UPDATE warehouses SET current_stock_kg = 2000 WHERE id = 'w1'"));
    // Dismisses the error notice; otherwise it would still be listed when the success notice is
    // compared below. The amount is not typed again, since the form kept it.
    window->showNext();
    // The second reason books the goods as a return, which the stored type RETURN_OUT confirms
    // below.
    f->choice(QStringLiteral("reason"))->setCurrentIndex(1);
    f->note(QStringLiteral("note"))->setPlainText(QStringLiteral("  irsaliye 7  "));
    click(f->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("dispatchDialog")); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("1.500,5 kg fındık çıkışı başarıyla yapıldı.") });
    // 2000 - 1500.5 = 499.5, taken from the stock restored above. The description is stored
    // without the spaces around it.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 499.5);
    const Rows moves = rows(QStringLiteral(
            "SELECT movement_type, quantity_kg, description FROM warehouse_hazelnut_movements"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(row::text(moves[0], "movement_type"), QStringLiteral("RETURN_OUT"));
    EXPECT_DOUBLE_EQ(row::real(moves[0], "quantity_kg"), 1500.5);
    EXPECT_EQ(row::text(moves[0], "description"), QStringLiteral("irsaliye 7"));
    // The card is refreshed after the save, so its figure may arrive later than the stored value.
    ASSERT_TRUE(waitUntil([&] { return figure(QStringLiteral("cardStock"), card(QStringLiteral("w1")))
                                        == QStringLiteral("499,5 kg"); }));
}

TEST_F(WarehousesTabTest, TransferNeedsAnotherWarehouseAndStockToMove)
{
    // Silo 1 is the one active warehouse at this point. The archived main warehouse does not count
    // as a target, so a transfer is refused for lack of a destination.
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 0.0005, 50);
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("transfer"));
    ConfirmDialog *n = notice();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(texts(n).contains(QStringLiteral("Transfer Yapılamaz")));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-transfer-impossible"));
    click(n->confirmButton());
    window.reset();
    processEvents();

    // Now a target exists, and the refusal is about stock: 0.0005 kg is treated as nothing and
    // displayed as 0 kg.
    addWarehouse(QStringLiteral("w2"), QStringLiteral("Silo 2"), 1000, 54);
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("transfer"));
    n = notice();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(texts(n).contains(QStringLiteral(
            "Silo 1 deposunda transfer edilecek stok bulunmamaktadır (Mevcut Stok: 0 kg).")));
    click(n->confirmButton());
    EXPECT_FALSE(window->findChild<HazelnutFormDialog *>(QStringLiteral("transferDialog")));
    window.reset();
    processEvents();

    // 0.002 kg is enough to open the form, so the limit lies between 0.0005 and 0.002.
    gateway.execute(QStringLiteral("UPDATE warehouses SET current_stock_kg = 0.002 WHERE id = 'w1'"));
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("transfer"));
    EXPECT_NE(form(QStringLiteral("transferDialog")), nullptr);
}

TEST_F(WarehousesTabTest, TransferMovesStockAndReportsATargetGoneMeanwhile)
{
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 2000, 50);
    addWarehouse(QStringLiteral("w2"), QStringLiteral("Silo 2"), 1000, 54);
    addWarehouse(QStringLiteral("w3"), QStringLiteral("Silo 3"), 0, 50);
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("transfer"));
    HazelnutFormDialog *f = form(QStringLiteral("transferDialog"));
    ASSERT_NE(f, nullptr);
    QComboBox *target = f->choice(QStringLiteral("target"));
    // The source is left out of the targets: of three active warehouses, two are offered.
    ASSERT_EQ(target->count(), 2);
    EXPECT_EQ(target->itemText(0), QStringLiteral("Silo 2 (Stok: 1.000 kg)"));
    EXPECT_EQ(figure(QStringLiteral("target:stock"), f), QStringLiteral("1.000 kg"));
    // Choosing another target must update the panel that describes it, here from Silo 2 to Silo 3.
    target->setCurrentIndex(1);
    EXPECT_EQ(figure(QStringLiteral("target:name"), f), QStringLiteral("Hedef Depo: Silo 3"));
    EXPECT_EQ(figure(QStringLiteral("amount:help"), f),
              QStringLiteral("Maksimum transfer edilebilir: 2.000 kg"));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-transfer"));

    // Removed by another workstation meanwhile.
    gateway.execute(QStringLiteral("DELETE FROM warehouses WHERE id = 'w3'"));
    // The form still offers Silo 3 and accepts the amount, so it is the store that refuses. Silo 1
    // keeps its 2000 kg: nothing is taken out when the goods cannot arrive.
    type(f->lineField(QStringLiteral("amount")), QStringLiteral("500"));
    click(f->confirmButton());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Hata: "))) << notices()[0];
    EXPECT_TRUE(formOpen(QStringLiteral("transferDialog")));
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 2000);

    // The old notice is cleared before the retry so that the success notice stands alone. The 500
    // kg typed earlier are still in the form, and moving them leaves 1500 in both warehouses.
    window->showNext();
    target->setCurrentIndex(0);
    click(f->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("transferDialog")); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral(
                                 "500 kg fındık Silo 2 deposuna başarıyla transfer edildi.") });
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w1")), 1500);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("w2")), 1500);
}

TEST_F(WarehousesTabTest, EditWritesNameLocationAndCapacityOverTheStoredStock)
{
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 1000, 52, 1234.6,
                 QStringLiteral("Giresun"));
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("edit"));
    HazelnutFormDialog *f = form(QStringLiteral("editWarehouseDialog"));
    ASSERT_NE(f, nullptr);
    // The capacity is shown as a whole number, so the stored 1234.6 appears as 1235.
    EXPECT_EQ(f->lineField(QStringLiteral("capacity"))->text(), QStringLiteral("1235"));
    EXPECT_TRUE(texts(f).contains(QStringLiteral("Mevcut Stok: 1.000 kg • Ort. Randıman: 52.0 R")));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-edit-warehouse"));

    // Both fields are wrong at once, and a single press reports both instead of stopping at the
    // first.
    type(f->lineField(QStringLiteral("capacity")), QStringLiteral("0"));
    type(f->lineField(QStringLiteral("name")), QStringLiteral(" "));
    click(f->confirmButton());
    EXPECT_EQ(f->errorText(QStringLiteral("name")), QStringLiteral("Depo adı zorunludur."));
    EXPECT_EQ(f->errorText(QStringLiteral("capacity")),
              QStringLiteral("Kapasite mevcut stoktan (1.000 kg) küçük olamaz."));

    // An intake on another workstation after the dialog opened must survive the save.
    gateway.execute(QStringLiteral("UPDATE warehouses SET current_stock_kg = 1800, "
                                   "average_rendiment = 53.5 WHERE id = 'w1'"));
    type(f->lineField(QStringLiteral("name")), QStringLiteral(" Silo A "));
    type(f->lineField(QStringLiteral("capacity")), QStringLiteral("1235"));
    f->lineField(QStringLiteral("location"))->clear();
    click(f->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("editWarehouseDialog")); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Silo A deposu başarıyla güncellendi.") });
    // Name and capacity come from the form, with the name trimmed. Stock and average keep the
    // other workstation's 1800 and 53.5 because the save does not write back the values the dialog
    // was opened with. Emptying the location field leaves the stored location in place.
    const WarehouseEntity stored = warehouse(QStringLiteral("w1"));
    EXPECT_EQ(stored.name, QStringLiteral("Silo A"));
    EXPECT_EQ(stored.location, QStringLiteral("Giresun"));
    EXPECT_DOUBLE_EQ(stored.capacityKg, 1235);
    EXPECT_DOUBLE_EQ(stored.currentStockKg, 1800);
    EXPECT_DOUBLE_EQ(stored.averageRendiment, 53.5);

    // An empty capacity is no limit, even with stock.
    window->showNext();
    menu(QStringLiteral("w1"), QStringLiteral("edit"));
    f = form(QStringLiteral("editWarehouseDialog"));
    // Clearing the field removes the limit: it is stored as 0, and the 1800 kg in the warehouse do
    // not stand in the way.
    f->lineField(QStringLiteral("capacity"))->clear();
    click(f->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return !formOpen(QStringLiteral("editWarehouseDialog")); }));
    EXPECT_DOUBLE_EQ(warehouse(QStringLiteral("w1")).capacityKg, 0);
}

TEST_F(WarehousesTabTest, DeleteOnlyAnEmptyWarehouseAndOnlyOnYes)
{
    // The two stocks lie on either side of what counts as empty: 0.002 kg blocks a delete, 0.0005
    // kg does not.
    addWarehouse(QStringLiteral("w1"), QStringLiteral("Silo 1"), 0.002, 50);
    addWarehouse(QStringLiteral("w2"), QStringLiteral("Silo 2"), 0.0005, 50);
    showTab();
    menu(QStringLiteral("w1"), QStringLiteral("delete"));
    ConfirmDialog *n = notice();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(texts(n).contains(QStringLiteral("Depo Silinemez")));
    EXPECT_TRUE(texts(n).contains(QStringLiteral("Silo 1 deposunda halen 0,002 kg fındık bulunmaktadır.")));
    // A refusal offers nothing to decide, so it has a single button and no cancel.
    EXPECT_EQ(n->cancelButton(), nullptr);
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-delete-refused"));
    click(n->confirmButton());

    menu(QStringLiteral("w2"), QStringLiteral("delete"));
    n = notice();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(texts(n).contains(QStringLiteral("Depoyu Sil / Arşive Al")));
    grab(window.get(), { 1366, 768 }, QStringLiteral("dialog-delete-confirm"));
    // Declining must leave the warehouse active and raise no notice.
    click(n->cancelButton());
    processEvents();
    EXPECT_TRUE(warehouse(QStringLiteral("w2")).isActive);
    EXPECT_TRUE(notices().isEmpty());

    menu(QStringLiteral("w2"), QStringLiteral("delete"));
    n = notice();
    click(n->confirmButton());
    // The delete finishes after the click, so the test waits for its notice before reading the
    // database.
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Silo 2 deposu başarıyla silindi.") });
    // The row stays in the table as inactive. The card goes once the list has been read again, and
    // the summary then counts just Silo 1.
    EXPECT_FALSE(warehouse(QStringLiteral("w2")).isActive);
    ASSERT_TRUE(waitUntil([&] { return card(QStringLiteral("w2")) == nullptr; }));
    EXPECT_EQ(figure(QStringLiteral("summaryCount")), QStringLiteral("1 Depo"));
}

} // namespace
} // namespace korvane
