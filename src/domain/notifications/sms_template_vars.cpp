/*
 * Builds the placeholder values for customer messages about sales, debts, collections, orders,
 * hazelnut escrow and price cuts, and balance reminders. Each builder starts a fresh map, lets a
 * shared helper add the customer, business and date, then adds the event's own values as finished
 * text and returns the map. Money, weights and rendiment pass through the formatters here, so
 * templates receive text and never a number. The keys are a contract with the template resolver,
 * which looks tokens up by exact name and can leave a token in the message, braces included, when
 * its key is absent. Builders therefore insert empty strings for some values that an event does
 * not have.
 */
#include "domain/notifications/sms_template_vars.h"

#include "config/id_shortener.h"
#include "platform/clock/clock.h"

#include <cmath>

namespace korvane {
namespace {

// Discounts at or below this count as none, so a residue such as 0.0000001 left by arithmetic on
// doubles does not produce a discount line.
constexpr double kSmsTemplateVarsDiscountEpsilon = 0.001;

// An absent text and a blank one both come out empty, so callers have a single case to test with
// isEmpty().
QString smsTemplateVarsTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The label appears only together with a note: "Acele" between " (Not: " and ")" gives " (Not:
// Acele)", while an empty note gives nothing rather than " (Not: )". Pass the note already
// trimmed, because spaces alone would count as content.
QString smsTemplateVarsWrapped(const QString &note, const QString &before, const QString &after)
{
    return note.isEmpty() ? QString() : before + note + after;
}

// The note lines of orders and sales: WhatsApp "📝 Sipariş Notu", SMS "(Not: …)".
void smsTemplateVarsOrderNote(TemplateVariables &vars, const QString &note)
{
    // The resolver fills {note_line} from this key on WhatsApp and from sms_note_line on SMS, so
    // both must be set. The text brings its own line breaks, which lets a template place the token
    // directly after other text without leaving a gap when there is no note.
    vars.insert(QStringLiteral("note_line"),
                smsTemplateVarsWrapped(note, QStringLiteral("\n\n📝 *Sipariş Notu:*\n_"),
                                       QStringLiteral("_")));
    vars.insert(QStringLiteral("sms_note_line"),
                smsTemplateVarsWrapped(note, QStringLiteral(" (Not: "), QStringLiteral(")")));
}

// Unlike the order variant, this also sets the plain note, so the hazelnut builders need no
// separate insert for it. The note must arrive trimmed.
void smsTemplateVarsHazelnutNote(TemplateVariables &vars, const QString &note)
{
    vars.insert(QStringLiteral("note"), note);
    vars.insert(QStringLiteral("note_line"),
                smsTemplateVarsWrapped(note, QStringLiteral("\n\n📝 *Not:*\n_"),
                                       QStringLiteral("_")));
    vars.insert(QStringLiteral("sms_note_line"),
                smsTemplateVarsWrapped(note, QStringLiteral(" (Not: "), QStringLiteral(")")));
}

void smsTemplateVarsDiscount(TemplateVariables &vars, double discount, const QString &currency)
{
    // Zero, negative and negligible discounts all give false here. The two amounts are inserted
    // regardless, but both lines then stay empty: a discount of 10 ends discount_line in "-10,00
    // ₺", and a discount of 0 leaves it blank while discount reads "0,00 ₺".
    const bool has = discount > kSmsTemplateVarsDiscountEpsilon;
    const QString money = SmsTemplateVars::fmt(discount, currency);
    vars.insert(QStringLiteral("discount"), money);
    vars.insert(QStringLiteral("discount_amount"), money);
    vars.insert(QStringLiteral("has_discount"), has ? QStringLiteral("true") : QStringLiteral("false"));
    vars.insert(QStringLiteral("discount_line"),
                has ? QStringLiteral("\n▫️ *İndirim:* -") + money : QString());
    vars.insert(QStringLiteral("sms_discount_line"),
                has ? QStringLiteral(" (İndirim: -") + money + QLatin1Char(')') : QString());
}

// The resolver answers {items} with whatsapp_items or sms_items according to the channel and uses
// the plain items value only when that key is missing, so the plain value carries the SMS form.
void smsTemplateVarsItems(TemplateVariables &vars, const QStringList &itemLines)
{
    const auto [sms, whatsapp] = SmsTemplateVars::formatItems(itemLines);
    vars.insert(QStringLiteral("items"), sms);
    vars.insert(QStringLiteral("sms_items"), sms);
    vars.insert(QStringLiteral("whatsapp_items"), whatsapp);
}

// The date is read when the map is built, so a message sent later still shows the day its
// variables were made.
void smsTemplateVarsCommon(TemplateVariables &vars, const QString &business, const QString &customer)
{
    vars.insert(QStringLiteral("customer"), customer);
    vars.insert(QStringLiteral("business"), business);
    vars.insert(QStringLiteral("date"), SmsTemplateVars::todayStr());
}

} // namespace

// QString::number ignores the locale and writes no grouping, so the decimal point is the only dot
// to replace: 1234.5 becomes "1234.50", then "1234,50 ₺". The currency is appended after the
// replacement, which keeps a dot inside it intact.
QString SmsTemplateVars::fmt(double amount, const QString &currency)
{
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))
            + QLatin1Char(' ') + currency;
}

QString SmsTemplateVars::fmtKg(double kilograms)
{
    // Wholeness is tested before rounding, so 1234 gives "1.234" but 1234.999 still gets decimals
    // and gives "1.235,00".
    const bool whole = kilograms == std::floor(kilograms);
    const QString plain = QString::number(kilograms, 'f', whole ? 0 : 2);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString integral = point < 0 ? plain : plain.left(point);
    QString sign;
    // The sign is set aside while grouping, otherwise -123 would count as four characters and come
    // out as "-.123".
    if (integral.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        integral.remove(0, 1);
    }
    // Walking from the right keeps the positions still to be visited valid, since each insertion
    // happens behind them. For "1234567" the dots go in at 4 and then at 1, giving "1.234.567";
    // three digits or fewer never enter the loop.
    for (qsizetype at = integral.size() - 3; at > 0; at -= 3)
        integral.insert(at, QLatin1Char('.'));
    return sign + integral + (point < 0 ? QString() : QLatin1Char(',') + plain.mid(point + 1));
}

// Rounds to one decimal before swapping the separator, so 52.46 gives "52,5" and a whole 50 gives
// "50,0".
QString SmsTemplateVars::fmtRendiment(double rendiment)
{
    return QString::number(rendiment, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Both lists keep the order of the input, and an empty input gives two empty strings.
std::pair<QString, QString> SmsTemplateVars::formatItems(const QStringList &itemLines)
{
    QStringList sms;
    QStringList whatsapp;
    for (const QString &line : itemLines) {
        // SMS keeps only what precedes the first spaced em dash, to stay short: "Fındık — 2 kg"
        // becomes "Fındık", while WhatsApp shows the full line behind a bullet. A hyphen or an
        // unspaced dash does not cut, and a line without the separator is kept whole.
        const qsizetype dash = line.indexOf(QStringLiteral(" — "));
        sms << (dash < 0 ? line : line.left(dash)).trimmed();
        whatsapp << QStringLiteral("▫️ ") + line;
    }
    return { sms.join(QStringLiteral(", ")), whatsapp.join(QLatin1Char('\n')) };
}

QString SmsTemplateVars::todayStr()
{
    return Clock::instance().now().toString(QStringLiteral("dd.MM.yyyy"));
}

// The total is the sum after discount, and the subtotal is rebuilt from it: a total of 90 with a
// discount of 10 shows 100,00 as subtotal.
TemplateVariables SmsTemplateVars::forSale(const QString &business,
                                           const QString &currency,
                                           const QString &customerName,
                                           const QStringList &itemLines,
                                           const QString &saleId,
                                           double discount,
                                           double paid,
                                           double total)
{
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("amount"), fmt(total, currency));
    vars.insert(QStringLiteral("subtotal"), fmt(total + discount, currency));
    smsTemplateVarsDiscount(vars, discount, currency);
    // A sale has no note parameter. The empty entries make {note} and {order_note} vanish from the
    // text instead of staying visible as tokens.
    vars.insert(QStringLiteral("note"), QString());
    vars.insert(QStringLiteral("order_note"), QString());
    smsTemplateVarsOrderNote(vars, QString());
    vars.insert(QStringLiteral("paid"), fmt(paid, currency));
    // Clamped so that an overpayment never shows as negative debt: a total of 90 with 100 paid
    // gives 0,00.
    vars.insert(QStringLiteral("debt"), fmt(std::max(0.0, total - paid), currency));
    vars.insert(QStringLiteral("id"), IdShortener::toShortId(saleId));
    smsTemplateVarsItems(vars, itemLines);
    return vars;
}

// The debt value covers this entry alone, while balance describes the customer's whole account, so
// the two can differ in one message.
TemplateVariables SmsTemplateVars::forDebt(const QString &business,
                                           const QString &currency,
                                           const QString &customerName,
                                           const std::optional<QString> &note,
                                           const QString &id,
                                           double balance,
                                           double paid,
                                           double amount,
                                           double discountAmount)
{
    const QString trimmed = smsTemplateVarsTrimmed(note);
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("amount"), fmt(amount, currency));
    vars.insert(QStringLiteral("subtotal"), fmt(amount + discountAmount, currency));
    vars.insert(QStringLiteral("discount"), fmt(discountAmount, currency));
    vars.insert(QStringLiteral("discount_amount"), fmt(discountAmount, currency));
    vars.insert(QStringLiteral("note"), trimmed);
    vars.insert(QStringLiteral("order_note"), trimmed);
    vars.insert(QStringLiteral("description"), trimmed);
    // These lines are built here and not through the order helper because a debt's note carries
    // the label "Açıklama" and sits as a bullet in the WhatsApp text.
    vars.insert(QStringLiteral("note_line"),
                smsTemplateVarsWrapped(trimmed, QStringLiteral("\n▫️ *Açıklama:* "), QString()));
    vars.insert(QStringLiteral("sms_note_line"),
                smsTemplateVarsWrapped(trimmed, QStringLiteral(" (Açıklama: "), QStringLiteral(")")));
    vars.insert(QStringLiteral("paid"), fmt(paid, currency));
    vars.insert(QStringLiteral("debt"), fmt(std::max(0.0, amount - paid), currency));
    // The sign is dropped, so -250 and 250 both read "250,00"; the text alone does not tell which
    // side owes.
    vars.insert(QStringLiteral("balance"), fmt(std::abs(balance), currency));
    vars.insert(QStringLiteral("id"), IdShortener::toShortId(id));
    vars.insert(QStringLiteral("items"), QString());
    return vars;
}

// The collected sum serves as both amount and paid, so templates may use either token.
TemplateVariables SmsTemplateVars::forCollection(const QString &business,
                                                 const QString &currency,
                                                 const QString &customerName,
                                                 const QString &transactionId,
                                                 double amount,
                                                 double remainingDebt)
{
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("amount"), fmt(amount, currency));
    vars.insert(QStringLiteral("paid"), fmt(amount, currency));
    // A remaining debt of zero or below shows as "0,00", never with a minus sign. The literal must
    // keep the same shape as fmt for the two branches to look alike.
    const QString remaining = remainingDebt > 0 ? fmt(remainingDebt, currency)
                                                : QStringLiteral("0,00 ") + currency;
    vars.insert(QStringLiteral("debt"), remaining);
    vars.insert(QStringLiteral("balance"), remaining);
    vars.insert(QStringLiteral("id"), IdShortener::toShortId(transactionId));
    vars.insert(QStringLiteral("items"), QString());
    vars.insert(QStringLiteral("discount"), fmt(0, currency));
    return vars;
}

// The caller supplies the remaining sum and it is not recomputed from total and paid, so these
// three must already agree.
TemplateVariables SmsTemplateVars::forOrder(const QString &business,
                                            const QString &currency,
                                            const QString &customerName,
                                            const QStringList &itemLines,
                                            const std::optional<QString> &note,
                                            const QString &orderId,
                                            double remaining,
                                            double discount,
                                            double paid,
                                            double total,
                                            const std::optional<QString> &paymentMethod,
                                            const std::optional<QString> &paymentStatus)
{
    const QString trimmed = smsTemplateVarsTrimmed(note);
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("amount"), fmt(total, currency));
    vars.insert(QStringLiteral("subtotal"), fmt(total + discount, currency));
    smsTemplateVarsDiscount(vars, discount, currency);
    vars.insert(QStringLiteral("note"), trimmed);
    vars.insert(QStringLiteral("order_note"), trimmed);
    smsTemplateVarsOrderNote(vars, trimmed);
    vars.insert(QStringLiteral("paid"), fmt(paid, currency));
    // Only the displayed figure is clamped; the status below is decided on the unclamped value.
    const QString open = fmt(std::max(0.0, remaining), currency);
    vars.insert(QStringLiteral("debt"), open);
    vars.insert(QStringLiteral("remaining"), open);
    QString status = smsTemplateVarsTrimmed(paymentStatus);
    // A status given by the caller wins, and a blank one is derived. The 0.009 tolerance lies just
    // under the smallest displayed step of 0.01, so rounding residue does not keep an order open.
    // Remaining 0 gives "Ödendi", even with nothing paid; remaining 40 with 60 paid gives "Kısmi
    // Ödeme"; remaining 100 with 0 paid gives "Vadeli".
    if (status.isEmpty()) {
        status = remaining <= 0.009 ? QStringLiteral("Ödendi")
                : paid > 0.009      ? QStringLiteral("Kısmi Ödeme")
                                    : QStringLiteral("Vadeli");
    }
    vars.insert(QStringLiteral("payment_status"), status);
    vars.insert(QStringLiteral("payment_method"), smsTemplateVarsTrimmed(paymentMethod));
    vars.insert(QStringLiteral("payment_status_line"),
                QStringLiteral("\n▫️ *Ödeme Durumu:* ") + status);
    // An empty order id is replaced by "0" before shortening, so the shortener never receives an
    // empty string from here.
    vars.insert(QStringLiteral("id"),
                IdShortener::toShortId(orderId.isEmpty() ? QStringLiteral("0") : orderId));
    smsTemplateVarsItems(vars, itemLines);
    return vars;
}

// No money or item values are set, so a template for these steps that uses {amount} or {items}
// would show those tokens literally.
TemplateVariables SmsTemplateVars::forOrderStep(const QString &business,
                                                const QString &customerName,
                                                const QString &orderNumber,
                                                const std::optional<QString> &note)
{
    const QString trimmed = smsTemplateVarsTrimmed(note);
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("id"),
                IdShortener::toShortId(orderNumber.isEmpty() ? QStringLiteral("0") : orderNumber));
    vars.insert(QStringLiteral("note"), trimmed);
    vars.insert(QStringLiteral("order_note"), trimmed);
    smsTemplateVarsOrderNote(vars, trimmed);
    return vars;
}

// The weights are taken as given: net is not derived from gross and tare here, so the caller must
// pass figures that fit together.
TemplateVariables SmsTemplateVars::forHazelnutEscrow(const QString &business,
                                                     const QString &customerName,
                                                     const std::optional<QString> &note,
                                                     const QString &receiptNo,
                                                     int sackCount,
                                                     const QString &warehouseName,
                                                     double grossKg,
                                                     double netKg,
                                                     double rendiment,
                                                     double tareKg,
                                                     double totalEscrowKg)
{
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("receipt_no"), receiptNo);
    // The receipt number goes in unshortened under both keys, unlike the ids of sales and orders.
    vars.insert(QStringLiteral("id"), receiptNo);
    vars.insert(QStringLiteral("sacks"), QString::number(sackCount));
    vars.insert(QStringLiteral("sack_count"), QString::number(sackCount));
    vars.insert(QStringLiteral("gross_kg"), fmtKg(grossKg));
    vars.insert(QStringLiteral("tare_kg"), fmtKg(tareKg));
    vars.insert(QStringLiteral("net_kg"), fmtKg(netKg));
    vars.insert(QStringLiteral("rendiment"), fmtRendiment(rendiment));
    vars.insert(QStringLiteral("total_escrow_kg"), fmtKg(totalEscrowKg));
    // The same total is offered under a second key, so {remaining_kg} works in both hazelnut
    // events.
    vars.insert(QStringLiteral("remaining_kg"), fmtKg(totalEscrowKg));
    vars.insert(QStringLiteral("warehouse"), warehouseName);
    smsTemplateVarsHazelnutNote(vars, smsTemplateVarsTrimmed(note));
    return vars;
}

TemplateVariables SmsTemplateVars::forHazelnutPriceCut(const QString &business,
                                                       const QString &currency,
                                                       const QString &customerName,
                                                       const std::optional<QString> &note,
                                                       const QString &settlementType,
                                                       double basePrice,
                                                       double cutKg,
                                                       double effectivePrice,
                                                       double remainingEscrowKg,
                                                       double rendiment,
                                                       double totalAmount)
{
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("cut_kg"), fmtKg(cutKg));
    vars.insert(QStringLiteral("amount_kg"), fmtKg(cutKg));
    vars.insert(QStringLiteral("rendiment"), fmtRendiment(rendiment));
    vars.insert(QStringLiteral("base_price"), fmt(basePrice, currency));
    vars.insert(QStringLiteral("effective_price"), fmt(effectivePrice, currency));
    vars.insert(QStringLiteral("total_amount"), fmt(totalAmount, currency));
    vars.insert(QStringLiteral("amount"), fmt(totalAmount, currency));
    // Starting from the raw code means an unknown settlement type reaches the customer unchanged
    // instead of disappearing. The comparison is case-sensitive, so "cash_paid" would pass through
    // as it is. A new code needs its own branch to get a readable text.
    QString settlement = settlementType;
    if (settlementType == QLatin1String("CASH_PAID"))
        settlement = QStringLiteral("Kasadan Nakit Ödendi");
    else if (settlementType == QLatin1String("OFFSET_DEBT"))
        settlement = QStringLiteral("Borca Mahsup Edildi");
    else if (settlementType == QLatin1String("ACCOUNT_CREDIT"))
        settlement = QStringLiteral("Cari Hesaba Alacak Kaydedildi");
    vars.insert(QStringLiteral("settlement_type"), settlement);
    vars.insert(QStringLiteral("remaining_escrow_kg"), fmtKg(remainingEscrowKg));
    vars.insert(QStringLiteral("remaining_kg"), fmtKg(remainingEscrowKg));
    smsTemplateVarsHazelnutNote(vars, smsTemplateVarsTrimmed(note));
    return vars;
}

// One figure fills balance, debt and amount. It is the size of the balance without its sign, so
// this event suits only callers that have already decided a reminder is due.
TemplateVariables SmsTemplateVars::forBalanceReminder(const QString &business,
                                                      const QString &currency,
                                                      const QString &customerName,
                                                      double balance)
{
    const QString money = fmt(std::abs(balance), currency);
    TemplateVariables vars;
    smsTemplateVarsCommon(vars, business, customerName);
    vars.insert(QStringLiteral("balance"), money);
    vars.insert(QStringLiteral("debt"), money);
    vars.insert(QStringLiteral("amount"), money);
    vars.insert(QStringLiteral("items"), QString());
    vars.insert(QStringLiteral("discount"), fmt(0, currency));
    vars.insert(QStringLiteral("discount_amount"), fmt(0, currency));
    vars.insert(QStringLiteral("discount_line"), QString());
    vars.insert(QStringLiteral("note"), QString());
    vars.insert(QStringLiteral("order_note"), QString());
    vars.insert(QStringLiteral("note_line"), QString());
    return vars;
}

} // namespace korvane
