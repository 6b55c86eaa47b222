#include "domain/services/customer_ledger_model.h"

#include <gtest/gtest.h>

#include <QMap>

namespace korvane::test {
namespace {

struct Row
{
    const char *id;
    const char *type;
    double amount;
    double paid;
    double debt;
    int day; // of March 2026; later days are newer
    const char *source = nullptr;
};

QList<FinancialTransactionEntity> ledgerOf(std::initializer_list<Row> rows)
{
    QList<FinancialTransactionEntity> entries;
    for (const Row &r : rows) {
        FinancialTransactionEntity e;
        e.id = QString::fromLatin1(r.id);
        e.type = QString::fromLatin1(r.type);
        e.amount = r.amount;
        e.paidAmount = r.paid;
        e.debtAmount = r.debt;
        e.createdAt = QDateTime(QDate(2026, 3, r.day), QTime(10, 0));
        if (r.source)
            e.metadata = Json { { "source", r.source } };
        entries.append(e);
    }
    return entries;
}

// Row id → "amount | status" as the screen shows them.
QMap<QString, QString> shown(const QList<FinancialTransactionEntity> &entries, double balance)
{
    QMap<QString, QString> texts;
    for (const auto &month : CustomerLedgerModel::build(entries, balance)) {
        for (const auto &row : month.rows)
            texts.insert(row.entry.id, row.amountText + QStringLiteral(" | ") + row.statusText);
    }
    return texts;
}

struct RemainderCase
{
    const char *name;
    QList<FinancialTransactionEntity> entries;
    double balance;
    QMap<QString, QString> expected;
};

TEST(CustomerLedgerModelTest, OpenRemaindersFollowTheOldestDebtFirst)
{
    const auto twoSales = ledgerOf({ { "s100", "sale", 100, 0, 100, 1 },
                                     { "s50", "sale", 50, 0, 50, 2 },
                                     { "c120", "collection", 120, 120, 0, 3 } });
    const std::vector<RemainderCase> cases {
        { "collection covers the older sale",
          twoSales,
          -30,
          { { "s100", "-₺100.00 | Ödendi" },
            { "s50", "-₺50.00 | Kalan Borç: ₺30.00" },
            { "c120", "+₺120.00 | " } } },
        { "the open balance caps the remainder",
          twoSales,
          -10,
          { { "s100", "-₺100.00 | Ödendi" },
            { "s50", "-₺50.00 | Kalan Borç: ₺10.00" },
            { "c120", "+₺120.00 | " } } },
        { "nothing open when the customer owes nothing",
          twoSales,
          0.0,
          { { "s100", "-₺100.00 | Ödendi" },
            { "s50", "-₺50.00 | Ödendi" },
            { "c120", "+₺120.00 | " } } },
        { "part paid at the counter",
          ledgerOf({ { "s", "sale", 100, 40, 60, 1 } }),
          -60,
          { { "s", "-₺100.00 | Kalan Borç: ₺60.00" } } },
        { "a cash sale is paid whatever the balance",
          ledgerOf({ { "cash", "sale", 70, 70, 0, 1 }, { "m", "manual_debt", 20, 0, 20, 2 } }),
          -20,
          { { "cash", "₺70.00 | Peşin Ödendi" }, { "m", "-₺20.00 | Kalan Borç: ₺20.00" } } },
        { "a refund to the account pays debts",
          ledgerOf({ { "s", "sale", 50, 0, 50, 1 }, { "r", "refund", 30, 0, 0, 2 } }),
          -20,
          { { "s", "-₺50.00 | Kalan Borç: ₺20.00" }, { "r", "+₺30.00 | Bakiyeye İade" } } },
        { "a refund paid out in cash pays none",
          ledgerOf({ { "s", "sale", 50, 0, 50, 1 }, { "r", "refund", 30, 30, 0, 2 } }),
          -50,
          { { "s", "-₺50.00 | Kalan Borç: ₺50.00" }, { "r", "₺30.00 | Nakit İade" } } },
        { "a cancellation shows the debt it undid",
          ledgerOf({ { "x", "cancellation", 40, 0, 25, 1 } }),
          -5,
          { { "x", "+₺25.00 | Borç İptal Edildi" } } },
        { "a cancellation without a debt shows its amount",
          ledgerOf({ { "x", "cancellation", 40, 0, 0, 1 } }),
          0,
          { { "x", "+₺40.00 | Borç İptal Edildi" } } },
        // A payment row's debt amount is the account's remaining debt, not a new debt: counting
        // it would leave the paid sale b1 with 5.00 open.
        { "a payment carrying a debt amount is no debt",
          ledgerOf({ { "m", "manual_debt", 10, 0, 10, 1 },
                     { "p", "payment", 30, 30, 5, 2 },
                     { "b1", "sale", 20, 0, 20, 3 },
                     { "b2", "sale", 20, 0, 20, 4 } }),
          -20,
          { { "m", "-₺10.00 | Ödendi" },
            { "p", "+₺30.00 | " },
            { "b1", "-₺20.00 | Ödendi" },
            { "b2", "-₺20.00 | Kalan Borç: ₺20.00" } } },
        { "a manual debt without a debt amount counts its amount",
          ledgerOf({ { "m", "manual_debt", 15, 0, 0, 1 } }),
          -15,
          { { "m", "-₺15.00 | Kalan Borç: ₺15.00" } } },
        { "an unknown type is a debit that owes nothing",
          ledgerOf({ { "a", "adjustment", 12, 0, 0, 1 } }),
          -12,
          { { "a", "-₺12.00 | Ödendi" } } },
        { "within the band the open debt is nothing",
          ledgerOf({ { "s", "sale", 0.5, 0, 0.5, 1 } }),
          -0.009,
          { { "s", "-₺0.50 | Ödendi" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.entries, c.balance), c.expected);
    }
}

TEST(CustomerLedgerModelTest, RemaindersAreKeyedByDebtAndCapped)
{
    const auto entries = ledgerOf({ { "s2", "sale", 50, 0, 50, 2 },
                                    { "c", "collection", 120, 120, 0, 3 },
                                    { "s1", "sale", 100, 0, 100, 1 } });
    const auto remainders = CustomerLedgerModel::openRemainders(entries, -30);
    EXPECT_EQ(remainders.size(), 2);
    EXPECT_DOUBLE_EQ(remainders.value(QStringLiteral("s1")), 0.0);
    EXPECT_DOUBLE_EQ(remainders.value(QStringLiteral("s2")), 30.0);
    EXPECT_TRUE(CustomerLedgerModel::openRemainders(entries, 5).isEmpty());
}

TEST(CustomerLedgerModelTest, StylesFollowTypeAndSource)
{
    struct Case
    {
        Row row;
        const char *icon;
        const char *label;
        LedgerTone tone;
    };
    const std::vector<Case> cases {
        { { "a", "sale", 10, 10, 0.009, 1 }, "cart", "Peşin Satış", LedgerTone::neutral },
        { { "a", "sale", 10, 0, 0.01, 1 }, "cart", "Vadeli Satış", LedgerTone::red },
        { { "a", "manual_debt", 10, 0, 10, 1, "hazelnut_advance" },
          "handshake",
          "Fındık Hasat Avansı",
          LedgerTone::amber },
        { { "a", "manual_debt", 10, 0, 10, 1 }, "add_card", "Elle Eklenen Borç", LedgerTone::red },
        { { "a", "collection", 10, 10, 0, 1, "hazelnut_price_cut" },
          "scale",
          "Fındık Fiyat Kesimi",
          LedgerTone::gold },
        { { "a", "payment", 10, 10, 0, 1 }, "price_check", "Tahsilat", LedgerTone::green },
        { { "a", "collection", 10, 10, 0, 1 }, "price_check", "Tahsilat", LedgerTone::green },
        { { "a", "refund", 10, 0, 0, 1 }, "undo", "İade", LedgerTone::amber },
        { { "a", "cancellation", 10, 0, 0, 1 }, "cancel", "Satış İptali", LedgerTone::grey },
        { { "a", "adjustment", 10, 0, 0, 1 }, "receipt", "adjustment", LedgerTone::grey },
    };
    for (const auto &c : cases) {
        const auto entry = ledgerOf({ c.row }).front();
        SCOPED_TRACE(entry.type + QLatin1Char(' ') + QString::fromLatin1(c.label));
        EXPECT_EQ(
                CustomerLedgerModel::styleOf(entry),
                (LedgerStyle { QString::fromLatin1(c.icon), QString::fromUtf8(c.label), c.tone }));
    }
}

TEST(CustomerLedgerModelTest, KindsSplitSalesAndRefundsAtTheBand)
{
    struct Case
    {
        Row row;
        LedgerEntryKind kind;
    };
    const std::vector<Case> cases {
        { { "a", "sale", 10, 10, 0.009, 1 }, LedgerEntryKind::cashSale },
        { { "a", "sale", 10, 0, 0.0091, 1 }, LedgerEntryKind::debit },
        { { "a", "refund", 10, 0.009, 0, 1 }, LedgerEntryKind::balanceRefund },
        { { "a", "refund", 10, 0.01, 0, 1 }, LedgerEntryKind::cashRefund },
        { { "a", "cancellation", 10, 0, 10, 1 }, LedgerEntryKind::cancellation },
        { { "a", "payment", 10, 10, 3, 1 }, LedgerEntryKind::credit },
        { { "a", "collection", 10, 10, 0, 1 }, LedgerEntryKind::credit },
        { { "a", "manual_debt", 10, 0, 10, 1 }, LedgerEntryKind::debit },
    };
    for (const auto &c : cases) {
        const auto entry = ledgerOf({ c.row }).front();
        SCOPED_TRACE(entry.type + QLatin1Char(' ') + QString::number(entry.paidAmount));
        EXPECT_EQ(CustomerLedgerModel::kindOf(entry), c.kind);
    }
}

TEST(CustomerLedgerModelTest, TitlesAndNotesComeFromTheMetadata)
{
    auto entries = ledgerOf({ { "d", "manual_debt", 10, 0, 10, 1 },
                              { "h", "payment", 10, 10, 0, 2 },
                              { "n", "sale", 10, 0, 10, 3 },
                              { "b", "collection", 10, 10, 0, 4 } });
    entries[0].metadata = Json { { "description", "Kira" }, { "notes", "  ilk ay  " } };
    entries[1].metadata = Json { { "source", "hazelnut_price_cut" } };
    entries[2].metadata = Json { { "notes", "   " }, { "note", " ikinci " } };
    QMap<QString, QString> titles;
    const auto months = CustomerLedgerModel::build(entries, 0);
    for (const auto &row : months.front().rows)
        titles.insert(row.entry.id, row.title + QStringLiteral(" / ") + row.note);
    EXPECT_EQ(titles,
              (QMap<QString, QString> { { "d", "Kira / ilk ay" },
                                        { "h", "Fındık Fiyat Kesimi / " },
                                        { "n", "Vadeli Satış / ikinci" },
                                        { "b", "Tahsilat / " } }));
}

TEST(CustomerLedgerModelTest, MonthsRunNewestFirstWithTurkishCapitals)
{
    QList<FinancialTransactionEntity> entries;
    const auto add = [&](const char *id, QDate day, QTime time = QTime(9, 0)) {
        FinancialTransactionEntity e;
        e.id = QString::fromLatin1(id);
        e.type = QStringLiteral("collection");
        e.createdAt = QDateTime(day, time);
        entries.append(e);
    };
    add("mar-1", QDate(2026, 3, 1));
    add("apr-2", QDate(2026, 4, 20));
    add("mar-2", QDate(2026, 3, 31), QTime(23, 59));
    add("apr-1", QDate(2026, 4, 1), QTime(0, 0));
    add("jun", QDate(2025, 6, 5));
    add("oct", QDate(2025, 10, 5));
    add("jan", QDate(2027, 1, 2));

    QStringList layout;
    for (const auto &month : CustomerLedgerModel::build(entries, 0)) {
        QStringList ids;
        for (const auto &row : month.rows)
            ids << row.entry.id;
        layout << month.heading + QStringLiteral(": ") + ids.join(QLatin1Char(','));
    }
    EXPECT_EQ(layout,
              (QStringList { "OCAK 2027: jan",
                             "NİSAN 2026: apr-2,apr-1",
                             "MART 2026: mar-2,mar-1",
                             "EKİM 2025: oct",
                             "HAZİRAN 2025: jun" }));
    EXPECT_TRUE(CustomerLedgerModel::build({}, -5).isEmpty());

    // A row stamped in UTC takes its place by the moment it was written (06:00Z is 09:00 here).
    entries.clear();
    add("local-0830", QDate(2026, 4, 20), QTime(8, 30));
    add("utc-0600", QDate(2026, 4, 20), QTime(6, 0));
    entries.last().createdAt.setTimeSpec(Qt::UTC);
    add("local-0930", QDate(2026, 4, 20), QTime(9, 30));
    QStringList ids;
    const auto april = CustomerLedgerModel::build(entries, 0);
    for (const auto &row : april.constFirst().rows)
        ids << row.entry.id;
    EXPECT_EQ(ids, (QStringList { "local-0930", "utc-0600", "local-0830" }));
}

TEST(CustomerLedgerModelTest, RowsShowTheirTimeAndItemLines)
{
    const auto months = CustomerLedgerModel::build(ledgerOf({ { "a", "sale", 1, 1, 0, 7 } }), 0);
    EXPECT_EQ(months.front().rows.front().timeText, QStringLiteral("07.03.2026 10:00"));

    struct Case
    {
        Json item;
        const char *name;
        const char *quantity;
    };
    const std::vector<Case> cases {
        { Json { { "name", "Çay" }, { "quantity", 2.0 }, { "unit_price", 1.5 } },
          "• Çay",
          "2 adet x ₺1.50" },
        // A weighed line counts in kilograms with its decimals; one naming no unit is weighed
        // when its quantity has a fraction.
        { Json { { "name", "Kaşar" },
                 { "quantity", 1.75 },
                 { "unit", "kg" },
                 { "unit_price", 120 } },
          "• Kaşar",
          "1,75 kg x ₺120.00" },
        { Json { { "product_name", "Un" }, { "quantity", 2.5 }, { "unit_price", 10 } },
          "• Un",
          "2,5 kg x ₺10.00" },
        { Json { { "name", "Çay" }, { "quantity", 2 }, { "unit", "adet" }, { "unit_price", 1.5 } },
          "• Çay",
          "2 adet x ₺1.50" },
        { Json { { "quantity", 3 } }, "• Ürün", "3 adet x ₺0.00" },
        { Json { { "quantity", nullptr } }, "• Ürün", "0 adet x ₺0.00" },
        { Json { { "quantity", "bir" } }, "• Ürün", "bir adet x ₺0.00" },
        { Json::object(), "• Ürün", "0 adet x ₺0.00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomerLedgerModel::itemName(c.item), QString::fromUtf8(c.name));
        EXPECT_EQ(CustomerLedgerModel::itemQuantityText(c.item), QString::fromUtf8(c.quantity));
    }
}

TEST(CustomerBalanceViewTest, ThresholdsOfTheHeaderCardAndReminder)
{
    using S = CustomerBalanceView::State;
    struct Case
    {
        double balance;
        S header;
        const char *card;
        const char *reminder;
    };
    const std::vector<Case> cases {
        { -0.0095, S::debt, "Bakiye Yok", "Borç Hatırlatması Gönder" },
        { -0.009, S::clear, "Bakiye Yok", "Bakiye Bildirimi Gönder" },
        { 0.0095, S::clear, "Bakiye Yok", "Bakiye Bildirimi Gönder" },
        { 0.01, S::credit, "Alacaklı", "Bakiye Bildirimi Gönder" },
        { -0.01, S::debt, "Borçlu", "Borç Hatırlatması Gönder" },
        { -250.75, S::debt, "Borçlu", "Borç Hatırlatması Gönder" },
        { 12, S::credit, "Alacaklı", "Bakiye Bildirimi Gönder" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.balance);
        EXPECT_EQ(CustomerBalanceView::headerState(c.balance), c.header);
        EXPECT_EQ(CustomerBalanceView::cardSubtitle(c.balance), QString::fromUtf8(c.card));
        EXPECT_EQ(CustomerBalanceView::reminderLabel(c.balance), QString::fromUtf8(c.reminder));
    }
}

TEST(CustomerBalanceViewTest, OnlyASettledBalanceMayBeDeleted)
{
    const QString tail = QStringLiteral(" ₺). Bakiyesi sıfırlanmadan müşteri silinemez.");
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(0.01), std::nullopt);
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(-0.01), std::nullopt);
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(0), std::nullopt);
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(0.011),
              QStringLiteral("Bu müşterinin alacağı bulunmaktadır (0.01") + tail);
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(-0.011),
              QStringLiteral("Bu müşterinin borcu bulunmaktadır (0.01") + tail);
    EXPECT_EQ(CustomerBalanceView::deleteRefusal(-250.75),
              QStringLiteral("Bu müşterinin borcu bulunmaktadır (250.75") + tail);
}

} // namespace
} // namespace korvane::test
