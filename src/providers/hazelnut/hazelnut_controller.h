#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/settings.h"
#include "domain/repositories/i_hazelnut_repository.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

// The hazelnut screens' one way into the module. Each write goes to the repository (one
// transaction), then refreshes exactly the views whose data changed, then publishes the event that
// becomes the farmer's message; a refused write reaches the caller before any of that. Documents
// go to the print queue and are printed directly only when queueing fails.
//
// The three money moves (a price cut, a bulk price cut, an advance) need `payments:record`, as
// every money write does: refused with PermissionDeniedError before anything is written. Each
// writes its audit entry in the transaction of its rows, so neither stays without the other.
class HazelnutController
{
public:
    static const QString kPriceCutAction; // "Fiyat Kesimi Yetkisi"
    static const QString kAdvanceAction; // "Avans Ödemesi Yetkisi"

    HazelnutController(Ref ref, std::shared_ptr<IHazelnutRepository> repository);

    // The active warehouses; when none is left, the main warehouse is stored again and returned.
    QList<WarehouseEntity> getWarehouses();
    QList<CustomerHazelnutEscrowEntity> getCustomerEscrows(const QString &customerId);
    void saveWarehouse(const WarehouseEntity &warehouse);
    void deleteWarehouse(const QString &warehouseId);
    WarehouseHazelnutMovementEntity
    dispatchFromWarehouse(const QString &warehouseId,
                          double kg,
                          const QString &movementType,
                          const std::optional<QString> &description);
    void transferBetweenWarehouses(const QString &sourceId,
                                   const QString &targetId,
                                   double kg,
                                   const std::optional<QString> &note);
    CustomerHazelnutEscrowEntity addEscrowBatch(const QString &customerId,
                                                const QString &warehouseId,
                                                double grossKg,
                                                int sackCount,
                                                double tareKg,
                                                double tarePerSack,
                                                double rendiment,
                                                const std::optional<QString> &receiptNo,
                                                const std::optional<QString> &notes);
    HazelnutPriceCutEntity cutEscrowPrice(const QString &customerId,
                                          const QString &customerName,
                                          const QString &escrowId,
                                          double basePrice50,
                                          double kgToCut,
                                          const QString &settlementType,
                                          const std::optional<QString> &notes);
    BulkPriceCutResult cutBulkEscrowPrice(const QString &customerId,
                                          const QString &customerName,
                                          double basePrice50,
                                          double totalKgToCut,
                                          const QString &settlementType,
                                          const std::optional<QString> &notes);
    void recordAdvancePayment(const QString &customerId,
                              const QString &customerName,
                              double amount,
                              const QString &paymentMethod,
                              std::optional<double> commitmentKg,
                              const std::optional<QString> &season,
                              const std::optional<QString> &notes);

    // The settings a hazelnut document prints with: the given ones (else the stored ones, else a
    // default record), with the receipt and label printers taken from their routes where none
    // is configured. A configured printer is never overridden.
    Settings resolvePrinterSettings(const std::optional<Settings> &settings);

    QCoro::Task<> printEscrow(CustomerEntity customer,
                              CustomerHazelnutEscrowEntity escrow,
                              double totalRemainingKg,
                              std::optional<Settings> settings = std::nullopt);
    QCoro::Task<> printPriceCut(CustomerEntity customer,
                                CustomerHazelnutEscrowEntity escrow,
                                HazelnutPriceCutEntity cut,
                                double remainingEscrowKg,
                                std::optional<Settings> settings = std::nullopt);
    QCoro::Task<> printSackLabels(CustomerEntity customer,
                                  CustomerHazelnutEscrowEntity escrow,
                                  std::optional<int> customSackCount = std::nullopt,
                                  std::optional<Settings> settings = std::nullopt);
    QCoro::Task<> printAdvance(CustomerEntity customer,
                               double amount,
                               QString paymentMethod,
                               std::optional<double> commitmentKg,
                               std::optional<QString> season,
                               std::optional<QString> notes,
                               std::optional<Settings> settings = std::nullopt);

private:
    double openEscrowKg(const QString &customerId);
    void invalidateCustomer(const QString &customerId);
    void publishIntakeEvent(const CustomerHazelnutEscrowEntity &batch,
                            const std::optional<QString> &notes);
    void publishPriceCutEvent(const QString &customerId,
                              const QString &customerName,
                              const std::optional<QString> &notes,
                              const HazelnutPriceCutEntity &cut);

    Ref m_ref;
    std::shared_ptr<IHazelnutRepository> m_repository;
};

} // namespace korvane
