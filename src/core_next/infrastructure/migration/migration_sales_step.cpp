#include "core_next/infrastructure/migration/migration_sales_step.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane::core_next::migration {

namespace {

const QStringList &salesColumns()
{
    static const QStringList columns { QStringLiteral("id"), QStringLiteral("receipt_no"),
                                       QStringLiteral("customer_id"), QStringLiteral("subtotal_cents"),
                                       QStringLiteral("discount_cents"), QStringLiteral("vat_total_cents"),
                                       QStringLiteral("total_cents"), QStringLiteral("paid_cents"),
                                       QStringLiteral("debt_cents"), QStringLiteral("status"),
                                       QStringLiteral("idempotency_key"), QStringLiteral("created_at") };
    return columns;
}

const QStringList &paymentColumns()
{
    static const QStringList columns { QStringLiteral("id"), QStringLiteral("sale_id"),
                                       QStringLiteral("payment_type"), QStringLiteral("amount_cents"),
                                       QStringLiteral("reference_note"), QStringLiteral("created_at") };
    return columns;
}

const QStringList &lineColumns()
{
    static const QStringList columns { QStringLiteral("id"), QStringLiteral("sale_id"),
                                       QStringLiteral("product_id"), QStringLiteral("barcode"),
                                       QStringLiteral("product_name"), QStringLiteral("unit_price_cents"),
                                       QStringLiteral("quantity"), QStringLiteral("discount_cents"),
                                       QStringLiteral("vat_rate"), QStringLiteral("total_cents") };
    return columns;
}

struct SalesPaymentMapping
{
    QString type;
    QString note;
};

SalesPaymentMapping salesMapPaymentMethod(const Row &row)
{
    const QString method = textOr(row, { "payment_method" }, QStringLiteral("cash")).toLower().trimmed();
    const auto has = [&](std::initializer_list<const char *> words) {
        for (const char *word : words)
            if (method.contains(QLatin1String(word)))
                return true;
        return false;
    };
    const QString plain = QStringLiteral("Eski Satış Aktarımı (") + method + QLatin1Char(')');
    if (has({ "mixed", "karma", "split", "parcali" }))
        return { QStringLiteral("mixed"),
                 QStringLiteral("Eski Karma Satış (Tarihsel Parçalı Kırılım Bilinmiyor: ") + method
                         + QLatin1Char(')') };
    if (has({ "card", "kart" }))
        return { QStringLiteral("creditCard"), plain };
    if (has({ "bank", "havale", "eft" }))
        return { QStringLiteral("bankTransfer"), plain };
    if (has({ "debt", "veresiye" }))
        return { QStringLiteral("onAccount"), plain };
    return { QStringLiteral("cash"), plain };
}

// Receipt numbers and idempotency keys are unique in the target. A value already held by another
// sale (two legacy sales with one receipt number) is replaced by the sale's own id, so the second
// sale is kept instead of failing the whole copy at every start.
class SalesUniqueValues
{
public:
    SalesUniqueValues(SQLite::Database &target, const char *column)
    {
        SQLite::Statement read(target, std::string("SELECT ") + column
                                               + ", id FROM sales WHERE " + column + " IS NOT NULL");
        while (read.executeStep())
            m_owner.insert(QString::fromUtf8(read.getColumn(0).getText()),
                           QString::fromUtf8(read.getColumn(1).getText()));
    }

    QString claim(const QString &wanted, const QString &id)
    {
        QString value = wanted;
        for (int attempt = 1; m_owner.contains(value) && m_owner.value(value) != id; ++attempt)
            value = attempt == 1 ? id : id + QLatin1Char('-') + QString::number(attempt);
        m_owner.insert(value, id);
        return value;
    }

private:
    QHash<QString, QString> m_owner;
};

QString salesRequiredId(const Row &row)
{
    const auto found = row.find("id");
    if (found == row.end() || !found->is_string())
        throw MigrationTypeError(QStringLiteral("type '%1' is not a subtype of type 'String' (sales.id)")
                                         .arg(QString::fromUtf8(found == row.end() ? "null" : found->type_name())));
    return found->get<QString>();
}

void salesEnsureProduct(SQLite::Database &target,
                        MigrationRunState &state,
                        const QString &productId,
                        const std::optional<QString> &lineName)
{
    if (state.productIds.contains(productId))
        return;
    writeTargetRow(target, QStringLiteral("products"),
                   { QStringLiteral("id"), QStringLiteral("barcode"), QStringLiteral("name"),
                     QStringLiteral("price_cents"), QStringLiteral("vat_rate"), QStringLiteral("unit"),
                     QStringLiteral("stock_quantity"), QStringLiteral("critical_threshold"),
                     QStringLiteral("is_active"), QStringLiteral("is_deleted"),
                     QStringLiteral("updated_at") },
                   { productId, QString(QStringLiteral("ORPHAN-") + productId),
                     lineName.value_or(QStringLiteral("Eski Bilinmeyen Ürün")), 0, 20,
                     QStringLiteral("piece"), 0.0, 0.0, 0, 1, nowMs() });
    state.productIds.insert(productId);
}

QString salesLineProduct(const Row &row, const MigrationRunState &state)
{
    const QString productId = textOr(row, { "product_id" }, {});
    if (productId.isEmpty() && !state.productIds.contains(productId))
        return QStringLiteral("p-legacy-orphaned");
    return productId;
}

QString salesLineBarcode(const Row &row, const MigrationRunState &state, const QString &productId)
{
    if (const auto own = textOf(row, { "barcode" }))
        return *own;
    if (state.productBarcodeMap.contains(productId))
        return state.productBarcodeMap.value(productId);
    return QStringLiteral("BC-") + productId;
}

// The legacy file keeps the kilograms of a line sold by weight, Core Next its grams.
double salesLineQuantity(const Row &row, const MigrationRunState &state, const QString &productId)
{
    return copiedLineQuantity(realOf(row, { "quantity" }).value_or(1.0),
                              state.weighedProductIds.contains(productId));
}

struct SalesCopied
{
    QString receipt;
    Json customer;
    qint64 createdAt = 0;
};

} // namespace

bool legacyRowDeleted(const Row &row)
{
    if (const Json *flag = firstPresent(row, { "is_deleted" })) {
        if ((flag->is_number_integer() && flag->get<qint64>() == 1)
            || (flag->is_boolean() && flag->get<bool>())
            || (flag->is_string() && flag->get<QString>() == QLatin1String("1")))
            return true;
    }
    return !textOr(row, { "deleted_at" }, {}).trimmed().isEmpty();
}

SalesStepCounters migrateSalesAndItems(SQLite::Database &legacy,
                                       SQLite::Database &target,
                                       MigrationRunState &state,
                                       const MigrationProgressSink &progress)
{
    SalesStepCounters counters;
    if (!legacyTableExists(legacy, QStringLiteral("sales")))
        return counters;

    // The sales that live on in the target, with what their refunds and lines need of them.
    QHash<QString, SalesCopied> copied;
    {
        const bool legacyPayments = legacyTableExists(legacy, QStringLiteral("sale_payments"));
        std::unique_ptr<SQLite::Statement> paymentsOfSale;
        if (legacyPayments)
            paymentsOfSale = std::make_unique<SQLite::Statement>(
                    legacy, "SELECT * FROM sale_payments WHERE sale_id = ?");
        SalesUniqueValues receipts(target, "receipt_no");
        SalesUniqueValues keys(target, "idempotency_key");
        BatchedWriter sales(target, QStringLiteral("sales"), salesColumns(),
                            BatchedWriter::Mode::insertOrIgnore, QStringLiteral("id"), false);
        BatchedWriter payments(target, QStringLiteral("sale_payments"), paymentColumns(),
                               BatchedWriter::Mode::insertOrIgnore, QStringLiteral("id"), false);
        int sinceFlush = 0;

        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM sales"), {}, [&](const Row &row) {
            const QString id = salesRequiredId(row);
            state.validSalesSet.insert(id);
            ++counters.sCount;
            // A deleted sale is history, not revenue: its id stays known to the ledger's
            // references, but no live sale is made of it.
            if (legacyRowDeleted(row))
                return;

            const qint64 total = resolveAmountCents(row, { "total_amount", "total" }, { "total_amount_minor" });
            const std::optional<double> paidLira = realOf(row, { "paid_amount", "paid" });
            const qint64 paid = resolveAmountCents(paidLira ? paidLira : std::optional<double>(double(total) / 100.0),
                                                   realOf(row, { "paid_amount_minor" }));
            const qint64 discount = resolveAmountCents(row, { "discount_amount", "discount" },
                                                       { "discount_amount_minor" });
            const QString status = textOr(row, { "status" }, QStringLiteral("COMPLETED"));
            if (status != QLatin1String("REFUND")) {
                const QString prefix = QStringLiteral("GEÇMİŞ SATIŞ MUTABAKAT HATASI: Satış ") + id;
                if (total < 0)
                    throw MigrationStateError(prefix + QStringLiteral(" için toplam tutar (")
                                              + QString::number(total)
                                              + QStringLiteral(" kuruş) negatif olamaz."));
                if (paid < 0)
                    throw MigrationStateError(prefix + QStringLiteral(" için tahsilat tutarı (")
                                              + QString::number(paid)
                                              + QStringLiteral(" kuruş) negatif olamaz."));
                if (paid > total)
                    throw MigrationStateError(prefix + QStringLiteral(" için tahsilat tutarı (")
                                              + QString::number(paid)
                                              + QStringLiteral(" kuruş) toplam tutarı (")
                                              + QString::number(total)
                                              + QStringLiteral(" kuruş) aşamaz."));
            }

            const QString customerText = textOr(row, { "customer_id" }, {}).trimmed();
            const Json customer = state.customerIds.contains(customerText) ? Json(customerText) : Json();
            const qint64 createdAt = legacyTimeMs(row, { "created_at" }, nowMs());
            const QString receipt = receipts.claim(textOf(row, { "receipt_no" }).value_or(id), id);
            const QString key = keys.claim(textOf(row, { "idempotency_key" }).value_or(id), id);
            sales.add({ id, receipt, customer, total + discount, discount, 0, total, paid,
                        total - paid, status, key, createdAt });
            copied.insert(id, { receipt, customer, createdAt });

            bool hadLegacyPayments = false;
            if (paymentsOfSale) {
                paymentsOfSale->reset();
                paymentsOfSale->clearBindings();
                paymentsOfSale->bind(1, id.toStdString());
                while (paymentsOfSale->executeStep()) {
                    const Row payment = sql::readRow(*paymentsOfSale);
                    hadLegacyPayments = true;
                    const QString type = textOr(payment, { "payment_type" }, QStringLiteral("cash"));
                    const qint64 amount = firstPresent(payment, { "amount", "amount_minor" })
                            ? resolveAmountCents(payment, { "amount" }, { "amount_minor" })
                            : truncatedIntOf(payment, { "amount_cents" }).value_or(0);
                    const auto note = textOf(payment, { "reference_note" });
                    payments.add({ textOf(payment, { "id" }).value_or(id + QStringLiteral("-pay-")
                                                                     + textOr(payment, { "payment_type" }, {})),
                                   id, type, amount, note ? Json(*note) : Json(), createdAt });
                }
            }
            if (!hadLegacyPayments) {
                const SalesPaymentMapping mapped = salesMapPaymentMethod(row);
                if (paid > 0)
                    payments.add({ QString(id + QStringLiteral("-pay-legacy-paid")), id, mapped.type,
                                   paid, mapped.note, createdAt });
                if (total - paid > 0)
                    payments.add({ QString(id + QStringLiteral("-pay-legacy-debt")), id,
                                   QStringLiteral("onAccount"), total - paid,
                                   QStringLiteral("Eski Satış Vadeli Borç"), createdAt });
            }
            if (++sinceFlush >= BatchedWriter::kBatchSize) {
                sales.flush();
                payments.flush();
                sinceFlush = 0;
                reportProgress(progress, QStringLiteral("Satışlar aktarılıyor"),
                               QStringLiteral("%1 satış").arg(counters.sCount), 0.3);
            }
        });
        sales.flush();
        payments.flush();
    }
    reportProgress(progress, QStringLiteral("İadeler aktarılıyor"), QString(), 0.4);

    // Legacy refunds become Core Next refund sales, numbered the way Core Next numbers its own
    // ("REF-" + receipt, then "-2", "-3"), so a refunded sale cannot be refunded again past what
    // is left of it. Records only: the stock and the ledger moved when the refund was made.
    QHash<QString, QString> carriedRefunds; // refund id -> its sale id in the target
    if (legacyTableExists(legacy, QStringLiteral("refunds"))) {
        SalesUniqueValues receipts(target, "receipt_no");
        SalesUniqueValues keys(target, "idempotency_key");
        // Applied together, the refund sales first, so every payment finds its sale.
        BatchedWriter sales(target, QStringLiteral("sales"), salesColumns(),
                            BatchedWriter::Mode::insertOrIgnore, QStringLiteral("id"), false);
        BatchedWriter payments(target, QStringLiteral("sale_payments"), paymentColumns(),
                               BatchedWriter::Mode::insertOrIgnore, QStringLiteral("id"), false);
        QHash<QString, int> refundsOfSale;
        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM refunds ORDER BY created_at, id"), {},
                         [&](const Row &row) {
            const QString id = textOr(row, { "id" }, {});
            const QString saleId = textOr(row, { "sale_id" }, {});
            const QString status = textOr(row, { "status" }, {}).trimmed().toLower();
            // A refund already stored as a sale of its own is in the target with it.
            if (id.isEmpty() || !copied.contains(saleId) || state.validSalesSet.contains(id)
                || status == QLatin1String("cancelled") || status == QLatin1String("iptal"))
                return;
            const SalesCopied &sale = copied[saleId];
            const qint64 amount = std::llabs(liraToCents(realOf(row, { "amount" })));
            const QString method = textOr(row, { "refund_method" }, QStringLiteral("cash")).trimmed().toLower();
            const bool toAccount = method == QLatin1String("balance") || method.contains(QLatin1String("veresiye"))
                    || method.contains(QLatin1String("account"));
            const int number = ++refundsOfSale[saleId];
            const QString base = QStringLiteral("REF-") + sale.receipt;
            const QString receipt = receipts.claim(
                    number == 1 ? base : base + QLatin1Char('-') + QString::number(number), id);
            const QString key = keys.claim(QStringLiteral("idemp-ref-") + id, id);
            const qint64 createdAt = legacyTimeMs(row, { "created_at" }, sale.createdAt);
            sales.add({ id, receipt, sale.customer, -amount, 0, 0, -amount, toAccount ? 0 : -amount,
                        toAccount ? -amount : 0, QStringLiteral("REFUND"), key, createdAt });
            if (amount > 0)
                payments.add({ QString(id + QStringLiteral("-pay-legacy-refund")), id,
                               toAccount ? QStringLiteral("on_account") : QStringLiteral("cash"),
                               -amount, QString(QStringLiteral("Eski İade (") + method + QLatin1Char(')')),
                               createdAt });
            carriedRefunds.insert(id, saleId);
            ++counters.refundCount;
            if (sales.full()) {
                sales.flush();
                payments.flush();
            }
        });
        sales.flush();
        payments.flush();
    }

    if (!state.fullScope)
        return counters;
    reportProgress(progress, QStringLiteral("Satış kalemleri aktarılıyor"), QString(), 0.45);

    // Lines are refreshed like the catalogue, so a run over a copy made before lines were copied
    // in their unit writes them again.
    if (legacyTableExists(legacy, QStringLiteral("sale_items"))) {
        BatchedWriter lines(target, QStringLiteral("sale_items"), lineColumns(), BatchedWriter::Mode::upsert);
        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM sale_items"), {}, [&](const Row &row) {
            const QString saleId = textOr(row, { "sale_id" }, {});
            // Lines of a deleted sale stay behind with it.
            if (!state.validSalesSet.contains(saleId) || !copied.contains(saleId))
                return;
            const QString productId = salesLineProduct(row, state);
            const auto name = textOf(row, { "product_name" });
            salesEnsureProduct(target, state, productId, name);
            // Like every legacy amount, a line's kuruş columns count only where
            // resolveAmountCents trusts them: schema 62 holds 0 in them for lines written in lira.
            const qint64 unitPrice = resolveAmountCents(row, { "unit_price" }, { "unit_price_minor" });
            const qint64 lineTotal = firstPresent(row, { "subtotal", "subtotal_minor" })
                    ? resolveAmountCents(row, { "subtotal" }, { "subtotal_minor" })
                    : unitPrice;
            lines.add({ textOf(row, { "id" }).value_or(saleId + QStringLiteral("-item-")
                                                       + QString::number(counters.itemCount)),
                        saleId, productId, salesLineBarcode(row, state, productId),
                        name.value_or(QStringLiteral("Ürün")), unitPrice,
                        salesLineQuantity(row, state, productId),
                        truncatedIntOf(row, { "discount_amount_minor" }).value_or(0),
                        truncatedIntOf(row, { "vat_rate", "vat" }).value_or(20), lineTotal });
            ++counters.itemCount;
            if (counters.itemCount % BatchedWriter::kBatchSize == 0)
                reportProgress(progress, QStringLiteral("Satış kalemleri aktarılıyor"),
                               QStringLiteral("%1 kalem").arg(counters.itemCount), 0.5);
        });
        lines.flush();
    }

    if (!carriedRefunds.isEmpty() && legacyTableExists(legacy, QStringLiteral("refund_items"))) {
        BatchedWriter lines(target, QStringLiteral("sale_items"), lineColumns(), BatchedWriter::Mode::upsert);
        forEachLegacyRow(legacy,
                         QStringLiteral("SELECT ri.*, si.product_name AS product_name "
                                        "FROM refund_items ri LEFT JOIN sale_items si ON si.id = "
                                        "ri.sale_item_id"),
                         {}, [&](const Row &row) {
            const QString refundId = textOr(row, { "refund_id" }, {});
            if (!carriedRefunds.contains(refundId))
                return;
            const QString productId = salesLineProduct(row, state);
            const auto name = textOf(row, { "product_name" });
            salesEnsureProduct(target, state, productId, name);
            const qint64 unitPrice = liraToCents(realOf(row, { "unit_refund_amount" }));
            lines.add({ textOf(row, { "id" }).value_or(refundId + QStringLiteral("-item-")
                                                       + textOr(row, { "sale_item_id" }, {})),
                        refundId, productId, salesLineBarcode(row, state, productId),
                        name.value_or(QStringLiteral("Ürün")), unitPrice,
                        salesLineQuantity(row, state, productId), 0,
                        truncatedIntOf(row, { "vat" }).value_or(20),
                        liraToCents(realOf(row, { "subtotal" }))});
        });
        lines.flush();
    }
    return counters;
}

} // namespace korvane::core_next::migration
