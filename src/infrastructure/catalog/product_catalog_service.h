#pragma once

#include "domain/models/product_entity.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AuditLogService;
class AuditService;
class DbGateway;
class IProductRepository;

// The catalogue's write protocol: a product change and its two audit records (the chained audit
// trail and the plain audit log) commit in one transaction, so no crash can leave a change
// without its audit. Each audit record runs under a savepoint of its own: a failing record is
// undone, logged and passed over, and never fails the catalogue write.
//
// Products are checked against the product rules by the caller before they come here.
class ProductCatalogService
{
public:
    ProductCatalogService(std::shared_ptr<DbGateway> gateway,
                          std::shared_ptr<IProductRepository> repository,
                          std::shared_ptr<AuditService> audit,
                          std::shared_ptr<AuditLogService> auditLog);

    // Stores a new product and records its creation. Failures of the write reach the caller and
    // leave nothing behind.
    void addProduct(const ProductEntity &product);
    // Writes an edit (see IProductRepository::update for `oldId` and `loaded`) and records what
    // the catalogue holds before and after it: a partial write can make that differ from
    // `product`.
    void updateProduct(const ProductEntity &product,
                       const std::optional<QString> &oldId,
                       const std::optional<ProductEntity> &loaded);

private:
    struct AuditRecords;
    // One transaction: the write, which tells what to record, then each audit record under a
    // savepoint of its own.
    void commit(const std::function<AuditRecords()> &write);

    std::shared_ptr<DbGateway> m_gateway;
    std::shared_ptr<IProductRepository> m_repository;
    std::shared_ptr<AuditService> m_audit;
    std::shared_ptr<AuditLogService> m_auditLog;
};

} // namespace korvane
