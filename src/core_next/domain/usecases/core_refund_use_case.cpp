/*
 * Takes goods of a stored sale back, or quotes such a return without writing. Both paths load the
 * sale with its discount spread over the lines, add up the refunds already recorded under its
 * "REF-" receipt, and read how the sale was paid. From these a plan of quantities and cents is
 * made. Execution first answers a repeated idempotency key from the stored refund, then picks the
 * cash or account side, and writes the refund sale, its items, stock movements, money records and
 * one sync event through a single transaction executor. Later refunds of the sale depend on the
 * rows written here, so the signs and receipt numbers of writer and reader must stay in step.
 */
#include "core_next/domain/usecases/core_refund_use_case.h"

#include "core_next/domain/services/ledger_service.h"
#include "core_next/domain/usecases/core_stock_movement.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "domain/utils/refund_amount.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/logging/log_categories.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace korvane::core_next {
namespace {

struct RefundSoldLine
{
    SaleOrderItemEntity item;
};

struct RefundPlannedLine
{
    // Index into `RefundSoldSale::lines`, not a database id; the plan holds good only beside the
    // sale it was made from.
    int line = 0;
    qint64 quantity = 0;
    // Stays 0 until the pricing pass at the end of `refundPlanOf`, because the price depends on
    // the lines planned before it.
    qint64 amount = 0;
};

// Totals of the refunds already recorded for one sale, with money kept as positive cents although
// the refund headers and payment rows written here hold negatives. A product that was never
// returned has no entry, and `value()` then reads as 0.
struct RefundEarlier
{
    QStringList ids;
    qint64 totalSum = 0;
    qint64 cashBack = 0;
    qint64 credited = 0;
    QHash<QString, qint64> quantityByProduct;
    QHash<QString, qint64> amountByProduct;
};

// Two spellings of the payment type count as one: `execute` writes "on_account", while rows may
// also carry "onAccount". Dropping either would leave that money out of the account totals.
bool refundIsOnAccount(const QString &type)
{
    return type == QLatin1String("onAccount") || type == QLatin1String("on_account");
}

// A refund of `base` is "REF-" + its receipt, then "-2", "-3"...: exactly those, so another
// sale's receipt that merely starts alike ("R10" beside "R1") is never counted.
bool refundIsNumberOf(const QString &receipt, const QString &base)
{
    if (receipt == base)
        return true;
    if (!receipt.startsWith(base + QLatin1Char('-')))
        return false;
    // The hyphen is skipped by the extra 1: for base "REF-R1", the receipt "REF-R1-2" leaves "2"
    // and counts, while "REF-R1-A" leaves "A" and does not. A bare trailing hyphen is refused by
    // the empty check, since `all_of` is true for an empty range.
    const QStringView suffix = QStringView(receipt).mid(base.size() + 1);
    return !suffix.isEmpty()
            && std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isDigit(); });
}

// Reads payments, headers and items of the sale's refunds in three passes over the same receipt
// range. `skipId` leaves one refund out, which lets the retry check see the sale as it stood
// before the stored refund.
RefundEarlier refundReadEarlier(DbExecutor &tx, const QString &receiptBase, const QString &skipId)
{
    RefundEarlier earlier;
    // One range on the receipt index holds the base and every "-n"; the rest is filtered here.
    const QString range = QStringLiteral("s.receipt_no >= ? AND s.receipt_no < ? AND s.status = 'REFUND'");
    // '.' is the character right after '-' in ASCII, so the half-open range from "REF-R1" to
    // "REF-R1." takes in "REF-R1-2" and "REF-R1-10" but not "REF-R10".
    const SqlArgs bounds { receiptBase, QString(receiptBase + QLatin1Char('.')) };
    const auto counted = [&](const Json &row) {
        const QString id = rows::requiredText(row, "id");
        return id != skipId && refundIsNumberOf(rows::requiredText(row, "receipt_no"), receiptBase);
    };
    // Ids of refunds that have payment rows. The payment pass has to run before the header pass,
    // which consults this set so that the same money is not counted from both places.
    QSet<QString> paidBack;
    for (const Json &payment : tx.rawQuery(QStringLiteral("SELECT s.id, s.receipt_no, p.payment_type, "
                                                          "p.amount_cents FROM sales s JOIN "
                                                          "sale_payments p ON p.sale_id = s.id WHERE ")
                                                   + range,
                                           bounds)) {
        if (!counted(payment))
            continue;
        // Marked whatever the payment type is, so a refund with rows of another type adds nothing
        // to cash or account and does not fall back to its header either.
        paidBack.insert(rows::requiredText(payment, "id"));
        const QString type = rows::requiredText(payment, "payment_type");
        const qint64 amount = std::llabs(rows::requiredNumber(payment, "amount_cents"));
        if (type == QLatin1String("cash"))
            earlier.cashBack += amount;
        else if (refundIsOnAccount(type))
            earlier.credited += amount;
    }
    for (const Json &row : tx.rawQuery(QStringLiteral("SELECT s.id, s.receipt_no, s.total_cents, "
                                                      "s.paid_cents, s.debt_cents FROM sales s WHERE ")
                                               + range,
                                       bounds)) {
        if (!counted(row))
            continue;
        const QString id = rows::requiredText(row, "id");
        earlier.ids << id;
        earlier.totalSum += std::llabs(rows::requiredNumber(row, "total_cents"));
        // A refund without payment rows is taken from its header: `paid_cents` as cash and
        // `debt_cents` as account money, with a null debt read as 0.
        if (!paidBack.contains(id)) {
            earlier.cashBack += std::llabs(rows::requiredNumber(row, "paid_cents"));
            earlier.credited += std::llabs(rows::optionalNumber(row, "debt_cents").value_or(0));
        }
    }
    for (const Json &item : tx.rawQuery(QStringLiteral("SELECT s.id, s.receipt_no, i.product_id, "
                                                       "i.quantity, i.total_cents FROM sales s JOIN "
                                                       "sale_items i ON i.sale_id = s.id WHERE ")
                                                + range,
                                        bounds)) {
        if (!counted(item))
            continue;
        const QString product = rows::requiredText(item, "product_id");
        // Added as stored, without the absolute value used for cents. Refund items must therefore
        // keep a positive quantity, as `execute` writes them; a negative one would raise what may
        // still be returned.
        earlier.quantityByProduct[product] += rows::requiredNumber(item, "quantity");
        earlier.amountByProduct[product] += std::llabs(rows::requiredNumber(item, "total_cents"));
    }
    return earlier;
}

QString refundConflictOfItems(const QString &key)
{
    return QStringLiteral("İdempotency Çakışması: \"") + key
            + QStringLiteral("\" anahtarı daha önce farklı kalem, miktar, tutar veya ödeme dağılımı "
                             "içeren bir iade ile kullanılmıştır.");
}

// The stored sale a refund is taken from, its lines with their net shares, by product.
struct RefundSoldSale
{
    Json sale;
    QString receiptBase;
    QList<RefundSoldLine> lines;
    // Sale item id to index in `lines`.
    QHash<QString, int> lineById;
    // The line that stands for a product when a request gives no known sale item id. Being the
    // last one stored, it supplies the name, barcode and unit price of such a return.
    QHash<QString, int> lastLineOfProduct;
    QHash<QString, qint64> soldOfProduct;
    QHash<QString, qint64> netOfProduct;
    // Each product once, in the order of its first line, so that a refund of everything plans its
    // lines in a stable order; the hashes give no such order.
    QStringList products;

    // A known sale item id wins, then the product's last line; a product that is not on the sale
    // gives no line.
    std::optional<int> lineOf(const RefundItemRequest &item) const
    {
        if (item.saleItemId && lineById.contains(*item.saleItemId))
            return lineById.value(*item.saleItemId);
        if (lastLineOfProduct.contains(item.productId))
            return lastLineOfProduct.value(item.productId);
        return std::nullopt;
    }
};

// Loads the sale and its lines and builds the lookup tables in one pass. A missing sale or a sale
// without items throws, so callers have at least one line and one product to work with.
RefundSoldSale refundReadSale(DbExecutor &tx, const QString &saleId)
{
    RefundSoldSale sold;
    const Rows saleRows = tx.query(QStringLiteral("sales"),
                                   { {}, QStringLiteral("id = ?"), { saleId }, {}, 1, std::nullopt });
    if (saleRows.empty())
        throw StateError(QStringLiteral("İade edilecek orijinal satış bulunamadı (ID: ") + saleId
                         + QStringLiteral(")."));
    sold.sale = saleRows.front();
    sold.receiptBase = QStringLiteral("REF-") + rows::requiredText(sold.sale, "receipt_no");
    const Rows itemRows = tx.query(QStringLiteral("sale_items"),
                                   { {}, QStringLiteral("sale_id = ?"), { saleId }, {}, std::nullopt,
                                     std::nullopt });
    if (itemRows.empty())
        throw StateError(QStringLiteral("Orijinal satışa ait kalem kaydı bulunamadı."));

    // Filled in step with `sold.lines`, since the net amounts are matched to the lines by position
    // below.
    QList<qint64> lineTotals;
    for (const Json &row : itemRows) {
        sold.lines << RefundSoldLine { SaleOrderItemEntity::fromMap(row) };
        lineTotals << sold.lines.back().item.lineTotal.value();
    }
    // The general discount is spread over the lines, so returned goods pay back what was paid
    // for them and the whole sale can be returned.
    const QList<qint64> net = RefundAmount::netLineCents(
            lineTotals, rows::optionalNumber(sold.sale, "discount_cents").value_or(0));
    for (int i = 0; i < sold.lines.size(); ++i) {
        const SaleOrderItemEntity &item = sold.lines[i].item;
        sold.lineById.insert(item.id, i);
        sold.lastLineOfProduct.insert(item.productId, i);
        // Must be tested before the next statement, whose `operator[]` creates the key; the other
        // way round `products` would stay empty.
        if (!sold.soldOfProduct.contains(item.productId))
            sold.products << item.productId;
        sold.soldOfProduct[item.productId] += item.quantity;
        sold.netOfProduct[item.productId] += net[i];
    }
    return sold;
}

struct RefundPlan
{
    QList<RefundPlannedLine> lines;
    qint64 amount = 0;
};

// The lines and amount of a refund of what `request` names (empty: everything that remains);
// throws the refusals of quantities the sale does not hold.
RefundPlan refundPlanOf(const RefundSoldSale &sold, const RefundEarlier &earlier,
                        const RefundRequest &request)
{
    RefundPlan result;
    QList<RefundPlannedLine> &plan = result.lines;
    QHash<QString, qint64> requestedOfProduct;
    QHash<int, qint64> requestedOfLine;
    if (!request.items.isEmpty()) {
        for (const RefundItemRequest &item : request.items) {
            if (!sold.soldOfProduct.contains(item.productId))
                throw ArgumentError(QStringLiteral("İade edilmek istenen ürün orijinal satışta yok (ID: ")
                                    + item.productId + QStringLiteral(")."));
            if (item.quantity < 1)
                throw ArgumentError(QStringLiteral("İade miktarı pozitif olmalıdır."));
            // The optional has a value here: `soldOfProduct` and `lastLineOfProduct` are filled
            // together, and the product was found in the first of them above. Moving that check
            // below this line would dereference an empty optional.
            const int line = *sold.lineOf(item);
            // Items of one product, or of one line, are checked together: each alone could fit
            // what remains while their sum does not.
            qint64 remaining = sold.soldOfProduct.value(item.productId)
                    - earlier.quantityByProduct.value(item.productId)
                    - requestedOfProduct.value(item.productId);
            // An item that names its sale line is also held to that line's own quantity. Earlier
            // refunds are known by product only, so they count in the product limit and not in
            // this one.
            if (item.saleItemId && sold.lineById.contains(*item.saleItemId))
                remaining = std::min(remaining,
                                     sold.lines[line].item.quantity - requestedOfLine.value(line));
            if (item.quantity > remaining)
                throw StateError(QStringLiteral("İade miktarı (%1), kalan iade edilebilir miktarı "
                                                "(%2) aşamaz.")
                                         .arg(item.quantity)
                                         .arg(std::max<qint64>(remaining, 0)));
            requestedOfProduct[item.productId] += item.quantity;
            requestedOfLine[line] += item.quantity;
            plan << RefundPlannedLine { line, item.quantity, 0 };
        }
    } else {
        // Without named items each product is returned once with its whole remainder, however many
        // sale lines it had. One product with nothing left refuses the entire request instead of
        // being passed over.
        for (const QString &product : sold.products) {
            const int line = sold.lastLineOfProduct.value(product);
            const qint64 remaining
                    = sold.soldOfProduct.value(product) - earlier.quantityByProduct.value(product);
            if (remaining < 1)
                throw StateError(QStringLiteral("Ürün (") + sold.lines[line].item.productName
                                 + QStringLiteral(") daha önce tamamen iade edilmiş."));
            requestedOfProduct[product] = remaining;
            plan << RefundPlannedLine { line, remaining, 0 };
        }
    }

    // A refund here names the product, not the sale line it came from, so the goods of one
    // product on the sale are priced together, by the rule a legacy refund prices its line with:
    // each return pays the product's share of all returned so far less what earlier returns
    // paid, so the refunds of a product add up to exactly what it cost.
    QHash<QString, RefundAmount::Returned> returned;
    for (RefundPlannedLine &planned : plan) {
        const QString &product = sold.lines[planned.line].item.productId;
        // Seeded from the earlier refunds once per product. Later plan lines of the same product
        // go on from the running totals, so seeding again would price them as if the lines before
        // had not been returned.
        if (!returned.contains(product))
            returned.insert(product,
                            { double(earlier.quantityByProduct.value(product)),
                              earlier.amountByProduct.value(product) });
        RefundAmount::Returned &before = returned[product];
        // Example: 4 pieces cost 1000 net and 1 came back earlier for 250. Returning 2 more makes
        // 3 of 4, a share of 750, less the 250 paid, so this line pays 500.
        planned.amount = RefundAmount::lineCents(sold.netOfProduct.value(product),
                                                 double(sold.soldOfProduct.value(product)),
                                                 before,
                                                 double(planned.quantity));
        // `before` refers to the entry in `returned`, so these sums are what the next line of the
        // same product is priced against.
        before.quantity += double(planned.quantity);
        before.cents += planned.amount;
    }
    for (const RefundPlannedLine &planned : plan)
        result.amount += planned.amount;
    return result;
}

// What the sale took in cash, on account and by card.
struct RefundChannels
{
    qint64 cash = 0;
    qint64 account = 0;
    qint64 card = 0;
};

// Adds up the sale's positive payment rows by channel; types other than cash, account and
// "creditCard" go into no total.
RefundChannels refundChannelsOf(DbExecutor &tx, const QString &saleId, const Json &sale)
{
    RefundChannels paid;
    const Rows payments = tx.query(QStringLiteral("sale_payments"),
                                   { {}, QStringLiteral("sale_id = ? AND amount_cents > 0"),
                                     { saleId }, {}, std::nullopt, std::nullopt });
    for (const Json &payment : payments) {
        const QString type = rows::requiredText(payment, "payment_type");
        const qint64 value = rows::requiredNumber(payment, "amount_cents");
        if (type == QLatin1String("cash"))
            paid.cash += value;
        else if (refundIsOnAccount(type))
            paid.account += value;
        else if (type == QLatin1String("creditCard"))
            paid.card += value;
    }
    // The header stands in only when there is no positive payment row at all, with the paid part
    // read as cash and the debt as account money.
    if (payments.empty()) {
        paid.cash = rows::requiredNumber(sale, "paid_cents");
        paid.account = rows::optionalNumber(sale, "debt_cents").value_or(0);
    }
    return paid;
}

// What a cash refund of the sale may still pay out: its cash, and its card money when a card
// sale may be paid back from the drawer, less the cash paid back before.
qint64 refundCashLeft(const RefundChannels &paid, const RefundEarlier &earlier, bool cardToo)
{
    return std::max<qint64>(paid.cash + (cardToo ? paid.card : 0) - earlier.cashBack, 0);
}

QString refundCashCapMessage(qint64 amount, qint64 remaining)
{
    return QStringLiteral("İade edilecek nakit tutarı (%1 kuruş), orijinal satışta kalan iade "
                          "edilebilir nakit tutarını (%2 kuruş) aşamaz.")
            .arg(amount)
            .arg(remaining);
}

// Split of the refund in positive cents. `refundMoneyOf` puts the full amount in one field and 0
// in the other, and the sync payload in `execute` relies on this when it names a single method.
struct RefundMoney
{
    qint64 cashBack = 0;
    qint64 credited = 0;
};

// Where `amount` goes back: where the user chose, within what the sale took in cash and only
// to a customer's account; without a choice, the one channel the sale was paid in.
RefundMoney refundMoneyOf(const RefundRequest &request,
                          const RefundChannels &paid,
                          const RefundEarlier &earlier,
                          qint64 amount,
                          const QString &customerId)
{
    // Comes first because the last branch treats whatever is left over as an account sale; without
    // this check a sale with no known payment would end there with a misleading message.
    if (paid.cash == 0 && paid.account == 0 && paid.card == 0)
        throw StateError(QStringLiteral("Orijinal satışta geçerli bir ödeme kaydı bulunamadı."));
    if (request.method == RefundMethod::cash) {
        const qint64 remaining = refundCashLeft(paid, earlier, request.allowCashRefundForCardSale);
        if (amount > remaining)
            throw StateError(refundCashCapMessage(amount, remaining));
        return { amount, 0 };
    }
    // An account refund needs a customer but is not limited by what the sale took on account. Its
    // upper bound is the check against the sale total in `execute`.
    if (request.method == RefundMethod::account) {
        if (customerId.isEmpty())
            throw StateError(QStringLiteral("Müşterisi olmayan satış bakiyeye iade edilemez."));
        return { 0, amount };
    }
    // No channel was chosen from here on. A sale paid by card alone has no automatic way back, so
    // it is refused unless the request allows cash from the drawer.
    if (paid.card > 0 && paid.cash == 0 && paid.account == 0) {
        if (!request.allowCashRefundForCardSale)
            throw RefundChannelUnsupportedError(QStringLiteral(
                    "Kredi kartı ile tahsil edilmiş satışlar için harici POS/kart terminali "
                    "iade entegrasyonu bulunmamaktadır. Otomatik kart iadesi yapılamaz."));
        return { amount, 0 };
    }
    // More than one channel was used, such as card with cash or cash with account, and the split
    // would be a guess. The pure card sale has already left above, so `paid.card > 0` here means a
    // mixture.
    if (paid.card > 0 || (paid.cash > 0 && paid.account > 0))
        throw StateError(QStringLiteral(
                "Karma ödemeli satışlarda iade tutarının hangi ödeme kanalından yapılacağı "
                "(paymentDistributions) açıkça belirtilmelidir. Otomatik tahmin yapılamaz."));
    if (paid.cash > 0) {
        // Passing false changes nothing, as card money is already ruled out at this point.
        const qint64 remaining = refundCashLeft(paid, earlier, false);
        if (amount > remaining)
            throw StateError(refundCashCapMessage(amount, remaining));
        return { amount, 0 };
    }
    // Only account money is left as a source. Example: 5000 on account with 2000 credited before
    // leaves 3000, and an amount of 3001 is refused.
    const qint64 remaining = std::max<qint64>(paid.account - earlier.credited, 0);
    if (amount > remaining)
        throw StateError(QStringLiteral("İade edilecek vadeli borç tutarı (%1 kuruş), orijinal "
                                        "satışta kalan iade edilebilir vadeli tutarı (%2 kuruş) "
                                        "aşamaz.")
                                 .arg(amount)
                                 .arg(remaining));
    return { 0, amount };
}

} // namespace

// An empty generator is replaced by random UUIDs; a supplied one gives every id made here, from
// the refund to its items, movements and payments.
CoreRefundUseCase::CoreRefundUseCase(std::shared_ptr<CoreAppDatabase> database, IdGenerator newId)
    : m_database(std::move(database))
    , m_newId(newId ? std::move(newId) : IdGenerator([] { return crypto::uuidV4(); }))
{ }

// Checks the permission before the transaction opens, then answers a retry, plans, applies the
// limits and only then inserts. The checks throw, so none of them may move below the first insert
// without weighing what has been written by then.
RefundResultEntity CoreRefundUseCase::execute(const RefundRequest &request)
{
    request.actor.requirePermission(AppPermission::refund, QStringLiteral("Satış iadesi yapma"));
    return m_database->writeTransaction(QStringLiteral("CoreRefundUseCase.execute"), [&](DbExecutor &tx) {
        const RefundSoldSale sold = refundReadSale(tx, request.saleId);
        const Json &sale = sold.sale;
        const QString &receiptBase = sold.receiptBase;
        const QList<RefundSoldLine> &lines = sold.lines;
        const QStringList &products = sold.products;
        const auto lineOf = [&](const RefundItemRequest &item) { return sold.lineOf(item); };

        // Trimming only decides whether there is a key. The lookup and the insert both use the
        // text as received, so they must be changed together if it is ever normalised.
        const bool hasKey = request.idempotencyKey && !request.idempotencyKey->trimmed().isEmpty();
        // Has to come before planning: a retry would otherwise count its own stored refund as an
        // earlier one and be refused for quantity instead of getting the stored result.
        if (hasKey) {
            const QString &key = *request.idempotencyKey;
            const Rows stored = tx.query(QStringLiteral("sales"),
                                         { {}, QStringLiteral("idempotency_key = ?"), { key }, {},
                                           1, std::nullopt });
            if (!stored.empty()) {
                const Json &refund = stored.front();
                const QString storedId = rows::requiredText(refund, "id");
                // Finds the event that a refund writes at the end of this method, whose `group_id`
                // is the refund id. Its payload holds the id of the refunded sale.
                const Rows events = tx.query(
                        QStringLiteral("sync_events"),
                        { { QStringLiteral("payload_json") },
                          QStringLiteral("group_id = ? AND entity_type = 'financial_transaction'"),
                          { storedId }, {}, 1, std::nullopt });
                if (!events.empty()) {
                    const Json &text = events.front()["payload_json"];
                    const std::optional<Json> payload = text.is_string()
                            ? json::parse(text.get_ref<const std::string &>())
                            : std::nullopt;
                    // An unreadable payload is logged and not fatal; the comparison of goods and
                    // money below then decides alone.
                    if (!payload || !payload->is_object())
                        qCWarning(lcDatabase).noquote()
                                << "[RefundUseCase] payload_json decode failed: not a JSON object";
                    const Json reference = payload && payload->is_object()
                            ? payload->value("reference_id", Json())
                            : Json();
                    // The same goods may have been sold on another sale, so a key that belongs to
                    // a different sale is refused before the goods are compared.
                    if (reference.is_string() && reference.get<QString>() != request.saleId)
                        throw StateError(QStringLiteral("İdempotency Çakışması: \"") + key
                                         + QStringLiteral("\" anahtarı daha önce farklı bir satış "
                                                          "(ID: ")
                                         + reference.get<QString>()
                                         + QStringLiteral(") için kullanılmıştır."));
                }
                QHash<QString, qint64> storedQuantities;
                qint64 storedAmount = 0;
                for (const Json &item : tx.query(QStringLiteral("sale_items"),
                                                 { {}, QStringLiteral("sale_id = ?"), { storedId },
                                                   QStringLiteral("product_id ASC"), std::nullopt,
                                                   std::nullopt })) {
                    storedQuantities[rows::requiredText(item, "product_id")]
                            += rows::requiredNumber(item, "quantity");
                    storedAmount += std::llabs(rows::requiredNumber(item, "total_cents"));
                }
                // What the request asks for, as it stood before the stored refund was written.
                // Its amounts depend on the refunds before it, so the goods and the stored
                // money's channel decide whether it is the same refund.
                QHash<QString, qint64> requested;
                if (!request.items.isEmpty()) {
                    for (const RefundItemRequest &item : request.items)
                        if (lineOf(item))
                            requested[item.productId] += item.quantity;
                } else {
                    // The stored refund is left out of the count. With 5 sold, 2 returned before
                    // and 3 in the stored refund, counting it would leave 0; without it 3 are
                    // left, which matches the stored items.
                    const RefundEarlier before = refundReadEarlier(tx, receiptBase, storedId);
                    for (const QString &product : products) {
                        const qint64 left = sold.soldOfProduct.value(product)
                                - before.quantityByProduct.value(product);
                        // Zero entries are kept out because hash equality compares keys too, and a
                        // product with nothing left has no row in the stored refund.
                        if (left > 0)
                            requested[product] = left;
                    }
                }
                const bool sameGoods = requested == storedQuantities;
                // Item totals are positive and header amounts negative, so a sum of 0 means the
                // whole refund went through that channel. Items of 500 and 300 against
                // `paid_cents` of -800 give 0, a cash refund; against a debt of 0 they give 800,
                // not a credit. A refund of 0 matches both.
                const bool paidBack
                        = storedAmount + rows::requiredNumber(refund, "paid_cents") == 0;
                const bool credited
                        = storedAmount + rows::optionalNumber(refund, "debt_cents").value_or(0)
                        == 0;
                // A request without a chosen method accepts either channel, since the first run
                // picked it on its own.
                const bool sameMoney = request.method == RefundMethod::cash ? paidBack
                        : request.method == RefundMethod::account           ? credited
                                                                            : paidBack || credited;
                // The retry gets the time of the stored refund and nothing is written again.
                if (sameGoods && sameMoney)
                    return RefundResultEntity { QDateTime::fromMSecsSinceEpoch(
                            rows::requiredNumber(refund, "created_at")) };
                throw StateError(refundConflictOfItems(key));
            }
        }

        const RefundEarlier earlier = refundReadEarlier(tx, receiptBase, QString());

        const RefundPlan planned = refundPlanOf(sold, earlier, request);
        const QList<RefundPlannedLine> &plan = planned.lines;
        const qint64 amount = planned.amount;
        const RefundChannels paid = refundChannelsOf(tx, request.saleId, sale);

        const qint64 saleTotal = std::llabs(rows::requiredNumber(sale, "total_cents"));
        // The overall bound across all refunds, and the one that limits account refunds and card
        // sales paid back in cash, which `refundMoneyOf` passes without a cap. With a total of
        // 10000 and 7000 refunded, 4000 more makes 11000 and is refused.
        if (saleTotal < amount + earlier.totalSum)
            throw StateError(QStringLiteral("Toplam iade tutarı (%1 kuruş), orijinal satış tutarını "
                                            "(%2 kuruş) aşamaz.")
                                     .arg(amount + earlier.totalSum)
                                     .arg(rows::requiredNumber(sale, "total_cents")));

        const std::optional<QString> customerId = rows::optionalText(sale, "customer_id");
        // A null customer is passed as an empty id, so both are refused alike for an account
        // refund.
        const auto [cashBack, credited]
                = refundMoneyOf(request, paid, earlier, amount, customerId.value_or(QString()));

        // Taken once, so that the rows, the ledger entry, the event and the returned result share
        // the same time.
        const QDateTime now = Clock::instance().now();
        const qint64 nowMs = now.toMSecsSinceEpoch();
        const QString refundId = m_newId();
        // The first refund takes the plain base, the next gets 1 + 1, "-2", then "-3".
        // `refundIsNumberOf` recognises exactly this form, so a different numbering would hide
        // refunds from the later limits.
        const QString receipt = earlier.ids.isEmpty()
                ? receiptBase
                : receiptBase + QLatin1Char('-') + QString::number(earlier.ids.size() + 1);
        // A request without a key gets one built from the new refund id, so the column is filled
        // and unrelated refunds do not share a key.
        const QString key
                = hasKey ? *request.idempotencyKey : QStringLiteral("idemp-ref-") + refundId;
        const Json branchId = sale.value("branch_id", Json());

        Json row = Json::object();
        row["id"] = refundId;
        row["receipt_no"] = receipt;
        row["customer_id"] = customerId ? Json(*customerId) : Json();
        row["branch_id"] = branchId;
        // Header amounts are negative, and paid plus debt equals the total. The retry check adds
        // them to positive item totals, so the sign may not change on one side alone.
        row["subtotal_cents"] = -amount;
        row["discount_cents"] = 0;
        row["vat_total_cents"] = 0;
        row["total_cents"] = -amount;
        row["paid_cents"] = -cashBack;
        row["debt_cents"] = -credited;
        row["status"] = "REFUND";
        row["idempotency_key"] = key;
        row["created_at"] = nowMs;
        tx.insert(QStringLiteral("sales"), row, ConflictAlgorithm::none);

        Json eventItems = Json::array();
        for (const RefundPlannedLine &planned : plan) {
            // This `sold` is a single sale line and hides the outer `sold`, the whole sale, for
            // the rest of the loop.
            const SaleOrderItemEntity &sold = lines[planned.line].item;
            Json item = Json::object();
            item["id"] = m_newId();
            item["sale_id"] = refundId;
            item["product_id"] = sold.productId;
            item["barcode"] = sold.barcode;
            item["product_name"] = sold.productName;
            item["unit_price_cents"] = sold.unitPrice.value();
            item["quantity"] = planned.quantity;
            // The sale's discount is already inside the planned amount, so the total may be lower
            // than unit price times quantity; entering a discount here as well would show it
            // twice.
            item["discount_cents"] = 0;
            item["vat_rate"] = sold.vatRate;
            item["total_cents"] = planned.amount;
            tx.insert(QStringLiteral("sale_items"), item, ConflictAlgorithm::none);

            const Rows product = tx.query(QStringLiteral("products"),
                                          { { QStringLiteral("stock_quantity"),
                                              QStringLiteral("sale_type"), QStringLiteral("unit") },
                                            QStringLiteral("id = ?"), { sold.productId }, {}, 1,
                                            std::nullopt });
            // A product that is no longer in the table counts as having 0 stock and as sold by the
            // piece; the movement is still applied.
            double previous = 0.0;
            bool byWeight = false;
            if (!product.empty()) {
                const Json &p = product.front();
                previous = p["stock_quantity"].is_number() ? p["stock_quantity"].get<double>() : 0.0;
                const QString saleType = p["sale_type"].is_string() ? p["sale_type"].get<QString>()
                                                                    : QString();
                const QString unit = p["unit"].is_string() ? p["unit"].get<QString>() : QString();
                byWeight = saleType == QLatin1String("weighed") || unit == QLatin1String("kg")
                        || unit == QLatin1String("gram");
            }
            // Weighed goods are sold in thousandths of the stock unit: a quantity of 1500 returns
            // 1.5 to stock, while 2 pieces return 2.0. The refund item itself keeps the undivided
            // number, as the sale line does.
            const double returned = byWeight ? double(planned.quantity) / 1000.0
                                             : double(planned.quantity);
            CoreStockMovement { m_newId(),
                                sold.productId,
                                branchId,
                                refundId,
                                QStringLiteral("REFUND"),
                                returned,
                                previous,
                                QStringLiteral("İade: ") + request.reason,
                                request.actor.actorName,
                                nowMs }
                    .apply(tx);

            // The sold line it came back from, whose id the sale carried to every workstation:
            // a legacy workstation records the return against that line.
            Json eventItem = Json::object();
            eventItem["sale_item_id"] = sold.id;
            eventItem["product_id"] = sold.productId;
            eventItem["quantity"] = planned.quantity;
            eventItem["unit_price_cents"] = sold.unitPrice.value();
            eventItem["total_cents"] = planned.amount;
            eventItems.push_back(std::move(eventItem));
        }

        // The debt is lowered only for a known customer and a credited amount. The repository is
        // built on `tx`, which puts the ledger entry in the same transaction as the refund.
        if (customerId && !customerId->isEmpty() && credited > 0) {
            SqliteLedgerRepository repository(tx);
            LedgerService(repository).postRefund(
                    *customerId,
                    QStringLiteral("Satış İadesi (") + receipt + QStringLiteral("): Borç Düşümü"),
                    m_newId(), MoneyCents(credited), refundId, now);
        }
        // Cash leaves two records with opposite signs: a negative payment on the refund, which
        // `refundReadEarlier` later counts against the cash limit, and a positive amount typed
        // "OUTFLOW" in the cash transactions.
        if (cashBack > 0) {
            Json payment = Json::object();
            payment["id"] = m_newId();
            payment["sale_id"] = refundId;
            payment["payment_type"] = "cash";
            payment["amount_cents"] = -cashBack;
            payment["created_at"] = nowMs;
            tx.insert(QStringLiteral("sale_payments"), payment, ConflictAlgorithm::none);
            Json outflow = Json::object();
            outflow["id"] = m_newId();
            outflow["type"] = "OUTFLOW";
            outflow["amount_cents"] = cashBack;
            outflow["category"] = "REFUND";
            outflow["description"] = QString(QStringLiteral("Satış İadesi (") + receipt + QLatin1Char(')'));
            outflow["created_at"] = nowMs;
            tx.insert(QStringLiteral("cash_transactions"), outflow, ConflictAlgorithm::none);
        }
        // This row is what later refunds count as already credited. A refund of 0 writes neither
        // payment row and is then read from its header.
        if (credited > 0) {
            Json payment = Json::object();
            payment["id"] = m_newId();
            payment["sale_id"] = refundId;
            payment["payment_type"] = "on_account";
            payment["amount_cents"] = -credited;
            payment["created_at"] = nowMs;
            tx.insert(QStringLiteral("sale_payments"), payment, ConflictAlgorithm::none);
        }

        Json payload = Json::object();
        payload["id"] = QString(QStringLiteral("tx-ref-") + refundId);
        payload["type"] = "refund";
        payload["customer_id"] = customerId.value_or(QString(QLatin1String("")));
        // The event carries lira while the tables hold cents; the item amounts above stay in
        // cents, as their field names say.
        payload["amount"] = SyncV4PayloadAdapter::centsIntToLira(amount);
        payload["paid_amount"] = SyncV4PayloadAdapter::centsIntToLira(cashBack);
        payload["debt_amount"] = SyncV4PayloadAdapter::centsIntToLira(credited);
        // Read back by the retry check to tell which sale a key was used for, so it must remain
        // the original sale's id and not the refund's.
        payload["reference_id"] = request.saleId;
        payload["payment_method"] = credited > 0 ? "veresiye" : "cash";
        payload["date"] = json::toIso8601(now.toUTC());
        payload["description"] = request.reason.isEmpty() ? QStringLiteral("İade: ") + receipt
                                                          : request.reason;
        payload["reason"] = request.reason;
        // What a refund record carries besides the money, so a workstation on the legacy core
        // holds this return as a refund of the sale and does not pay the same goods back again.
        payload["refund_id"] = refundId;
        payload["sale_id"] = request.saleId;
        payload["refund_method"] = credited > 0 ? "balance" : "cash";
        payload["items"] = std::move(eventItems);
        payload["payment_distributions"] = nullptr;
        SyncMutation event;
        event.eventId = QStringLiteral("mut-ref-fin-") + refundId;
        event.entityType = QStringLiteral("financial_transaction");
        event.entityId = QStringLiteral("tx-ref-") + refundId;
        event.operation = QStringLiteral("UPSERT");
        event.payload = std::move(payload);
        event.clientTimestamp = nowMs;
        // The retry check finds the event by this group id together with the entity type set
        // above; changing either one cuts that link.
        event.groupId = refundId;
        event.causalSequence = 1;
        tx.insert(QStringLiteral("sync_events"), event.toDbRow(), ConflictAlgorithm::none);
        return RefundResultEntity { now };
    });
}

// Runs the same reads and the same planning as `execute`, but outside a write transaction and
// without inserts, so the figures can be out of date by the time the refund is made. Quantities
// the sale does not hold throw here as well, while the sale total and the payment channel are not
// tested.
RefundQuote CoreRefundUseCase::quote(const RefundRequest &request)
{
    RefundQuote quote;
    DbExecutor &tx = m_database->executor();
    const RefundSoldSale sold = refundReadSale(tx, request.saleId);
    const RefundEarlier earlier = refundReadEarlier(tx, sold.receiptBase, QString());
    const RefundChannels paid = refundChannelsOf(tx, request.saleId, sold.sale);
    quote.cashRefundableCents = refundCashLeft(paid, earlier, request.allowCashRefundForCardSale);
    // An empty item list means "everything that remains" to `refundPlanOf`, so the plan is skipped
    // and `amountCents` keeps its initial value; only the cash limit is quoted.
    if (!request.items.isEmpty())
        quote.amountCents = refundPlanOf(sold, earlier, request).amount;
    return quote;
}

} // namespace korvane::core_next
