#include "core_next/infrastructure/repositories/sqlite_product_repository.h"

#include "core_next/infrastructure/database/core_app_database.h"

namespace korvane::core_next {

std::optional<ProductEntity> SqliteProductRepository::getById(const QString &productId)
{
    const Rows rows = m_database.query(QStringLiteral("products"),
                                       { {},
                                         QStringLiteral("id = ? AND is_deleted = 0"),
                                         { productId },
                                         {},
                                         1,
                                         std::nullopt });
    if (rows.empty())
        return std::nullopt;
    return ProductEntity::fromMap(rows.front());
}

} // namespace korvane::core_next
