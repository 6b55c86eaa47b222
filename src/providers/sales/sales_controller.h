#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/models/core_next_sale_requests.h"
#include "domain/models/customer_entity.h"
#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/models/settings.h"
#include "domain/printing/receipt_printing.h"
#include "domain/repositories/i_sale_repository.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class SalesService;

// The state holder through which the screens record counter sales, later payments and returns.
// It publishes the list of all sales, but a write never reloads it: the write marks the list
// stale and its next read loads it again, so a checkout does not grow with the shop and a failed
// reload can never turn a committed sale into a failure.
//
// The legacy engine writes each operation's audit event inside its own transaction; the
// controller writes it only for the Core Next executors, which are outside that engine.
class SalesController : public AsyncNotifier<QList<SaleEntity>>
{
public:
    explicit SalesController(Ref ref);

    void build();

    // Every sale that is not deleted, loaded again first when a write made the list stale.
    const AsyncValue<QList<SaleEntity>> &sales();

    // The recorded sale, or none when the Core Next executor returned none. Failures (the cut-off
    // lock, the engine's refusals) become the error state and are thrown; nothing is refreshed
    // after them.
    std::optional<SaleEntity> createSale(const QString &customerId,
                                         const QString &idempotencyKey,
                                         const QList<SaleItemInput> &items,
                                         const QString &paymentMethod,
                                         const std::optional<Json> &terminalMetadata,
                                         double discountAmount,
                                         double paidAmount);
    void recordPartialPayment(const QString &paymentMethod,
                              const QString &saleId,
                              const std::optional<Json> &terminalMetadata,
                              double amount);
    // A return sent again under the same `idempotencyKey` is recorded once (the Core Next
    // engine answers it with the stored refund).
    void returnItems(const QList<SaleItemInput> &itemsToReturn,
                     const QString &reason,
                     const QString &refundMethod,
                     const QString &saleId,
                     const std::optional<QString> &idempotencyKey = std::nullopt);

    // Stores the sale's receipt job on the print queue; its failures reach the caller.
    // Parameters by value: the call outlives the caller's frame.
    QCoro::Task<PrintJobRecord> queueSaleReceipt(SaleEntity sale,
                                                 QList<Json> lines,
                                                 CustomerEntity customer,
                                                 Settings settings,
                                                 std::optional<Json> paymentBreakdown,
                                                 std::optional<QString> cardAuthorizationCode
                                                 = std::nullopt);
    // The terminal's authorisation; its failures reach the caller. Parameters by value: the call
    // outlives the caller's frame.
    QCoro::Task<AuthorizedCardPayment> authorizeCardPayment(QString idempotencyKey, double amount);
    std::optional<SaleEntity> findSaleById(const QString &saleId);
    // The sale whose receipt and screens show `number` (in any letter case), or none; of two
    // sales sharing a short number the newer one.
    std::optional<SaleEntity> findSaleByShownNumber(const QString &number);

    // The figures the sale screens show, computed by the engine's own rules so that what a
    // screen offers is what the engine accepts: the open amount in kuruş (total − paid − refunds
    // to the balance), the amount a return of these lines records, and what a cash refund may
    // still pay out. The last two throw when the engine cannot price the return.
    qint64 remainingCents(const SaleEntity &sale);
    qint64 refundPreviewCents(const QList<SaleItemInput> &itemsToReturn, const QString &saleId);
    qint64 cashRefundableCents(const QString &saleId);

private:
    template<class Body>
    auto guarded(Body &&body) -> std::invoke_result_t<Body &>;
    void reload();
    void invalidateCustomerViews(const QString &customerId);
    void finishWrite();
    // The Core Next engine's figures while it records the returns; none otherwise.
    std::optional<CoreNextRefundQuote> coreNextRefundQuote(const QList<SaleItemInput> &items,
                                                           const QString &saleId);

    Ref m_ref;
    std::shared_ptr<ISaleRepository> m_saleRepository;
    std::shared_ptr<SalesService> m_salesService;
    bool m_stale = false;
};

} // namespace korvane
