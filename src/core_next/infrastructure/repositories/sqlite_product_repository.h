#pragma once

#include "core_next/domain/models/core_next_records.h"

namespace korvane::core_next {

class CoreAppDatabase;

// The Core Next product lookup of the sales bridge (not the legacy repository of this name).
class SqliteProductRepository
{
public:
    explicit SqliteProductRepository(CoreAppDatabase &database)
        : m_database(database)
    { }

    // A product that is not marked deleted, or none.
    std::optional<ProductEntity> getById(const QString &productId);

private:
    CoreAppDatabase &m_database;
};

} // namespace korvane::core_next
