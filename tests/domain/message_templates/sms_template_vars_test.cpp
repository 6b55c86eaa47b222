/*
 * Checks the variables that fill message templates, from the number, date and item formats up to
 * the sets for a sale, debt, collection, reminder, order or hazelnut message. The builders take
 * plain values and return a map of ready text, so the tests compare the text itself, Turkish
 * wording and line breaks included. Where SMS and WhatsApp need different forms, the map holds
 * both under separate names. The fixture puts a fixed clock in place for each test, because
 * today's date goes into the result.
 */
#include "domain/notifications/sms_template_vars.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const QString kLira = QStringLiteral("₺");

class SmsTemplateVarsTest : public ::testing::Test
{
protected:
    // Half an hour before midnight in local time: in a zone well behind UTC the UTC date is
    // already 6 March, so the expected 05.03.2025 also holds todayStr to the local date.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2025, 3, 5), QTime(23, 30)));
    // Must stay below clock, which it is built from, since members are built in the order
    // declared.
    ScopedClock scopedClock { clock };
};

TEST_F(SmsTemplateVarsTest, Formats)
{
    const std::pair<double, const char *> money[] = {
        { 1234.5, "1234,50 ₺" }, { 1234567.891, "1234567,89 ₺" }, { 0, "0,00 ₺" }, { -12.3, "-12,30 ₺" },
    };
    for (const auto &[amount, text] : money)
        EXPECT_EQ(SmsTemplateVars::fmt(amount, kLira), QString::fromUtf8(text)) << amount;
    // Whole weights have no decimals, others have two. Which it is gets settled before rounding:
    // 999.999 isn't whole, so it prints as 1.000,00 and not 1.000. The money cases above have no
    // dots between thousands.
    const std::pair<double, const char *> kilograms[] = {
        { 0, "0" },          { 999, "999" },     { 1000, "1.000" },          { 1234, "1.234" },
        { 1234.5, "1.234,50" }, { 999.999, "1.000,00" }, { 1234567.25, "1.234.567,25" },
        { 0.5, "0,50" },
    };
    for (const auto &[weight, text] : kilograms)
        EXPECT_EQ(SmsTemplateVars::fmtKg(weight), QString::fromUtf8(text)) << weight;
    EXPECT_EQ(SmsTemplateVars::fmtRendiment(52.5), QStringLiteral("52,5"));
    EXPECT_EQ(SmsTemplateVars::fmtRendiment(50), QStringLiteral("50,0"));
    EXPECT_EQ(SmsTemplateVars::todayStr(), QStringLiteral("05.03.2025"));

    // The SMS form cuts each item at the dash, trims it and joins the items with commas. The
    // WhatsApp form keeps the item as given, so the leading space of the second one shows as two
    // spaces after the bullet.
    const auto [sms, whatsapp] = SmsTemplateVars::formatItems(
            { QStringLiteral("2 x Ekmek — 20,00 ₺"), QStringLiteral(" 1 x Süt  — 35,50 ₺"),
              QStringLiteral("3 x Elma") });
    EXPECT_EQ(sms, QStringLiteral("2 x Ekmek, 1 x Süt, 3 x Elma"));
    EXPECT_EQ(whatsapp, QStringLiteral("▫️ 2 x Ekmek — 20,00 ₺\n▫️  1 x Süt  — 35,50 ₺\n▫️ 3 x Elma"));
    EXPECT_EQ(SmsTemplateVars::formatItems({}), std::make_pair(QString(), QString()));
}

TEST_F(SmsTemplateVarsTest, SaleAndItsDebt)
{
    // The last three numbers are discount 10, paid 40 and total 100. The total already has the
    // discount taken off, so subtotal is 100 + 10 = 110 and debt is 100 - 40 = 60. The id becomes
    // S- and its last six characters in capitals.
    const TemplateVariables sale = SmsTemplateVars::forSale(
            QStringLiteral("Dükkan"), kLira, QStringLiteral("Ali"), { QStringLiteral("1 x Çay — 100,00 ₺") },
            QStringLiteral("sale-1234567890ab"), 10, 40, 100);
    const TemplateVariables expected {
        { "customer", "Ali" },
        { "amount", "100,00 ₺" },
        { "subtotal", "110,00 ₺" },
        { "discount", "10,00 ₺" },
        { "discount_amount", "10,00 ₺" },
        { "has_discount", "true" },
        { "discount_line", "\n▫️ *İndirim:* -10,00 ₺" },
        { "sms_discount_line", " (İndirim: -10,00 ₺)" },
        { "note", "" },
        { "order_note", "" },
        { "note_line", "" },
        { "sms_note_line", "" },
        { "paid", "40,00 ₺" },
        { "debt", "60,00 ₺" },
        { "id", "S-7890AB" },
        { "business", "Dükkan" },
        { "date", "05.03.2025" },
        { "items", "1 x Çay" },
        { "sms_items", "1 x Çay" },
        { "whatsapp_items", "▫️ 1 x Çay — 100,00 ₺" },
    };
    // The whole map is compared, so an added or missing variable fails here as well as a wrong
    // value.
    EXPECT_EQ(sale, expected);

    // A discount of 0.001 is too small to count as one, and 200 paid on 100 gives a debt of zero,
    // not -100.
    const TemplateVariables small = SmsTemplateVars::forSale(QStringLiteral("D"), kLira, QStringLiteral("A"),
                                                             {}, QStringLiteral("5"), 0.001, 200, 100);
    EXPECT_EQ(small.value("has_discount"), QStringLiteral("false"));
    EXPECT_EQ(small.value("discount_line"), QString());
    EXPECT_EQ(small.value("sms_discount_line"), QString());
    EXPECT_EQ(small.value("debt"), QStringLiteral("0,00 ₺"));

    // The balance of -250 is shown without its sign. Subtotal is 50 + 5 = 55, but the discount of
    // 5 brings no has_discount or discount_line, unlike in a sale.
    const TemplateVariables debt
            = SmsTemplateVars::forDebt(QStringLiteral("Dükkan"), kLira, QStringLiteral("Ali"), std::nullopt,
                                       QStringLiteral("sale-1234567890ab"), -250, 0, 50, 5);
    EXPECT_EQ(debt.value("debt"), QStringLiteral("50,00 ₺"));
    EXPECT_EQ(debt.value("balance"), QStringLiteral("250,00 ₺"));
    EXPECT_EQ(debt.value("subtotal"), QStringLiteral("55,00 ₺"));
    EXPECT_EQ(debt.value("items"), QString());
    EXPECT_FALSE(debt.contains("has_discount"));
    EXPECT_FALSE(debt.contains("discount_line"));
    const TemplateVariables noted = SmsTemplateVars::forDebt(
            QStringLiteral("D"), kLira, QStringLiteral("A"), QStringLiteral("  veresiye  "), QStringLiteral("t"),
            10, 0, 10);
    EXPECT_EQ(noted.value("note_line"), QStringLiteral("\n▫️ *Açıklama:* veresiye"));
    EXPECT_EQ(noted.value("sms_note_line"), QStringLiteral(" (Açıklama: veresiye)"));
    EXPECT_EQ(noted.value("description"), QStringLiteral("veresiye"));
}

TEST_F(SmsTemplateVarsTest, CollectionAndReminder)
{
    const TemplateVariables cleared = SmsTemplateVars::forCollection(
            QStringLiteral("D"), QStringLiteral("TL"), QStringLiteral("A"), QStringLiteral("trans-abcdef123456"), 75, 0);
    EXPECT_EQ(cleared.value("debt"), QStringLiteral("0,00 TL"));
    EXPECT_EQ(cleared.value("balance"), QStringLiteral("0,00 TL"));
    EXPECT_EQ(cleared.value("paid"), QStringLiteral("75,00 TL"));
    EXPECT_EQ(cleared.value("discount"), QStringLiteral("0,00 TL"));
    EXPECT_EQ(cleared.value("id"), QStringLiteral("T-123456"));
    EXPECT_EQ(SmsTemplateVars::forCollection(QStringLiteral("D"), kLira, QStringLiteral("A"), QStringLiteral("x"), 5, 12.5)
                      .value("debt"),
              QStringLiteral("12,50 ₺"));
    const TemplateVariables reminder
            = SmsTemplateVars::forBalanceReminder(QStringLiteral("D"), kLira, QStringLiteral("A"), -250);
    for (const char *key : { "balance", "debt", "amount" })
        EXPECT_EQ(reminder.value(key), QStringLiteral("250,00 ₺")) << key;
    EXPECT_EQ(reminder.size(), 13);
}

TEST_F(SmsTemplateVarsTest, OrderPaymentStatus)
{
    struct Case
    {
        double remaining;
        double paid;
        // No value and a blank one both mean that the status is worked out from the amounts; other
        // text is trimmed and used as the status.
        std::optional<QString> given;
        const char *status;
    };
    // With 0.005 left the order counts as paid. With 20 left it is "Vadeli" when nothing was paid
    // and "Kısmi Ödeme" when 5 was.
    const Case cases[] = {
        { 0.005, 100, std::nullopt, "Ödendi" },  { 20, 0, std::nullopt, "Vadeli" },
        { 20, 5, std::nullopt, "Kısmi Ödeme" },  { 20, 5, QStringLiteral("  "), "Kısmi Ödeme" },
        { 20, 5, QStringLiteral(" Kapıda "), "Kapıda" },
    };
    for (const Case &c : cases) {
        const TemplateVariables vars = SmsTemplateVars::forOrder(
                QStringLiteral("D"), kLira, QStringLiteral("A"), {}, QStringLiteral(" not "), QString(),
                c.remaining, 0, c.paid, 100, std::nullopt, c.given);
        EXPECT_EQ(vars.value("payment_status"), QString::fromUtf8(c.status)) << c.remaining << c.paid;
        EXPECT_EQ(vars.value("payment_status_line"),
                  QStringLiteral("\n▫️ *Ödeme Durumu:* ") + QString::fromUtf8(c.status));
        // The order id passed in is empty, and the message then shows 0.
        EXPECT_EQ(vars.value("id"), QStringLiteral("0"));
        EXPECT_EQ(vars.value("note_line"), QStringLiteral("\n\n📝 *Sipariş Notu:*\n_not_"));
        EXPECT_EQ(vars.value("sms_note_line"), QStringLiteral(" (Not: not)"));
    }
    const TemplateVariables step = SmsTemplateVars::forOrderStep(QStringLiteral("D"), QStringLiteral("A"),
                                                                 QStringLiteral("SP-000123"), std::nullopt);
    EXPECT_EQ(step.value("id"), QStringLiteral("SP-000123"));
    EXPECT_EQ(step.value("note_line"), QString());
    EXPECT_EQ(step.size(), 8);
}

TEST_F(SmsTemplateVarsTest, Hazelnut)
{
    // Gross 1234.5 less net 1222.5 is the 12 expected as tare.
    const TemplateVariables escrow = SmsTemplateVars::forHazelnutEscrow(
            QStringLiteral("D"), QStringLiteral("A"), QStringLiteral(" kuru "), QStringLiteral("EF-7"), 12,
            QStringLiteral("Ana Depo"), 1234.5, 1222.5, 52.5, 12, 2000);
    EXPECT_EQ(escrow.value("gross_kg"), QStringLiteral("1.234,50"));
    EXPECT_EQ(escrow.value("tare_kg"), QStringLiteral("12"));
    EXPECT_EQ(escrow.value("rendiment"), QStringLiteral("52,5"));
    EXPECT_EQ(escrow.value("total_escrow_kg"), QStringLiteral("2.000"));
    EXPECT_EQ(escrow.value("sack_count"), QStringLiteral("12"));
    EXPECT_EQ(escrow.value("id"), QStringLiteral("EF-7"));
    EXPECT_EQ(escrow.value("note_line"), QStringLiteral("\n\n📝 *Not:*\n_kuru_"));

    // The first three codes have wording of their own; one without it, like BARTER, is passed on
    // as it stands.
    const std::pair<const char *, const char *> settlements[] = {
        { "CASH_PAID", "Kasadan Nakit Ödendi" },
        { "OFFSET_DEBT", "Borca Mahsup Edildi" },
        { "ACCOUNT_CREDIT", "Cari Hesaba Alacak Kaydedildi" },
        { "BARTER", "BARTER" },
    };
    for (const auto &[type, text] : settlements) {
        // The total is handed in already worked out: 500 * 61.25 = 30625.
        const TemplateVariables cut = SmsTemplateVars::forHazelnutPriceCut(
                QStringLiteral("D"), kLira, QStringLiteral("A"), std::nullopt, QString::fromUtf8(type), 60, 500,
                61.25, 1500, 52.5, 30625);
        EXPECT_EQ(cut.value("settlement_type"), QString::fromUtf8(text));
        EXPECT_EQ(cut.value("total_amount"), QStringLiteral("30625,00 ₺"));
        EXPECT_EQ(cut.value("remaining_kg"), QStringLiteral("1.500"));
        EXPECT_EQ(cut.value("sms_note_line"), QString());
    }
}

} // namespace
} // namespace korvane
