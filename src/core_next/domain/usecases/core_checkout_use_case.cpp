#include "core_next/domain/usecases/core_checkout_use_case.h"

#include "core_next/domain/services/ledger_service.h"
#include "core_next/domain/usecases/core_stock_movement.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/sync/sync_v4_payload_adapter.h"
#include "infrastructure/database/gateway/statement_columns.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

namespace korvane::core_next {
namespace {

Json checkoutOptional(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json();
}

bool checkoutIsUniqueFailure(const std::exception &error)
{
    return QString::fromUtf8(error.what())
            .contains(QStringLiteral("UNIQUE constraint failed"), Qt::CaseInsensitive);
}

} // namespace

MoneyCents coreLineVat(MoneyCents lineTotal, int vatRate)
{
    const qint64 scaled = lineTotal.value() * vatRate;
    return MoneyCents(scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100));
}

CoreCheckoutUseCase::CoreCheckoutUseCase(std::shared_ptr<CoreAppDatabase> database,
                                         IdGenerator newId)
    : m_database(std::move(database))
    , m_newId(newId ? std::move(newId) : IdGenerator([] { return crypto::uuidV4(); }))
{ }

std::optional<Json> CoreCheckoutUseCase::findExisting(const QString &effectiveKey,
                                                      const QString &receiptNo)
{
    const Rows rows = m_database->query(QStringLiteral("sales"),
                                        { {},
                                          QStringLiteral("idempotency_key = ? OR receipt_no = ?"),
                                          { effectiveKey, receiptNo },
                                          {},
                                          1,
                                          std::nullopt });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

SaleOrderEntity CoreCheckoutUseCase::evaluateExistingSale(const Json &row,
                                                          const QString &effectiveKey,
                                                          const CheckoutRequest &request)
{
    const CoreSalesFlowState &state = request.state;
    const bool sameAmounts = rows::requiredNumber(row, "total_cents") == state.total().value()
            && rows::requiredNumber(row, "paid_cents") == state.paidTotal().value()
            && rows::optionalNumber(row, "debt_cents").value_or(0) == state.debtTotal().value();
    // A retry under the same key carries a receipt number of its own (the counter numbers every
    // attempt), so with a key it is the key and the amounts that say "the same sale"; the
    // receipt number decides only for a request without a key.
    const bool hasKey = request.idempotencyKey && !request.idempotencyKey->isEmpty();
    const bool sameRequest = hasKey
            ? rows::optionalText(row, "idempotency_key") == std::optional<QString>(effectiveKey)
            : rows::requiredText(row, "receipt_no") == request.receiptNo;
    if (sameRequest && sameAmounts)
        return reconstructSaleOrder(rows::requiredText(row, "id"));
    throw StateError(QStringLiteral("İdempotency çakışması: \"") + effectiveKey
                     + QStringLiteral("\" anahtarı daha önce farklı tutar (")
                     + QString::number(rows::requiredNumber(row, "total_cents"))
                     + QStringLiteral(" kuruş) ile kaydedilmiştir. İkinci işlem reddedildi."));
}

SaleOrderEntity CoreCheckoutUseCase::reconstructSaleOrder(const QString &saleId)
{
    const Rows sales
            = m_database->query(QStringLiteral("sales"),
                                { {}, QStringLiteral("id = ?"), { saleId }, {}, 1, std::nullopt });
    if (sales.empty())
        throw StateError(QStringLiteral("Satış bulunamadı: ") + saleId);
    const Json &row = sales.front();
    SaleOrderEntity sale;
    sale.id = rows::requiredText(row, "id");
    sale.receiptNo = rows::requiredText(row, "receipt_no");
    sale.customerId = rows::optionalText(row, "customer_id");
    sale.subtotal = MoneyCents(rows::requiredNumber(row, "subtotal_cents"));
    sale.discount = MoneyCents(rows::optionalNumber(row, "discount_cents").value_or(0));
    sale.vatTotal = MoneyCents(rows::optionalNumber(row, "vat_total_cents").value_or(0));
    sale.total = MoneyCents(rows::requiredNumber(row, "total_cents"));
    sale.paid = MoneyCents(rows::requiredNumber(row, "paid_cents"));
    sale.debt = MoneyCents(rows::optionalNumber(row, "debt_cents").value_or(0));
    sale.createdAt = QDateTime::fromMSecsSinceEpoch(rows::requiredNumber(row, "created_at"));
    const QueryOptions bySale { {},           QStringLiteral("sale_id = ?"),
                                { saleId },   {},
                                std::nullopt, std::nullopt };
    for (const Json &item : m_database->query(QStringLiteral("sale_items"), bySale))
        sale.items << SaleOrderItemEntity::fromMap(item);
    for (const Json &payment : m_database->query(QStringLiteral("sale_payments"), bySale))
        sale.payments << PaymentSplitEntity::fromMap(payment);
    return sale;
}

SaleOrderEntity CoreCheckoutUseCase::execute(const CheckoutRequest &request)
{
    const CoreSalesFlowState &state = request.state;
    if (state.isEmpty())
        throw StateError(QStringLiteral("Sepet boş; satış yapılamaz."));
    const MoneyCents total = state.total();
    const MoneyCents paid = state.paidTotal();
    const MoneyCents debt = state.debtTotal();
    request.actor.requirePermission(AppPermission::createSale, QStringLiteral("Satış oluşturma"));
    if (state.generalDiscount.value() > 0)
        request.actor.requirePermission(AppPermission::applyDiscount,
                                        QStringLiteral("İskonto uygulama"));
    if (debt.value() > 0)
        request.actor.requirePermission(AppPermission::creditSale,
                                        QStringLiteral("Veresiye satış yapma"));

    const QDateTime now = Clock::instance().now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QString saleId = m_newId();

    if (total.value() < 1)
        throw StateError(QStringLiteral("Satış toplamı sıfırdan büyük olmalıdır (")
                         + total.formatTL() + QStringLiteral(")."));
    if (paid.isNegative() || debt.isNegative())
        throw StateError(QStringLiteral("Ödeme veya borç tutarı negatif olamaz."));
    if (paid > total)
        throw StateError(QStringLiteral("Tahsil edilen tutar (") + paid.formatTL()
                         + QStringLiteral(") satış toplamını (") + total.formatTL()
                         + QStringLiteral(") aşamaz."));
    if (debt.value() > 0 && !state.selectedCustomer)
        throw StateError(QStringLiteral("Kalan ") + debt.formatTL()
                         + QStringLiteral(" tutarındaki veresiye borç için müşteri seçilmelidir."));

    const QString effectiveKey = request.idempotencyKey && !request.idempotencyKey->isEmpty()
            ? *request.idempotencyKey
            : request.receiptNo;
    if (const std::optional<Json> existing = findExisting(effectiveKey, request.receiptNo))
        return evaluateExistingSale(*existing, effectiveKey, request);

    QList<PaymentSplitEntity> parts;
    bool hasOnAccount = false;
    for (const PaymentSplitEntity &part : state.paymentSplits) {
        if (part.amount.value() < 1)
            throw StateError(QStringLiteral("Ödeme parçası tutarı pozitif olmalıdır."));
        hasOnAccount = hasOnAccount || part.type == PaymentType::onAccount;
        parts << part;
    }
    if (debt.value() > 0 && !hasOnAccount)
        parts << PaymentSplitEntity { PaymentType::onAccount, debt, state.selectedCustomer->name };

    const std::optional<QString> customerId = state.selectedCustomer
            ? std::optional<QString>(state.selectedCustomer->id)
            : std::nullopt;

    QList<SaleOrderItemEntity> lines;
    MoneyCents vatTotal;
    for (const CoreCartItem &item : state.items) {
        const MoneyCents lineTotal = item.lineTotal();
        lines << SaleOrderItemEntity {
            m_newId(),      saleId,        item.product.id, item.product.barcode, item.product.name,
            item.unitPrice, item.quantity, MoneyCents(0),   item.product.vatRate, lineTotal,
            item.isWeighed
        };
        vatTotal = vatTotal + coreLineVat(lineTotal, item.product.vatRate);
    }

    const auto write = [&](DbExecutor &tx) {
        // The sale, its payments and the drawer's rows by statements of fixed text, bound from
        // the record: a row map spelled each statement afresh from its keys.
        tx.rawInsert(QStringLiteral("INSERT INTO sales (id, receipt_no, customer_id, branch_id, "
                                    "subtotal_cents, discount_cents, vat_total_cents, total_cents, "
                                    "paid_cents, debt_cents, status, idempotency_key, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'COMPLETED', ?, ?)"),
                     { saleId,
                       request.receiptNo,
                       checkoutOptional(customerId),
                       checkoutOptional(request.branchId),
                       state.subtotal().value(),
                       state.generalDiscount.value(),
                       vatTotal.value(),
                       total.value(),
                       paid.value(),
                       debt.value(),
                       effectiveKey,
                       nowMs });

        // The lines and their movements go in by a statement or two each, not one per line;
        // the rows, and the order they are stored in, are the same.
        SqlArgs items;
        items.reserve(size_t(lines.size()) * 9);
        for (const SaleOrderItemEntity &line : lines) {
            items.emplace_back(line.id);
            items.emplace_back(saleId);
            items.emplace_back(line.productId);
            items.emplace_back(line.barcode);
            items.emplace_back(line.productName);
            items.emplace_back(line.unitPrice.value());
            items.emplace_back(line.quantity);
            items.emplace_back(line.vatRate);
            items.emplace_back(line.lineTotal.value());
        }
        insertRows(tx,
                   QStringLiteral("INSERT INTO sale_items (id, sale_id, product_id, barcode, "
                                  "product_name, unit_price_cents, quantity, discount_cents, "
                                  "vat_rate, total_cents) VALUES "),
                   QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                   9,
                   std::move(items));

        const Json branch = checkoutOptional(request.branchId);
        const QString reason = QStringLiteral("Perakende Satış: ") + request.receiptNo;
        QList<CoreStockMovement> movements;
        movements.reserve(lines.size());
        for (const SaleOrderItemEntity &line : lines) {
            // Read from its column: a row map for one number cost more than the update itself.
            // Read line by line, after the earlier lines' updates: a product on two lines moves
            // from where the first left it.
            double previous = 0.0;
            tx.rawQueryEach(
                    QStringLiteral("SELECT stock_quantity FROM products WHERE id = ? LIMIT 1"),
                    { line.productId },
                    [&](SQLite::Statement &row, qsizetype) {
                        previous = StatementColumns::storedNumber(row.getColumn(0)).value_or(0.0);
                    });
            // Weighed lines hold grams; stock is kept in kilograms.
            const double sold
                    = line.isWeighed ? double(line.quantity) / 1000.0 : double(line.quantity);
            movements << CoreStockMovement { m_newId(),
                                             line.productId,
                                             branch,
                                             saleId,
                                             QStringLiteral("SALE"),
                                             -sold,
                                             previous,
                                             reason,
                                             request.actor.actorName,
                                             nowMs };
            movements.back().applyStock(tx);
        }
        CoreStockMovement::insertRows(tx, movements);

        const QString cashNote = QStringLiteral("Fiş No: ") + request.receiptNo;
        for (const PaymentSplitEntity &part : parts) {
            tx.rawInsert(
                    QStringLiteral("INSERT INTO sale_payments (id, sale_id, payment_type, "
                                   "amount_cents, reference_note, created_at) VALUES (?, ?, ?, "
                                   "?, ?, ?)"),
                    { m_newId(),
                      saleId,
                      nameOf(part.type),
                      part.amount.value(),
                      checkoutOptional(part.note),
                      nowMs });
            if (part.type != PaymentType::cash)
                continue;
            tx.rawInsert(
                    QStringLiteral("INSERT INTO cash_transactions (id, type, amount_cents, "
                                   "category, description, created_at) VALUES (?, 'INFLOW', ?, "
                                   "'SALE', ?, ?)"),
                    { m_newId(), part.amount.value(), cashNote, nowMs });
        }

        if (debt.value() > 0) {
            SqliteLedgerRepository repository(tx);
            LedgerService(repository)
                    .postDebitSale(*customerId, debt, m_newId(), request.receiptNo, saleId, now);
        }

        const SyncV4PayloadAdapter::SaleEventRow saleEvent
                = SyncV4PayloadAdapter::buildSaleEventRow({ now,
                                                            customerId,
                                                            debt,
                                                            state.generalDiscount,
                                                            effectiveKey,
                                                            lines,
                                                            paid,
                                                            saleId,
                                                            parts,
                                                            total });
        tx.insert(QStringLiteral("sync_events"), saleEvent.row, ConflictAlgorithm::none);
        if (customerId && debt.value() > 0) {
            const SyncMutation financial = SyncV4PayloadAdapter::buildFinancialTransactionMutation(
                    now, *customerId, debt, paid, saleEvent.paymentMethod, saleId, total);
            tx.insert(QStringLiteral("sync_events"), financial.toDbRow(), ConflictAlgorithm::none);
        }
    };

    try {
        m_database->writeTransaction(QStringLiteral("CoreCheckoutUseCase.execute"), write);
    } catch (const std::exception &error) {
        // Another connection (or an earlier attempt) stored this sale first: answer as a replay.
        if (!checkoutIsUniqueFailure(error))
            throw;
        const std::optional<Json> existing = findExisting(effectiveKey, request.receiptNo);
        if (!existing)
            throw;
        return evaluateExistingSale(*existing, effectiveKey, request);
    }

    SaleOrderEntity result;
    result.id = saleId;
    result.receiptNo = request.receiptNo;
    result.customerId = customerId;
    result.subtotal = state.subtotal();
    result.discount = state.generalDiscount;
    result.vatTotal = vatTotal;
    result.total = total;
    result.paid = paid;
    result.debt = debt;
    result.items = lines;
    result.payments = parts;
    result.createdAt = now;
    return result;
}

} // namespace korvane::core_next
