#pragma once

#include "domain/models/hazelnut_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The one store of the hazelnut module: warehouses, escrow batches, stock movements, price cuts
// and harvest advances. Every write is one transaction with its sync entries; a refused request
// fails with a Turkish ArgumentError or StateError before anything is written.
class IHazelnutRepository
{
public:
    virtual ~IHazelnutRepository() = default;

    // Active warehouses by name.
    virtual QList<WarehouseEntity> getWarehouses() = 0;
    // Active or not.
    virtual std::optional<WarehouseEntity> getWarehouseById(const QString &id) = 0;
    // A new warehouse is stored whole; an existing one takes only its name, location and
    // capacity, as its stock and average belong to the stock operations.
    virtual void saveWarehouse(const WarehouseEntity &warehouse) = 0;
    // Takes the warehouse out of the lists; refused while it holds stock or open batches.
    virtual void deleteWarehouse(const QString &id) = 0;
    virtual WarehouseHazelnutMovementEntity
    dispatchFromWarehouse(const QString &warehouseId,
                          double kg,
                          const QString &movementType,
                          const std::optional<QString> &description) = 0;
    // Returns the outgoing movement.
    virtual WarehouseHazelnutMovementEntity
    transferBetweenWarehouses(const QString &sourceId,
                              const QString &targetId,
                              double kg,
                              const std::optional<QString> &note) = 0;
    // Open batches of the warehouse with their farmers, newest first.
    virtual QList<CustomerHazelnutEscrowEntity> getWarehouseEscrows(const QString &warehouseId) = 0;
    virtual QList<WarehouseHazelnutMovementEntity>
    getWarehouseMovements(const QString &warehouseId) = 0;

    // Every batch of the customer, newest first.
    virtual QList<CustomerHazelnutEscrowEntity> getCustomerEscrows(const QString &customerId) = 0;
    virtual std::optional<CustomerHazelnutEscrowEntity> getEscrowById(const QString &id) = 0;
    virtual CustomerHazelnutEscrowEntity
    addEscrowBatch(const QString &customerId,
                   const QString &warehouseId,
                   double grossKg,
                   int sackCount,
                   double tareKg,
                   double tarePerSack,
                   double rendiment,
                   const std::optional<QString> &receiptNo,
                   const std::optional<QString> &notes) = 0;

    virtual HazelnutPriceCutEntity cutEscrowPrice(const QString &escrowId,
                                                  double basePrice50,
                                                  double kgToCut,
                                                  const QString &settlementType,
                                                  const QString &customerName,
                                                  const std::optional<QString> &notes) = 0;
    // Cuts the customer's open batches oldest first.
    virtual BulkPriceCutResult cutBulkEscrowPrice(const QString &customerId,
                                                  const QString &customerName,
                                                  double basePrice50,
                                                  double totalKgToCut,
                                                  const QString &settlementType,
                                                  const std::optional<QString> &notes) = 0;
    virtual QList<HazelnutPriceCutEntity> getCustomerPriceCuts(const QString &customerId) = 0;

    virtual void recordAdvancePayment(const QString &customerId,
                                      const QString &customerName,
                                      double amount,
                                      const QString &paymentMethod,
                                      std::optional<double> commitmentKg,
                                      const std::optional<QString> &season,
                                      const std::optional<QString> &notes) = 0;
    // Batches and cuts merged with the running escrow balance, newest first.
    virtual QList<CustomerEscrowMovementEntity>
    getCustomerEscrowMovements(const QString &customerId) = 0;
};

} // namespace korvane
