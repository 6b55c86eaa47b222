/*
 * Declares the gateway-backed implementation of the hazelnut repository interface, covering
 * warehouses and their stock movements, customer escrow batches, price cuts on those batches, and
 * advance payments. The calls work through one shared gateway, which is the object's only member,
 * so the class has no field in which results could be kept between calls. Queries return entities
 * by value, in lists or optionals, and several of the writes return the record they produce.
 */
#pragma once

#include "domain/repositories/i_hazelnut_repository.h"

#include <memory>

namespace korvane {

// A forward declaration is enough here because a shared_ptr can be held, copied and destroyed
// while its type is incomplete. Code that calls through the pointer needs the full gateway header.
class DbGateway;

// The hazelnut store over the legacy database. Each write is one gateway transaction that also
// queues its sync entries; a failing enqueue fails the write and rolls it back, so no change is
// committed that the other workstations would never see.
class SqliteHazelnutRepository final : public IHazelnutRepository
{
public:
    // Ownership is shared, so the gateway lives at least as long as this repository does.
    explicit SqliteHazelnutRepository(std::shared_ptr<DbGateway> gateway);

    QList<WarehouseEntity> getWarehouses() override;
    // An empty optional stands for no result, so callers must test it before reading the entity.
    std::optional<WarehouseEntity> getWarehouseById(const QString &id) override;
    void saveWarehouse(const WarehouseEntity &warehouse) override;
    void deleteWarehouse(const QString &id) override;
    WarehouseHazelnutMovementEntity
    dispatchFromWarehouse(const QString &warehouseId,
                          double kg,
                          const QString &movementType,
                          const std::optional<QString> &description) override;
    // Source and target are both plain strings, so swapping them still compiles and reverses the
    // direction of the transfer.
    WarehouseHazelnutMovementEntity
    transferBetweenWarehouses(const QString &sourceId,
                              const QString &targetId,
                              double kg,
                              const std::optional<QString> &note) override;
    QList<CustomerHazelnutEscrowEntity> getWarehouseEscrows(const QString &warehouseId) override;
    QList<WarehouseHazelnutMovementEntity>
    getWarehouseMovements(const QString &warehouseId) override;

    QList<CustomerHazelnutEscrowEntity> getCustomerEscrows(const QString &customerId) override;
    std::optional<CustomerHazelnutEscrowEntity> getEscrowById(const QString &id) override;
    // The five numbers in a row convert into one another implicitly, so the compiler will not
    // catch a wrong argument order.
    CustomerHazelnutEscrowEntity addEscrowBatch(const QString &customerId,
                                                const QString &warehouseId,
                                                double grossKg,
                                                int sackCount,
                                                double tareKg,
                                                double tarePerSack,
                                                double rendiment,
                                                const std::optional<QString> &receiptNo,
                                                const std::optional<QString> &notes) override;

    HazelnutPriceCutEntity cutEscrowPrice(const QString &escrowId,
                                          double basePrice50,
                                          double kgToCut,
                                          const QString &settlementType,
                                          const QString &customerName,
                                          const std::optional<QString> &notes) override;
    // Takes a customer instead of an escrow id, so the caller does not name the batches to cut.
    BulkPriceCutResult cutBulkEscrowPrice(const QString &customerId,
                                          const QString &customerName,
                                          double basePrice50,
                                          double totalKgToCut,
                                          const QString &settlementType,
                                          const std::optional<QString> &notes) override;
    QList<HazelnutPriceCutEntity> getCustomerPriceCuts(const QString &customerId) override;

    // Nothing is returned, so a failure can reach the caller only as an exception. An empty
    // commitmentKg is distinct from a commitment of 0.
    void recordAdvancePayment(const QString &customerId,
                              const QString &customerName,
                              double amount,
                              const QString &paymentMethod,
                              std::optional<double> commitmentKg,
                              const std::optional<QString> &season,
                              const std::optional<QString> &notes) override;
    QList<CustomerEscrowMovementEntity>
    getCustomerEscrowMovements(const QString &customerId) override;

private:
    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
