#include "core_next/infrastructure/repositories/sqlite_product_repository.h"

#include "core_next/infrastructure/database/core_app_database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cmath>

namespace korvane::core_next {
namespace {

// What ProductEntity::fromMap reads of a row, the columns it keeps first.
const QString kProductColumnsSql = QStringLiteral(
        "SELECT id, barcode, name, price_cents, vat_rate, unit, sale_type, category_id, image_url, "
        "cost_price_cents, minimum_weight_grams, stock_quantity, critical_threshold, is_active, "
        "is_deleted FROM products WHERE id = ? AND is_deleted = 0 LIMIT 1");

constexpr int kProductColumns = 15;

QString productText(const SQLite::Column &column)
{
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// Whether every column holds what the catalogue writes there: then the record is read straight
// from the columns. A row with anything else (a price stored as text, a non-finite count) is
// left to fromMap, which maps it or refuses it with its own words.
bool productRowIsPlain(SQLite::Statement &row)
{
    int type[kProductColumns];
    for (int i = 0; i < kProductColumns; ++i)
        type[i] = row.getColumn(i).getType();
    const auto textOrNull = [&](int i) {
        return type[i] == SQLITE_TEXT || type[i] == SQLITE_NULL;
    };
    const auto integerOrNull = [&](int i) {
        return type[i] == SQLITE_INTEGER || type[i] == SQLITE_NULL;
    };
    const auto numberOrNull = [&](int i) {
        if (type[i] != SQLITE_FLOAT)
            return integerOrNull(i);
        const double real = row.getColumn(i).getDouble();
        return std::isfinite(real) && std::fabs(real) <= 9.2e18;
    };
    return type[0] == SQLITE_TEXT && type[1] == SQLITE_TEXT && type[2] == SQLITE_TEXT
            && type[3] == SQLITE_INTEGER && integerOrNull(4) && textOrNull(5) && textOrNull(6)
            && textOrNull(7) && textOrNull(8) && numberOrNull(9) && numberOrNull(10)
            && numberOrNull(11) && numberOrNull(12) && integerOrNull(13) && integerOrNull(14);
}

ProductEntity productFromColumns(SQLite::Statement &row)
{
    if (!productRowIsPlain(row))
        return ProductEntity::fromMap(sql::readRow(row));
    ProductEntity product;
    product.id = productText(row.getColumn(0));
    product.barcode = productText(row.getColumn(1));
    product.name = productText(row.getColumn(2));
    product.price = MoneyCents(row.getColumn(3).getInt64());
    if (!row.isColumnNull(4))
        product.vatRate = static_cast<int>(row.getColumn(4).getInt64());
    product.unit = row.isColumnNull(5) ? ProductUnit::piece
                                       : productUnitNamed(productText(row.getColumn(5)));
    if (!row.isColumnNull(6))
        product.saleType = productText(row.getColumn(6));
    return product;
}

} // namespace

std::optional<ProductEntity> SqliteProductRepository::getById(const QString &productId)
{
    std::optional<ProductEntity> product;
    m_database.executor().rawQueryEach(
            kProductColumnsSql, { productId }, [&](SQLite::Statement &row, qsizetype) {
                product = productFromColumns(row);
            });
    return product;
}

} // namespace korvane::core_next
