#pragma once

#include "platform/json/json.h"

#include <QString>

#include <vector>

namespace korvane {

// The caller's answer to "remove this for good?": a permanent delete runs only with `confirmed`,
// which the screen passes after the user has said yes.
enum class PurgeConfirmation { notConfirmed, confirmed };

// The recycle bin of the legacy database: the products, customers, sales and orders deleted
// softly (`is_deleted` = 1), given back or removed for good.
//
// The kind texts are "product", "customer", "sale" and "order"; any other kind fails with
// "Bilinmeyen varlık tipi: " and the kind. Restores and purges touch only binned rows: an id that
// is not in the bin changes nothing and answers false.
class IRecoveryRepository
{
public:
    static inline const QString kProduct = QStringLiteral("product");
    static inline const QString kCustomer = QStringLiteral("customer");
    static inline const QString kSale = QStringLiteral("sale");
    static inline const QString kOrder = QStringLiteral("order");

    virtual ~IRecoveryRepository() = default;

    // Every column of each binned row of the kind's table, newest deletion first, rows without a
    // deletion time last.
    virtual std::vector<Json> getDeletedItems(const QString &kind) = 0;

    // Undoes the soft deletion; true when a binned row was given back.
    virtual bool restore(const QString &kind, const QString &id) = 0;

    // Deletes the binned row and its lines for good; true when one was removed. Without
    // `PurgeConfirmation::confirmed` it fails and removes nothing.
    virtual bool purge(const QString &kind, const QString &id, PurgeConfirmation confirmation) = 0;
};

} // namespace korvane
