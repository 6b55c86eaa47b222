/*
 * Exercises the bottom sheet that offers customers for a quick collection: the debtors filter, the
 * search, the hand-over on a click, the marking of debts and a failed load. The tests write people
 * and movements through the fixture, show the sheet over a mounted widget and wait for its
 * content, which arrives after the sheet is shown. The filter lives in the container and not in
 * the sheet, so it is set before the sheet opens.
 */
#include "presentation/pages/customers/fast_collection_bottom_sheet.h"

#include "presentation/pages/collections/collection_fixture.h"
#include "presentation/widgets/bottom_sheet.h"
#include "providers/customers/customer_list_providers.h"
#include "support/widget_screenshot.h"

#include <QPointer>

namespace korvane::test {
namespace {

// One timestamp for all movements, so the order of the entries cannot come from their dates.
const QString kDay = QStringLiteral("2026-05-01T10:00:00.000");

class FastCollectionSheetTest : public CollectionTest
{
protected:
    // Flattens each entry to "title subtitle amount". Only labels directly under an "entry:"
    // widget count, as the window may hold other labels named "title".
    QStringList titles() const
    {
        QStringList shown;
        for (auto *label : window->findChildren<QLabel *>(QStringLiteral("title")))
            if (label->parentWidget()->objectName().startsWith(QStringLiteral("entry:")))
                shown << label->text() + QLatin1Char(' ')
                                + label->parentWidget()
                                          ->findChild<QLabel *>(QStringLiteral("subtitle"))
                                          ->text()
                                + QLatin1Char(' ')
                                + label->parentWidget()
                                          ->findChild<QLabel *>(QStringLiteral("amount"))
                                          ->text();
        return shown;
    }
};

TEST_F(FastCollectionSheetTest, OnTheDebtorsFilterItOffersDebtorsAndHandsOverToTheCollection)
{
    addPerson("c1", "Ayşe Kaya", "05321234567");
    addPerson("c2", "Ali Veli");
    addPerson("c3", "Zeynep", "05559876543");
    debt(QStringLiteral("d1"), QStringLiteral("c1"), 80, kDay);
    debt(QStringLiteral("d2"), QStringLiteral("c2"), 12.5, kDay);
    // A payment of 5 without any debt leaves Zeynep in credit, so the debtors filter has to leave
    // her out.
    collection(QStringLiteral("k3"), QStringLiteral("c3"), 5, kDay);
    box->read(customerBalanceFilterProvider)->setState(CustomerBalanceFilter::debt);

    FastCollectionBottomSheet::show(mount(new QWidget, QSize(1366, 768)), *box);
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 2; }));
    // Names are upper-cased the Turkish way, with a dotted İ, and the debt is shown without its
    // minus sign.
    EXPECT_EQ(titles(),
              (QStringList { "ALİ VELİ Telefon yok ₺12.50", "AYŞE KAYA 05321234567 ₺80.00" }));
    grabToPng(window.get(), QSize(1366, 768), QStringLiteral("fast_collection_sheet_1366x768"));

    auto *sheet = window->findChild<FastCollectionBottomSheet *>();
    auto *search = sheet->findChild<QLineEdit *>(QStringLiteral("search"));
    // Blank input counts as no query, so both entries stay.
    QTest::keyClicks(search, QStringLiteral("   "));
    EXPECT_EQ(titles().size(), 2);
    // The outer spaces are dropped, and the digits match the phone number rather than the name.
    search->setText(QStringLiteral(" 0532 "));
    EXPECT_EQ(titles(), QStringList { "AYŞE KAYA 05321234567 ₺80.00" });
    // Zeynep exists but owes nothing: the search looks only inside the filtered list.
    search->setText(QStringLiteral("zeynep"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Uyumlu müşteri bulunamadı."));
    search->setText(QStringLiteral("ali"));
    EXPECT_EQ(titles(), QStringList { "ALİ VELİ Telefon yok ₺12.50" });

    // The click may delete the overlay. The QPointer then turns null, and the last check accepts a
    // deleted sheet as well as a closing one.
    const QPointer<BottomSheet> overlay = window->findChild<BottomSheet *>();
    QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("entry:c2")), Qt::LeftButton);
    EXPECT_EQ(router->current().state.location, QStringLiteral("/customers/c2/collect"));
    EXPECT_TRUE(!overlay || overlay->isFinishing());
}

TEST_F(FastCollectionSheetTest, AmountsAreColouredByTheSign)
{
    addPerson("c1", "Borçlu");
    addPerson("c2", "Temiz");
    // 0.004 prints as ₺0.00 but is still a debt, so the mark has to follow the balance and not the
    // printed text.
    debt(QStringLiteral("d1"), QStringLiteral("c1"), 0.004, kDay);
    FastCollectionBottomSheet::show(mount(new QWidget, QSize(800, 700)), *box);
    // No filter is set here, so the customer without movements is listed too.
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 2; }));
    auto *owing = window->findChild<QWidget *>(QStringLiteral("entry:c1"))
                          ->findChild<QLabel *>(QStringLiteral("amount"));
    auto *clear = window->findChild<QWidget *>(QStringLiteral("entry:c2"))
                          ->findChild<QLabel *>(QStringLiteral("amount"));
    EXPECT_EQ(owing->text(), QStringLiteral("₺0.00"));
    EXPECT_TRUE(owing->property("debt").toBool());
    EXPECT_EQ(clear->text(), QStringLiteral("₺0.00"));
    EXPECT_FALSE(clear->property("debt").toBool());
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

TEST_F(FastCollectionSheetTest, AFailedCustomerListShowsItsErrorWhateverTheQuery)
{
    // With the table gone under its name, the customer query fails with a real database error.
    gateway.execute(QStringLiteral("ALTER TABLE customers RENAME TO customers_elsewhere"));
    FastCollectionBottomSheet::show(mount(new QWidget, QSize(800, 700)), *box);
    auto *sheet = window->findChild<FastCollectionBottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    // Looks the label up on each call, as it may appear only once the load has failed.
    const auto message = [&] {
        auto *label = sheet->findChild<QLabel *>(QStringLiteral("message"));
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return message().startsWith(QStringLiteral("Hata: ")); }));
    // A query must not replace the load error with the text for no matches.
    sheet->findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("ali"));
    EXPECT_TRUE(message().startsWith(QStringLiteral("Hata: ")));
    gateway.execute(QStringLiteral("ALTER TABLE customers_elsewhere RENAME TO customers"));
}

} // namespace
} // namespace korvane::test
